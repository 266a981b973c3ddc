/*
 * Keeps the table of windows by id and carries method calls between them. The main window is
 * registered from outside and is not owned by the host. Each sub-window gets a WindowContext owned
 * by its table entry, a top-level window from the platform factory and a control, and its entry
 * runs on a later turn. When a sub-window's widget is destroyed, its entry leaves the table and
 * its context and control are released one turn later. Shared platform services are made from the
 * installed factory on first use unless a setter supplied one.
 */
#include "platform/window_host.h"

#include "foundation/spawn.h"
#include "platform/app_links.h"
#include "platform/folder_picker.h"
#include "platform/keyboard_lock_state.h"
#include "platform/screens.h"
#include "platform/system_cursors.h"
#include "platform/textures.h"
#include "platform/url_launcher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonValue>
#include <QTimer>
#include <coroutine>

namespace {

// Resumes the awaiting coroutine on a later turn of the event loop.
struct NextTurn {
    // Never ready, so even a caller on the UI thread is suspended and resumes from the event
    // queue.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        // Posted to the application object, so the coroutine resumes in the application's thread
        // on a later turn of the event loop.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

}  // namespace

WindowHost::WindowHost(QObject* parent) : QObject(parent) {}

WindowHost::~WindowHost() {
    // Sub-window widgets first, then their contexts.
    for (auto& [id, w] : _windows) {
        // Only sub-windows, which own a context, are deleted here; the main window's widget
        // belongs to its caller. Disconnecting first keeps the destroyed signal from calling
        // dropWindow while the map is being walked.
        if (w.context && w.widget) {
            w.widget->disconnect(this);
            delete w.widget.data();
        }
    }
    _windows.clear();
}

namespace {
WindowHost* g_override = nullptr;
}

WindowHost& WindowHost::instance() {
    // A test override takes precedence over the built-in host.
    if (g_override) return *g_override;
    // Made on first use and owned by the application; made again should a later application
    // need one after the first went away.
    static QPointer<WindowHost> host;
    if (!host) host = new WindowHost(QCoreApplication::instance());
    return *host;
}

WindowHost* WindowHost::setInstance(WindowHost* host) {
    WindowHost* previous = g_override;
    g_override = host;
    return previous;
}

QVariant WindowHost::jsonCopy(const QVariant& value) {
    // Anything that converts to a JSON null or undefined comes back as an invalid QVariant, the
    // none answer.
    if (!value.isValid() || value.isNull()) return {};
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isNull() || json.isUndefined()) return {};
    return json.toVariant();
}

void WindowHost::setMainWindow(WindowContext* context, QObject* window) {
    Window& w = _windows[kMainWindowId];
    // With no owned context the entry counts as the main window, and context() then returns the
    // unowned mainContext.
    w.context.reset();
    w.mainContext = context;
    w.widget = window;
    // A null window leaves the entry with no control, but the entry itself stays, so hasWindow(0)
    // is true even then.
    w.control = window ? PlatformFactory::current().makeControl(window) : nullptr;
    if (context && window) context->attachTo(window);
}

int WindowHost::createWindow(const QString& params) {
    // Ids only grow, so a closed window's id is never given out again.
    const int id = _nextId++;
    Window& w = _windows[id];
    w.context = std::make_unique<WindowContext>();
    w.context->windowId = id;
    QObject* widget = PlatformFactory::current().makeSubWindow(id);
    w.widget = widget;
    w.context->attachTo(widget);
    w.control = PlatformFactory::current().makeControl(widget);
    // The factory's window deletes itself when closed, and that destruction removes the entry
    // through dropWindow.
    connect(widget, &QObject::destroyed, this, [this, id] { dropWindow(id); });
    qDebug().noquote() << "[WindowHost] created window" << id;

    const QStringList args{QStringLiteral("multi_window"), QString::number(id), params};
    w.context->bootArgs = args;
    // Deferred so that the caller gets the id and windowCreated is emitted before the entry builds
    // content; runEntry checks that the window still exists.
    QTimer::singleShot(0, this, [this, id, args] { runEntry(id, args); });
    Q_EMIT windowCreated(id);
    return id;
}

void WindowHost::runEntry(int id, const QStringList& args) {
    Window* w = find(id);
    if (!w || !w->context) return;
    if (!_entry) {
        qDebug().noquote() << "[WindowHost] no sub-window entry set, window" << id << "stays empty";
        return;
    }
    try {
        // An exception thrown by the entry is logged, and the window stays registered in whatever
        // state the entry left it.
        _entry(*w->context, args);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to start window %1: %2").arg(id).arg(currentExceptionText());
    }
}

void WindowHost::dropWindow(int id) {
    auto it = _windows.find(id);
    if (it == _windows.end()) return;
    // Let go of the context and control on the next turn, out of the widget's destruction.
    auto holder = std::make_shared<Window>(std::move(it->second));
    _windows.erase(it);
    QTimer::singleShot(0, this, [holder] {});
    qDebug().noquote() << "[WindowHost] closed window" << id;
    Q_EMIT windowClosed(id);
}

WindowHost::Window* WindowHost::find(int id) {
    auto it = _windows.find(id);
    return it == _windows.end() ? nullptr : &it->second;
}

const WindowHost::Window* WindowHost::find(int id) const {
    auto it = _windows.find(id);
    return it == _windows.end() ? nullptr : &it->second;
}

QList<int> WindowHost::subWindowIds() const {
    QList<int> ids;
    for (const auto& [id, w] : _windows)
        if (id != kMainWindowId) ids.append(id);
    return ids;
}

QList<int> WindowHost::windowIds() const {
    QList<int> ids;
    for (const auto& [id, w] : _windows) ids.append(id);
    return ids;
}

bool WindowHost::hasWindow(int id) const { return find(id) != nullptr; }

WindowContext* WindowHost::context(int id) const {
    const Window* w = find(id);
    if (!w) return nullptr;
    // A sub-window answers its owned context, and the main window answers its registered one.
    return w->context ? w->context.get() : w->mainContext;
}

WindowControl* WindowHost::control(int id) const {
    const Window* w = find(id);
    return w ? w->control.get() : nullptr;
}

QObject* WindowHost::window(int id) const {
    const Window* w = find(id);
    return w ? w->widget.data() : nullptr;
}

void WindowHost::setControl(int id, std::shared_ptr<WindowControl> control) {
    // operator[] creates an entry for an unknown id, so this registers the control even for an id
    // no window was made for.
    _windows[id].control = std::move(control);
}

void WindowHost::setMethodHandler(int windowId, MethodHandler handler) {
    Window* w = find(windowId);
    if (!w) {
        qDebug().noquote() << "Failed to set method handler: no window" << windowId;
        return;
    }
    // An empty handler is stored as it is, and invokeMethod then answers none.
    w->handler = std::move(handler);
}

QCoro::Task<QVariant> WindowHost::invokeMethod(int targetId, QString method, QVariant arg, int fromWindowId) {
    // Copied through JSON before the hop, so the handler receives only plain JSON data.
    const QVariant argument = jsonCopy(arg);
    QPointer<WindowHost> self(this);
    co_await NextTurn{};
    // The host may have been deleted during the hop; the QPointer then reads null and the call
    // answers none.
    if (!self) co_return QVariant();
    Window* w = self->find(targetId);
    if (!w) {
        qDebug().noquote() << QStringLiteral("Failed to call \"%1\" on window %2: no such window").arg(method).arg(targetId);
        co_return QVariant();
    }
    if (!w->handler) co_return QVariant();
    const MethodHandler handler = w->handler;  // a copy: the window may replace or drop its handler meanwhile
    QVariant answer;
    try {
        // The handler's task is awaited here; an exception it throws is logged and the call
        // answers none.
        answer = co_await handler(method, argument, fromWindowId);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to handle \"%1\" in window %2: %3").arg(method).arg(targetId).arg(currentExceptionText());
        co_return QVariant();
    }
    // The answer goes through the same JSON copy as the argument.
    co_return jsonCopy(answer);
}

QCoro::Task<QVariant> WindowHost::invokeMethod(const WindowContext& from, int targetId, QString method, QVariant arg) {
    // The sender id comes from the context, and is 0 when the context has no window id.
    return invokeMethod(targetId, std::move(method), std::move(arg), windowIdOf(from));
}

ScreenList& WindowHost::screens() {
    // Each service is made from the installed factory on first use and then kept; giving a setter
    // null makes the next use build a fresh one from the factory.
    if (!_screens) _screens = PlatformFactory::current().makeScreens();
    return *_screens;
}

AppLinks& WindowHost::appLinks() {
    if (!_appLinks) _appLinks = PlatformFactory::current().makeAppLinks();
    return *_appLinks;
}

UrlLauncher& WindowHost::urlLauncher() {
    if (!_urlLauncher) _urlLauncher = PlatformFactory::current().makeUrlLauncher();
    return *_urlLauncher;
}

FolderPicker& WindowHost::folderPicker() {
    if (!_folderPicker) _folderPicker = PlatformFactory::current().makeFolderPicker();
    return *_folderPicker;
}

KeyboardLockState& WindowHost::keyboardLockState() {
    if (!_keyboardLocks) _keyboardLocks = PlatformFactory::current().makeKeyboardLockState();
    return *_keyboardLocks;
}

SystemCursors& WindowHost::systemCursors() {
    if (!_systemCursors) _systemCursors = PlatformFactory::current().makeSystemCursors();
    return *_systemCursors;
}

TextureRegistry& WindowHost::textures() {
    if (!_textures) _textures = PlatformFactory::current().makeTextures();
    return *_textures;
}

void WindowHost::setScreens(std::shared_ptr<ScreenList> screens) { _screens = std::move(screens); }
void WindowHost::setAppLinks(std::shared_ptr<AppLinks> links) { _appLinks = std::move(links); }
void WindowHost::setUrlLauncher(std::shared_ptr<UrlLauncher> launcher) { _urlLauncher = std::move(launcher); }
void WindowHost::setFolderPicker(std::shared_ptr<FolderPicker> picker) { _folderPicker = std::move(picker); }

void WindowHost::setKeyboardLockState(std::shared_ptr<KeyboardLockState> locks) { _keyboardLocks = std::move(locks); }
void WindowHost::setSystemCursors(std::shared_ptr<SystemCursors> cursors) { _systemCursors = std::move(cursors); }
void WindowHost::setTextures(std::shared_ptr<TextureRegistry> textures) { _textures = std::move(textures); }
