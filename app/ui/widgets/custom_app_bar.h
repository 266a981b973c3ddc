#pragma once
// A page header that can be dragged: every pointer move while pressed on it is reported, so that
// dragging the header moves its window (the chat window uses it). Height 56, any width.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class CustomAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    CustomAppBar(std::function<void(QPointF delta)> onPanUpdate, QWidget* appBar, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), kHeight); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void(QPointF)> _onPanUpdate;
    QPointer<QWidget> _appBar;
    bool _pressed = false;
    QPointF _last;
};
