#pragma once
// The home page's left panel.

#include "ui/home/home_widgets.h"

#include <QPainter>
#include <QWidget>

namespace home_ui {

// The left panel: the page background with a one-pixel border on its right.
class LeftPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), kPanel);
        p.fillRect(QRect(width() - 1, 0, 1, height()), kBorder);
    }
};

}  // namespace home_ui
