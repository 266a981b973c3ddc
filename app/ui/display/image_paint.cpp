/*
 * Decides and paints how a session's remote screen and cursor appear in the image area. The
 * constructor builds the painted surface, wraps it in the listener widget and adds two scroll
 * bars. It then ties each model notice to refresh, refreshLayout or updatePointer. refreshLayout
 * chooses the texture or image path, the layout and the painted size, lays the children out again
 * only on a change, and may schedule a request for a frame made at the present scale. The
 * surface's paint calls paintScreen, which draws through ImagePainter; ImagePainter uses
 * copyUnscaled at scale 1 where it applies. CursorPaint feeds the cursor and canvas models into
 * placeCursor and records the placement it painted.
 */
#include "ui/display/image_paint.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/display/frame_scale.h"
#include "models/session/ffi_model.h"
#include "models/display/image_model.h"
#include "models/session/model.h"
#include "models/windows/common_core.h"
#include "models/display/texture_model.h"
#include "platform/textures.h"
#include "platform/window_host.h"
#include "ui/qt_platform/qt_system_cursors.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <QPaintEngine>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace image_paint {

// Scales within 0.001 of 1 count as unscaled: 1.0005 gives none, 2 gives medium and 12 gives high.
// ImagePainter only checks whether the result is none, so medium and high both turn on smoothing.
Filter filterFor(double scale) {
    if (std::abs(scale - 1) <= 0.001) return Filter::none;
    return scale > 10 ? Filter::high : Filter::medium;
}

// A current display of -1 means all displays are shown at once, and that always takes the texture
// path.
bool useTextures(bool imageModelUsesTextures, int currentDisplay) { return imageModelUsesTextures || currentDisplay == -1; }

// The scroll-bar layout wins whenever the image overflows in the scrollbar style, even with an
// empty canvas size. Otherwise a canvas of positive width and height gives scroll-auto.
Layout chooseLayout(bool imageOverflow, ScrollStyle scrollStyle, QSizeF canvasSize) {
    if (imageOverflow && scrollStyle == ScrollStyle::scrollbar) return Layout::scrollBar;
    if (canvasSize.width() > 0 && canvasSize.height() > 0) return Layout::scrollAuto;
    return Layout::empty;
}

// The blank is truncated toward zero. With view 800x600 and paint 1000x500, the result is
// horizontal scrolling with blankLeft 0, and blankTop int(50) = 50. A paint that exactly fits gets
// a blank of 0 and no scrolling.
CrossScroll crossScroll(QSizeF view, QSizeF paint) {
    CrossScroll c;
    if (view.width() >= paint.width()) c.blankLeft = int((view.width() - paint.width()) / 2);
    else c.horizontal = true;
    if (view.height() >= paint.height()) c.blankTop = int((view.height() - paint.height()) / 2);
    else c.vertical = true;
    return c;
}

// When one display is current, every placement carries that display's index. When all are shown
// (-1), each carries its loop position. Example: d.x 1920, rect left 0, s 0.5 and offset x 10 give
// x = 970 and width d.width * 0.5.
QList<TexturePlacement> placeTextures(const PeerInfo& pi, const std::optional<QRectF>& rect, double s, QPointF offset) {
    QList<TexturePlacement> out;
    if (!rect) return out;
    const QList<PeerDisplay> displays = pi.getCurDisplays();
    for (int i = 0; i < displays.size(); ++i) {
        const PeerDisplay& d = displays[i];
        const int index = pi.currentDisplay == -1 ? i : pi.currentDisplay;
        out.append({index, QRectF((d.x - rect->left()) * s + offset.x(), (d.y - rect->top()) * s + offset.y(), d.width * s,
                                  d.height * s)});
    }
    return out;
}

// The checks run in priority order: being outside the image decides first, then cursor embedding,
// then keyboard control.
Pointer choosePointer(bool overImage, bool cursorEmbedded, bool keyboardEnabled, bool remoteCursorMoved) {
    if (!overImage) return Pointer::below;
    if (cursorEmbedded) return Pointer::hidden;
    if (keyboardEnabled) return remoteCursorMoved ? Pointer::hidden : Pointer::remote;
    return Pointer::forbidden;
}

// Example: zoom on in "adaptive" style, scale 0.5 and ratio 2 give 1.0. Any other style, or zoom
// off, gives 1.
double cursorScale(bool zoomCursor, const QString& viewStyle, double scale, double devicePixelRatio) {
    return zoomCursor && viewStyle == QLatin1String("adaptive") ? scale * devicePixelRatio : 1.0;
}

// In the original scroll-bar view, a negative canvas offset is replaced by the scroll fraction of
// the scaled displays size. Width 2000, s 1 and scrollX 0.25 give cx = -500.
std::optional<CursorPlacement> placeCursor(const CursorPaintInput& in) {
    double cx = in.canvasX;
    double cy = in.canvasY;
    const double s = in.scale;
    const bool original = in.viewStyle == QLatin1String("original");
    if (original && in.scrollStyle == ScrollStyle::scrollbar) {
        if (!in.displaysRect) {
            qDebug().noquote() << "unreachable! The displays rect is null.";
            return std::nullopt;
        }
        if (cx < 0) cx = -(in.displaysRect->width() * s) * in.scrollX;
        if (cy < 0) cy = -(in.displaysRect->height() * s) * in.scrollY;
    }
    CursorPlacement p;
    // Both branches land at the same view position and differ only in who scales. Cursor 100,
    // origin 0, hotspot 4, s 2 and cx 10 give x = 101 at scale 2 here, or (96)*2+10 = 202 at scale
    // 1 below.
    if (in.zoomCursor || original) {
        p.scale = s;
        p.x = in.cursorX - in.originX - in.hotx + cx / s;
        p.y = in.cursorY - in.originY - in.hoty + cy / s;
    } else {
        p.scale = 1;
        p.x = (in.cursorX - in.originX - in.hotx) * s + cx;
        p.y = (in.cursorY - in.originY - in.hoty) * s + cy;
    }
    return p;
}

}  // namespace image_paint

namespace image_paint {

// Each guard returns false before anything is written, so the caller falls back to normal drawing.
bool copyUnscaled(QPainter& painter, const QImage& image, QPointF at) {
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() < 1) return false;
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source) return false;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return false;
    // A device of type Image is a QImage, which the cast relies on.
    auto* target = static_cast<QImage*>(device);
    // The engine draws into the device's own buffer; a shared device would be copied by bits().
    if (!target->isDetached() || target->format() != image.format() || image.depth() != 32 || image.hasAlphaChannel() ||
        target->devicePixelRatio() != 1 || image.devicePixelRatio() != 1)
        return false;
    const QTransform& transform = painter.deviceTransform();
    // Only a pure translation keeps image pixels one-to-one with device pixels.
    if (transform.type() > QTransform::TxTranslate) return false;
    const QPointF p = transform.map(at);
    // Whole device pixels only, within a range where the placed rectangle cannot overflow.
    constexpr double kFar = 1 << 24;
    if (!(std::abs(p.x()) < kFar && std::abs(p.y()) < kFar) || p.x() != std::floor(p.x()) || p.y() != std::floor(p.y()))
        return false;
    // The copy covers the placed rectangle cut to the target, then to the engine's system clip
    // (the region being painted) when there is one.
    const QRect placed(QPoint(int(p.x()), int(p.y())), image.size());
    QRegion area(placed & target->rect());
    const QRegion clip = engine->systemClip();
    if (!clip.isEmpty()) area &= clip;
    uchar* const out = target->bits();
    const uchar* const in = image.constBits();
    const qsizetype outStride = target->bytesPerLine();
    const qsizetype inStride = image.bytesPerLine();
    for (const QRect& r : area) {
        // Both buffers hold 4 bytes per pixel. The source offset is taken relative to where the
        // image was placed.
        uchar* d = out + qsizetype(r.y()) * outStride + qsizetype(r.x()) * 4;
        const uchar* s = in + qsizetype(r.y() - placed.y()) * inStride + qsizetype(r.x() - placed.x()) * 4;
        const qsizetype rowBytes = qsizetype(r.width()) * 4;
        // A single block copy is possible only when the rectangle is as wide as both strides, as
        // with a full-width image placed into a target of the same width and format.
        if (rowBytes == outStride && rowBytes == inStride) {
            std::memcpy(d, s, size_t(rowBytes) * size_t(r.height()));  // the rows lie back to back in both
            continue;
        }
        // Otherwise the rows are copied one by one, each stride stepping to the next row.
        for (int y = 0; y < r.height(); ++y, d += outStride, s += inStride) std::memcpy(d, s, size_t(rowBytes));
    }
    return true;
}

}  // namespace image_paint

void ImagePainter::paint(QPainter& painter) const {
    // A missing or null image, a NaN offset, or a non-finite or non-positive scale draws nothing.
    if (!image || image->isNull() || std::isnan(x) || std::isnan(y)) return;
    if (!std::isfinite(scale) || scale <= 0) return;
    // Truncation cuts toward zero: -3.7 becomes -3 and 3.7 becomes 3.
    const QPointF at(std::trunc(x), std::trunc(y));
    // Only at scale 1 is the direct copy tried. If it is refused, drawing continues through the
    // painter.
    if (scale == 1 && image_paint::copyUnscaled(painter, *image, at)) return;
    painter.save();
    // After scaling, `at` is in unscaled image pixels: x 10 at scale 2 lands at logical 20.
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, image_paint::filterFor(scale) != image_paint::Filter::none);
    painter.drawImage(at, *image);
    painter.restore();
}

namespace {

using namespace image_paint;

// The whole pixels inside a rectangle (none when it is not finite).
QRect wholePixelsIn(const QRectF& r) {
    // Non-finite rectangles, or coordinates of 2^30 or more, give an empty result so the int
    // conversions below cannot overflow.
    if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) || !std::isfinite(r.bottom()) ||
        std::max({std::abs(r.left()), std::abs(r.top()), std::abs(r.right()), std::abs(r.bottom())}) >= double(1 << 30))
        return {};
    // Edges are rounded inward. 10.2..20.8 gives left 11 and right 20, so the QRect spans pixels
    // 11 to 19, all lying wholly inside.
    const int left = int(std::ceil(r.left()));
    const int top = int(std::ceil(r.top()));
    const int right = int(std::floor(r.right()));
    const int bottom = int(std::floor(r.bottom()));
    if (right <= left || bottom <= top) return {};
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The surface the screen is painted on; the input regions lie around it.
class ImageSurface : public QWidget {
public:
    // The owner is held by QPointer, so a paint after the owner is gone draws nothing.
    explicit ImageSurface(ImagePaint* owner) : _owner(owner) {
        setObjectName(QStringLiteral("imageSurface"));
        // The surface paints every pixel itself: the image, and black around it.
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // All drawing goes through the owner, since layout and scroll state live there.
        if (_owner) _owner->paintScreen(p);
    }

private:
    QPointer<ImagePaint> _owner;
};

// This matches the 12px height and width in the bars' style sheet.
constexpr int kScrollBarThickness = 12;

QScrollBar* makeBar(Qt::Orientation orientation, QWidget* parent) {
    auto* bar = new QScrollBar(orientation, parent);
    bar->setObjectName(orientation == Qt::Horizontal ? QStringLiteral("imageHorizontalBar") : QStringLiteral("imageVerticalBar"));
    bar->setStyleSheet(QStringLiteral(
        "QScrollBar { background: transparent; border: none; margin: 0; }"
        "QScrollBar:horizontal { height: 12px; } QScrollBar:vertical { width: 12px; }"
        "QScrollBar::handle { background: rgba(128, 128, 128, 170); border-radius: 4px; margin: 2px; }"
        "QScrollBar::handle:hover { background: rgba(128, 128, 128, 230); }"
        "QScrollBar::handle:horizontal { min-width: 24px; } QScrollBar::handle:vertical { min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"));
    // Bars start hidden. syncBars shows them only in the scroll-bar layout along a direction that
    // overflows.
    bar->hide();
    return bar;
}

// Wheel scrolling of the scroll-bar layout where the pointer is not over the image (over a bar):
// five times the wheel's step, animated over 50 ms with an ease-out curve, one wheel event per
// 50 ms at most. Over the image the wheel goes to the peer instead.
class SmoothWheel : public QObject {
public:
    // Each notch of 120 angle units moves 20 * 5 = 100 pixels.
    static constexpr double kPixelsPerNotch = 20;
    static constexpr double kMultiplier = 5;
    static constexpr int kAnimationMs = 50;
    static constexpr qint64 kThrottleMs = 50;

    // The filter object is parented to its bar and is deleted with it.
    explicit SmoothWheel(QScrollBar* bar) : QObject(bar), _bar(bar) {
        _since.start();
        _animation.setDuration(kAnimationMs);
        _animation.setEasingCurve(QEasingCurve::OutCubic);
        connect(&_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (_bar) _bar->setValue(qRound(v.toDouble()));
        });
        bar->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events other than wheel events on the bar pass through untouched.
        if (watched != _bar || event->type() != QEvent::Wheel) return false;
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint angle = wheel->angleDelta();
        const int notches = angle.y() != 0 ? angle.y() : angle.x();
        // A wheel event without any angle is consumed with no scroll.
        if (notches == 0) return true;
        const qint64 now = _since.elapsed();
        // Events within 50 ms of the last accepted one are swallowed, and returning true keeps the
        // bar from scrolling on its own.
        if (_last >= 0 && now - _last < kThrottleMs) return true;
        _last = now;
        // Starting from the end of a running animation lets quick notches add up instead of
        // restarting from a midway value.
        const double from = _animation.state() == QAbstractAnimation::Running ? _animation.endValue().toDouble() : _bar->value();
        // With value 300 and one notch of +120, the target is 200. The target is clamped to the
        // bar's range, so scrolling past an end stops there.
        const double to = std::clamp(from - notches / 120.0 * kPixelsPerNotch * kMultiplier, double(_bar->minimum()),
                                     double(_bar->maximum()));
        _animation.stop();
        // The animation restarts from the bar's present value, so the handle does not jump back.
        _animation.setStartValue(double(_bar->value()));
        _animation.setEndValue(to);
        _animation.start();
        return true;
    }

private:
    QPointer<QScrollBar> _bar;
    QVariantAnimation _animation;
    QElapsedTimer _since;
    qint64 _last = -1;
};

}  // namespace

ImagePaint::ImagePaint(Params params, QWidget* parent) : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("imagePaint"));
    _surface = new ImageSurface(this);
    // Without a builder, the surface itself is the listener. Either way the outermost widget is
    // parented here and sized to the whole view in relayout.
    _listener = _params.listenerBuilder ? _params.listenerBuilder(_surface) : _surface;
    _listener->setParent(this);
    _hbar = makeBar(Qt::Horizontal, this);
    _vbar = makeBar(Qt::Vertical, this);
    // Each filter is owned by its bar, so it needs no field.
    new SmoothWheel(_hbar);
    new SmoothWheel(_vbar);
    for (QScrollBar* bar : {_hbar, _vbar}) {
        // Any scroll updates the canvas's scroll percent, repaints the surface and tells listeners
        // of the input mapping.
        connect(bar, &QScrollBar::valueChanged, this, [this] {
            if (FFI* ffi = _params.ffi) ffi->canvasModel->updateScrollPercent();
            _surface->update();
            Q_EMIT scrolled();
        });
    }
    if (FFI* ffi = _params.ffi) {
        CanvasModel& canvas = *ffi->canvasModel;
        // The canvas reads the scroll positions from the bars.
        canvas.horizontal.attached = [bar = QPointer<QScrollBar>(_hbar), self = QPointer<ImagePaint>(this)]() -> std::optional<ScrollExtents> {
            if (!bar || !self || !bar->isVisible()) return std::nullopt;
            return ScrollExtents{double(bar->value()), double(bar->pageStep()), double(bar->maximum() - bar->value())};
        };
        canvas.vertical.attached = [bar = QPointer<QScrollBar>(_vbar), self = QPointer<ImagePaint>(this)]() -> std::optional<ScrollExtents> {
            if (!bar || !self || !bar->isVisible()) return std::nullopt;
            return ScrollExtents{double(bar->value()), double(bar->pageStep()), double(bar->maximum() - bar->value())};
        };
        // A new frame repaints; the pointer depends on none of the image model's state.
        connect(ffi->imageModel.get(), &ImageModel::changed, this, [this] { refreshLayout(); });
        connect(&canvas, &CanvasModel::changed, this, [this] { refresh(); });
        connect(&canvas.imageOverflow, &ObservableBase::changed, this, [this] { refresh(); });
        connect(ffi->cursorModel.get(), &CursorModel::changed, this, [this] { updatePointer(); });
        connect(ffi->ffiModel.get(), &FfiModel::changed, this, [this] { refresh(); });
        connect(ffi->textureModel.get(), &TextureModel::changed, this, [this](int) { refresh(); });
        // Texture frames repaint only while the texture path is in use.
        connect(&WindowHost::instance().textures(), &TextureRegistry::frameAvailable, this, [this](qint64) {
            if (_textures) _surface->update();
        });
    }
    // Calling start() on a running single-shot timer restarts it, so the request goes out 250 ms
    // after the last new wanted size.
    _frameAsk.setSingleShot(true);
    _frameAsk.setInterval(kFrameAskDelayMs);
    connect(&_frameAsk, &QTimer::timeout, this, [this] {
        if (FFI* ffi = _params.ffi)
            spawn(sessionRefreshVideo(&ffi->context(), ffi->sessionId, ffi->ffiModel->pi), QStringLiteral("ask for a frame at the view's scale"));
    });
    // Flags that were not given (null) are skipped. Each given flag re-picks the pointer on
    // change.
    for (Observable<bool>* o : {_params.cursorOverImage, _params.keyboardEnabled, _params.remoteCursorMoved, _params.zoomCursor}) {
        if (o) connect(o, &ObservableBase::changed, this, [this] { updatePointer(); });
    }
    // The first refresh reads the models once, before any notice arrives.
    refresh();
}

void ImagePaint::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize refits the listener and the bars without re-reading the models.
    relayout();
}

void ImagePaint::refresh() {
    refreshLayout();
    updatePointer();
}

// Without an FFI nothing is read, and the layout stays as it was.
void ImagePaint::refreshLayout() {
    FFI* ffi = _params.ffi;
    if (!ffi) return;
    const CanvasModel& canvas = *ffi->canvasModel;
    const Layout before = _layout;
    const QSizeF paintBefore = _paintSize;
    _textures = useTextures(ffi->imageModel->useTextureRender, ffi->ffiModel->pi.currentDisplay);
    _layout = chooseLayout(canvas.imageOverflow.value(), canvas.scrollStyle, canvas.size);
    // The painted size is the display size times the scale: 1920x1080 at 0.5 gives 960x540.
    _paintSize = QSizeF(canvas.getDisplayWidth() * canvas.scale, canvas.getDisplayHeight() * canvas.scale);
    // Children are laid out again only when the layout or the painted size changed.
    if (before != _layout || paintBefore != _paintSize) relayout();
    askForFrameAtScale();
    _surface->update();
}

void ImagePaint::askForFrameAtScale() {
    FFI* ffi = _params.ffi;
    // This is called only from refreshLayout, after that function's check that ffi is not null.
    const ImageModel& model = *ffi->imageModel;
    const QSize frame = model.frameSize(ffi->ffiModel->pi.currentDisplay);
    const QSize wanted = shownSizeIn(ffi, frame);
    if (_textures || !model.image() || model.image()->size() == wanted) {
        // When no request is needed, the remembered size is cleared, so a later change back to the
        // same size asks again.
        _frameAskedFor = QSize();
        _frameAsk.stop();
        return;
    }
    // The frame shown was made for another scale (the view was resized or its style changed): a
    // peer whose screen stands still sends no new frame, so one is asked for once the scale has
    // settled.
    if (wanted == _frameAskedFor) return;
    _frameAskedFor = wanted;
    _frameAsk.start();
}

// The listener, with the surface inside it, always covers the whole view.
void ImagePaint::relayout() {
    _listener->setGeometry(rect());
    syncBars();
}

void ImagePaint::syncBars() {
    const bool bars = _layout == Layout::scrollBar;
    // Outside the scroll-bar layout the blanks are zero and neither direction scrolls.
    _cross = bars ? crossScroll(QSizeF(size()), _paintSize) : CrossScroll{};
    const int w = width();
    const int h = height();
    const bool hbar = bars && _cross.horizontal;
    const bool vbar = bars && _cross.vertical;
    if (hbar) {
        // The horizontal bar runs along the bottom and is shortened by the vertical bar's
        // thickness when both are shown, so they do not share the corner.
        _hbar->setGeometry(0, h - kScrollBarThickness, w - (vbar ? kScrollBarThickness : 0), kScrollBarThickness);
        _hbar->setPageStep(w);
        _hbar->setSingleStep(20);
        // The range is the painted width rounded up, minus the view: 1000.4 painted in an 800 view
        // gives 0..201.
        _hbar->setRange(0, std::max(0, int(std::ceil(_paintSize.width())) - w));
        _hbar->raise();
    } else {
        // A bar that is not needed goes back to 0, so it starts from the left or top when shown
        // again. This emits valueChanged when it was elsewhere.
        _hbar->setValue(0);
    }
    if (vbar) {
        _vbar->setGeometry(w - kScrollBarThickness, 0, kScrollBarThickness, h - (hbar ? kScrollBarThickness : 0));
        _vbar->setPageStep(h);
        _vbar->setSingleStep(20);
        _vbar->setRange(0, std::max(0, int(std::ceil(_paintSize.height())) - h));
        _vbar->raise();
    } else {
        _vbar->setValue(0);
    }
    // Visibility is set last, after the geometry and ranges are in place.
    _hbar->setVisible(hbar);
    _vbar->setVisible(vbar);
}

void ImagePaint::updatePointer() {
    FFI* ffi = _params.ffi;
    if (!ffi) return;
    // An absent observable counts as false.
    auto flag = [](Observable<bool>* o) { return o && o->value(); };
    const CanvasModel& canvas = *ffi->canvasModel;
    _pointer = choosePointer(flag(_params.cursorOverImage), canvas.cursorEmbedded(), flag(_params.keyboardEnabled),
                             flag(_params.remoteCursorMoved));
    QString key;
    std::optional<QCursor> shape;
    const double scale = cursorScale(flag(_params.zoomCursor), canvas.lastViewStyle.style, canvas.scale, canvas.devicePixelRatio);
    auto* cursors = dynamic_cast<QtSystemCursors*>(&WindowHost::instance().systemCursors());
    switch (_pointer) {
    case Pointer::below: break;
    case Pointer::hidden: shape = QCursor(Qt::BlankCursor); break;
    case Pointer::remote: {
        CursorModel& model = *ffi->cursorModel;
        // The built-in data is fetched once and kept, as is the forbidden data below.
        if (!_defaultData) _defaultData = preDefaultCursor().cursorData;
        // The model's cursor data comes first, then the default. With neither, null is passed to
        // the cache builder.
        CursorData* data = model.cursorData ? model.cursorData.get() : (_defaultData ? &*_defaultData : nullptr);
        key = buildCursorOfCache(model, scale, data).key;
        break;
    }
    case Pointer::forbidden: {
        if (!_forbiddenData) _forbiddenData = preForbiddenCursor().cursorData;
        // Without cached forbidden pixels the key is empty, and the system's forbidden shape is
        // used instead.
        key = _forbiddenData ? buildCursorOfCache(*ffi->cursorModel, scale, &*_forbiddenData).key : QString();
        if (key.isEmpty()) shape = QCursor(Qt::ForbiddenCursor);
        break;
    }
    }
    // The key becomes a shape only through the Qt system cursors. In the remote case with no key
    // or no cursors, no shape is set and the cursor is unset below.
    if (!key.isEmpty() && cursors) shape = cursors->cursor(key);
    _pointerKey = key;
    // Set only on a change: each set is a request to the window system.
    if (shape) {
        if (!_surface->testAttribute(Qt::WA_SetCursor) || !(_surface->cursor() == *shape)) _surface->setCursor(*shape);
    } else if (_surface->testAttribute(Qt::WA_SetCursor)) {
        _surface->unsetCursor();
    }
}

void ImagePaint::paintScreen(QPainter& p) {
    FFI* ffi = _params.ffi;
    // With no FFI, or in the empty layout, the whole surface is black.
    if (!ffi || _layout == Layout::empty) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const CanvasModel& canvas = *ffi->canvasModel;
    const double s = canvas.scale;
    QPointF origin;  // where the painted content starts in the surface
    // The origin is the negative scroll value along a direction that scrolls, and otherwise the
    // centring blank. In scroll-auto it stays (0,0) and the canvas offsets are used.
    if (_layout == Layout::scrollBar) {
        origin = QPointF(_cross.horizontal ? -_hbar->value() : _cross.blankLeft, _cross.vertical ? -_vbar->value() : _cross.blankTop);
    }
    if (_textures) {
        p.fillRect(rect(), Qt::black);
        const QPointF offset = _layout == Layout::scrollBar ? origin : QPointF(canvas.x, canvas.y);
        const bool original = canvas.lastViewStyle.style == QLatin1String("original");
        TextureRegistry& registry = WindowHost::instance().textures();
        // Textures are smoothed in every style except "original".
        p.setRenderHint(QPainter::SmoothPixmapTransform, !original);
        for (const TexturePlacement& place : placeTextures(ffi->ffiModel->pi, ffi->ffiModel->rect, s, offset)) {
            const qint64 id = ffi->textureModel->ensureControl(place.display).textureID.value();
            // Displays without a texture yet (negative id) are skipped, as are empty frames, which
            // leaves black there.
            if (id < 0) continue;
            const QImage frame = registry.frame(id);
            if (!frame.isNull()) p.drawImage(place.rect, frame);
        }
        return;
    }
    const ImageModel& model = *ffi->imageModel;
    const auto& image = model.image();
    if (!image) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    const QPointF topLeft = _layout == Layout::scrollBar ? origin : QPointF(canvas.x, canvas.y);
    // A frame shrunk for the view is smaller than the display it shows.
    const QSize display = model.frameSize(ffi->ffiModel->pi.currentDisplay);
    // An image is shrunk when it differs from the display size and is no larger in either
    // direction. Display 1920x1080 with image 960x540 is shrunk, and frame becomes 1920x1080.
    const bool shrunk = image->size() != display && image->width() <= display.width() && image->height() <= display.height();
    const QSize frame = shrunk ? display : image->size();
    // The frame was shrunk for the view when it arrived: shown 1:1 when made at the view's present
    // scale; after a scale change it is drawn to the new size until the next frame.
    const bool oneToOne = shrunk && image->size() == shownSizeIn(ffi, frame);
    // Where the image lands: copied 1:1 or drawn by the painter at the offsets cut toward zero
    // (the painter's in unscaled image pixels); stretched, at the display's own place.
    const QSizeF scaled = image->deviceIndependentSize() * s;
    QRectF drawn;
    // The scroll-auto rectangle mirrors ImagePainter's truncation in image pixels: canvas.x 15 at
    // s 2 gives trunc(7.5) = 7, then 14.
    if (oneToOne) drawn = QRectF(QPointF(std::trunc(topLeft.x()), std::trunc(topLeft.y())), image->deviceIndependentSize());
    else if (shrunk) drawn = QRectF(topLeft, QSizeF(frame.width() * s, frame.height() * s));
    else if (_layout == Layout::scrollBar) drawn = QRectF(origin, scaled);
    else drawn = QRectF(QPointF(std::trunc(canvas.x / s) * s, std::trunc(canvas.y / s) * s), scaled);

    // Every device pixel of the view is painted once: by the image where it covers the pixel
    // whole, black elsewhere. An image edge between two pixels is clipped to the pixel inside.
    const QTransform toDevice = p.deviceTransform();
    // The view and the image are compared in device pixels, and inner is the part of the image
    // covering pixels wholly.
    const QRect view = toDevice.mapRect(QRectF(rect())).toAlignedRect();
    const QRectF edges = toDevice.mapRect(drawn) & QRectF(view);
    const QRect inner = wholePixelsIn(edges);
    const bool clipped = !inner.isEmpty() && QRectF(inner) != edges;
    // Under this transform the painter's coordinates are device pixels, which the black fill and
    // the clip are given in.
    const QTransform devicePixels = toDevice.inverted() * p.worldTransform();
    if (!inner.contains(view)) {
        p.save();
        p.setWorldTransform(devicePixels);
        // The black goes only around inner, so no pixel is painted both black and by the image.
        for (const QRect& r : QRegion(view).subtracted(inner)) p.fillRect(r, Qt::black);
        p.restore();
    }
    // When the image covers no whole pixel, the black fill is all there is.
    if (inner.isEmpty()) return;
    if (clipped) {
        p.save();
        const QTransform world = p.worldTransform();
        p.setWorldTransform(devicePixels);
        // The clip is set in device pixels, then the logical transform is restored for the draw
        // below.
        p.setClipRect(inner, Qt::IntersectClip);
        p.setWorldTransform(world);
    }
    if (oneToOne) {
        // At scale 1 this path can use the direct row copy.
        ImagePainter{&*image, drawn.x(), drawn.y(), 1}.paint(p);
    } else if (shrunk) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // A shrunk frame drawn after a scale change is stretched to the display's scaled size,
        // smoothed, until a frame made at the new scale arrives.
        p.drawImage(drawn, *image);
        p.restore();
    } else if (_layout == Layout::scrollBar) {
        // The translation moves to the origin, and ImagePainter then scales from there.
        p.translate(origin);
        ImagePainter{&*image, 0, 0, s}.paint(p);
    } else {
        ImagePainter{&*image, canvas.x / s, canvas.y / s, s}.paint(p);
    }
    if (clipped) p.restore();
}

CursorPaint::CursorPaint(QPointer<FFI> ffi, Observable<bool>* zoomCursor, QWidget* parent)
    : QWidget(parent), _ffi(ffi), _zoomCursor(zoomCursor) {
    setObjectName(QStringLiteral("cursorPaint"));
    // Pointer events pass through to the screen below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_ffi) {
        connect(_ffi->cursorModel.get(), &CursorModel::changed, this, qOverload<>(&QWidget::update));
        connect(_ffi->canvasModel.get(), &CanvasModel::changed, this, qOverload<>(&QWidget::update));
    }
    if (_zoomCursor) connect(_zoomCursor, &ObservableBase::changed, this, qOverload<>(&QWidget::update));
}

void CursorPaint::paintEvent(QPaintEvent*) {
    // The placement is cleared first, so a paint that draws nothing reports none.
    _last.reset();
    FFI* ffi = _ffi;
    if (!ffi) return;
    const CursorModel& cursor = *ffi->cursorModel;
    const CanvasModel& canvas = *ffi->canvasModel;
    const PredefinedCursor& fallback = preDefaultCursor();
    // The model's image comes first, then the default pointer's pixels, or null when both are
    // missing.
    const QImage* image = cursor.image ? &*cursor.image : (fallback.pixels.isNull() ? nullptr : &fallback.pixels);
    CursorPaintInput in;
    in.hotx = cursor.hotx;
    in.hoty = cursor.hoty;
    if (!cursor.image && !fallback.pixels.isNull()) {
        // The fallback's hotspot is its centre: 32x32 pixels give (16, 16).
        in.hotx = fallback.pixels.width() / 2.0;
        in.hoty = fallback.pixels.height() / 2.0;
    }
    in.cursorX = cursor.x;
    in.cursorY = cursor.y;
    in.originX = cursor.displayOriginX;
    in.originY = cursor.displayOriginY;
    in.canvasX = canvas.x;
    in.canvasY = canvas.y;
    in.scale = canvas.scale;
    in.scrollX = canvas.scrollX;
    in.scrollY = canvas.scrollY;
    in.zoomCursor = _zoomCursor && _zoomCursor->value();
    in.viewStyle = canvas.lastViewStyle.style;
    in.scrollStyle = canvas.scrollStyle;
    in.displaysRect = ffi->ffiModel->rect;
    const auto placement = placeCursor(in);
    // With no placement (unknown displays in the original scroll-bar view) or no image, nothing is
    // drawn and the placement stays empty.
    if (!placement || !image) return;
    QPainter p(this);
    ImagePainter{image, placement->x, placement->y, placement->scale}.paint(p);
    _last = placement;
}
