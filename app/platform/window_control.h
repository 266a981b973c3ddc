#pragma once
// Control of one top-level window (the main window or a sub-window): showing, hiding, states,
// frame, title, flags, dragging, and the window events. WindowControl is the interface the
// interface code uses; QtWindowControl drives a real QWidget window; tests may use a fake.

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>



// `restore`: the window came back from being minimised.
enum class WindowEvent { minimize, maximize, unmaximize, restore, focus, blur, moved, resized, close };

// "minimize", "maximize", "unmaximize", "restore", "focus", "blur", "moved", "resized", "close".
QString windowEventName(WindowEvent e);

class WindowControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WindowControl() override = default;

    virtual void show() = 0;
    virtual void hide() = 0;
    // Asks the window to close. With prevent-close on, only the `close` event is raised.
    virtual void close() = 0;
    virtual void focus() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void unmaximize() = 0;
    // Brings a minimised window back in the state it had before.
    virtual void restore() = 0;

    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isFocused() const = 0;

    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;

    virtual void setOpacity(double opacity) = 0;
    virtual double opacity() const = 0;

    // The window's frame in logical screen units: the position of its outer edge (the window
    // decoration included) and the size of its content; none when the window is gone. Reading a
    // frame and setting it again leaves the window where it was, shown or hidden.
    virtual std::optional<QRectF> frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    // Centres the window on the screen that holds it (the primary screen when none does).
    virtual void center() = 0;

    std::optional<QPointF> position() const;
    std::optional<QSizeF> size() const;
    void setPosition(const QPointF& topLeft);
    void setSize(const QSizeF& size);

    virtual void setTitle(const QString& title) = 0;
    virtual QString title() const = 0;

    virtual void setResizable(bool resizable) = 0;
    virtual bool isResizable() const = 0;

    virtual void setAlwaysOnTop(bool onTop) = 0;
    virtual bool isAlwaysOnTop() const = 0;

    virtual void setPreventClose(bool prevent) = 0;
    virtual bool isPreventClose() const = 0;

    // Hides the system title bar (the window draws its own) or shows it again.
    virtual void setTitleBarHidden(bool hidden) = 0;
    virtual bool isTitleBarHidden() const = 0;

    // The coordinate convention of frame() and setFrame(). Qt windows use one logical space
    // across all screens (false). A platform whose positions are global device pixels divided by
    // the scale of the window's current screen answers true; restoring a frame saved on a screen
    // of another scale then has to convert the saved position.
    virtual bool positionsFollowCurrentScreenScale() const { return false; }

    // Starts moving the window with the pointer (called on a press in the title area). Uses
    // the system move where the platform offers one, else follows the pointer itself until the
    // button is released.
    virtual void startDragging() = 0;

    // The frame a restore gave this window in place of the saved one, which the window could
    // not take as it was (it grew to its content's minimum size, or moved or shrank onto the
    // screen); none when it took the saved frame. While the window keeps exactly this frame,
    // saving leaves the saved one alone.
    std::optional<QRectF> fittedRestore() const { return _fittedRestore; }
    void setFittedRestore(std::optional<QRectF> frame) { _fittedRestore = frame; }

Q_SIGNALS:
    void windowEvent(WindowEvent event);
    // The window went away for good (a close that was not prevented).
    void closed();

private:
    std::optional<QRectF> _fittedRestore;
};
