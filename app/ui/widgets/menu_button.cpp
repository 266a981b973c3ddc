/*
 * A button that paints a rounded background inside its padding, fades between its normal and hover
 * colours, centres a child widget and shows its tooltip after its own 300 ms wait. Enter and leave
 * events drive both the fade and the tooltip timer through setHover. A click runs the given
 * callback.
 */
#include "ui/widgets/menu_button.h"

#include <QCursor>
#include <QEnterEvent>
#include <QToolTip>
#include <QVariantAnimation>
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
    // Reached by Tab like a tool button; a click leaves the keyboard where it was (the list or
    // the path), which also gets it back when a dialog the button opened closes.
    setFocusPolicy(Qt::TabFocus);
    if (_child) {
        _child->setParent(this);
        // The child only draws; clicks pass through it to the button.
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (_onPressed) _onPressed();
    });
    _shown = _color;
    _fade = new QVariantAnimation(this);
    _fade->setDuration(kAnimationMs);
    // QVariantAnimation interpolates QColor values, so each step repaints with a blended colour.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _shown = v.value<QColor>();
        update();
    });
    // The tooltip shows after the pointer has rested 300 ms on the button.
    _tooltipTimer.setParent(this);
    _tooltipTimer.setSingleShot(true);
    _tooltipTimer.setInterval(kTooltipWaitMs);
    connect(&_tooltipTimer, &QTimer::timeout, this, [this] {
        if (_hover && !toolTip().isEmpty()) QToolTip::showText(QCursor::pos(), toolTip(), this);
    });
}

bool MenuButton::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) return true;  // shown by our own wait instead
    return QAbstractButton::event(event);
}

void MenuButton::setHover(bool hover) {
    _hover = hover;
    _fade->stop();
    // Starting from the colour shown now lets a hover reversed mid-fade turn back smoothly instead
    // of jumping.
    _fade->setStartValue(_shown);
    _fade->setEndValue(currentBackground());
    _fade->start();
    if (hover) {
        _tooltipTimer.start();
    } else {
        _tooltipTimer.stop();
        QToolTip::hideText();
    }
}

QSize MenuButton::sizeHint() const {
    // Example: a child hinting 20x12 becomes 20x16, then 32x28 with the 6 px ring, plus the
    // padding; with no child the result is 36x36 plus the padding.
    const QSize inner = _child ? _child->sizeHint().expandedTo(QSize(16, 16)) : QSize(24, 24);
    return inner.grownBy(QMargins(6, 6, 6, 6)).grownBy(_padding);
}

void MenuButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (!_child) return;
    const QRect area = rect().marginsRemoved(_padding);
    // The child keeps its hinted size, clipped to the padded area, and is centred in that area.
    const QSize s = _child->sizeHint().boundedTo(area.size());
    _child->setGeometry(QRect(area.center() - QPoint(s.width() / 2, s.height() / 2), s));
}

void MenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect().marginsRemoved(_padding)), kRadius, kRadius);
    p.fillPath(path, _shown);
}

void MenuButton::enterEvent(QEnterEvent* event) {
    setHover(true);
    QAbstractButton::enterEvent(event);
}

void MenuButton::leaveEvent(QEvent* event) {
    setHover(false);
    QAbstractButton::leaveEvent(event);
}
