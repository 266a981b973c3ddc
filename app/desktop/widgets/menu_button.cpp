/*
 * A clickable button that paints a rounded background inside its padding, tracks hover, centres an
 * optional child widget, and calls a callback when clicked.
 */
#include "desktop/widgets/menu_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

MenuButton::MenuButton(std::function<void()> onPressed, QColor color, QColor hoverColor, QWidget* child,
                       const QString& tooltip, QMargins padding, QWidget* parent)
    : QAbstractButton(parent), _onPressed(std::move(onPressed)), _color(color), _hoverColor(hoverColor),
      _child(child), _padding(padding) {
    setObjectName(QStringLiteral("menuButton"));
    setToolTip(tooltip);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The child is reparented to the button and made transparent for mouse events, so clicks on it
    // reach the button.
    if (_child) {
        _child->setParent(this);
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed) _onPressed();
    });
}

QSize MenuButton::sizeHint() const {
    // The child's hint is raised to at least 16×16, then grown by 6 on each side and by the
    // padding. For example, a 10×20 hint gives 16×20, then 28×32 before padding.
    const QSize inner = _child ? _child->sizeHint().expandedTo(QSize(16, 16)) : QSize(24, 24);
    return inner.grownBy(QMargins(6, 6, 6, 6)).grownBy(_padding);
}

void MenuButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (!_child) return;
    const QRect area = rect().marginsRemoved(_padding);
    // The child is limited to the padded area and centred in it; a larger size hint is shrunk to
    // the area's size.
    const QSize s = _child->sizeHint().boundedTo(area.size());
    _child->setGeometry(QRect(area.center() - QPoint(s.width() / 2, s.height() / 2), s));
}

void MenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Only the area inside the padding is filled, so the padding stays unpainted.
    path.addRoundedRect(QRectF(rect().marginsRemoved(_padding)), kRadius, kRadius);
    p.fillPath(path, currentBackground());
}

void MenuButton::enterEvent(QEnterEvent* event) {
    // update() schedules a repaint so the background follows the hover flag; leaveEvent does the
    // same.
    _hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuButton::leaveEvent(QEvent* event) {
    _hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}
