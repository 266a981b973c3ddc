/*
 * Lists the screens as JSON, with each rectangle given as l/t/r/b edges plus the device pixel
 * ratio.
 */
#include "host/screens.h"

#include <QGuiApplication>
#include <QScreen>

QJsonObject rectToLtrb(const QRectF& r) {
    return QJsonObject{{QStringLiteral("l"), r.left()},
                       {QStringLiteral("t"), r.top()},
                       {QStringLiteral("r"), r.right()},
                       {QStringLiteral("b"), r.bottom()}};
}

QJsonObject ScreenInfo::toJson() const {
    return QJsonObject{{QStringLiteral("frame"), rectToLtrb(frame)},
                       {QStringLiteral("visibleFrame"), rectToLtrb(visibleFrame)},
                       {QStringLiteral("scaleFactor"), scaleFactor}};
}

QList<ScreenInfo> QtScreenList::screens() const {
    QList<ScreenInfo> out;
    for (QScreen* s : QGuiApplication::screens()) {
        // Converting to QRectF makes right and bottom exclusive: a 1920×1080 screen at 0,0 gives r
        // 1920 and b 1080, not 1919 and 1079.
        out.append(ScreenInfo{QRectF(s->geometry()), QRectF(s->availableGeometry()), s->devicePixelRatio()});
    }
    return out;
}
