/*
 * Adds an application-wide event filter that turns Return or Enter on a focused button into a
 * click. It also gives self-drawn controls helpers that recognise activation keys and draw a focus
 * ring.
 */
#include "ui/widgets/keyboard_activation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace {

class ReturnPressesButtons : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad flag is masked out because keypad Enter carries it; auto-repeat is dropped,
        // so holding the key clicks once.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || key->isAutoRepeat()) return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !button->hasFocus() || !button->isEnabled()) return false;
        // A push button that is a default or auto-default one presses itself.
        if (auto* push = qobject_cast<QPushButton*>(button); push && (push->autoDefault() || push->isDefault()))
            return false;
        // animateClick shows the pressed state and then clicks; returning true keeps the key from
        // reaching the button.
        button->animateClick();
        return true;
    }
};

}  // namespace

void installKeyboardActivation() {
    static bool installed = false;
    // Checked through QCoreApplication: tests without widgets build windows' contexts too.
    auto* app = QCoreApplication::instance();
    if (installed || !app) return;
    installed = true;
    // The filter has no parent and stays installed for the rest of the process.
    app->installEventFilter(new ReturnPressesButtons);
}

namespace keyboard {

bool isActivationKey(const QKeyEvent* event) {
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

void paintFocusRing(QPainter& painter, const QRectF& rect, const QColor& color, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, 1.5));
    // Insetting by 1 keeps the 1.5 px pen inside rect, and save and restore leave the caller's
    // painter state unchanged.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

}  // namespace keyboard
