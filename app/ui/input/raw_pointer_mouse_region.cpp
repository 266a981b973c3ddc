/*
 * Turns the toolkit's mouse, wheel, native gesture, touch, enter and leave events over the region
 * into calls on the input model, and consumes all of these. Mouse events become press, drag, hover
 * or release calls with the masked buttons and scene position. Wheel events with a scroll phase
 * and trackpad gestures become pan-zoom start, update and end, while phaseless wheel events go
 * through as raw deltas. Touch follows only the first contact, and `_touchDown` makes sure each
 * down is paired with one up. `_lastPosition` is written by mouse and Enter events and reported on
 * Leave.
 */
#include "ui/input/raw_pointer_mouse_region.h"

#include "models/input/input_model.h"
#include "models/input/mouse_message.h"

#include <QEnterEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QTouchEvent>
#include <QWheelEvent>

// A null device counts as a mouse. Stylus, airbrush and puck devices whose pointer type is Eraser
// become `invertedStylus`. Any device type not listed is `unknown`.
PointerKind pointerKindOf(const QInputDevice* device) {
    if (!device) return PointerKind::mouse;
    switch (device->type()) {
    case QInputDevice::DeviceType::Mouse: return PointerKind::mouse;
    case QInputDevice::DeviceType::TouchScreen: return PointerKind::touch;
    case QInputDevice::DeviceType::TouchPad: return PointerKind::trackpad;
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
    case QInputDevice::DeviceType::Puck: {
        const auto* pointing = qobject_cast<const QPointingDevice*>(device);
        return pointing && pointing->pointerType() == QPointingDevice::PointerType::Eraser ? PointerKind::invertedStylus
                                                                                           : PointerKind::stylus;
    }
    default: return PointerKind::unknown;
    }
}

// The child is reparented and made transparent for mouse events, so events land on the region. It
// is watched so its cursor can be mirrored. Its cursor is copied up front only if one was set on
// it explicitly (`WA_SetCursor`).
RawPointerMouseRegion::RawPointerMouseRegion(InputModel& input, QWidget* child, QWidget* parent)
    : QWidget(parent), _input(&input), _child(child) {
    setObjectName(QStringLiteral("rawPointerMouseRegion"));
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    if (_child) {
        _child->setParent(this);
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _child->installEventFilter(this);
        if (_child->testAttribute(Qt::WA_SetCursor)) setCursor(_child->cursor());
    }
}

void RawPointerMouseRegion::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_child) _child->setGeometry(rect());
}

bool RawPointerMouseRegion::eventFilter(QObject* watched, QEvent* event) {
    // Later cursor changes on the child are copied too. The base result is returned, so the event
    // still reaches the child.
    if (watched == _child && event->type() == QEvent::CursorChange) setCursor(_child->cursor());
    return QWidget::eventFilter(watched, event);
}

// The page's callback runs before the input model sees the press.
void RawPointerMouseRegion::pointerDown(const InputPointerEvent& e) {
    if (onPointerDown) onPointerDown(e);
    if (_input) _input->onPointDownImage(e);
}

bool RawPointerMouseRegion::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        // Touch contacts arrive as touch events; mouse events made from them are not looked at.
        const PointerKind kind = pointerKindOf(me->device());
        // Touch contacts are handled in the touch branch, so their synthesized mouse copies are
        // dropped to avoid reporting each contact twice.
        if (kind == PointerKind::touch && me->source() != Qt::MouseEventNotSynthesized) return true;
        const InputPointerEvent e{kind, int(me->buttons()) & PointerButtons::mask, me->scenePosition()};
        _lastPosition = e.position;
        if (!_input) return true;
        // Press and double-click both count as a press. A move with any button held is a drag; a
        // move with none is a hover.
        if (event->type() == QEvent::MouseButtonRelease)
            _input->onPointUpImage(e);
        else if (event->type() == QEvent::MouseMove)
            e.buttons != 0 ? _input->onPointMoveImage(e) : _input->onPointHoverImage(e);
        else
            pointerDown(e);
        return true;
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        if (!_input) return true;
        // Pixel deltas are used when the device gives them. Otherwise the angle delta, in eighths
        // of a degree, is divided by 8: one wheel notch of 120 becomes 15.
        const InputModel::PanZoomEvent pz{we->scenePosition(),
                                          we->pixelDelta().isNull() ? QPointF(we->angleDelta()) / 8.0
                                                                    : QPointF(we->pixelDelta()),
                                          1.0};
        switch (we->phase()) {
        case Qt::NoScrollPhase:
            _input->onPointerSignalImage(we->pixelDelta(), we->angleDelta());
            break;
        case Qt::ScrollBegin: _input->onPointerPanZoomStart(pz); break;
        case Qt::ScrollUpdate: _input->onPointerPanZoomUpdate(pz); break;
        case Qt::ScrollEnd: _input->onPointerPanZoomEnd(pz); break;
        case Qt::ScrollMomentum: break;  // the model runs its own fling
        }
        return true;
    }
    case QEvent::NativeGesture: {
        auto* ge = static_cast<QNativeGestureEvent*>(event);
        if (!_input) return true;
        // Starts from the scale accumulated so far, with no pan.
        InputModel::PanZoomEvent pz{ge->scenePosition(), QPointF(), _pinchScale};
        switch (ge->gestureType()) {
        case Qt::BeginNativeGesture:
            _pinchScale = 1.0;
            pz.scale = 1.0;
            _input->onPointerPanZoomStart(pz);
            break;
        case Qt::ZoomNativeGesture:
            // Each zoom value is a relative step that compounds: two updates of 0.1 give 1.1, then
            // 1.21.
            _pinchScale *= 1.0 + ge->value();
            pz.scale = _pinchScale;
            _input->onPointerPanZoomUpdate(pz);
            break;
        case Qt::PanNativeGesture:
            pz.panDelta = ge->delta();
            _input->onPointerPanZoomUpdate(pz);
            break;
        case Qt::EndNativeGesture: _input->onPointerPanZoomEnd(pz); break;
        // Gesture types not listed here are left to the base handler.
        default: return QWidget::event(event);
        }
        return true;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Touch contacts reach the peer through the gesture region; the input model only learns
        // that the pointer in use is not a mouse.
        auto* te = static_cast<QTouchEvent*>(event);
        // Accepting the event keeps the following touch updates coming to this widget.
        event->accept();
        if (!_input) return true;
        const PointerKind kind = pointerKindOf(te->device());
        // A cancel names no point: the touch that is down ends where it was last seen.
        if (event->type() == QEvent::TouchCancel) {
            if (_touchDown) _input->onPointUpImage({kind, 0, _touchPosition});
            _touchDown = false;
            return true;
        }
        if (te->points().isEmpty()) return true;
        // Only the first point is followed; any other contact is ignored.
        const QEventPoint& p = te->points().first();
        const InputPointerEvent e{kind, PointerButtons::primary, p.scenePosition()};
        _touchPosition = e.position;
        // A press arriving while a touch is already down falls through to the move branch.
        if (p.state() == QEventPoint::Pressed && !_touchDown) {
            _touchDown = true;
            pointerDown(e);
        } else if (p.state() == QEventPoint::Released) {
            if (_touchDown) _input->onPointUpImage({e.kind, 0, e.position});
            _touchDown = false;
        } else if (_touchDown) {
            _input->onPointMoveImage(e);
        }
        return true;
    }
    case QEvent::Enter: {
        auto* ee = static_cast<QEnterEvent*>(event);
        _lastPosition = ee->scenePosition();
        if (onEnter) onEnter(ee->scenePosition());
        return true;
    }
    case QEvent::Leave:
        // Leave events carry no position, so the last position seen is reported.
        if (onExit) onExit(_lastPosition);
        return true;
    default: return QWidget::event(event);
    }
}
