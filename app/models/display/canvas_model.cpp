/*
 * Fits the peer's display into the session view. ViewStyle bundles the style name, view size and
 * display size, and yields the adaptive scale. CanvasModel reads the view style from the core and
 * recomputes scale and centring offsets only when that bundle changed. In scrollbar mode with the
 * original style, it resets scrolling and later stores the scroll fractions. moveDesktopMouse pans
 * an image larger than the view, so the pointer's position across the view maps to the same
 * fraction of the image.
 */
#include "models/display/canvas_model.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"

#include <QDebug>
#include <QHash>
#include <cmath>

// ---- ViewStyle ----

qint64 ViewStyle::double2Int(double value) { return qint64(std::llround(value * 100)); }

// Adaptive fits the whole display while keeping its aspect: a 960x540 view of a 1920x1080 display
// gives min(0.5, 0.5) = 0.5. Any zero dimension gives 1, avoiding a division by zero.
double ViewStyle::scale() const {
    if (style != QLatin1String("adaptive")) return 1.0;
    if (width == 0 || height == 0 || displayWidth == 0 || displayHeight == 0) return 1.0;
    return std::min(width / displayWidth, height / displayHeight);
}

// Sizes are compared at two decimals, so jitter below 0.005 is no change; qHash rounds the same
// way, so equal styles hash equally.
bool ViewStyle::operator==(const ViewStyle& o) const {
    return style == o.style && double2Int(width) == double2Int(o.width) && double2Int(height) == double2Int(o.height) &&
           displayWidth == o.displayWidth && displayHeight == o.displayHeight;
}

size_t qHash(const ViewStyle& s, size_t seed) {
    return qHashMulti(seed, s.style, ViewStyle::double2Int(s.width), ViewStyle::double2Int(s.height), s.displayWidth,
                      s.displayHeight);
}

// The part scrolled off before the viewport over the whole extent: before 200, inside 600, after
// 200 gives 0.2. The result is 0 when unattached, without extents or with an empty extent.
double ScrollController::fraction() const {
    if (!attached) return 0;
    const std::optional<ScrollExtents> e = attached();
    if (!e) return 0;
    const double whole = e->before + e->inside + e->after;
    return whole > 0 ? e->before / whole : 0;
}

// ---- CanvasModel ----

CanvasModel::CanvasModel(QPointer<FFI> parent) : sessionId(parent ? parent->sessionId : QUuid()), _parent(parent) {}

// The displays' union is the peer's: a size past the int range (or not finite) is refused and
// the default size stands in.
int CanvasModel::getDisplayWidth() const {
    if (!_parent || !_parent->ffiModel->rect) return 1080;
    return checked::readInt<int>(_parent->ffiModel->rect->width(), "the display width").value_or(1080);
}

int CanvasModel::getDisplayHeight() const {
    if (!_parent || !_parent->ffiModel->rect) return 720;
    return checked::readInt<int>(_parent->ffiModel->rect->height(), "the display height").value_or(720);
}

// Without window state, a 1-pixel border is assumed; the tab bar below falls back to the global
// height.
double CanvasModel::windowBorderWidth() const {
    if (!_parent || !_parent->context().hasState()) return 1.0;
    return _parent->context().state().windowBorderWidth();
}

double CanvasModel::tabBarHeight() const {
    if (!_parent || !_parent->context().hasState()) return StateGlobal::kTabBarHeight;
    return _parent->context().state().tabBarHeight();
}

bool CanvasModel::cursorEmbedded() const { return _parent && _parent->ffiModel->pi.cursorEmbedded(); }

// The window minus the four edge insets, clamped so a small window never gives a negative area.
QSizeF CanvasModel::viewArea() const {
    const QSizeF window = metrics.windowSize ? metrics.windowSize() : QSizeF(0, 0);
    const double w = window.width() - leftToEdge() - rightToEdge();
    const double h = window.height() - topToEdge() - bottomToEdge();
    return QSizeF(std::max(0.0, w), std::max(0.0, h));
}

// The QPointer guards end the task when the model or its parent is gone after an await.
QCoro::Task<> CanvasModel::updateViewStyle(bool refreshMousePos) {
    QPointer<CanvasModel> self(this);
    QPointer<FFI> parent = _parent;
    if (!parent) co_return;
    std::optional<QString> style;
    try {
        style = co_await parent->context().core().sessionGetViewStyle(sessionId);
    } catch (...) {
        // A failed read is logged and leaves the layout as it was.
        qDebug().noquote() << QStringLiteral("Failed to read the view style: ") + currentExceptionText();
        co_return;
    }
    if (!self || !style) co_return;
    size = viewArea();
    const ViewStyle viewStyle{*style, size.width(), size.height(), getDisplayWidth(), getDisplayHeight()};
    // Unchanged style and sizes end here, so repeated calls neither re-centre nor emit.
    if (viewStyle == lastViewStyle) co_return;
    // Only a style switch resets scrolling; a resize alone keeps it.
    if (viewStyle.style != lastViewStyle.style) resetScroll();
    lastViewStyle = viewStyle;
    scale = viewStyle.scale();
    devicePixelRatio = metrics.devicePixelRatio ? metrics.devicePixelRatio() : 1.0;
    if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
    // Original maps one remote pixel to one physical pixel: at a pixel ratio of 2, the scale is
    // 0.5.
    if (viewStyle.style == QLatin1String("original")) scale = 1.0 / devicePixelRatio;
    // Centring: a view 800 wide showing a 1920 display at scale 0.5 gives x = (800 - 960) / 2 =
    // -80. A negative offset marks the image as overflowing.
    x = (size.width() - viewStyle.displayWidth * scale) / 2;
    y = (size.height() - viewStyle.displayHeight * scale) / 2;
    imageOverflow.set(x < 0 || y < 0);
    Q_EMIT changed();
    if (refreshMousePos && _parent) _parent->inputModel->refreshMousePos();
    // The style just read is passed on, so no second core call is made.
    co_await tryUpdateScrollStyle(0, viewStyle.style);
}

QCoro::Task<> CanvasModel::tryUpdateScrollStyle(int delayMs, std::optional<QString> style) {
    QPointer<CanvasModel> self(this);
    // Only scrollbar mode acts, and only for the original style; the style is fetched when not
    // given.
    if (scrollStyle != ScrollStyle::scrollbar) co_return;
    if (!style) {
        if (!_parent) co_return;
        try {
            style = co_await _parent->context().core().sessionGetViewStyle(sessionId);
        } catch (...) {
            co_return;
        }
        if (!self) co_return;
    }
    if (style != QStringLiteral("original")) co_return;
    resetScroll();
    Clock* clock = _parent ? _parent->context().clock() : Clock::system();
    // Runs after delayMs on the window's clock, or on the system clock when there is no parent.
    clock->schedule(delayMs, this, [this] { updateScrollPercent(); });
}

QCoro::Task<> CanvasModel::updateScrollStyle() {
    QPointer<CanvasModel> self(this);
    std::optional<QString> style;
    if (_parent) {
        try {
            style = co_await _parent->context().core().sessionGetScrollStyle(sessionId);
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to read the scroll style: ") + currentExceptionText();
        }
        if (!self) co_return;
    }
    // A failed or absent read leaves style empty, which selects scrollauto.
    if (style == QStringLiteral("scrollbar")) {
        scrollStyle = ScrollStyle::scrollbar;
        resetScroll();
    } else {
        scrollStyle = ScrollStyle::scrollauto;
    }
    Q_EMIT changed();
}

void CanvasModel::updateScrollPercent() {
    scrollX = horizontal.fraction();
    scrollY = vertical.fraction();
}

void CanvasModel::resetOffset() {
    x = (size.width() - getDisplayWidth() * scale) / 2;
    y = (size.height() - getDisplayHeight() * scale) / 2;
    Q_EMIT changed();
}

// Resets offsets and scale without emitting changed.
void CanvasModel::clear() {
    x = 0;
    y = 0;
    scale = 1;
}

void CanvasModel::moveDesktopMouse(double px, double py) {
    const int dw0 = getDisplayWidth();
    const int dh0 = getDisplayHeight();
    try {
        // A zero view size returns early, since px / size.width() would divide by zero.
        if (size.width() == 0 || size.height() == 0) return;
        const double dw = dw0 * scale;
        const double dh = dh0 * scale;
        double dx = 0, dy = 0;
        // The new offset is px - dw * px / width, truncated: a view 800 wide, image 1600 wide and
        // px 400 give x = -400, showing the image's middle under the pointer.
        if (dw > size.width()) dx = std::trunc(px - dw * (px / size.width()) - x);
        if (dh > size.height()) dy = std::trunc(py - dh * (py / size.height()) - y);
        x += dx;
        y += dy;
        if (dx != 0 || dy != 0) Q_EMIT changed();
        // Under keyboard control, sets this session's RemoteCursorMovedState to false when one is
        // registered.
        if (_parent && _parent->ffiModel->keyboard())
            RemoteCursorMovedState::setIfPresent(_parent->context().registry(), id, false);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("(x,y) (%1,%2), (_x,_y) (%3,%4), _scale %5, display size (%6,%7), size %8x%9, , ")
                                      .arg(px)
                                      .arg(py)
                                      .arg(x)
                                      .arg(y)
                                      .arg(scale)
                                      .arg(dw0)
                                      .arg(dh0)
                                      .arg(size.width())
                                      .arg(size.height()) +
                                  currentExceptionText();
    }
}
