/*
 * Turns screen descriptions into compact JSON text and finds the screen that contains a point.
 */
#include "platform/screens.h"

#include <QJsonArray>
#include <QJsonDocument>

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

QString screenListJson(const QList<ScreenInfo>& screens) {
    QJsonArray list;
    for (const ScreenInfo& s : screens) list.append(s.toJson());
    // Compact output has no spaces or line breaks.
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

std::optional<ScreenInfo> screenAt(const QList<ScreenInfo>& screens, const QPointF& point) {
    for (const ScreenInfo& s : screens) {
        const QRectF& f = s.frame;
        // All four edges count, so a point on an edge shared by two screens goes to the first one
        // listed: for frames 0 to 1920 and 1920 to 3840 wide, both contain x = 1920, and the first
        // screen wins.
        if (point.x() >= f.left() && point.x() <= f.right() && point.y() >= f.top() && point.y() <= f.bottom()) return s;
    }
    return std::nullopt;
}
