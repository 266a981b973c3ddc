#pragma once
// A clickable area of the home page (the settings link, the copy icon): pressed with the pointer,
// or reached with Tab and pressed with Space or Return; a ring shows the keyboard focus.

#include "ui/widgets/keyboard_activation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <functional>

namespace home_ui {

class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (!keyboard::isActivationKey(e) || e->isAutoRepeat()) return QWidget::keyPressEvent(e);
        e->accept();
        if (_onTap) {
            const auto tap = _onTap;  // the action may delete this area
            tap();
        }
    }
    void paintEvent(QPaintEvent*) override {
        if (!hasFocus()) return;
        QPainter p(this);
        keyboard::paintFocusRing(p, rect(), QColor(0xF4, 0xC4, 0x30));
    }
    void focusInEvent(QFocusEvent* e) override {
        QWidget::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace home_ui
