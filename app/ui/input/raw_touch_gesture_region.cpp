/*
 * Watches its child's mouse and touch events and turns each contact into down, move, up or cancel
 * gesture pointer events for the gesture host. It returns false so the child still handles every
 * event. Pointer ids come from one counter shared by the mouse and by touches, and ids are never
 * reused. The mouse holds a single pointer from its first press until all buttons are released.
 * Touch contacts are kept by their toolkit id with their last positions, so a cancel can end each
 * of them where it was last seen.
 */
#include "ui/input/raw_touch_gesture_region.h"

#include "ui/input/raw_pointer_mouse_region.h"

#include <QMouseEvent>
#include <QTouchEvent>
#include <utility>

// The child is not made transparent: gestures observe its events through the filter while the
// child goes on handling them itself.
RawTouchGestureDetectorRegion::RawTouchGestureDetectorRegion(FFI& ffi, QWidget* child, QWidget* parent)
    : QWidget(parent), _gestures(new RawTouchGestures(ffi, this)), _child(child) {
    setObjectName(QStringLiteral("rawTouchGestureDetectorRegion"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    if (_child) {
        _child->setParent(this);
        _child->installEventFilter(this);
    }
}

void RawTouchGestureDetectorRegion::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_child) _child->setGeometry(rect());
}

void RawTouchGestureDetectorRegion::feed(GesturePointerEvent::Type type, int pointer, PointerKind kind, int buttons,
                                         QPointF global, QPointF local) {
    GesturePointerEvent e;
    e.type = type;
    e.pointer = pointer;
    e.kind = kind;
    e.buttons = buttons;
    e.position = global;
    e.localPosition = local;
    _gestures->host().dispatch(e);
}

void RawTouchGestureDetectorRegion::cancelTouches(PointerKind kind) {
    // The map is emptied first, then each tracked touch is cancelled at its last stored position.
    const QHash<int, TouchPointer> cancelled = std::exchange(_touchPointers, {});
    for (const TouchPointer& t : cancelled) feed(GesturePointerEvent::Type::cancel, t.pointer, kind, 0, t.global, t.local);
    _gestures->cancel();
}

bool RawTouchGestureDetectorRegion::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _child) return QWidget::eventFilter(watched, event);
    using T = GesturePointerEvent::Type;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        const PointerKind kind = pointerKindOf(me->device());
        // Touch contacts are fed from the touch branch, so synthesized mouse copies are skipped.
        if (kind == PointerKind::touch && me->source() != Qt::MouseEventNotSynthesized) break;
        const int buttons = int(me->buttons()) & PointerButtons::mask;
        const QPointF local = _child->mapTo(this, me->position());
        if (event->type() == QEvent::MouseMove) {
            // Moves are fed only while the mouse pointer is down with a button held; hover is not
            // fed.
            if (_mousePointer && buttons != 0) feed(T::move, *_mousePointer, kind, buttons, me->globalPosition(), local);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // Only releasing the last button ends the pointer. With left and right held, releasing
            // right leaves `buttons` as left, so no up is sent.
            if (_mousePointer && buttons == 0) {
                feed(T::up, *_mousePointer, kind, buttons, me->globalPosition(), local);
                _mousePointer.reset();
            }
        } else if (!_mousePointer) {
            _mousePointer = _nextPointer++;
            feed(T::down, *_mousePointer, kind, buttons, me->globalPosition(), local);
        }
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
        auto* te = static_cast<QTouchEvent*>(event);
        const PointerKind kind = pointerKindOf(te->device());
        for (const QEventPoint& p : te->points()) {
            const QPointF local = _child->mapTo(this, p.position());
            const auto known = _touchPointers.find(p.id());
            if (p.state() == QEventPoint::Pressed && known == _touchPointers.end()) {
                const int id = _nextPointer++;
                _touchPointers.insert(p.id(), {id, p.globalPosition(), local});
                feed(T::down, id, kind, PointerButtons::primary, p.globalPosition(), local);
            } else if (known == _touchPointers.end()) {
                // Points the region never saw pressed, for example after a cancel, are skipped.
                continue;
            } else if (p.state() == QEventPoint::Released) {
                const int id = known->pointer;
                _touchPointers.erase(known);
                feed(T::up, id, kind, 0, p.globalPosition(), local);
            } else if (p.state() == QEventPoint::Updated) {
                *known = {known->pointer, p.globalPosition(), local};
                feed(T::move, known->pointer, kind, PointerButtons::primary, p.globalPosition(), local);
            }
        }
        break;
    }
    case QEvent::TouchCancel: cancelTouches(pointerKindOf(static_cast<QTouchEvent*>(event)->device())); break;
    default: break;
    }
    return false;
}
