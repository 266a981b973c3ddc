/*
 * Reads the screen that holds the main window from a JSON answer, keeps it in physical pixels, and
 * resizes and moves this window so its view holds the remote display at the canvas scale plus the
 * canvas edges. updateScreen fetches the answer and replaces `screen`. isWindowCanBeAdjusted tests
 * the last stored record against the view style, the remote count and the display size.
 * doAdjustWindow refreshes the record, leaves fullscreen, reads the frame, computes the new one
 * with adjustedWindowFrame, writes it and emits `adjusted`. Each coroutine re-checks its QPointers
 * after every await, because the adjustor or the FFI can be destroyed while it is suspended.
 */
#include "models/toolbar/screen_adjustor.h"

#include "foundation/consts.h"
#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/physical_pixels.h"
#include "models/windows/state_model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

// Gives a rect only when all four keys hold JSON numbers and the right and bottom edges are not
// before the left and top ones. A value that is not an object reads as an empty object, so it
// yields nullopt. A zero-width or zero-height rect is accepted.
std::optional<QRectF> ltrbOf(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    // Every key is checked before any is read, so a missing or string-valued key rejects the whole
    // rect.
    for (const char* key : {"l", "t", "r", "b"})
        if (!o.value(QLatin1String(key)).isDouble()) return std::nullopt;
    const double l = o.value(QStringLiteral("l")).toDouble(), t = o.value(QStringLiteral("t")).toDouble();
    const double r = o.value(QStringLiteral("r")).toDouble(), b = o.value(QStringLiteral("b")).toDouble();
    // Inverted edges are refused; for example, l=100 with r=50 gives nullopt.
    if (r < l || b < t) return std::nullopt;
    return QRectF(QPointF(l, t), QPointF(r, b));
}

}  // namespace

// Empty text returns here with no log line; every other failure is logged once below.
std::optional<ScreenRecord> ScreenRecord::fromWindowInfo(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    QJsonParseError error;
    // The parse error is only tested later, in the combined condition. The object of a failed
    // parse is empty, so the lookups before that test just come back empty.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    const QJsonObject o = doc.object();
    const auto frame = ltrbOf(o.value(QStringLiteral("frame")));
    const auto visible = ltrbOf(o.value(QStringLiteral("visibleFrame")));
    const QJsonValue scale = o.value(QStringLiteral("scaleFactor"));
    // The scale must be finite and above zero: NaN fails `> 0` and infinity fails isfinite. The
    // log line gives only the text's length, never its content.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !frame || !visible || !scale.isDouble() ||
        !(scale.toDouble() > 0) || !std::isfinite(scale.toDouble())) {
        qDebug().noquote() << QStringLiteral("Failed to read the window information: %1 characters that are not a screen record")
                                  .arg(text.size());
        return std::nullopt;
    }
    const double s = scale.toDouble();
    // Both rects go through the same scale. With s=2, a logical frame 0,0–1280,720 becomes
    // 2560x1440.
    return ScreenRecord{physical::fromLogical(*frame, s), physical::fromLogical(*visible, s), s};
}

// Example with s=2, frame 0,0 1900x1500, view 900x700, display 1920x1080, canvas scale 0.5 and no
// edges: the parts outside the view are 100x100. w = 100 + 960*2 = 2020 and h = 100 + 540*2 =
// 1180. Centring gives left -60 and top 160. With a visible frame of 0,0 2560x1440, left is
// clamped to 0.
QRectF adjustedWindowFrame(const WindowAdjustInput& in) {
    const double s = in.scaleFactor;
    const double c = in.canvasScale;
    const QRectF& f = in.frame;
    // The width outside the view is the physical frame width minus the logical view width times s.
    // The new view is then the scaled display plus the edges, also times s.
    const double w = f.width() - in.view.width() * s + (in.displayWidth * c + in.leftToEdge + in.rightToEdge) * s;
    const double h = f.height() - in.view.height() * s + (in.displayHeight * c + in.topToEdge + in.bottomToEdge) * s;
    double left = f.left() + (f.width() - w) / 2;
    double top = f.top() + (f.height() - h) / 2;
    const QRectF& q = in.visibleFrame;
    // Left and top are clamped first, then right and bottom. A 3000-wide window in a 2560-wide
    // visible frame at x=0 therefore ends with left = -440.
    left = std::max(left, q.left());
    top = std::max(top, q.top());
    if (left + w > q.right()) left = q.right() - w;
    if (top + h > q.bottom()) top = q.bottom() - h;
    return QRectF(left, top, w, h);
}

// The edges are multiplied by the ratio from physical::validRatio, but the display size is
// compared as given. The test is strict: a 1920-wide display with no edges does not fit in 1920.
bool displayFitsAvailable(const QSizeF& available, int displayWidth, int displayHeight, double scaleFactor,
                          double leftToEdge, double rightToEdge, double topToEdge, double bottomToEdge) {
    const double s = physical::validRatio(scaleFactor);
    return available.width() > (leftToEdge + rightToEdge) * s + displayWidth &&
           available.height() > (topToEdge + bottomToEdge) * s + displayHeight;
}

ScreenAdjustor::ScreenAdjustor(QPointer<FFI> ffi, std::function<void()> leaveFullscreen, QObject* parent)
    : QObject(parent), _ffi(ffi), _leaveFullscreen(std::move(leaveFullscreen)) {}

// Prefers the metrics callback when it is set, else the canvas model's own field; without an FFI
// or a canvas model it gives 1.0.
double ScreenAdjustor::devicePixelRatio() const {
    if (!_ffi || !_ffi->canvasModel) return 1.0;
    const CanvasViewMetrics& m = _ffi->canvasModel->metrics;
    return physical::validRatio(m.devicePixelRatio ? m.devicePixelRatio() : _ffi->canvasModel->devicePixelRatio);
}

bool ScreenAdjustor::isFullscreen() const {
    // Without an FFI, or a context with no state, this counts as not fullscreen.
    return _ffi && _ffi->context().hasState() && _ffi->context().state().fullscreen();
}

QCoro::Task<> ScreenAdjustor::updateScreen() {
    QPointer<ScreenAdjustor> self(this);
    QString answer;
    // A set hook takes the place of the window manager's call.
    if (fetchWindowInfo) {
        answer = co_await fetchWindowInfo();
    } else if (_ffi) {
        const MultiWindowCallResult r =
            co_await _ffi->context().windowManager().call(WindowType::Main, QStringLiteral("get_window_info"), QString());
        // A reply that is not a string leaves `answer` empty, so the record below becomes nullopt
        // with no log line.
        if (r.msg.typeId() == QMetaType::QString) answer = r.msg.toString();
    }
    // After the awaits the adjustor may be gone, and `screen` must not be touched then.
    if (!self) co_return;
    // A failed read clears the record rather than keeping the previous screen.
    screen = ScreenRecord::fromWindowInfo(answer);
}

// Needs the "original" view style, exactly one remote, a known screen and a display that fits. It
// uses the last stored record and does not refresh it.
QCoro::Task<bool> ScreenAdjustor::isWindowCanBeAdjusted() {
    QPointer<ScreenAdjustor> self(this);
    if (!_ffi) co_return false;
    QPointer<FFI> ffi = _ffi;
    const std::optional<QString> style = co_await ffi->context().core().sessionGetViewStyle(ffi->sessionId);
    // A missing view style counts as not "original".
    if (!self || !ffi || style.value_or(QString()) != QLatin1String("original")) co_return false;
    const Observable<int>* count = RemoteCountState::find(ffi->context());
    // With no count state registered, the window is not adjustable.
    if (!count || count->value() != 1) co_return false;
    if (!screen) co_return false;
    // Fullscreen may use the whole screen; otherwise the visible frame (without the screen's
    // reserved areas) is the limit.
    const QSizeF available = isFullscreen() ? screen->frame.size() : screen->visibleFrame.size();
    const CanvasModel& canvas = *ffi->canvasModel;
    co_return displayFitsAvailable(available, canvas.getDisplayWidth(), canvas.getDisplayHeight(), screen->scaleFactor,
                                   canvas.leftToEdge(), canvas.rightToEdge(), canvas.topToEdge(), canvas.bottomToEdge());
}

QCoro::Task<> ScreenAdjustor::doAdjustWindow() {
    QPointer<ScreenAdjustor> self(this);
    // The screen is refreshed first so the clamping uses the current screen; with no record,
    // nothing changes.
    co_await updateScreen();
    if (!self || !screen || !_ffi) co_return;
    if (_leaveFullscreen) _leaveFullscreen();
    // The fullscreen callback runs outside this object, so the guards are tested again before use.
    if (!self || !_ffi) co_return;
    const double ratio = devicePixelRatio();
    // The same ratio serves for reading and for writing, so both conversions between logical and
    // physical units match.
    const std::optional<QRectF> frame = readFrame ? readFrame() : physical::windowFrame(_ffi->context(), ratio);
    if (!frame) {
        qDebug().noquote() << "Failed to adjust the window: its frame is unknown, it may be hidden";
        co_return;
    }
    const CanvasModel& canvas = *_ffi->canvasModel;
    WindowAdjustInput in;
    in.frame = *frame;
    // Without a window-size callback the view counts as 0x0, so the whole frame counts as the part
    // outside the view.
    in.view = canvas.metrics.windowSize ? canvas.metrics.windowSize() : QSizeF(0, 0);
    in.visibleFrame = screen->visibleFrame;
    in.scaleFactor = screen->scaleFactor;
    in.canvasScale = canvas.scale;
    in.displayWidth = canvas.getDisplayWidth();
    in.displayHeight = canvas.getDisplayHeight();
    in.leftToEdge = canvas.leftToEdge();
    in.rightToEdge = canvas.rightToEdge();
    in.topToEdge = canvas.topToEdge();
    in.bottomToEdge = canvas.bottomToEdge();
    const QRectF next = adjustedWindowFrame(in);
    // The writeFrame hook reports no failure, so the maximized flag is cleared and the signal sent
    // in every case.
    if (writeFrame) {
        writeFrame(next);
    } else if (!physical::setWindowFrame(_ffi->context(), next, ratio)) {
        qDebug().noquote() << "Failed to adjust the window: no window control";
        co_return;
    }
    // The window was just given an explicit frame, so the state stops marking it maximized.
    if (_ffi->context().hasState()) _ffi->context().state().setMaximized(false);
    Q_EMIT adjusted(next);
}
