/*
 * Smooth wheel scrolling for a scroll area's vertical bar. An event filter on the viewport and on
 * the scroll bar turns each wheel event into an eased animation of the bar's value,
 * kStepDurationMs long. Wheel events that arrive while an animation runs or the slider is held are
 * dropped. All other events pass through unchanged.
 */
#include "ui/widgets/scroll_physics.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

DraggableNeverScrollableScrollPhysics::DraggableNeverScrollableScrollPhysics(QAbstractScrollArea* area)
    : QObject(area), _area(area), _animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("scrollPhysics"));
    _animation->setDuration(kStepDurationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (_area) _area->verticalScrollBar()->setValue(v.toInt());
    });
    if (_area) {
        _area->viewport()->installEventFilter(this);
        _area->verticalScrollBar()->installEventFilter(this);
    }
}

bool DraggableNeverScrollableScrollPhysics::isScrolling() const {
    return _animation->state() == QAbstractAnimation::Running ||
           (_area && _area->verticalScrollBar()->isSliderDown());
}

bool DraggableNeverScrollableScrollPhysics::shouldAcceptUserOffset() const { return !isScrolling(); }

bool DraggableNeverScrollableScrollPhysics::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Wheel || !_area) return QObject::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The wheel event is accepted and consumed even when it is dropped, so the scroll area never
    // applies its own step.
    event->accept();
    if (!shouldAcceptUserOffset()) return true;  // still scrolling: the step is not taken
    QScrollBar* bar = _area->verticalScrollBar();
    // A pixel delta (high-resolution devices) is preferred. Otherwise each 120 angle units count
    // as one notch of three single steps. For example, an angle of 240 with a single step of 20
    // gives a delta of -120. Angles below 120 integer-divide to no movement.
    const int notches = wheel->angleDelta().y() / 120;
    const int pixels = wheel->pixelDelta().y();
    const int delta = pixels != 0 ? -pixels : -notches * bar->singleStep() * 3;
    // The target is clamped to the bar's range. When already at the end no animation starts.
    const int target = qBound(bar->minimum(), bar->value() + delta, bar->maximum());
    if (target == bar->value()) return true;
    _animation->setStartValue(bar->value());
    _animation->setEndValue(target);
    _animation->start();
    return true;
}
