/*
 * Tracks the ids of remote-desktop, file-transfer and port-forward windows together with lists of
 * active and inactive windows. It routes named method calls to those windows through `WindowHost`.
 * A session request is sent to an existing window as a tab, goes to a reused hidden window, or
 * opens a new window. The choice depends on the tab option and on whether another window already
 * runs that session. Messages are written as JSON text with a fixed key order. When no window
 * remains active, the free routines close every sub-window, close the main window and quit.
 */
#include "models/windows/multi_window_manager.h"

#include "bridge/kestrine.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/windows/window_frames.h"
#include "models/windows/window_name.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/windows/state_model.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// ---- a small JSON writer for messages whose key order is fixed ----

QString jsonValueText(const QJsonValue& value) {
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element
    // array and the surrounding brackets are cut off. A string comes back quoted and escaped, and
    // a number or bool comes back bare.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// `value` is already JSON text, so nested objects and arrays can be spliced in without being
// re-encoded.
struct Field {
    Field(const char* k, QString v) : key(QString::fromLatin1(k)), value(std::move(v)) {}
    QString key;
    QString value;  // JSON text
};
using Fields = QList<Field>;

// Keys appear in the order given, which a QJsonObject would not keep because it sorts them. The
// key is quoted through `jsonValueText`. Example: {{"id", "\"a\""}, {"display", "0"}} gives
// {"id":"a","display":0}.
QString orderedObject(const Fields& fields) {
    QString out = QStringLiteral("{");
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i) out += QLatin1Char(',');
        out += jsonValueText(fields[i].key) + QLatin1Char(':') + fields[i].value;
    }
    return out + QLatin1Char('}');
}

// An absent value is written as the JSON literal null rather than being left out.
QString optionalText(const std::optional<QString>& v) { return v ? jsonValueText(*v) : QStringLiteral("null"); }
QString optionalBool(const std::optional<bool>& v) { return v ? jsonValueText(*v) : QStringLiteral("null"); }

// `r` here is `right()`, which is left plus width. For QRectF(10, 20, 100, 50) the edges are l 10,
// t 20, r 110, b 70.
QString ltrbText(const QRectF& r) {
    return orderedObject({{"l", jsonValueText(r.left())},
                          {"t", jsonValueText(r.top())},
                          {"r", jsonValueText(r.right())},
                          {"b", jsonValueText(r.bottom())}});
}

QString intListText(const QList<int>& list) {
    QJsonArray a;
    for (int v : list) a.append(v);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Produces log text, not JSON: for ids 1 and 3 it gives {1, 3}.
QString setText(const QList<int>& ids) {
    QStringList parts;
    for (int id : ids) parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

WindowHost& host() { return WindowHost::instance(); }


// Remote-desktop sessions join an existing window as a tab unless the local option says no.
bool openInTabs(WindowContext& ctx, WindowType type) {
    // Only remote-desktop sessions consult the option. A failure to read it falls back to tabs.
    if (type != WindowType::RemoteDesktop) return true;
    try {
        return mainGetLocalBoolOptionSync(ctx, QStringLiteral("enable-open-new-connections-in-tabs"));
    } catch (...) {
        qDebug().noquote() << "Failed to read enable-open-new-connections-in-tabs:" << currentExceptionText();
        return true;
    }
}

QVariantMap idMap(int id) { return QVariantMap{{QStringLiteral("id"), id}}; }

// "show" or "hide" {"id": id} to the main window.
QCoro::Task<> tellMainWindow(QPointer<WindowContext> ctx, QString method, int id) {
    if (!ctx) co_return;
    co_await ctx->windowManager().call(WindowType::Main, method, idMap(id));
}

QCoro::Task<> sendOpenMonitorSession(QPointer<WindowContext> ctx, QString text) {
    if (!ctx) co_return;
    co_await host().invokeMethod(*ctx, WindowHost::kMainWindowId, QStringLiteral("open_monitor_session"), text);
}

}  // namespace

// ---- the manager ----------------------------------------------------------------------------

KestrineMultiWindowManager::KestrineMultiWindowManager(WindowContext& ctx) : _ctx(ctx) {}


// Gives the mutable list for a session kind. Main and Unknown yield nullptr, so callers that
// append or clear skip them.
QList<int>* KestrineMultiWindowManager::listOf(WindowType type) {
    switch (type) {
    case WindowType::RemoteDesktop: return &_remoteDesktopWindows;
    case WindowType::FileTransfer: return &_fileTransferWindows;
    case WindowType::PortForward: return &_portForwardWindows;
    case WindowType::Main:
    case WindowType::Unknown: break;
    }
    return nullptr;
}

// Returns a copy. Main always maps to the single fixed main-window id, and Unknown maps to none.
QList<int> KestrineMultiWindowManager::_findWindowsByType(WindowType type) const {
    switch (type) {
    case WindowType::Main: return {WindowHost::kMainWindowId};
    case WindowType::RemoteDesktop: return _remoteDesktopWindows;
    case WindowType::FileTransfer: return _fileTransferWindows;
    case WindowType::PortForward: return _portForwardWindows;
    case WindowType::Unknown: break;
    }
    return {};
}

void KestrineMultiWindowManager::clearWindowType(WindowType type) {
    if (QList<int>* list = listOf(type)) list->clear();
}

// Picks the first window of the kind that is also active, or else the first one. With no window of
// that kind, nothing is invoked and a default result is returned.
QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::call(WindowType type, QString methodName, QVariant args) {
    const QList<int> windows = _findWindowsByType(type);
    if (windows.isEmpty()) co_return MultiWindowCallResult{};
    int target = windows.first();
    for (int id : windows) {
        if (_active.contains(id)) {
            target = id;
            break;
        }
    }
    const QVariant answer = co_await host().invokeMethod(_ctx, target, methodName, args);
    co_return MultiWindowCallResult{answer};
}

// Keeps `_active` free of duplicates.
void KestrineMultiWindowManager::addActive(int id) {
    if (!_active.contains(id)) _active.append(id);
}

// The lists are updated before the listeners run, so every listener sees the new state.
QCoro::Task<> KestrineMultiWindowManager::registerActiveWindow(int windowId) {
    addActive(windowId);
    _inactive.removeAll(windowId);
    co_await _notifyActiveWindow();
}

QCoro::Task<> KestrineMultiWindowManager::unregisterActiveWindow(int windowId) {
    _active.removeAll(windowId);
    // The main window is never put on the inactive list, so `_newSession` can never pick it for
    // reuse.
    if (windowId != WindowHost::kMainWindowId && !_inactive.contains(windowId)) _inactive.append(windowId);
    co_await _notifyActiveWindow();
}

void KestrineMultiWindowManager::registerActiveWindowListener(Listener listener) { _listeners.append(std::move(listener)); }

QCoro::Task<> KestrineMultiWindowManager::_notifyActiveWindow() {
    // A copy: a listener may add listeners while the others run.
    const QList<Listener> listeners = _listeners;
    // Listeners are awaited one after another. A listener that throws is logged and the rest still
    // run.
    for (const Listener& listener : listeners) {
        try {
            co_await listener();
        } catch (...) {
            qDebug().noquote() << "Failed to run an active window listener:" << currentExceptionText();
        }
    }
}

QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::newRemoteDesktop(QString remoteId, SessionRequestOptions options) {
    co_return co_await newSession(WindowType::RemoteDesktop, QStringLiteral("new_remote_desktop"), remoteId, options);
}

QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::newFileTransfer(QString remoteId, SessionRequestOptions options) {
    // A switch id is carried only for remote-desktop requests.
    options.switchUuid.reset();
    co_return co_await newSession(WindowType::FileTransfer, QStringLiteral("new_file_transfer"), remoteId, options);
}

QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::newPortForward(QString remoteId, bool isRDP, SessionRequestOptions options) {
    options.switchUuid.reset();
    co_return co_await newSession(WindowType::PortForward, QStringLiteral("new_port_forward"), remoteId, options, isRDP);
}

// Keys type, id, password and forceRelay are always written, password and forceRelay as null when
// absent. switch_uuid, isRDP and isSharedPassword are appended only when set.
QString sessionRequestParams(WindowType type, const QString& remoteId, const SessionRequestOptions& options,
                             std::optional<bool> isRDP) {
    Fields fields{{"type", jsonValueText(windowTypeIndex(type))},
                  {"id", jsonValueText(remoteId)},
                  {"password", optionalText(options.password)},
                  {"forceRelay", optionalBool(options.forceRelay)}};
    if (options.switchUuid) fields.append({"switch_uuid", jsonValueText(*options.switchUuid)});
    if (isRDP) fields.append({"isRDP", jsonValueText(*isRDP)});
    if (options.isSharedPassword) fields.append({"isSharedPassword", jsonValueText(*options.isSharedPassword)});
    return orderedObject(fields);
}

QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::newSession(WindowType type, QString methodName, QString remoteId,
                                                                          SessionRequestOptions options, std::optional<bool> isRDP) {
    QPointer<KestrineMultiWindowManager> self(this);
    const QString msg = sessionRequestParams(type, remoteId, options, isRDP);
    const bool tabs = openInTabs(_ctx, type);
    const QList<int> windows = _findWindowsByType(type);
    // With one window and tabs on, the check is skipped. Otherwise each window is asked whether it
    // already shows `remoteId`. Only a bool true ends the request, so other answer types fall
    // through to the next window. The manager is rechecked after every await.
    if (windows.size() > 1 || !tabs) {
        for (int id : windows) {
            const QVariant answer = co_await host().invokeMethod(_ctx, id, QStringLiteral("active_session"), remoteId);
            if (!self) co_return MultiWindowCallResult{};
            if (answer.typeId() == QMetaType::Bool && answer.toBool()) co_return MultiWindowCallResult{};
        }
    }
    co_return co_await self->_newSession(tabs, type, methodName, remoteId, msg);
}

QCoro::Task<MultiWindowCallResult> KestrineMultiWindowManager::_newSession(bool openInTabs, WindowType type, QString methodName,
                                                                           QString remoteId, QString msg,
                                                                           std::optional<QRectF> screenRect) {
    QPointer<KestrineMultiWindowManager> self(this);
    const QList<int> windows = _findWindowsByType(type);
    // With tabs on and at least one window, the request becomes a tab in the active window chosen
    // by `call`.
    if (openInTabs && !windows.isEmpty()) co_return co_await call(type, methodName, msg);

    if (!openInTabs) {
        // Reuse the first hidden window of this kind; when the hidden windows are all of other
        // kinds, a new one is made below.
        std::optional<int> reuse;
        for (int id : windows) {
            if (_inactive.contains(id)) {
                reuse = id;
                break;
            }
        }
        if (reuse) {
            const int windowId = *reuse;
            // Taken at once: a second request arriving while this one waits must not pick the
            // same window (the listeners run when the registration below completes).
            addActive(windowId);
            _inactive.removeAll(windowId);
            // A caller-given screen rectangle takes the place of the saved position.
            if (!screenRect) {
                co_await restoreWindowPosition(_ctx, type, windowId, remoteId);
                if (!self) co_return MultiWindowCallResult{};
            }
            co_await host().invokeMethod(self->_ctx, windowId, methodName, msg);
            if (!self) co_return MultiWindowCallResult{};
            // Remote-desktop windows are not shown here; only the other kinds are.
            if (methodName != QLatin1String("new_remote_desktop")) {
                if (WindowControl* control = host().control(windowId)) control->show();
            }
            // Registration runs detached, so this call returns without waiting for the listeners.
            spawn(self->registerActiveWindow(windowId), QStringLiteral("register window %1 as active").arg(windowId));
            co_return MultiWindowCallResult{};
        }
    }
    // Reached with tabs on and no window yet, or with tabs off and no hidden window of this kind.
    self->newSessionWindow(type, remoteId, msg, screenRect.has_value());
    co_return MultiWindowCallResult{};
}

// Without a screen rectangle, each new window is larger by `kNewWindowStep` per id and is centred.
// Window 2, for example, is base width plus twice the step wide. The id is added to its kind's
// list after registration is spawned.
int KestrineMultiWindowManager::newSessionWindow(WindowType type, const QString& remoteId, const QString& msg, bool withScreenRect) {
    const int windowId = host().createWindow(msg);
    if (WindowControl* control = host().control(windowId)) {
        if (!withScreenRect) {
            control->setFrame(QRectF(0, 0, kNewWindowBaseWidth + kNewWindowStep * windowId, kNewWindowBaseHeight + kNewWindowStep * windowId));
            control->center();
        }
        control->setTitle(getWindowNameWithId(_ctx, remoteId, type));
    }
    spawn(registerActiveWindow(windowId), QStringLiteral("register window %1 as active").arg(windowId));
    if (QList<int>* list = listOf(type)) list->append(windowId);
    return windowId;
}

// The existing tab's window id and session id go into the message. Tabs are forced off, so the
// session lands in a reused or new window.
QCoro::Task<> KestrineMultiWindowManager::moveTabToNewWindow(int windowId, QString peerId, QString sessionId) {
    const QString msg = orderedObject({{"type", jsonValueText(windowTypeIndex(WindowType::RemoteDesktop))},
                                       {"id", jsonValueText(peerId)},
                                       {"tab_window_id", jsonValueText(windowId)},
                                       {"session_id", jsonValueText(sessionId)}});
    co_await _newSession(false, WindowType::RemoteDesktop, QStringLiteral("new_remote_desktop"), peerId, msg);
}

// Before a window is opened, each of several remote-desktop windows is asked whether it already
// shows this peer and display; a bool true stops here. Display -1 means all displays: with 3
// displays the list is [0,1,2].
QCoro::Task<> KestrineMultiWindowManager::openMonitorSession(int windowId, QString peerId, int display, int displayCount,
                                                             std::optional<QRectF> screenRect) {
    QPointer<KestrineMultiWindowManager> self(this);
    const QList<int> windows = _findWindowsByType(WindowType::RemoteDesktop);
    if (windows.size() > 1) {
        const QString ask = orderedObject({{"id", jsonValueText(peerId)}, {"display", jsonValueText(display)}});
        for (int id : windows) {
            const QVariant answer = co_await host().invokeMethod(_ctx, id, QStringLiteral("active_display_session"), ask);
            if (!self) co_return;
            if (answer.typeId() == QMetaType::Bool && answer.toBool()) co_return;
        }
    }
    QList<int> displays;
    if (display == -1) {
        for (int i = 0; i < displayCount; ++i) displays << i;
    } else {
        displays << display;
    }
    Fields fields{{"type", jsonValueText(windowTypeIndex(WindowType::RemoteDesktop))},
                  {"id", jsonValueText(peerId)},
                  {"tab_window_id", jsonValueText(windowId)},
                  {"display", jsonValueText(display)},
                  {"displays", intListText(displays)}};
    if (screenRect) fields.append({"screen_rect", ltrbText(*screenRect)});
    co_await self->_newSession(false, WindowType::RemoteDesktop, QStringLiteral("new_remote_desktop"), peerId,
                               orderedObject(fields), screenRect);
}

// Skips the calling window and any window that is not active, and keeps only string answers. After
// the manager is destroyed the remaining windows are skipped.
QCoro::Task<QStringList> KestrineMultiWindowManager::getOtherRemoteWindowCoords(int windowId) {
    QPointer<KestrineMultiWindowManager> self(this);
    QStringList coords;
    const QList<int> windows = _findWindowsByType(WindowType::RemoteDesktop);
    for (int id : windows) {
        if (id == windowId || !self || !self->_active.contains(id)) continue;
        const QVariant answer = co_await host().invokeMethod(self->_ctx, id, QStringLiteral("remote_window_coords"), QString());
        if (answer.typeId() == QMetaType::QString) coords << answer.toString();
    }
    co_return coords;
}

// Asks the main window, passing this window's own id as text. An invalid answer gives an empty
// list.
QCoro::Task<QList<RemoteWindowCoords>> KestrineMultiWindowManager::getOtherRemoteWindowCoordsFromMain() {
    const int own = WindowHost::windowIdOf(_ctx);
    const QVariant answer =
        co_await host().invokeMethod(_ctx, WindowHost::kMainWindowId, QStringLiteral("remote_window_coords"), QString::number(own));
    if (!answer.isValid()) co_return QList<RemoteWindowCoords>();
    co_return parseRemoteWindowCoordsList(answer.toString());
}

QString windowTypeLogName(WindowType type) {
    switch (type) {
    case WindowType::Main: return QStringLiteral("WindowType.Main");
    case WindowType::RemoteDesktop: return QStringLiteral("WindowType.RemoteDesktop");
    case WindowType::FileTransfer: return QStringLiteral("WindowType.FileTransfer");
    case WindowType::PortForward: return QStringLiteral("WindowType.PortForward");
    case WindowType::Unknown: break;
    }
    return QStringLiteral("WindowType.Unknown");
}

QCoro::Task<> KestrineMultiWindowManager::closeAllSubWindows() {
    // All kinds at once; each is awaited.
    std::vector<QCoro::Task<>> running;
    for (WindowType type : {WindowType::Main, WindowType::RemoteDesktop, WindowType::FileTransfer, WindowType::PortForward,
                            WindowType::Unknown}) {
        running.push_back(_closeWindows(type));
    }
    for (auto& task : running) co_await std::move(task);
}

// For each window the position is saved first, then close prevention is lifted and the window is
// closed. A window without a control throws, which is logged. The loop then stops and the kind's
// list is kept, so only a full pass clears it.
QCoro::Task<> KestrineMultiWindowManager::_closeWindows(WindowType type) {
    if (type == WindowType::Main) co_return;
    QPointer<KestrineMultiWindowManager> self(this);
    const QList<int> windows = _findWindowsByType(type);
    if (windows.isEmpty()) co_return;
    try {
        for (int id : windows) {
            qDebug().noquote() << QStringLiteral("closing multi window, type: %1 id: %2").arg(windowTypeLogName(type)).arg(id);
            co_await saveWindowPosition(self->_ctx, type, id);
            if (!self) co_return;
            WindowControl* control = host().control(id);
            if (!control) throw std::runtime_error(QStringLiteral("no window %1").arg(id).toStdString());
            control->setPreventClose(false);
            control->close();
            self->_active.removeAll(id);
        }
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to close %1 windows: %2").arg(windowTypeLogName(type), currentExceptionText());
        co_return;
    }
    if (self) self->clearWindowType(type);
}

// An installed quit hook takes precedence. Otherwise the application quit is queued for the next
// turn of the event loop.
void KestrineMultiWindowManager::quit() {
    if (_quit) {
        _quit();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

// ---- routines beside the manager ------------------------------------------------------------

QCoro::Task<> windowOnTop(WindowContext* ctxRaw, std::optional<int> windowId) {
    // No id means the main window, which is restored if minimized, shown, focused and registered
    // as active. Any other window is focused and shown, and the main window is told it is shown
    // without waiting.
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    qDebug().noquote() << QStringLiteral("Bring window '%1' on top").arg(windowId ? QString::number(*windowId) : QStringLiteral("null"));
    if (!windowId) {
        WindowControl* control = host().control(WindowHost::kMainWindowId);
        if (control) {
            if (ctx->state().isMinimized) control->restore();
            control->show();
            control->focus();
        }
        co_await ctx->windowManager().registerActiveWindow(WindowHost::kMainWindowId);
        co_return;
    }
    if (WindowControl* control = host().control(*windowId)) {
        control->focus();
        control->show();
    }
    spawn(tellMainWindow(ctx, QStringLiteral("show"), *windowId), QStringLiteral("tell the main window that window %1 is shown").arg(*windowId));
}

// The label is the peer's tab label, then " - ", then the window name. If reading the alias fails,
// an empty alias is used.
QString getWindowNameWithId(WindowContext& ctx, const QString& peerId, std::optional<WindowType> overrideType) {
    QString alias;
    try {
        alias = ctx.core().mainGetPeerOptionSync(peerId);
    } catch (...) {
        qDebug().noquote() << "Failed to read the alias of" << peerId << ":" << currentExceptionText();
    }
    return getDesktopTabLabel(ctx, peerId, alias) + QStringLiteral(" - ") + getWindowName(ctx, overrideType);
}

// Acts only when no window is active. It closes every sub-window, then the main window with close
// prevention lifted, and then quits. A failed close is logged and shutdown continues.
QCoro::Task<> onActiveWindowChanged(WindowContext* ctxRaw) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    KestrineMultiWindowManager& manager = ctx->windowManager();
    const QList<int> active = manager.activeWindows();
    qDebug().noquote() << "[MultiWindowHandler] active window changed: " + setText(active);
    if (!active.isEmpty()) co_return;
    try {
        co_await manager.closeAllSubWindows();
    } catch (...) {
        qDebug().noquote() << "Failed to close sub windows:" << currentExceptionText();
    }
    if (!ctx) co_return;
    qDebug().noquote() << "Start closing Kestrine...";
    if (WindowControl* control = host().control(WindowHost::kMainWindowId)) {
        control->setPreventClose(false);
        control->close();
    }
    ctx->windowManager().quit();
}

// Hides this window and then tells the main window the window's id.
QCoro::Task<> notifyMainWindowHidden(WindowContext* ctxRaw) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    const int id = WindowHost::windowIdOf(*ctx);
    if (WindowControl* control = host().control(id)) control->hide();
    co_await tellMainWindow(ctx, QStringLiteral("hide"), id);
}

// File transfer wins over port forwarding, and TCP tunnelling or RDP selects port forwarding.
// Anything else opens a remote desktop, always without a switch id.
QCoro::Task<> connectMainDesktop(WindowContext* ctxRaw, QString id, ConnectOptions options) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    KestrineMultiWindowManager& manager = ctx->windowManager();
    SessionRequestOptions request{options.password, options.forceRelay, options.isSharedPassword, std::nullopt};
    if (options.isFileTransfer) {
        co_await manager.newFileTransfer(id, request);
    } else if (options.isTcpTunneling || options.isRDP) {
        co_await manager.newPortForward(id, options.isRDP, request);
    } else {
        co_await manager.newRemoteDesktop(id, request);
    }
}

// The request goes to the main window without waiting. The message carries this window's id, the
// peer, the display, the display count and the optional screen rectangle.
void openMonitorInNewTabOrWindow(WindowContext& ctx, int display, const QString& peerId, int displayCount,
                                 std::optional<QRectF> screenRect) {
    Fields fields{{"window_id", jsonValueText(ctx.state().windowId)},
                  {"peer_id", jsonValueText(peerId)},
                  {"display", jsonValueText(display)},
                  {"display_count", jsonValueText(displayCount)}};
    if (screenRect) fields.append({"screen_rect", ltrbText(*screenRect)});
    const QString msg = orderedObject(fields);
    spawn(sendOpenMonitorSession(QPointer<WindowContext>(&ctx), msg), QStringLiteral("open display %1 of %2").arg(display).arg(peerId));
}

// Display -1 means all displays. When all displays are shown and a single one is requested, the
// image model is updated first. The core is then told about the new displays, and the model
// switches last. The FFI is rechecked after every await.
QCoro::Task<> openMonitorInTheSameTab(int display, FFI* ffiRaw, bool updateCursorPos) {
    QPointer<FFI> ffi(ffiRaw);
    if (!ffi || !ffi->ffiModel) co_return;
    PeerInfo& pi = ffi->ffiModel->pi;
    const int count = static_cast<int>(pi.displays.size());
    QList<int> displays;
    if (display == -1) {
        for (int i = 0; i < count; ++i) displays << i;
    } else {
        displays << display;
    }
    if (pi.currentDisplay == -1 && display != -1 && ffi->imageModel) {
        co_await ffi->imageModel->update(std::nullopt);
        if (!ffi) co_return;
    }
    co_await ffi->context().core().sessionSwitchDisplay(ffi->sessionId, displays);
    if (!ffi || !ffi->ffiModel) co_return;
    ffi->ffiModel->switchToNewDisplay(display, ffi->sessionIdText(), ffi->id, updateCursorPos);
}
