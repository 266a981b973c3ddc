#pragma once
// Everything that is global to one window instance. Several contexts live in one process and
// share the UI thread; nothing of an instance is a process-wide static.
//
// The typed members are built once, in one place, when the window starts (the entry; tests use
// their fixtures). Asking for a member that was not built is a programming error and throws
// std::logic_error naming it; nothing is made on demand.

#include "foundation/clock.h"
#include "foundation/consts.h"
#include "foundation/instance_registry.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Kestrine;
class PlatformFFI;
class FFI;
class StateGlobal;
class WindowTheme;
class OverlayHost;
class DesktopTabController;
class KestrineMultiWindowManager;
class CmWindow;

class WindowContext : public QObject {
    Q_OBJECT
public:
    explicit WindowContext(QObject* parent = nullptr);
    ~WindowContext() override;

    // The context of the window that holds the object (a widget or the window itself), or null.
    static WindowContext* of(const QObject* object);
    // Makes `of` find this context from the window and every object inside it.
    void attachTo(QObject* window);
    QObject* window() const { return _window; }

    // Boot arguments, window id and type, desktop type (set by the entry).
    QStringList bootArgs;
    std::optional<int> windowId;          // a sub-window's id; none in the main window
    std::optional<WindowType> windowType; // a sub-window's kind; none elsewhere
    std::optional<DesktopType> desktopType;

    // Where the core library is looked for (empty: the library search path).
    QString libraryDir;

    InstanceRegistry& registry() { return _registry; }

    Clock* clock() const { return _clock; }
    void setClock(Clock* clock) { _clock = clock ? clock : Clock::system(); }

    // The window's core: the one way to reach it. Set when the window's link to the core is up
    // (or by a test with its double); the object is owned elsewhere and outlives the context's use.
    Kestrine& core() const;
    bool hasCore() const { return _core != nullptr; }
    void setCore(Kestrine* core) { _core = core; }

    // The window's link to the core (its start-up, event stream and handler registry).
    PlatformFFI& platform() const { return member(_platform, "platform link"); }
    void setPlatform(std::shared_ptr<PlatformFFI> platform) { keep(_platform, std::move(platform)); }
    bool hasPlatform() const { return _platform != nullptr; }

    // The window's global model bundle (no session of its own).
    FFI& globalFfi() const { return member(_globalFfi, "global model bundle"); }
    FFI* findGlobalFfi() const { return _globalFfi.get(); }
    void setGlobalFfi(std::shared_ptr<FFI> ffi) { keep(_globalFfi, std::move(ffi)); }

    StateGlobal& state() const { return member(_state, "window state"); }
    bool hasState() const { return _state != nullptr; }
    void setState(std::shared_ptr<StateGlobal> state) { keep(_state, std::move(state)); }

    WindowTheme& theme() const { return member(_theme, "theme"); }
    bool hasTheme() const { return _theme != nullptr; }
    void setTheme(std::shared_ptr<WindowTheme> theme) { keep(_theme, std::move(theme)); }

    KestrineMultiWindowManager& windowManager() const { return member(_windowManager, "multi-window manager"); }
    void setWindowManager(std::shared_ptr<KestrineMultiWindowManager> manager) { keep(_windowManager, std::move(manager)); }

    CmWindow& cmWindow() const { return member(_cmWindow, "connection-manager window"); }
    bool hasCmWindow() const { return _cmWindow != nullptr; }
    void setCmWindow(std::shared_ptr<CmWindow> window) { keep(_cmWindow, std::move(window)); }

    // The window's tab controller, once its tab page was built (null before and in windows
    // without tabs). Owned by the window's page, which unsets it when it goes.
    DesktopTabController* tabController() const { return _tabController; }
    void setTabController(DesktopTabController* controller) { _tabController = controller; }

    // The overlay host of the window's root widget, once the interface made it. Owned by the
    // window, which unsets it when it goes.
    OverlayHost* overlayHost() const { return _overlayHost; }
    void setOverlayHost(OverlayHost* host) { _overlayHost = host; }

private:
    template <typename T>
    static T& member(const std::shared_ptr<T>& slot, const char* what) {
        if (!slot) missing(what);
        return *slot;
    }
    template <typename T>
    void keep(std::shared_ptr<T>& slot, std::shared_ptr<T> object) {
        slot = object;
        _order.push_back(std::move(object));
    }
    [[noreturn]] static void missing(const char* what);

    QPointer<QObject> _window;
    InstanceRegistry _registry;
    Clock* _clock;
    Kestrine* _core = nullptr;
    std::shared_ptr<PlatformFFI> _platform;
    std::shared_ptr<FFI> _globalFfi;
    std::shared_ptr<StateGlobal> _state;
    std::shared_ptr<WindowTheme> _theme;
    std::shared_ptr<KestrineMultiWindowManager> _windowManager;
    std::shared_ptr<CmWindow> _cmWindow;
    DesktopTabController* _tabController = nullptr;
    OverlayHost* _overlayHost = nullptr;
    std::vector<std::shared_ptr<void>> _order;  // members destroyed in reverse order of creation
};
