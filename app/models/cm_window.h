#pragma once
// What the server model asks of its window: the connection-manager window's show and hide
// rules, bringing the window to the front, minimising and closing it. The window is the one of
// the context as the window host knows it (a test may put another control in its place).
// One per window: ctx.get<CmWindow>().
//
// Show and hide at start-up (`isStartup`) set the window up and mark it started; later calls do
// something only after such a start and only when the window's opacity says it is not already in
// that state (opacity 1 shown, 0 hidden), so the status tick may call them every time.

#include <QObject>
#include <QPointer>
#include <memory>

class WindowContext;
class WindowControl;

class CmWindow : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 490;

    explicit CmWindow(WindowContext& ctx);

    void showCmWindow(bool isStartup = false);
    void hideCmWindow(bool isStartup = false);
    // Restores the window when minimised, shows and focuses it, and registers it as active.
    void windowOnTop();
    void minimize();
    void close();

    bool started() const { return _started; }
    // Replaces the window's control (tests); null goes back to the window host's.
    void setControl(std::shared_ptr<WindowControl> control) { _control = std::move(control); }

private:
    WindowControl* control() const;
    void placeTopRight(WindowControl& control);

    QPointer<WindowContext> _ctx;
    std::shared_ptr<WindowControl> _control;
    bool _started = false;
};
