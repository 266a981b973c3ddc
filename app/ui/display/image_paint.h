#pragma once
// The painting of a session's remote screen and cursor inside the remote page's image area.
//
// ImagePaint shows the screen as the session's current frame (the image model's image: shrunk for
// the view when the frame arrived and copied 1:1, or drawn with the scale in the painter where the
// view does not shrink it, or until a frame made at a changed scale arrives, which is asked for
// once the scale settles) or as one texture per remote display, laid
// out in the scroll-auto style (the canvas offsets place it) or in the scroll-bar style (the image
// scrolls under two thin bars and is centred along a direction that does not overflow). It also
// picks the local pointer shown over the screen. CursorPaint draws the peer's cursor image above
// the screen. Each model notice repaints (update()); nothing is laid out again per frame.
//
// The decision rules are free functions so that they can be checked without a window.

#include "foundation/common.h"
#include "foundation/observable.h"
#include "models/display/cursor_model.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class FFI;
class PeerInfo;
class QPainter;
class QScrollBar;

namespace image_paint {

// The sampling filter for an image drawn at a scale.
enum class Filter { none, medium, high };
Filter filterFor(double scale);

// The texture path is used when the image model asks for it or all displays are shown at once.
bool useTextures(bool imageModelUsesTextures, int currentDisplay);

enum class Layout { empty, scrollAuto, scrollBar };
Layout chooseLayout(bool imageOverflow, ScrollStyle scrollStyle, QSizeF canvasSize);

// The cross scroll bars of the scroll-bar layout: the centring blanks (whole pixels, toward
// zero) along a direction that fits, and which directions scroll.
struct CrossScroll {
    int blankLeft = 0;
    int blankTop = 0;
    bool horizontal = false;
    bool vertical = false;
    bool operator==(const CrossScroll&) const = default;
};
CrossScroll crossScroll(QSizeF view, QSizeF paint);

// One texture view of the texture layout: the display index and its place in the image area.
struct TexturePlacement {
    int display = 0;
    QRectF rect;
    bool operator==(const TexturePlacement&) const = default;
};
// Every current display of the peer placed in the displays rectangle at scale s, moved by offset;
// nothing without a displays rectangle.
QList<TexturePlacement> placeTextures(const PeerInfo& pi, const std::optional<QRectF>& displaysRect, double s, QPointF offset);

// The local pointer over the screen.
enum class Pointer {
    below,      // the pointer is not over the image: whatever lies beneath decides
    hidden,     // the frames carry the cursor, or the peer's cursor moved last
    remote,     // the session's cursor as a system pointer
    forbidden,  // no control granted
};
Pointer choosePointer(bool overImage, bool cursorEmbedded, bool keyboardEnabled, bool remoteCursorMoved);
// The scale of the system pointer: the view's (with the device pixel ratio) only with the zoom
// choice in the "adaptive" view style.
double cursorScale(bool zoomCursor, const QString& viewStyle, double scale, double devicePixelRatio);

// Where the peer's cursor image is painted: in unscaled image pixels at `scale`.
struct CursorPlacement {
    double x = 0;
    double y = 0;
    double scale = 1;
};
struct CursorPaintInput {
    double cursorX = 0, cursorY = 0;      // the cursor model's position
    double originX = 0, originY = 0;      // the display origin
    double hotx = 0, hoty = 0;            // the hotspot in use
    double canvasX = 0, canvasY = 0;
    double scale = 1;
    double scrollX = 0, scrollY = 0;
    bool zoomCursor = false;
    QString viewStyle;
    ScrollStyle scrollStyle = ScrollStyle::scrollauto;
    std::optional<QRectF> displaysRect;
};
// None (with the log line) when the displays are unknown in the original scroll-bar view.
std::optional<CursorPlacement> placeCursor(const CursorPaintInput& in);

// Draws an opaque 32-bit image at `at` (logical coordinates) with the painter's own result, as a
// copy of pixel rows straight into the raster image being painted: one block copy where the rows
// of both lie back to back, inside the paint's clip. Only where that is what drawing would do
// (raster image of the same format, whole device pixels, no scale, no clip of the painter's own,
// full opacity, source-over or source); false, with nothing drawn, otherwise.
bool copyUnscaled(QPainter& painter, const QImage& image, QPointF at);

}  // namespace image_paint

// Paints one image at an offset (in unscaled image pixels) and a scale; at scale 1 through
// image_paint::copyUnscaled where it applies.
struct ImagePainter {
    const QImage* image = nullptr;
    double x = 0;
    double y = 0;
    double scale = 1;
    // Draws nothing without an image, when x or y is not a number, or at a scale that is not a
    // positive number.
    void paint(QPainter& painter) const;
};

class ImagePaint : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QPointer<FFI> ffi;
        Observable<bool>* zoomCursor = nullptr;
        Observable<bool>* cursorOverImage = nullptr;
        Observable<bool>* keyboardEnabled = nullptr;
        Observable<bool>* remoteCursorMoved = nullptr;
        // Wraps the painted surface in the page's input regions; returns the outermost widget.
        std::function<QWidget*(QWidget* surface)> listenerBuilder;
    };
    explicit ImagePaint(Params params, QWidget* parent = nullptr);

    image_paint::Layout layout() const { return _layout; }
    bool texturesInUse() const { return _textures; }
    QScrollBar* horizontalBar() const { return _hbar; }
    QScrollBar* verticalBar() const { return _vbar; }
    QWidget* surface() const { return _surface; }
    // The blank before the image in the scroll-bar layout (zero otherwise).
    QPoint centringBlank() const { return QPoint(_cross.blankLeft, _cross.blankTop); }
    image_paint::Pointer pointer() const { return _pointer; }
    // Re-reads the models: layout, scroll ranges, pointer; then repaints.
    void refresh();
    // The same without the pointer (a new frame).
    void refreshLayout();
    // Paints the screen into a painter over the image area (the surface's paint).
    void paintScreen(QPainter& painter);

Q_SIGNALS:
    // The scroll position changed (the input mapping follows it).
    void scrolled();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    void updatePointer();
    void syncBars();
    void askForFrameAtScale();

    Params _params;
    QWidget* _surface = nullptr;
    QWidget* _listener = nullptr;
    QScrollBar* _hbar = nullptr;
    QScrollBar* _vbar = nullptr;
    image_paint::Layout _layout = image_paint::Layout::empty;
    image_paint::CrossScroll _cross;
    QSizeF _paintSize;
    bool _textures = false;
    image_paint::Pointer _pointer = image_paint::Pointer::below;
    QString _pointerKey;
    // The built-in pointers' data, kept per view so that their scaled pixels are made once.
    std::optional<CursorData> _defaultData;
    std::optional<CursorData> _forbiddenData;
    // The request for a frame at a changed scale, and the shown size it was made for.
    static constexpr int kFrameAskDelayMs = 250;
    QTimer _frameAsk;
    QSize _frameAskedFor;
};

// The peer's cursor over the screen; transparent for the pointer.
class CursorPaint : public QWidget {
    Q_OBJECT
public:
    CursorPaint(QPointer<FFI> ffi, Observable<bool>* zoomCursor, QWidget* parent = nullptr);
    // Where the cursor was last painted (none when nothing was painted).
    std::optional<image_paint::CursorPlacement> lastPlacement() const { return _last; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<FFI> _ffi;
    Observable<bool>* _zoomCursor;
    std::optional<image_paint::CursorPlacement> _last;
};
