#pragma once
// The hover button of the file manager's header: an icon on a rounded background (radius 8)
// that takes the hover colour while the pointer is over it, with a tooltip.

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QTimer>
#include <functional>

class QVariantAnimation;

class MenuButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kRadius = 8;
    static constexpr int kTooltipWaitMs = 300;
    static constexpr int kAnimationMs = 200;

    MenuButton(std::function<void()> onPressed, QColor color, QColor hoverColor, QWidget* child,
               const QString& tooltip, QMargins padding = {}, QWidget* parent = nullptr);

    bool hovered() const { return _hover; }
    // The background the button settles on (hover colour while hovered).
    QColor currentBackground() const { return _hover ? _hoverColor : _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::function<void()> _onPressed;
    QColor _color;
    QColor _hoverColor;
    QPointer<QWidget> _child;
    QMargins _padding;
    bool _hover = false;
    QColor _shown;  // the painted background, animated towards currentBackground()
    QVariantAnimation* _fade = nullptr;
    QTimer _tooltipTimer;
    void setHover(bool hover);
};
