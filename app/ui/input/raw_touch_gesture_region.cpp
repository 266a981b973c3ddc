#include "ui/input/raw_touch_gesture_region.h"

#include "ui/input/raw_pointer_mouse_region.h"

#include <QMouseEvent>
#include <QTouchEvent>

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
        if (kind == PointerKind::touch && me->source() != Qt::MouseEventNotSynthesized) break;
        const int buttons = int(me->buttons()) & PointerButtons::mask;
        const QPointF local = _child->mapTo(this, me->position());
        if (event->type() == QEvent::MouseMove) {
            if (_mousePointer && buttons != 0) feed(T::move, *_mousePointer, kind, buttons, me->globalPosition(), local);
        } else if (event->type() == QEvent::MouseButtonRelease) {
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
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* te = static_cast<QTouchEvent*>(event);
        const PointerKind kind = pointerKindOf(te->device());
        const bool cancel = event->type() == QEvent::TouchCancel;
        for (const QEventPoint& p : te->points()) {
            const QPointF local = _child->mapTo(this, p.position());
            if (p.state() == QEventPoint::Pressed && !_touchPointers.contains(p.id())) {
                const int id = _nextPointer++;
                _touchPointers.insert(p.id(), id);
                feed(T::down, id, kind, PointerButtons::primary, p.globalPosition(), local);
            } else if (!_touchPointers.contains(p.id())) {
                continue;
            } else if (cancel) {
                feed(T::cancel, _touchPointers.take(p.id()), kind, 0, p.globalPosition(), local);
            } else if (p.state() == QEventPoint::Released) {
                feed(T::up, _touchPointers.take(p.id()), kind, 0, p.globalPosition(), local);
            } else if (p.state() == QEventPoint::Updated) {
                feed(T::move, _touchPointers.value(p.id()), kind, PointerButtons::primary, p.globalPosition(), local);
            }
        }
        break;
    }
    default: break;
    }
    return false;
}
