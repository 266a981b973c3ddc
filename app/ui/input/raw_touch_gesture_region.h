#pragma once
// The touch gesture region of a session view: feeds every pointer over its child (mouse presses and
// drags as well as touch contacts) to the session's gesture recognisers, then lets the child handle
// the same events. Mouse pointers take part in the competitions too, so a mouse drag is recognised
// as the mouse's and never triggers a touch handler.

#include "ui/input/raw_touch_gestures.h"

#include <QHash>
#include <QWidget>

class FFI;

class RawTouchGestureDetectorRegion : public QWidget {
    Q_OBJECT
public:
    RawTouchGestureDetectorRegion(FFI& ffi, QWidget* child, QWidget* parent = nullptr);

    RawTouchGestures& gestures() { return *_gestures; }
    QWidget* child() const { return _child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void feed(GesturePointerEvent::Type type, int pointer, PointerKind kind, int buttons, QPointF global, QPointF local);
    // Ends every touch pointer (the toolkit's cancel names none of them) and the gestures' state.
    void cancelTouches(PointerKind kind);

    struct TouchPointer {
        int pointer = 0;
        QPointF global;
        QPointF local;
    };
    RawTouchGestures* _gestures;
    QWidget* _child;
    int _nextPointer = 1;
    std::optional<int> _mousePointer;
    QHash<int, TouchPointer> _touchPointers;  // by touch point id
};
