#pragma once
// Window frames remembered across runs (one per window type, and per peer for remote-desktop
// windows) and their saving and restoring. The screen rectangles they are fitted to are in
// screen_rects.h, the window's name and resizable flag in window_name.h.
//
// Frames are interface-only values that the core keeps; windows are moved and
// sized through the window host's controls.

#include "foundation/consts.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;
struct ScreenInfo;

namespace frames {

constexpr double kDefaultWidth = 1280;
constexpr double kDefaultHeight = 720;
constexpr double kMaxStoredSize = 6480;
constexpr double kMaxPosition = 10000;
constexpr double kRestoreMargin = 10;
constexpr double kNoScreenSize = 3840;
constexpr double kNewWindowOffset = 56;
constexpr double kNewScreenOffset = 30;
constexpr double kNewScreenWidth = 600;
constexpr double kNewScreenHeight = 400;
constexpr qint64 kRestoreStateDelayMs = 300;

}  // namespace frames

struct LastWindowPosition {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> offsetWidth;   // left edge
    std::optional<double> offsetHeight;  // top edge
    std::optional<bool> isMaximized;
    std::optional<bool> isFullscreen;
    // The scale factor of the screen the frame was saved on: a frame comes back at the same size
    // on the screen when that scale has changed since (none: saved before it was recorded).
    std::optional<double> scaleFactor;

    bool operator==(const LastWindowPosition&) const = default;

    // {"width", "height", "offsetWidth", "offsetHeight", "isMaximized", "isFullscreen"} in this
    // order, a missing value written as null, then "scaleFactor" when it is known.
    QString toString() const;
    QJsonObject toJson() const;
    // None for an empty text; none with a log line for a text that is not such an object.
    static std::optional<LastWindowPosition> loadFromString(const QString& text);
};

struct OffsetDevicePixelRatio {
    QPointF offset;
    double devicePixelRatio = 1.0;
    bool operator==(const OffsetDevicePixelRatio&) const = default;
};

// "wm_" followed by "incoming_" or "outgoing_" for such builds.
QString windowFramePrefix(WindowContext& context);
// The frame key of a window type: the prefix followed by the type's name.
QString windowFrameKey(WindowContext& context, WindowType type);

QCoro::Task<> saveWindowPosition(WindowContext& context, WindowType type, std::optional<int> windowId = std::nullopt);
QCoro::Task<> saveSessionWindowPosition(WindowContext& context, WindowType type, int windowId, bool isMaximized,
                                        bool isFullscreen, LastWindowPosition pos);
QCoro::Task<> restoreWindowPosition(WindowContext& context, WindowType type, std::optional<int> windowId = std::nullopt,
                                    QString peerId = QString(), std::optional<int> display = std::nullopt);

// A frame saved at another scale, in the units of the screens as they are now: the screen that
// holds its place now (its saved place at the saved scale) gives the current scale, and size and
// place grow or shrink by the saved scale over it. A frame without a recorded scale, or at the
// same scale, stays as it is.
LastWindowPosition atCurrentScale(const LastWindowPosition& pos, const QList<ScreenInfo>& screens);

QSizeF adjustRestoreMainWindowSize(std::optional<double> width, std::optional<double> height);
std::optional<OffsetDevicePixelRatio> adjustRestoreMainWindowOffset(std::optional<double> left, std::optional<double> top,
                                                                    double width);

QCoro::Task<> setNewConnectWindowFrame(WindowContext& context, int windowId, QString peerId, int prevTabCount,
                                       std::optional<int> display, std::optional<QRectF> screenRect);
QCoro::Task<> tryMoveToScreenAndSetFullscreen(WindowContext& context, std::optional<QRectF> screenRect);
