/*
 * Snapshots each screen's geometry, available area and device pixel ratio, in Qt's order with the
 * primary screen first.
 */
#include "ui/qt_platform/qt_screens.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>



QList<ScreenInfo> QtScreenList::screens() const {
    QList<ScreenInfo> out;
    for (QScreen* s : QGuiApplication::screens()) {
        out.append(ScreenInfo{QRectF(s->geometry()), QRectF(s->availableGeometry()), s->devicePixelRatio()});
    }
    return out;
}


