/*
 * Keeps unfocused value controls from taking the mouse wheel. guardWheel gives a control
 * StrongFocus and installs a WheelGuard owned by that control. The guard lets a wheel event
 * through only while the control has focus. Otherwise it passes the event to
 * passWheelToScrollingAncestor, which sends a copy to the viewport of the nearest
 * QAbstractScrollArea ancestor.
 */
#include "ui/widgets/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

namespace {

class WheelGuard : public QObject {
public:
    explicit WheelGuard(QWidget* control) : QObject(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Events other than the wheel go on to the control untouched.
        if (event->type() != QEvent::Wheel) return false;
        if (static_cast<QWidget*>(watched)->hasFocus()) return false;
        // The nearest scrolling ancestor takes it; the control never sees it. With nothing
        // scrolling around it, the wheel goes up the widget tree untouched.
        passWheelToScrollingAncestor(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
        return true;
    }
};

}  // namespace

bool passWheelToScrollingAncestor(QWidget* widget, QWheelEvent* wheel) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        if (!area) continue;
        QWidget* viewport = area->viewport();
        // The position is remapped into the viewport's coordinates because the copy is delivered
        // there. Deltas, buttons, modifiers, phase, source and device are copied as they are.
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        QWheelEvent copy(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                         wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(),
                         wheel->pointingDevice());
        QCoreApplication::sendEvent(viewport, &copy);
        // The original is marked accepted once the copy has been delivered.
        wheel->accept();
        return true;
    }
    wheel->ignore();
    return false;
}

void guardWheel(QWidget* control) {
    if (!control) return;
    control->setFocusPolicy(Qt::StrongFocus);
    control->installEventFilter(new WheelGuard(control));
}
