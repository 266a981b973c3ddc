#pragma once
// The Qt implementation of window control.

#include "platform/window_control.h"

#include <QWidget>
#include <QPointer>
class QtWindowControl final : public WindowControl {
    Q_OBJECT
public:
    explicit QtWindowControl(QWidget* window, QObject* parent = nullptr);
    ~QtWindowControl() override;

    QWidget* widget() const { return _window.data(); }

    void show() override;
    void hide() override;
    void close() override;
    void focus() override;
    void minimize() override;
    void maximize() override;
    void unmaximize() override;
    void restore() override;
    bool isVisible() const override;
    bool isMinimized() const override;
    bool isMaximized() const override;
    bool isFocused() const override;
    void setFullScreen(bool on) override;
    bool isFullScreen() const override;
    void setOpacity(double opacity) override;
    double opacity() const override;
    std::optional<QRectF> frame() const override;
    void setFrame(const QRectF& frame) override;
    void center() override;
    void setTitle(const QString& title) override;
    QString title() const override;
    void setResizable(bool resizable) override;
    bool isResizable() const override;
    void setAlwaysOnTop(bool onTop) override;
    bool isAlwaysOnTop() const override;
    void setPreventClose(bool prevent) override;
    bool isPreventClose() const override;
    void setTitleBarHidden(bool hidden) override;
    bool isTitleBarHidden() const override;
    void startDragging() override;

    // Whether a manual drag (the fallback of startDragging) is following the pointer.
    bool isManualDragging() const { return _manualDrag; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFlag(Qt::WindowType flag, bool on);
    void endManualDrag();
    // The smallest size the window's content takes, as its layout asks for it once shown.
    QSize contentMinimumSize() const;

    QPointer<QWidget> _window;
    bool _resizable = true;
    // The window's own minimum where the screen is smaller than its content's (0: none).
    QSize _screenMinimum{0, 0};
    bool _preventClose = false;
    bool _maximizedBeforeFullScreen = false;
    bool _manualDrag = false;
    QPoint _dragOffset;
    bool _closedEmitted = false;
};
