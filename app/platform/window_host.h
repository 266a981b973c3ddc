#pragma once
// The process-wide window host: the main window (id 0) and the sub-windows of this process
// (ids 1, 2, 3 ..., never reused), each sub-window with its own WindowContext and started by
// the sub-window entry with ["multi_window", id, params]; the inter-window method calls between
// them; and the platform services every window shares (screens, app links, URL opening, folder
// picker), replaceable by fakes in tests.
//
// Method calls carry a method name, one JSON-compatible argument and the sender's window id;
// the argument and the answer are copied through JSON so that no window ever holds another
// window's objects. A call is always delivered queued: the target's handler runs on a later
// turn of the event loop, never inside the caller's stack. A window without a handler, or a
// window that does not exist, answers none (an invalid QVariant).

#include "foundation/window_context.h"
#include "platform/platform_factory.h"
#include "platform/window_control.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <qcoro/qcorotask.h>

class ScreenList;
class AppLinks;
class UrlLauncher;
class FolderPicker;
class KeyboardLockState;
class SystemCursors;
class TextureRegistry;

class WindowHost : public QObject {
    Q_OBJECT
public:
    static constexpr int kMainWindowId = 0;

    // Builds a sub-window's content: `context.window()` is the empty top-level window the host
    // made for it (through the platform factory); args is ["multi_window", id, params].
    using Entry = std::function<void(WindowContext& context, const QStringList& args)>;
    // A window's inter-window method handler: (method, argument, sender id) -> answer.
    using MethodHandler = std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arg, int fromWindowId)>;

    explicit WindowHost(QObject* parent = nullptr);
    ~WindowHost() override;

    // The host of this process.
    static WindowHost& instance();
    // Makes another host the process's host (tests start from a fresh one); null restores the
    // built-in one. Returns the previous override.
    static WindowHost* setInstance(WindowHost* host);

    void setSubWindowEntry(Entry entry) { _entry = std::move(entry); }

    // The main window: its context and its top-level window (not owned by the host).
    void setMainWindow(WindowContext* context, QObject* window);

    // Creates a hidden sub-window with the next id and returns the id. The entry runs on the
    // next turn of the event loop with ["multi_window", id, params].
    int createWindow(const QString& params);

    // Ids of the sub-windows that exist, ascending.
    QList<int> subWindowIds() const;
    // The main window's id (when registered) followed by the sub-window ids.
    QList<int> windowIds() const;
    bool hasWindow(int id) const;
    WindowContext* context(int id) const;
    WindowControl* control(int id) const;
    // The control of the window a context belongs to.
    WindowControl* controlOf(const WindowContext& context) const { return control(windowIdOf(context)); }
    // The top-level window object (a widget in the desktop interface).
    QObject* window(int id) const;

    // Replaces the control of a window (tests drive frames through a fake).
    void setControl(int id, std::shared_ptr<WindowControl> control);

    // Installs (or, with an empty handler, removes) the method handler of a window.
    void setMethodHandler(int windowId, MethodHandler handler);

    // Sends a method to a window and waits for its answer (none without a handler).
    QCoro::Task<QVariant> invokeMethod(int targetId, QString method, QVariant arg, int fromWindowId);
    // The same, with the sender taken from a window's context (0 in the main window).
    QCoro::Task<QVariant> invokeMethod(const WindowContext& from, int targetId, QString method, QVariant arg);

    // Platform services shared by all windows (Qt implementations unless replaced).
    ScreenList& screens();
    AppLinks& appLinks();
    UrlLauncher& urlLauncher();
    FolderPicker& folderPicker();
    KeyboardLockState& keyboardLockState();
    SystemCursors& systemCursors();
    TextureRegistry& textures();
    void setScreens(std::shared_ptr<ScreenList> screens);
    void setAppLinks(std::shared_ptr<AppLinks> links);
    void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);
    void setFolderPicker(std::shared_ptr<FolderPicker> picker);
    void setKeyboardLockState(std::shared_ptr<KeyboardLockState> locks);
    void setSystemCursors(std::shared_ptr<SystemCursors> cursors);
    void setTextures(std::shared_ptr<TextureRegistry> textures);

    // The id of a window's context: its sub-window id, or 0 for the main window.
    static int windowIdOf(const WindowContext& context) { return context.windowId.value_or(kMainWindowId); }

    // Copies a value through JSON (maps, lists, texts, numbers, booleans; null becomes none).
    static QVariant jsonCopy(const QVariant& value);

Q_SIGNALS:
    void windowCreated(int id);
    void windowClosed(int id);

private:
    struct Window {
        std::unique_ptr<WindowContext> context;  // sub-windows only
        WindowContext* mainContext = nullptr;    // the main window
        QPointer<QObject> widget;
        std::shared_ptr<WindowControl> control;
        MethodHandler handler;
    };
    Window* find(int id);
    const Window* find(int id) const;
    void runEntry(int id, const QStringList& args);
    void dropWindow(int id);

    Entry _entry;
    int _nextId = 1;
    std::map<int, Window> _windows;
    std::shared_ptr<ScreenList> _screens;
    std::shared_ptr<AppLinks> _appLinks;
    std::shared_ptr<UrlLauncher> _urlLauncher;
    std::shared_ptr<FolderPicker> _folderPicker;
    std::shared_ptr<KeyboardLockState> _keyboardLocks;
    std::shared_ptr<SystemCursors> _systemCursors;
    std::shared_ptr<TextureRegistry> _textures;
};
