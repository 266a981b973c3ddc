#pragma once
// The home page's right area.

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace home_ui {

// The right area's dark diagonal gradient.
class GradientArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor::fromRgba(0xFF1B202A));
        g.setColorAt(1, QColor::fromRgba(0xFF0C0E12));
        p.fillRect(rect(), g);
    }
};

}  // namespace home_ui
