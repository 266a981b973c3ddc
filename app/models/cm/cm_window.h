#pragma once
// What the server model asks of its window: the connection-manager window's show and hide
// rules, bringing the window to the front, minimising and closing it. The window is the one of
// the context as the window host knows it (a test may put another control in its place).
// One per window: ctx.get<CmWindow>().
//
// Show and hide at start-up (`isStartup`) set the window up and mark it started; later calls do
// something only after such a start and only when the window's opacity says it is not already in
// that state (opacity 1 shown, 0 hidden), so the status tick may call them every time. The start
// and every hide after it ask the core to hide the dock icon ("main_hide_dock").

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <optional>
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
    // Shows the window at this size at the top-right corner of the screen that holds the
    // pointer (the chat side page opens and closes so).
    void showAt(int width, int height);

    bool started() const { return _started; }
    // Set while a close request ends the connections; further close requests wait for it.
    bool closing = false;
    // The frame of a window of that size at the top-right corner of a screen's free area.
    static QRectF topRightFrame(const QRect& area, int width, int height);
    // Old Windows (the compatible interface mode): the system title bar stays. Tests may force it.
    bool compatibleUiMode() const;
    void setCompatibleUiMode(std::optional<bool> on) { _compatibleOverride = on; }

    // The window's control (the window host's, unless replaced), or null.
    WindowControl* windowControl() const { return control(); }
    // Replaces the window's control (tests); null goes back to the window host's.
    void setControl(std::shared_ptr<WindowControl> control) { _control = std::move(control); }

private:
    WindowControl* control() const;
    void hideDock();
    void placeTopRight(WindowControl& control, int width, int height, bool byPointer = false);

    QPointer<WindowContext> _ctx;
    std::shared_ptr<WindowControl> _control;
    bool _started = false;
    std::optional<bool> _compatibleOverride;
};
