#pragma once
// A thin vertical line between column headers that resizes the columns: every move of a pressed
// pointer over it reports the horizontal distance moved.

#include <QColor>
#include <QMargins>
#include <QWidget>
#include <functional>

class DraggableDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kColor = 0xC8B1AFAF;

    explicit DraggableDivider(std::function<void(double dx)> onPointerMove, QMargins padding = {},
                              int thickness = 1, QColor color = QColor::fromRgba(kColor), QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(double)> _onPointerMove;
    QMargins _padding;
    int _thickness;
    QColor _color;
    bool _pressed = false;
    double _lastX = 0;
};
