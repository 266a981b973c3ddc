#pragma once
// The entry of every window instance and the start of each window mode: the main window, the
// session sub-windows (remote desktop, file transfer, port forward), the connection manager
// ("--cm", a process of its own) and the install window ("--install", a process of its own).
//
// Every instance begins with initEnv: the platform link, the window's global model bundle, the
// global event handlers and the window layer's core. Each mode then builds its root (theme,
// toast overlay, in the main window the left-Shift listener) and shows or hides its window.

#include "foundation/window_context.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class QKeyEvent;
#include <QWidget>
class WindowControl;

// A window instance that the process entry made: its context and its top-level window. The
// window goes before the context.
class AppInstance {
public:
    AppInstance(std::unique_ptr<WindowContext> context, QWidget* window);
    ~AppInstance();
    AppInstance(const AppInstance&) = delete;
    AppInstance& operator=(const AppInstance&) = delete;

    WindowContext& context() { return *_context; }
    QWidget* window() const { return _window; }

private:
    std::unique_ptr<WindowContext> _context;
    QPointer<QWidget> _window;
};

// The process entry: makes the window the arguments ask for and starts its mode. `libraryDir`
// is where the core library lies (empty: the library search path); sub-windows made later by the
// window host get the same. Null when nothing starts (malformed or unknown sub-window arguments).
std::unique_ptr<AppInstance> startInstance(const QStringList& args, const QString& libraryDir = QString());

// The window host's sub-window entry: args is ["multi_window", id, params]. A sub-window whose
// arguments are malformed or whose type is unknown is closed at once; the process goes on.
void subWindowEntry(WindowContext& ctx, const QStringList& args);
// Makes subWindowEntry the host's sub-window entry, with the core library folder.
void installSubWindowEntry(const QString& libraryDir);

QCoro::Task<> initEnv(WindowContext* ctx, QString appType);
QCoro::Task<> runMainApp(WindowContext* ctx);
QCoro::Task<> runMultiWindow(WindowContext* ctx, QJsonObject params, QString appType);
QCoro::Task<> runConnectionManagerScreen(WindowContext* ctx);
QCoro::Task<> runInstallPage(WindowContext* ctx);

inline constexpr QSizeF kInstallWindowSize{800, 600};
// The main window's frame before any frame was saved.
inline constexpr QSizeF kMainWindowDefaultSize{960, 640};

// Show and hide of the connection-manager window (the window's CmWindow keeps the rules; these
// add the core's dock call). Before its start-up show or hide, later calls do nothing.
QCoro::Task<> showCmWindow(WindowContext* ctx, bool isStartup = false);
QCoro::Task<> hideCmWindow(WindowContext* ctx, bool isStartup = false);

// What a window's start has reached, per window (kept in its registry).
class WindowStart : public QObject {
    Q_OBJECT
public:
    WindowStart() = default;
    static WindowStart& of(WindowContext& ctx);
    // The mode's start ran to its end (for the main window: its ready step).
    bool done = false;
    // The start failed (for example the core library could not be opened).
    QString failure;
    // The subscription to incoming links, kept for the window's life.
    std::unique_ptr<QObject> linkSubscription;

    void finish(const QString& failureText = QString()) {
        done = true;
        failure = failureText;
        Q_EMIT finished();
    }

Q_SIGNALS:
    void finished();
};

// Window options of a window that draws its own title bar.
struct HiddenTitleBarWindowOptions {
    std::optional<QSizeF> size;
    bool center = false;
    std::optional<bool> alwaysOnTop;
    bool titleBarHidden = true;  // false in the compatible UI mode
};
HiddenTitleBarWindowOptions getHiddenTitleBarWindowOptions(std::optional<QSizeF> size = std::nullopt, bool center = false,
                                                           std::optional<bool> alwaysOnTop = std::nullopt);

// True for a key event of the left Shift key (the right one is not).
bool isLeftShiftKey(const QKeyEvent& event);
