#pragma once
// The pointer and mouse region around a session's remote image: hands every raw pointer event of the
// view to the session's input model (press, move, release, hover, wheel, trackpad pan and pinch)
// and reports the pointer entering and leaving to the page. The region adds and filters nothing:
// the input model decides what reaches the peer. Positions are window content coordinates.
//
// The child (the image) is laid over the whole region and left transparent for the pointer, so the
// region receives the events; the child's mouse cursor is shown by the region.

#include "models/input/input_pointer.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class InputModel;
class QInputDevice;

// The kind of pointer behind an event's device.
PointerKind pointerKindOf(const QInputDevice* device);

class RawPointerMouseRegion : public QWidget {
    Q_OBJECT
public:
    RawPointerMouseRegion(InputModel& input, QWidget* child, QWidget* parent = nullptr);

    std::function<void(QPointF position)> onEnter;
    std::function<void(QPointF lastPosition)> onExit;
    std::function<void(const InputPointerEvent& event)> onPointerDown;

    QWidget* child() const { return _child; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pointerDown(const InputPointerEvent& e);
    QPointer<InputModel> _input;
    QPointer<QWidget> _child;
    QPointF _lastPosition;
    double _pinchScale = 1.0;
    bool _touchDown = false;
    QPointF _touchPosition;
};
