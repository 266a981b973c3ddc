#pragma once
// The list of screens with their frame, the frame without task bars and docks (visible frame)
// and the scale factor. ScreenList is the interface; QtScreenList reads QGuiApplication's screens.

#include <QList>
#include <QRectF>
#include <QJsonObject>
#include <QPointF>
#include <QString>
#include <optional>

struct ScreenInfo {
    QRectF frame;
    QRectF visibleFrame;
    double scaleFactor = 1.0;

    bool operator==(const ScreenInfo&) const = default;
    // {"frame": {"l","t","r","b"}, "visibleFrame": {...}, "scaleFactor": real}
    QJsonObject toJson() const;
};

// {"l": left, "t": top, "r": right, "b": bottom} of a rectangle.
QJsonObject rectToLtrb(const QRectF& r);

// The screens as a JSON text array of ScreenInfo::toJson objects (the main window's answer to
// "get_screen_list").
QString screenListJson(const QList<ScreenInfo>& screens);
// The screen whose frame holds the point (edges included), or none.
std::optional<ScreenInfo> screenAt(const QList<ScreenInfo>& screens, const QPointF& point);

class ScreenList {
public:
    virtual ~ScreenList() = default;
    virtual QList<ScreenInfo> screens() const = 0;
};
