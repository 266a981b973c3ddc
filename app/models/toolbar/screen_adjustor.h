#pragma once
// The window adjuster of a session's display menu: it knows the screen that holds the main
// window and resizes and moves the remote-desktop window so that, in the "original" view style,
// the remote display fills the window's view at one remote pixel per physical screen pixel.
//
// Units: the arithmetic runs in physical pixels (models/windows/physical_pixels.h). The main window
// reports its screen in logical units with the screen's scale factor; the record keeps it
// converted. This window's frame is read and set through the same conversion with the window's
// own device pixel ratio.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;

// The screen of the main window, in physical pixels.
struct ScreenRecord {
    QRectF frame;
    QRectF visibleFrame;
    double scaleFactor = 1;

    bool operator==(const ScreenRecord&) const = default;
    // The main window's answer to "get_window_info": {"frame": {"l","t","r","b"}, "visibleFrame":
    // {...}, "scaleFactor"} in logical units. None for the empty text; none with a log line for a
    // text that is not such an object.
    static std::optional<ScreenRecord> fromWindowInfo(const QString& text);
};

// What the adjustment of one window combines; every length in physical pixels except the view
// (logical, as the window lays it out) and the canvas figures (the canvas's own units).
struct WindowAdjustInput {
    QRectF frame;         // this window's frame
    QSizeF view;          // this window's view, logical
    QRectF visibleFrame;  // of the screen record
    double scaleFactor = 1;
    double canvasScale = 1;
    int displayWidth = 1080;
    int displayHeight = 720;
    double leftToEdge = 0, rightToEdge = 0, topToEdge = 0, bottomToEdge = 0;
};

// The new frame: the parts of the window outside the view keep their size, the view becomes the
// canvas content plus its edges; centred on the old frame, then moved into the visible frame (a
// window larger than it ends aligned to its right and bottom edges).
QRectF adjustedWindowFrame(const WindowAdjustInput& in);

// Whether a display of the given size plus the canvas edges is strictly smaller than the
// available size in both directions (edges in logical pixels, scaled to physical).
bool displayFitsAvailable(const QSizeF& available, int displayWidth, int displayHeight, double scaleFactor,
                          double leftToEdge, double rightToEdge, double topToEdge, double bottomToEdge);

class ScreenAdjustor : public QObject {
    Q_OBJECT
public:
    ScreenAdjustor(QPointer<FFI> ffi, std::function<void()> leaveFullscreen, QObject* parent = nullptr);

    std::optional<ScreenRecord> screen;

    // Asks the main window for "get_window_info"; an empty or missing answer clears the record.
    QCoro::Task<> updateScreen();
    QCoro::Task<bool> isWindowCanBeAdjusted();
    QCoro::Task<> doAdjustWindow();
    bool isFullscreen() const;

    // Where the window's physical frame is read and set (default: this window's control through
    // models/physical_pixels with the canvas's device pixel ratio); tests replace them.
    std::function<std::optional<QRectF>()> readFrame;
    std::function<void(const QRectF&)> writeFrame;
    // Where the main window's answer comes from (default: the window manager's call).
    std::function<QCoro::Task<QString>()> fetchWindowInfo;

Q_SIGNALS:
    void adjusted(const QRectF& frame);

private:
    double devicePixelRatio() const;
    QPointer<FFI> _ffi;
    std::function<void()> _leaveFullscreen;
};
