/*
 * Draws a vertical line of the given thickness and reports horizontal pointer moves while the left
 * button is held on it. A press arms tracking, each move reports the distance since the previous
 * event, and a release stops it.
 */
#include "ui/widgets/draggable_divider.h"

#include <QMouseEvent>
#include <QPainter>

DraggableDivider::DraggableDivider(std::function<void(double)> onPointerMove, QMargins padding, int thickness,
                                   QColor color, QWidget* parent)
    : QWidget(parent), _onPointerMove(std::move(onPointerMove)), _padding(padding), _thickness(thickness),
      _color(color) {
    setObjectName(QStringLiteral("draggableDivider"));
    setCursor(Qt::SizeHorCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

QSize DraggableDivider::sizeHint() const {
    // Width is the line plus the horizontal padding; the expanding vertical policy lets the widget
    // grow past the 20 px height.
    return QSize(_thickness + _padding.left() + _padding.right(), 20 + _padding.top() + _padding.bottom());
}

void DraggableDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect area = rect().marginsRemoved(_padding);
    p.fillRect(QRect(area.left(), area.top(), _thickness, area.height()), _color);
}

void DraggableDivider::mousePressEvent(QMouseEvent* event) {
    // Any button press records the x, but only the left button arms dragging.
    _pressed = event->button() == Qt::LeftButton;
    _lastX = event->position().x();
    event->accept();
}

void DraggableDivider::mouseMoveEvent(QMouseEvent* event) {
    // Hovering does nothing; only a pressed pointer resizes.
    if (!_pressed) return;
    const double x = event->position().x();
    // Measured from the previous move rather than from the press, so the reported distances add up
    // to the whole drag: a press at 10 then moves to 14 and 12 report 4, then -2.
    const double dx = x - _lastX;
    _lastX = x;
    if (dx != 0 && _onPointerMove) _onPointerMove(dx);
}

void DraggableDivider::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    event->accept();
}
