#include "entry/main_entry.h"
#include "ui/window_context_builder.h"
#include "ui/window_widget.h"

#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "entry/launch_mode.h"
#include "foundation/redact.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "ui/windows/uri_link_handler.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/widgets/plain_text.h"
#include "ui/widgets/refresh_wrapper.h"
#include "bridge/kestrine.h"
#include "models/windows/window_frames.h"
#include "models/windows/window_name.h"
#include "models/windows/windows_target.h"
#include "ui/home/desktop_home_page.h"
#include "ui/windows/desktop_tab_page.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/install_page.h"
#include "ui/cm/server_page.h"
#include "ui/windows/window_method_handlers.h"
#include "models/windows/uri_links.h"
#include "models/cm/cm_window.h"
#include "models/cm/server_model.h"
#include "ui/files/desktop_file_transfer_screen.h"
#include "ui/portforward/desktop_port_forward_screen.h"
#include "ui/session/desktop_remote_screen.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/group_model.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/plugins/native_ui_handler.h"
#include "models/addressbook/peer_tab_model.h"
#include "models/account/user_model.h"
#include "models/windows/state_model.h"
#include "models/windows/multi_window_manager.h"

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// Where the core library lies, for the sub-windows the host makes later in this process.
QString& processLibraryDir() {
    static QString dir;
    return dir;
}

// An argument list as it is logged, secrets masked.
QString listText(const QStringList& args) {
    return QStringLiteral("[") + redactedRequestArgs(args).join(QStringLiteral(", ")) + QStringLiteral("]");
}

// Thrown when a window went away while its start waited.
struct WindowGone : std::runtime_error {
    WindowGone() : std::runtime_error("the window closed during its start") {}
};

WindowContext& alive(const QPointer<WindowContext>& guard) {
    if (!guard) throw WindowGone();
    return *guard;
}

WindowControl* controlOf(WindowContext& ctx) { return WindowHost::instance().controlOf(ctx); }

QWidget* newTopLevel(const QString& objectName) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(objectName);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return window;
}

void applyWindowOptions(WindowControl& control, const HiddenTitleBarWindowOptions& options, bool rootDrawsTitleBar) {
    if (options.size) control.setSize(*options.size);
    if (options.center) control.center();
    if (options.alwaysOnTop) control.setAlwaysOnTop(*options.alwaysOnTop);
    // Pages that do not draw a title bar of their own keep the system's.
    control.setTitleBarHidden(options.titleBarHidden && rootDrawsTitleBar);
}

// Runs a mode's start and records how it ended on the window.
QCoro::Task<> runMode(QPointer<WindowContext> guard, QCoro::Task<> start, QString what) {
    QString failure;
    try {
        co_await std::move(start);
        co_return;
    } catch (const WindowGone&) {
        co_return;
    } catch (...) {
        failure = currentExceptionText();
    }
    qDebug().noquote() << QStringLiteral("Failed to %1: %2").arg(what, failure);
    if (guard) WindowStart::of(*guard).finish(failure);
}

// The main window's key listener: left Shift down and up go to the global peer tab model.
class LeftShiftListener : public QObject {
public:
    LeftShiftListener(WindowContext& ctx, QWidget* window) : QObject(window), _ctx(&ctx), _window(window) {
        qApp->installEventFilter(this);
    }
    ~LeftShiftListener() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
        if (!_window || !_ctx || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        if (target->window() != _window) return false;
        // A key event travels up through the parents; take it once, where it was delivered.
        QWidget* focus = _window->focusWidget();
        if (focus ? target != focus : target != _window.data()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!isLeftShiftKey(*key)) return false;
        if (FFI* ffi = globalFFI(*_ctx); ffi && ffi->peerTabModel)
            ffi->peerTabModel->setShiftDown(event->type() == QEvent::KeyPress);
        return false;
    }

private:
    QPointer<WindowContext> _ctx;
    QPointer<QWidget> _window;
};

// The root of every window: the home widget in the window, the window's theme (following the
// system when asked), the toast overlay and the title. Fonts are in pixel sizes, so the system's
// text-size setting does not scale the interface.
void runApp(WindowContext& ctx, const QString& title, QWidget* home) {
    QWidget* window = windowWidget(ctx);
    if (!window) throw std::runtime_error("the window has no top-level widget");
    if (!window->layout()) new QVBoxLayout(window);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    // The theme's style sheet goes on the window before the home joins it: the home's widgets
    // are then styled once, not styled and styled again.
    initWindowTheme(ctx);
    window->layout()->addWidget(home);
    window->setWindowTitle(title);
    OverlayHost::ensure(window);
}

void closeSubWindowLater(WindowContext& ctx) {
    const int id = WindowHost::windowIdOf(ctx);
    QTimer::singleShot(0, &WindowHost::instance(), [id] {
        if (WindowControl* control = WindowHost::instance().control(id)) {
            control->setPreventClose(false);
            control->close();
        }
    });
}

QCoro::Task<> startIncomingService(QPointer<WindowContext> guard) {
    FFI* ffi = globalFFI(alive(guard));
    if (!ffi || !ffi->serverModel) throw std::runtime_error("the window has no server model");
    co_await ffi->serverModel->startService();
}

// The address-book and group caches of the window's global bundle, restored before the account
// is checked with the server.
QCoro::Task<> loadCache(QPointer<WindowContext> guard, bool groups) {
    FFI* ffi = globalFFI(alive(guard));
    if (!ffi) co_return;
    if (groups) {
        if (ffi->groupModel) co_await ffi->groupModel->loadCache();
    } else if (ffi->abModel) {
        co_await ffi->abModel->loadCache();
    }
}

QCoro::Task<> mainWindowReady(QPointer<WindowContext> guard) {
    WindowContext& ctx = alive(guard);
    WindowControl* control = controlOf(ctx);
    if (!control) throw std::runtime_error("the main window has no window control");
    applyWindowOptions(*control, getHiddenTitleBarWindowOptions(), true);
    // The program's first frame; a saved frame replaces it.
    control->setSize(kMainWindowDefaultSize);
    control->center();
    co_await restoreWindowPosition(alive(guard), WindowType::Main);
    bool handled = co_await initUniLinks(guard);
    qDebug().noquote() << QStringLiteral("handled by uni links: %1").arg(handled ? "true" : "false");
    if (!handled) handled = handleUriLink(guard, UriLinkSource::fromCmdArgs(alive(guard).bootArgs));
    control = controlOf(alive(guard));
    if (!control) co_return;
    if (handled) {
        control->hide();
    } else {
        control->show();
        control->focus();
        co_await alive(guard).windowManager().registerActiveWindow(WindowHost::kMainWindowId);
        control = controlOf(alive(guard));
        if (!control) co_return;
    }
    control->setOpacity(1);
    control->setTitle(getWindowName(*guard));
    bool incomingOnly = false;
    try {
        incomingOnly = guard->core().isIncomingOnly();
    } catch (...) {
        qDebug().noquote() << "Failed to read is_incoming_only:" << currentExceptionText();
    }
    setResizable(*guard, !incomingOnly);
    WindowStart::of(*guard).finish();
}

// The core's link event. The session model's event dispatch takes it over once it is in place.
QCoro::Task<> handleUrlSchemeEvent(QPointer<WindowContext> guard, QJsonObject event) {
    if (!guard) co_return;
    const QString url = event.value(QStringLiteral("url")).toString().trimmed();
    if (!handleUriLink(guard, UriLinkSource::fromUriString(url)))
        co_await windowOnTop(guard, std::nullopt);
}

QCoro::Task<> finishWhenDone(QPointer<WindowContext> guard) {
    if (guard) WindowStart::of(*guard).finish();
    co_return;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

WindowStart& WindowStart::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<WindowStart>(
        QStringLiteral("windowStart"), [] { return std::make_unique<WindowStart>(); }, /*permanent=*/true);
}

AppInstance::AppInstance(std::unique_ptr<WindowContext> context, QWidget* window)
    : _context(std::move(context)), _window(window) {}

AppInstance::~AppInstance() {
    WindowHost& host = WindowHost::instance();
    if (host.context(WindowHost::kMainWindowId) == _context.get()) host.setMainWindow(nullptr, nullptr);
    delete _window.data();
    _context.reset();
}

HiddenTitleBarWindowOptions getHiddenTitleBarWindowOptions(std::optional<QSizeF> size, bool center,
                                                           std::optional<bool> alwaysOnTop) {
    HiddenTitleBarWindowOptions options;
    options.size = size;
    options.center = center;
    options.alwaysOnTop = alwaysOnTop;
    options.titleBarHidden = !kUseCompatibleUiMode();
    return options;
}

bool isLeftShiftKey(const QKeyEvent& event) {
    if (event.key() != Qt::Key_Shift) return false;
#if defined(Q_OS_WIN)
    return event.nativeVirtualKey() == 0xA0 /* VK_LSHIFT */ || event.nativeScanCode() == 0x2A;
#elif defined(Q_OS_MACOS)
    return event.nativeVirtualKey() == 56; /* kVK_Shift */
#else
    return event.nativeVirtualKey() == 0xFFE1; /* XK_Shift_L */
#endif
}

std::unique_ptr<AppInstance> startInstance(const QStringList& args, const QString& libraryDir) {
    qDebug().noquote() << "launch args: " + listText(args);
    installSubWindowEntry(libraryDir);
    static const bool audited = (plain_text::startAuditFromEnvironment(), true);
    Q_UNUSED(audited);
    const LaunchMode mode = chooseLaunchMode(args);
    if (mode.kind == LaunchMode::Kind::Invalid) {
        qDebug().noquote() << "Failed to start the window:" << mode.error;
        return nullptr;
    }
    if (mode.kind == LaunchMode::Kind::MultiWindow) {
        qDebug().noquote() << "Failed to start the window: sub-windows are made by a running main window";
        return nullptr;
    }

    auto ctx = std::make_unique<WindowContext>();
    buildWindowContext(*ctx);
    ctx->bootArgs = args;
    ctx->libraryDir = libraryDir;
    const char* name = mode.kind == LaunchMode::Kind::ConnectionManager ? "cmWindow"
                       : mode.kind == LaunchMode::Kind::Install        ? "installWindow"
                                                                       : "mainWindow";
    QWidget* window = newTopLevel(QString::fromLatin1(name));
    WindowHost::instance().setMainWindow(ctx.get(), window);
    QPointer<WindowContext> guard(ctx.get());

    switch (mode.kind) {
    case LaunchMode::Kind::ConnectionManager:
        qDebug().noquote() << "--cm started";
        ctx->desktopType = DesktopType::cm;
        spawn(runMode(guard, runConnectionManagerScreen(ctx.get()), QStringLiteral("start the connection manager")),
              QStringLiteral("start the connection manager"));
        break;
    case LaunchMode::Kind::Install:
        spawn(runMode(guard, runInstallPage(ctx.get()), QStringLiteral("start the install window")),
              QStringLiteral("start the install window"));
        break;
    default:
        ctx->desktopType = DesktopType::main;
        // Closing only raises the close event; the window decides.
        if (WindowControl* control = controlOf(*ctx)) control->setPreventClose(true);
        spawn(runMode(guard, runMainApp(ctx.get()), QStringLiteral("start the main window")),
              QStringLiteral("start the main window"));
        break;
    }
    return std::make_unique<AppInstance>(std::move(ctx), window);
}

void installSubWindowEntry(const QString& libraryDir) {
    processLibraryDir() = libraryDir;
    WindowHost::instance().setSubWindowEntry(&subWindowEntry);
}

void subWindowEntry(WindowContext& ctx, const QStringList& args) {
    qDebug().noquote() << "launch args: " + listText(args);
    if (!ctx.hasPlatform()) buildWindowContext(ctx);
    ctx.bootArgs = args;
    if (ctx.libraryDir.isEmpty()) ctx.libraryDir = processLibraryDir();
    const LaunchMode mode = chooseLaunchMode(args);
    if (mode.kind != LaunchMode::Kind::MultiWindow || !mode.windowId) {
        qDebug().noquote() << "Failed to start sub-window" << WindowHost::windowIdOf(ctx) << ":"
                           << (mode.error.isEmpty() ? QStringLiteral("not sub-window arguments") : mode.error);
        closeSubWindowLater(ctx);
        return;
    }
    ctx.windowId = *mode.windowId;
    ctx.state().windowId = *mode.windowId;
    if (WindowControl* control = controlOf(ctx)) control->setTitleBarHidden(true);
    ctx.windowType = mode.windowType;
    const std::optional<DesktopType> desktopType = mode.desktopType();
    if (!desktopType) {
        // Only this sub-window goes; the rest of the process is not affected.
        qDebug().noquote() << "Failed to start sub-window" << *mode.windowId << ": unknown window type";
        closeSubWindowLater(ctx);
        return;
    }
    ctx.desktopType = desktopType;
    QPointer<WindowContext> guard(&ctx);
    spawn(runMode(guard, runMultiWindow(&ctx, mode.params, mode.appType()), QStringLiteral("start the sub-window")),
          QStringLiteral("start the sub-window"));
}

QCoro::Task<> initEnv(WindowContext* ctx, QString appType) {
    QPointer<WindowContext> guard(ctx);
    co_await alive(guard).platform().init(appType);
    WindowContext& c = alive(guard);
    initGlobalFFI(c);
    PlatformFFI& ffi = c.platform();
    if (c.desktopType != DesktopType::main) {
        ffi.registerEventHandler(QStringLiteral("theme"), QStringLiteral("theme"), [guard](QJsonObject event) -> QCoro::Task<> {
            return handleThemeEvent(guard, std::move(event));
        });
        ffi.registerEventHandler(QStringLiteral("language"), QStringLiteral("language"), [guard](QJsonObject) -> QCoro::Task<> {
            return reloadAllWindows(guard);
        });
    }
    installNativeUiHandler(c);
    spawn(updateSystemWindowTheme(guard), QStringLiteral("update the system window theme"));
}

QCoro::Task<> runMainApp(WindowContext* ctx) {
    QPointer<WindowContext> guard(ctx);
    co_await initEnv(guard, QStringLiteral("main"));
    co_await alive(guard).core().mainCheckConnectStatus();
    Kestrine& core = alive(guard).core();
    alive(guard).platform().registerEventHandler(
        QStringLiteral("on_url_scheme_received"), QStringLiteral("on_url_scheme_received"),
        [guard](QJsonObject event) -> QCoro::Task<> { return handleUrlSchemeEvent(guard, std::move(event)); });
    spawn(startIncomingService(guard), QStringLiteral("start the service"));
    spawn(core.pluginSyncUi(QStringLiteral("main")), QStringLiteral("sync the plugin ui"));
    spawn(core.pluginListReload(), QStringLiteral("reload the plugin list"));
    {
        QCoro::Task<> ab = loadCache(guard, false);
        QCoro::Task<> groups = loadCache(guard, true);
        co_await std::move(ab);
        co_await std::move(groups);
    }
    if (FFI* ffi = globalFFI(alive(guard)); ffi && ffi->userModel)
        spawn(ffi->userModel->refreshCurrentUser(), QStringLiteral("refreshCurrentUser"));
    WindowContext& c = alive(guard);
    // The window draws its own title bar. Set before the root is built, the ready step's options
    // find it in place; set afterwards, the window system's window would be made again and the
    // whole root polished again.
    if (WindowControl* control = controlOf(c)) control->setTitleBarHidden(getHiddenTitleBarWindowOptions().titleBarHidden);
    // The application root: rebuilt as a whole through its wrapper.
    auto* root = new RefreshWrapper(&c, [guard](RefreshWrapper* wrapper) -> QWidget* {
        if (!guard) return new QWidget(wrapper);
        // The home page installs the main window's method handler and active-window listener,
        // and follows incoming links through this hook.
        HomePageHooks::of(*guard).listenUniLinks = [](WindowContext& ctx) -> std::function<void()> {
            std::shared_ptr<QObject> subscription = listenUniLinks(&ctx, true);
            return [subscription]() mutable { subscription.reset(); };
        };
        return new DesktopTabPage(*guard, [](WindowContext& ctx) -> QWidget* {
            auto* home = new DesktopHomePage(ctx);
            QPointer<WindowContext> c(&ctx);
            home->onOpenSettings = [c] {
                if (c) DesktopTabPage::onAddSetting(*c);
            };
            return home;
        }, wrapper);
    });
    runApp(c, QStringLiteral("Pallisant Remote"), root);
    new LeftShiftListener(c, windowWidget(c));
    spawn(mainWindowReady(guard), QStringLiteral("make the main window ready"));
}

QCoro::Task<> runMultiWindow(WindowContext* ctx, QJsonObject params, QString appType) {
    QPointer<WindowContext> guard(ctx);
    co_await initEnv(guard, appType);
    WindowContext& c = alive(guard);
    const QString title = getWindowName(c);
    WindowControl* control = controlOf(c);
    if (control) control->setPreventClose(true);
    std::optional<WindowType> type;
    if (appType == QLatin1String("remote")) type = WindowType::RemoteDesktop;
    else if (appType == QLatin1String("file transfer")) type = WindowType::FileTransfer;
    else if (appType == QLatin1String("port forward")) type = WindowType::PortForward;
    if (!type) {
        qDebug().noquote() << "Failed to start sub-window: unknown application type" << appType;
        closeSubWindowLater(c);
        co_return;
    }
    if (*type == WindowType::PortForward) {
        // Its own title bar and tabs; the tab page installs the window's method handler.
        runApp(c, title, new DesktopPortForwardScreen(c, params));
        co_await restoreWindowPosition(c, WindowType::PortForward, c.windowId.value_or(0));
        if (WindowControl* shown = controlOf(alive(guard))) shown->show();
        WindowStart::of(*guard).finish();
        co_return;
    }
    // Both screens draw their own title bar with the tabs.
    QJsonObject screenParams = params;
    screenParams.insert(QStringLiteral("windowId"), c.windowId.value_or(0));
    if (*type == WindowType::RemoteDesktop) {
        // It installs the window's method handler itself.
        runApp(c, title, new DesktopRemoteScreen(c, screenParams));
    } else {
        // The window's tabs follow its close requests themselves; its requests reach the tabs
        // through the method handler's page hooks.
        runApp(c, title, new DesktopFileTransferScreen(c, screenParams));
        installFileTransferMethodHandler(c);
    }
    const int windowId = c.windowId.value_or(0);
    if (*type == WindowType::RemoteDesktop) {
        if (!params.contains(QStringLiteral("screen_rect"))) {
            const QJsonValue display = params.value(QStringLiteral("display"));
            co_await restoreWindowPosition(c, WindowType::RemoteDesktop, windowId,
                                           params.value(QStringLiteral("id")).toString(),
                                           display.isDouble() ? std::optional<int>(display.toInt()) : std::nullopt);
        }
    } else {
        co_await restoreWindowPosition(c, *type, windowId);
    }
    control = controlOf(alive(guard));
    if (control) control->show();
    WindowStart::of(*guard).finish();
}

namespace {

// The connection manager is a process of its own, and the close of its window ends it. Qt ends
// an application only when its last *visible* window closes, and the cm window is mostly hidden
// when it closes (every empty status tick hides it before the 13th closes it), so without this
// the process would live on unseen, polling the core. A close that the window control holds
// back for its close handler is not the end yet; the handler's own final close is.
class EndProcessOnClose : public QObject {
public:
    EndProcessOnClose(WindowContext& ctx, QWidget* window) : QObject(window), _ctx(&ctx) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close || watched != parent() || !_ctx) return false;
        WindowControl* control = controlOf(*_ctx);
        if (control && control->isPreventClose()) return false;
        qDebug().noquote() << "[cm] window closed, ending the process";
        QPointer<WindowContext> ctx = _ctx;
        QTimer::singleShot(0, QCoreApplication::instance(), [ctx] {
            if (ctx) ctx->windowManager().quit();
            else QCoreApplication::quit();
        });
        return false;
    }

private:
    QPointer<WindowContext> _ctx;
};

}  // namespace

QCoro::Task<> runConnectionManagerScreen(WindowContext* ctx) {
    QPointer<WindowContext> guard(ctx);
    co_await initEnv(guard, QStringLiteral("cm"));
    WindowContext& c = alive(guard);
    runApp(c, QString(), new DesktopServerPage(&c));
    new EndProcessOnClose(c, windowWidget(c));
    const QString hideCm = co_await alive(guard).core().cmGetConfig();
    const bool keepHidden = hideCm == QLatin1String("true");
    if (FFI* ffi = globalFFI(alive(guard)); ffi && ffi->serverModel) ffi->serverModel->hideCm = keepHidden;
    if (keepHidden) co_await hideCmWindow(guard, true);
    else co_await showCmWindow(guard, true);
    WindowContext& after = alive(guard);
    if (WindowControl* control = controlOf(after)) control->setResizable(false);
    // Links that reach this window go to the core.
    WindowStart::of(after).linkSubscription = listenUniLinks(&after, false);
    WindowStart::of(after).finish();
}

QCoro::Task<> showCmWindow(WindowContext* ctx, bool isStartup) {
    QPointer<WindowContext> guard(ctx);
    if (!guard) co_return;
    guard->cmWindow().showCmWindow(isStartup);
}

QCoro::Task<> hideCmWindow(WindowContext* ctx, bool isStartup) {
    QPointer<WindowContext> guard(ctx);
    if (!guard) co_return;
    guard->cmWindow().hideCmWindow(isStartup);
}

QCoro::Task<> runInstallPage(WindowContext* ctx) {
    QPointer<WindowContext> guard(ctx);
    co_await initEnv(guard, QStringLiteral("main"));
    WindowContext& c = alive(guard);
    runApp(c, QString(), new InstallPage(c));
    WindowControl* control = controlOf(c);
    if (!control) throw std::runtime_error("the install window has no window control");
    applyWindowOptions(*control, getHiddenTitleBarWindowOptions(kInstallWindowSize, true), true);
    control->show();
    control->focus();
    control->setOpacity(1);
    control->center();
    co_await finishWhenDone(guard);
}
