#pragma once
// A clickable area of the home page.

#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace home_ui {

// A clickable row (the settings link, the copy icon).
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> onTap, QWidget* parent = nullptr) : QWidget(parent), _onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};

}  // namespace home_ui
