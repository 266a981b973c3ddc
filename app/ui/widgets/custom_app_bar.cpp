/*
 * A fixed-height header that holds an optional app-bar widget and turns left-button drags on
 * itself into movement deltas. A press starts tracking. Each move reports the change since the
 * previous event, skipping zero deltas. A release stops tracking.
 */
#include "ui/widgets/custom_app_bar.h"

#include <QMouseEvent>
#include <QVBoxLayout>

CustomAppBar::CustomAppBar(std::function<void(QPointF)> onPanUpdate, QWidget* appBar, QWidget* parent)
    : QWidget(parent), _onPanUpdate(std::move(onPanUpdate)), _appBar(appBar) {
    setObjectName(QStringLiteral("customAppBar"));
    setFixedHeight(kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_appBar) layout->addWidget(_appBar);
}

void CustomAppBar::mousePressEvent(QMouseEvent* event) {
    _pressed = event->button() == Qt::LeftButton;
    // Global positions keep the deltas correct even when the callback moves the window under the
    // pointer.
    _last = event->globalPosition();
    event->accept();
}

void CustomAppBar::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressed) return;
    const QPointF now = event->globalPosition();
    const QPointF delta = now - _last;
    _last = now;
    if (!delta.isNull() && _onPanUpdate) _onPanUpdate(delta);
}

void CustomAppBar::mouseReleaseEvent(QMouseEvent* event) {
    _pressed = false;
    event->accept();
}
