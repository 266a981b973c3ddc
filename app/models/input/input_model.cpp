// The mouse, synthetic, wheel and trackpad halves of the input model.
#include "models/input/input_model.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/physical_pixels.h"
#include "models/input/touch_cursor.h"
#include "models/windows/window_operations.h"
#include "platform/window_control.h"

#include <QDebug>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

// ---- PeerControlGuard

void PeerControlGuard::peerPointerMoved() {
    // Records when the peer last moved its own pointer and withdraws local control, which comes
    // back only after a move beyond the slop in _checkPeerControlProtected. Without a clock the
    // system clock is used.
    _lastPeerMouseMs = (_clock ? _clock : Clock::system())->nowMs();
    _gotMouseControl = false;
}

bool PeerControlGuard::isPeerControlProtected() const {
    if (!_lastPeerMouseMs) return false;
    // Protected for kProtectMs after the peer's last move; with no move ever recorded, never
    // protected.
    return (_clock ? _clock : Clock::system())->nowMs() - *_lastPeerMouseMs < kProtectMs;
}

// ---- construction and session facts

InputModel::InputModel(QPointer<FFI> parent)
    : sessionId(parent ? parent->sessionId : QUuid()),
      _parent(parent),
      _clock(parent ? parent->context().clock() : Clock::system()),
      _guard(_clock) {}

// Stops any scheduled fling step together with the model.
InputModel::~InputModel() { cancelFlingTimer(); }

Clock* InputModel::clock() const { return _clock; }

// Without a session model, keyboard permission is assumed and view-only is not.
bool InputModel::keyboardPerm() const { return _parent && _parent->ffiModel ? _parent->ffiModel->keyboard() : true; }

bool InputModel::isViewOnly() const { return _parent && _parent->ffiModel ? _parent->ffiModel->viewOnly : false; }

std::optional<QString> InputModel::peerPlatform() const {
    if (!_parent || !_parent->ffiModel) return std::nullopt;
    return _parent->ffiModel->pi.platform;
}

std::optional<QRectF> InputModel::displaysRect() const {
    // A set override takes precedence over the session's displays.
    if (_rectOverride) return _rectOverride;
    if (!_parent || !_parent->ffiModel) return std::nullopt;
    return _parent->ffiModel->displaysRect();
}

void InputModel::sendMouseText(const QString& text) {
    // Dropped without a message when there is no parent or no core.
    if (!_parent || !_parent->context().hasCore()) return;
    spawnCall([&] { return _parent->context().core().sessionSendMouse(sessionId, text); },
              QStringLiteral("send a mouse message"));
}

void InputModel::sendPointerText(const QString& text) {
    if (!_parent || !_parent->context().hasCore()) return;
    spawnCall([&] { return _parent->context().core().sessionSendPointer(sessionId, text); },
              QStringLiteral("send a pointer message"));
}


// ---- pointer entry points

void InputModel::onPointDownImage(const InputPointerEvent& e) {
    qDebug().noquote() << QStringLiteral("onPointDownImage ") + pointerKindName(e.kind);
    // A press stops a running fling at its next step.
    flingStopRequested = true;
    refreshWindowCoords = true;
    otherWindowCoords = {};
    windowFrame.reset();
    // Each press drops the other-window coordinates and frame and bumps the generation, so a read
    // started for an earlier press is discarded in fillRemoteCoordsAndGetCurFrame; the first move
    // after the press starts a new read.
    ++_pressGeneration;
    if (isViewOnly()) return;
    // A touch or pen press marks the pointer as not a physical mouse, so no mouse message is sent
    // for it.
    if (e.kind != PointerKind::mouse) physicalMouse.set(false);
    if (physicalMouse.value()) handleMouse(_getMouseEvent(e, QStringLiteral("mousedown")), e.position);
}

void InputModel::onPointUpImage(const InputPointerEvent& e) {
    refreshWindowCoords = false;
    if (isViewOnly() || e.kind != PointerKind::mouse) return;
    // A release whose press went elsewhere (a toolbar menu that closed under the pointer) has no
    // button to let go on the peer.
    if (prevButtons == 0) return;
    if (physicalMouse.value()) handleMouse(_getMouseEvent(e, QStringLiteral("mouseup")), e.position);
}

void InputModel::onPointMoveImage(const InputPointerEvent& e) {
    if (isViewOnly() || e.kind != PointerKind::mouse) return;
    // Only the first move after a press queues the read. The zero-delay timer defers it to the
    // event loop, and the QPointer skips it if the model is gone by then.
    if (refreshWindowCoords) {
        refreshWindowCoords = false;
        QPointer<InputModel> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) spawn(self->fillRemoteCoordsAndGetCurFrame(), QStringLiteral("read the other remote windows"));
        });
    }
    if (physicalMouse.value()) handleMouse(_getMouseEvent(e, QStringLiteral("mousemove")), e.position);
}

void InputModel::onPointHoverImage(const InputPointerEvent& e) {
    flingStopRequested = true;
    if (isViewOnly() || e.kind != PointerKind::mouse) return;
    physicalMouse.set(true);
    handleMouse(_getMouseEvent(e, QStringLiteral("mousemove")), e.position);
}

// A move whose buttons differ from the last event's becomes a press or release of the difference:
// prevButtons 1 and event buttons 3 give "mousedown" with 2; going back to 1 gives "mouseup" with
// 2. For a down or up with no buttons in the event, the previous buttons are kept, so a release
// names what it lets go. prevButtons is always updated.
InputModel::MouseEventMap InputModel::_getMouseEvent(const InputPointerEvent& e, const QString& type) {
    const int eventButtons = e.buttons & PointerButtons::mask;
    MouseEventMap out{prevButtons, type};
    if (type == QLatin1String("mousemove")) {
        if (eventButtons != prevButtons) {
            const int d = eventButtons - prevButtons;
            if (d > 0) {
                out.type = QStringLiteral("mousedown");
                out.buttons = d;
            } else {
                out.type = QStringLiteral("mouseup");
                out.buttons = -d;
            }
        }
    } else if (eventButtons != 0) {
        out.buttons = eventButtons;
    }
    prevButtons = eventButtons;
    return out;
}

void InputModel::handleMouse(const MouseEventMap& evt, QPointF position, bool onExit) {
    const double x = position.x();
    // Only y is clamped at 0; x passes through as it is.
    const double y = std::max(0.0, position.y());
    if (_checkPeerControlProtected(x, y)) return;
    QString type;
    bool isMove = false;
    if (evt.type == QLatin1String("mousedown")) {
        type = QStringLiteral("down");
    } else if (evt.type == QLatin1String("mouseup")) {
        type = QStringLiteral("up");
    } else if (evt.type == QLatin1String("mousemove")) {
        isMove = true;
        movedSinceEnter = true;
    } else {
        return;
    }
    // A press with no move since the pointer entered first re-sends the position, so the peer's
    // cursor is in place before the button goes down.
    if (type == QLatin1String("down") && !movedSinceEnter) {
        lastPointerPos = QPointF(x, y);
        refreshMousePos();
    }
    const std::optional<QPoint> p = handlePointerDevicePos(QStringLiteral("mouse"), x, y, isMove, type, onExit, evt.buttons);
    // A release does not depend on where it happens: the peer must never be left with a button
    // held because the pointer was let go outside the displays.
    if (!p && type != QLatin1String("up")) return;
    // Only moves carry coordinates; a press or release sends "0" and acts at the last moved
    // position. For a release without a mapped point, isMove is false, so p is never read.
    OrderedJson msg;
    msg.add(QStringLiteral("buttons"), mouseButtonName(evt.buttons));
    msg.add(QStringLiteral("type"), type);
    msg.add(QStringLiteral("x"), isMove ? QString::number(p->x()) : QStringLiteral("0"));
    msg.add(QStringLiteral("y"), isMove ? QString::number(p->y()) : QStringLiteral("0"));
    addModifierKeys(msg, modifiers());
    sendMouseText(msg.text());
}

// While the peer's own move is recent, local input is swallowed. After that, events within
// kPeerControlSlop on both axes of the previous event are swallowed until one goes further, which
// takes control. The position is updated on every path, so the slop is measured from the previous
// event, not from where protection began.
bool InputModel::_checkPeerControlProtected(double x, double y) {
    if (_peerControl->isPeerControlProtected()) {
        lastPointerPos = QPointF(x, y);
        return true;
    }
    if (!_peerControl->gotMouseControl()) {
        if (std::abs(x - lastPointerPos.x()) <= kPeerControlSlop && std::abs(y - lastPointerPos.y()) <= kPeerControlSlop) {
            lastPointerPos = QPointF(x, y);
            return true;
        }
        _peerControl->setGotMouseControl(true);
    }
    lastPointerPos = QPointF(x, y);
    return false;
}

std::optional<QPoint> InputModel::handlePointerDevicePos(const QString& kind, double x, double y, bool isMove,
                                                         const QString& type, bool onExit, int buttons) {
    CanvasCoords coords = _view.coords;
    std::optional<QRectF> rect = displaysRect();
    const double dpr = _view.devicePixelRatio > 0 ? _view.devicePixelRatio : 1.0;
    // A move that leaves this window and lands in another remote window's recorded rectangle is
    // mapped with that window's canvas and displays. The offset is in physical pixels, hence the
    // division by dpr. isMove turns false, so moveDesktopMouse is not called for it.
    if (isMove && !otherWindowCoords.isEmpty() && windowFrame && !_isInCurrentWindow(x, y)) {
        if (const auto other = findRemoteCoords(x, y, otherWindowCoords, dpr)) {
            coords = other->canvas;
            rect = other->remoteRect;
            isMove = false;
            x -= other->relativeOffset.x() / dpr;
            y -= other->relativeOffset.y() / dpr;
        }
    }
    x -= _view.leftToEdge;
    y -= _view.topToEdge;
    // The hook gets view-local coordinates, even when the displays are unknown.
    if (isMove && moveDesktopMouse) moveDesktopMouse(x, y);
    if (!rect) return std::nullopt;
    return _handlePointerDevicePos(kind, x, y, coords, *rect, type, buttons, onExit);
}

std::optional<QPoint> InputModel::_handlePointerDevicePos(const QString& kind, double x, double y,
                                                          const CanvasCoords& coords, const QRectF& rect,
                                                          const QString& type, int buttons, bool onExit) {
    // Maps view-local logical coordinates to the peer's display coordinates: remove the canvas
    // offset, or with scrollbars add the scrolled fraction of the scaled image and undo its
    // centring. Then divide by the scale and add the display origin. Example: scale 0.5, canvas x
    // 100, local x 300, display left 1920 gives (300 − 100) / 0.5 + 1920 = 2320.
    const double s = coords.scale;
    const double w = coords.size.width();
    const double h = coords.size.height();
    const double localX = x;
    const double localY = y;
    if (coords.scrollStyle == ScrollStyle::scrollbar) {
        const double iw = rect.width() * s;
        const double ih = rect.height() * s;
        x += iw * coords.scrollX;
        if (w > iw) x -= (w - iw) / 2;
        y += ih * coords.scrollY;
        if (h > ih) y -= (h - ih) / 2;
    } else {
        x -= coords.x;
        y -= coords.y;
    }
    x /= s;
    y /= s;
    // When scaled down, a pointer within 3 px of the canvas's right or bottom edge is pushed by
    // 1/s − 1 (1 at s = 0.5), so the peer's last pixels stay reachable.
    if (s > 0 && s < 1) {
        if (w - localX < 3) x += 1 / s - 1;
        if (h - localY < 3) y += 1 / s - 1;
    }
    x += rect.left();
    y += rect.top();
    if (onExit) {
        const QPointF edge = setNearestEdge(x, y, rect);
        x = edge.x();
        y = edge.y();
    }
    // A zero or non-finite scale makes the division give infinity or NaN; such points, and any
    // beyond 1e9, are dropped.
    if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > 1e9 || std::abs(y) > 1e9) {
        qDebug().noquote() << QStringLiteral("canvas.scale value ") + QString::number(s) +
                                  QStringLiteral(", the remote position is not a finite number");
        return std::nullopt;
    }
    int px = int(std::lround(x));
    int py = int(std::lround(y));
    // The display rectangle is the peer's: an edge far outside (or not finite) stands at 2^30, where
    // the snapping sums below cannot overflow and no position (within 1e9) reaches it.
    auto edge = [](double v) {
        constexpr int kFar = 1 << 30;
        return checked::toInt<int>(v, checked::Rounding::TowardZero, -kFar, kFar).value_or(v < 0 ? -kFar : kFar);
    };
    const int minX = edge(rect.left());
    int maxX = edge(rect.left() + rect.width());
    const int minY = edge(rect.top());
    int maxY = edge(rect.top() + rect.height());
    // Except for Windows peers, the last reachable pixel is one short of the right and bottom
    // edges.
    if (peerPlatform().value_or(QString()) != QLatin1String("Windows")) {
        maxX -= 1;
        maxY -= 1;
    }
    // Points up to 5 px outside the displays are snapped onto the edge.
    if (px >= minX - 5 && px < minX) px = minX;
    if (px > maxX && px <= maxX + 5) px = maxX;
    if (py >= minY - 5 && py < minY) py = minY;
    if (py > maxY && py <= maxY + 5) py = maxY;
    const bool inside = px >= minX && px <= maxX && py >= minY && py <= maxY;
    // Touch points always pass. Outside the displays, only a release with buttons value 1 still
    // gets its point; other points are dropped.
    if (kind == QLatin1String("touch") || inside) return QPoint(px, py);
    if (buttons == 1 && type == QLatin1String("up")) return QPoint(px, py);
    return std::nullopt;
}

QPointF InputModel::setNearestEdge(double x, double y, const QRectF& rect) {
    const double left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
    // Moves the point onto the edge it is strictly nearest to, the right and bottom edges being
    // the last pixel. A tie changes nothing, and at most one coordinate moves: in a 100×100
    // rectangle at the origin, (3, 50) becomes (0, 50).
    const double dl = x - left, dr = (right - 1) - x, dt = y - top, db = (bottom - 1) - y;
    double nx = x, ny = y;
    if (dl < dr && dl < dt && dl < db) nx = left;
    if (dr < dl && dr < dt && dr < db) nx = right - 1;
    if (dt < dl && dt < dr && dt < db) ny = top;
    if (db < dl && db < dr && db < dt) ny = bottom - 1;
    return QPointF(nx, ny);
}

void InputModel::tryMoveEdgeOnExit(QPointF position) {
    // A zero-button move, snapped to the nearest edge.
    handleMouse({0, QStringLiteral("mousemove")}, position, true);
}

// Re-sends the last local position as a move.
void InputModel::refreshMousePos() { handleMouse({0, QStringLiteral("mousemove")}, lastPointerPos); }

bool InputModel::_isInCurrentWindow(double x, double y) const {
    if (x < 0 || y < 0 || !windowFrame) return false;
    const double dpr = _view.devicePixelRatio > 0 ? _view.devicePixelRatio : 1.0;
    // The frame is in physical pixels, so it is divided by dpr before comparing with logical
    // coordinates.
    return x <= windowFrame->width() / dpr && y <= windowFrame->height() / dpr;
}

std::optional<RemoteWindowCoords> InputModel::findRemoteCoords(double x, double y, const QList<RemoteWindowCoords>& list,
                                                               double dpr) {
    // The records are in physical pixels; the first rectangle containing the point wins.
    const double px = x * dpr, py = y * dpr;
    for (const RemoteWindowCoords& c : list) {
        const QPointF o = c.relativeOffset;
        if (o.x() <= px && px <= o.x() + c.windowRect.width() && o.y() <= py && py <= o.y() + c.windowRect.height())
            return c;
    }
    return std::nullopt;
}

QList<RemoteWindowCoords> InputModel::withRelativeOffsets(QList<RemoteWindowCoords> list, const QRectF& frame) {
    for (RemoteWindowCoords& c : list)
        c.relativeOffset = QPointF(c.windowRect.left() - frame.left(), c.windowRect.top() - frame.top());
    return list;
}

QCoro::Task<> InputModel::fillRemoteCoordsAndGetCurFrame() {
    QPointer<InputModel> self(this);
    const quint64 generation = _pressGeneration;
    OtherWindows read = co_await readRemoteCoordsAndCurFrame();
    // Discarded if the model is gone, a newer press happened meanwhile, or the frame is unknown.
    // The coordinates are appended; only a press clears them.
    if (!self || generation != _pressGeneration || !read.frame) co_return;
    otherWindowCoords += std::move(read.coords);
    windowFrame = read.frame;
}

QCoro::Task<InputModel::OtherWindows> InputModel::readRemoteCoordsAndCurFrame() {
    QPointer<InputModel> self(this);
    QList<RemoteWindowCoords> others;
    if (fetchOtherWindowCoords) {
        // A set fetchOtherWindowCoords takes precedence over the window manager's query.
        others = co_await fetchOtherWindowCoords();
    } else if (_parent) {
        others = co_await _parent->context().windowManager().getOtherRemoteWindowCoordsFromMain();
    }
    if (!self) co_return OtherWindows{};
    std::optional<QRectF> frame;
    if (readWindowFrame) {
        frame = readWindowFrame();
    } else if (_parent) {
        // Window rectangles of the coordinate records are physical pixels, this one too.
        frame = physical::windowFrame(_parent->context(), _view.devicePixelRatio);
    }
    // Without a frame (a hidden window, for instance), nothing is returned and no coordinates are
    // kept.
    if (!frame) {
        const auto id = _parent ? _parent->context().windowId : std::nullopt;
        qDebug().noquote() << QStringLiteral("Failed to get frame of window ") + QString::number(id.value_or(0)) +
                                  QStringLiteral(", it may be hidden");
        co_return OtherWindows{};
    }
    co_return OtherWindows{withRelativeOffsets(std::move(others), *frame), frame};
}


// ---- synthetic requests

void InputModel::sendMouse(const QString& type, MouseButtons button) {
    if (!keyboardPerm()) return;
    OrderedJson msg;
    msg.add(QStringLiteral("type"), type).add(QStringLiteral("buttons"), mouseButtonsName(button));
    addModifierKeys(msg, modifiers());
    sendMouseText(msg.text());
}

void InputModel::tap(MouseButtons button) {
    sendMouse(QStringLiteral("down"), button);
    sendMouse(QStringLiteral("up"), button);
}

void InputModel::moveMouse(double x, double y) {
    if (!keyboardPerm()) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    OrderedJson msg;
    // Coordinates are truncated toward zero and sent without mapping.
    msg.add(QStringLiteral("x"), QString::number(qint64(std::trunc(x))));
    msg.add(QStringLiteral("y"), QString::number(qint64(std::trunc(y))));
    addModifierKeys(msg, modifiers());
    sendMouseText(msg.text());
}

void InputModel::scroll(int y) {
    OrderedJson msg;
    msg.add(QStringLiteral("id"), _parent ? _parent->id : QString());
    msg.add(QStringLiteral("type"), QStringLiteral("wheel"));
    msg.add(QStringLiteral("y"), QString::number(y));
    addModifierKeys(msg, modifiers());
    sendMouseText(msg.text());
}

void InputModel::handlePointerEvent(const QString& type, QPointF position) {
    if (_checkPeerControlProtected(position.x(), position.y())) return;
    PointerEventToTarn evt;
    // pan_update carries the raw pan delta, not display coordinates; pan_start and pan_end are
    // mapped as touch points.
    if (type == QLatin1String("pan_update")) {
        if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return;
        evt = PointerEventToTarn::point(type, qint64(std::trunc(position.x())), qint64(std::trunc(position.y())));
    } else {
        const bool isMove = type == QLatin1String("pan_start") || type == QLatin1String("pan_end");
        const auto p = handlePointerDevicePos(QStringLiteral("touch"), position.x(), position.y(), isMove, type);
        if (!p) return;
        evt = PointerEventToTarn::point(type, p->x(), p->y());
    }
    OrderedJson msg = evt.toJsonObject();
    addModifierKeys(msg, modifiers());
    sendPointerText(msg.text());
}

QCoro::Task<> InputModel::tapHidKey(int usage) {
    QPointer<InputModel> self(this);
    inputRawKey(QStringLiteral("ui_key"), usage, 0, true);
    // The release follows after kHidKeyTapMs and is skipped if the model is gone.
    co_await clock()->sleepFor(kHidKeyTapMs, this);
    if (!self) co_return;
    inputRawKey(QStringLiteral("ui_key"), usage, 0, false);
}

void InputModel::onMobileBack() {
    Q_EMIT mobileAction(QStringLiteral("back"));
    tap(MouseButtons::right);
}

void InputModel::onMobileHome() {
    Q_EMIT mobileAction(QStringLiteral("home"));
    tap(MouseButtons::wheel);
}

void InputModel::onMobileApps() {
    Q_EMIT mobileAction(QStringLiteral("apps"));
    spawn(holdMobileApps(), QStringLiteral("send the apps action"));
}

QCoro::Task<> InputModel::holdMobileApps() {
    QPointer<InputModel> self(this);
    sendMouse(QStringLiteral("down"), MouseButtons::wheel);
    // The wheel button is held for kMobileAppsHoldMs before its release.
    co_await clock()->sleepFor(kMobileAppsHoldMs, this);
    if (!self) co_return;
    sendMouse(QStringLiteral("up"), MouseButtons::wheel);
}

void InputModel::onMobilePower() {
    Q_EMIT mobileAction(QStringLiteral("power"));
    spawn(tapHidKey(0x00070066), QStringLiteral("send the power key"));
}

void InputModel::onMobileVolumeUp() {
    Q_EMIT mobileAction(QStringLiteral("volume_up"));
    spawn(tapHidKey(0x00070080), QStringLiteral("send the volume-up key"));
}

void InputModel::onMobileVolumeDown() {
    Q_EMIT mobileAction(QStringLiteral("volume_down"));
    spawn(tapHidKey(0x00070081), QStringLiteral("send the volume-down key"));
}

// ---- wheel, trackpad and fling

namespace {
OrderedJson scrollMessage(const char* type, qint64 x, qint64 y) {
    OrderedJson msg;
    msg.add(QStringLiteral("type"), QString::fromLatin1(type));
    msg.add(QStringLiteral("x"), QString::number(x));
    msg.add(QStringLiteral("y"), QString::number(y));
    return msg;
}

// Non-finite values become 0; others are clamped to ±1e12 before the cast, so it cannot overflow.
qint64 truncated(double v) { return std::isfinite(v) ? qint64(std::trunc(std::clamp(v, -1e12, 1e12))) : 0; }
}  // namespace

void InputModel::onPointerSignalImage(QPointF pixelDelta, QPointF angleDelta) {
    if (isViewOnly()) return;
    // One message per whole step; both axes move together while both have steps left.
    const QPoint steps = wheelSteps.add(pixelDelta, angleDelta);
    const int count = std::max(std::abs(steps.x()), std::abs(steps.y()));
    for (int i = 0; i < count; ++i) {
        const int x = i < std::abs(steps.x()) ? (steps.x() > 0 ? 1 : -1) : 0;
        const int y = i < std::abs(steps.y()) ? (steps.y() > 0 ? 1 : -1) : 0;
        sendMouseText(scrollMessage("wheel", x, y).text());
    }
}

void InputModel::onPointerPanZoomStart(const PanZoomEvent& e) {
    lastPinchScale = 1.0;
    flingStopRequested = true;
    // Only Android peers get a pan start.
    if (!isViewOnly() && peerPlatform() == QStringLiteral("Android"))
        handlePointerEvent(QStringLiteral("pan_start"), e.position);
}

void InputModel::onPointerPanZoomUpdate(const PanZoomEvent& e) {
    if (isViewOnly()) return;
    const std::optional<QString> platform = peerPlatform();
    const bool android = platform == QStringLiteral("Android");
    if (!android) {
        // The pinch change since the last update, times kPinchResolution. lastPinchScale moves to
        // the new scale even when c is 0, so changes under one unit are not accumulated. A nonzero
        // change sends only a scale message for this update.
        const qint64 c = truncated((e.scale - lastPinchScale) * kPinchResolution);
        lastPinchScale = e.scale;
        if (c != 0) {
            sendPointerText(PointerEventToTarn::scale(c).toJson());
            return;
        }
    }
    const double dx = e.panDelta.x(), dy = e.panDelta.y();
    lastPanDelta = e.panDelta;
    qint64 x = truncated(dx), y = truncated(dy);
    // For Linux peers the delta is scaled by kLinuxPanFactor and the fractional remainder is
    // carried into the next update. For others, a delta under one unit still moves one step on its
    // larger axis when it exceeds kMinPanThreshold.
    if (platform == QStringLiteral("Linux")) {
        panRemainder += e.panDelta * kLinuxPanFactor;
        x = truncated(panRemainder.x());
        y = truncated(panRemainder.y());
        panRemainder -= QPointF(double(x), double(y));
    } else if (x == 0 && y == 0) {
        if (std::abs(dx) > std::abs(dy))
            x = dx > kMinPanThreshold ? 1 : (dx < -kMinPanThreshold ? -1 : 0);
        else
            y = dy > kMinPanThreshold ? 1 : (dy < -kMinPanThreshold ? -1 : 0);
    }
    if (x == 0 && y == 0) return;
    if (android)
        handlePointerEvent(QStringLiteral("pan_update"), QPointF(double(x), double(y)));
    else
        sendMouseText(scrollMessage("trackpad", x, y).text());
}

void InputModel::onPointerPanZoomEnd(const PanZoomEvent& e) {
    if (peerPlatform() == QStringLiteral("Android")) {
        handlePointerEvent(QStringLiteral("pan_end"), e.position);
        return;
    }
    // A scale of 0 ends the pinch. Any running fling is stopped before the flag is cleared for a
    // new one.
    sendPointerText(PointerEventToTarn::scale(0).toJson());
    waitLastFlingDone();
    flingStopRequested = false;
    // The last pan delta, if above kFlingThreshold, becomes the fling's starting speed.
    if (std::abs(lastPanDelta.x()) > kFlingThreshold || std::abs(lastPanDelta.y()) > kFlingThreshold) {
        flingRunning = true;
        _scheduleFling(lastPanDelta.x(), lastPanDelta.y());
    }
    lastPanDelta = QPointF();
}

// The fling steps run on this thread's timers, so a running fling is stopped by cancelling its
// next step; nothing has to wait for it.
void InputModel::waitLastFlingDone() {
    if (flingRunning) flingStopRequested = true;
    cancelFlingTimer();
}

void InputModel::cancelFlingTimer() {
    if (_flingTimer != 0) {
        clock()->cancel(_flingTimer);
        _flingTimer = 0;
    }
    flingRunning = false;
}

void InputModel::_scheduleFling(double x, double y) {
    // Zero speed or a stop request ends the fling instead of scheduling another step.
    if ((x != 0 || y != 0) && !flingStopRequested) {
        _flingTimer = clock()->schedule(kFlingStepMs, this, [this, x, y] {
            _flingTimer = 0;
            flingStep(x, y);
        });
    } else {
        flingRunning = false;
    }
}

void InputModel::flingStep(double x, double y) {
    if (flingStopRequested) {
        flingRunning = false;
        return;
    }
    // Each step decays the speed by kFlingDecay; the fling ends once the truncated step is zero on
    // both axes.
    x *= kFlingDecay;
    y *= kFlingDecay;
    qint64 ix, iy;
    if (peerPlatform() == QStringLiteral("Linux")) {
        ix = truncated(x * kLinuxPanFactor);
        iy = truncated(y * kLinuxPanFactor);
    } else {
        ix = truncated(x);
        iy = truncated(y);
    }
    if (ix != 0 || iy != 0) {
        sendMouseText(scrollMessage("trackpad", ix, iy).text());
        _scheduleFling(x, y);
    } else {
        flingRunning = false;
    }
}

// ---- InputTouchCursor

bool InputTouchCursor::move(double x, double y) {
    // Maps the touch point directly as a touch, so inside known displays it always yields a point.
    // Every path returns true.
    const InputModel::ViewGeometry& view = _input.viewGeometry();
    const std::optional<QRectF> rect = _input.displaysRect();
    if (!rect) return true;
    const auto p = _input._handlePointerDevicePos(QStringLiteral("touch"), x, y, view.coords, *rect, QString(), 1, false);
    if (!p) return true;
    _remote = QPointF(*p);
    _input.moveMouse(p->x(), p->y());
    return true;
}

void InputTouchCursor::handleTouchMode(QPointF delta, QPointF position) {
    // The first delta with no known remote position places the cursor at the touch point. Later
    // deltas, divided by the scale, accumulate in peer pixels without being snapped to the
    // displays.
    if (!_remote) {
        move(position.x(), position.y());
        return;
    }
    const double s = _input.viewGeometry().coords.scale;
    // A zero or non-finite scale leaves the cursor where it is.
    if (!(s > 0)) return;
    _remote = *_remote + delta / s;
    _input.moveMouse(_remote->x(), _remote->y());
}
