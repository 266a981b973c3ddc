/*
 * Serves the named method calls that windows send one another through the window host: one
 * dispatcher for the main window and one each for remote-desktop, file-transfer and port-forward
 * windows, each installed under a window id. Every dispatcher guards its context with a QPointer,
 * logs the call with redacted arguments, then branches on the method name; names it does not know
 * return an empty QVariant. Arguments arrive as JSON text, maps or comma-separated text and are
 * checked strictly, with fail throwing std::runtime_error out of the handler task on malformed
 * input. New session tabs are parsed by readSessionTabRequest and added through the page's
 * SessionTabPageHooks, which each context keeps as a single permanent registry entry.
 */
#include "ui/windows/window_method_handlers.h"

#include "foundation/checked_number.h"

#include "foundation/redact.h"
#include "foundation/spawn.h"
#include "ui/dialogs/msgbox.h"
#include "ui/widgets/refresh_wrapper.h"
#include "foundation/window_context.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"
#include "models/windows/desktop_tab_controller.h"
#include "platform/screens.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "models/windows/state_model.h"
#include "models/windows/multi_window_manager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPointer>
#include <QUuid>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

WindowHost& host() { return WindowHost::instance(); }

// The exception leaves the coroutine, so the caller awaiting the handler task sees the error.
[[noreturn]] void fail(const QString& why) { throw std::runtime_error(why.toStdString()); }

// A whole decimal number, nothing else around it.
std::optional<int> parseStrictInt(const QString& text, QString* error = nullptr) {
    // toInt handles sign and digits, and the trimmed and empty checks refuse surrounding
    // whitespace; for example "7" gives 7, while " 7", "7x" and "" are refused.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || text.trimmed() != text || text.isEmpty()) {
        if (error) *error = QStringLiteral("FormatException: Invalid radix-10 number");
        return std::nullopt;
    }
    return value;
}

QJsonObject parseObject(const QVariant& arg, const char* method) {
    QJsonParseError error;
    // The argument is taken as text; a variant with no string form gives empty text and fails as
    // not an object.
    const QJsonDocument doc = QJsonDocument::fromJson(arg.toString().toUtf8(), &error);
    if (!doc.isObject()) {
        // The message carries the parser's error when parsing failed, or "not an object" for valid
        // JSON that is not an object, such as an array.
        fail(QStringLiteral("%1 expects a JSON object: %2")
                 .arg(QLatin1String(method), error.error ? error.errorString() : QStringLiteral("not an object")));
    }
    return doc.object();
}

// A window id in a {"id": id} map.
int idOfMap(const QVariant& arg, const char* method) {
    const QVariantMap map = arg.toMap();
    const QVariant id = map.value(QStringLiteral("id"));
    bool ok = false;
    // The id may be any value QVariant converts to a number; a missing id, a failed conversion or
    // a value checked::toInt refuses under exact rounding fails the call.
    const double value = id.toDouble(&ok);
    const std::optional<int> windowId = ok ? checked::toInt<int>(value, checked::Rounding::Exact) : std::nullopt;
    if (!id.isValid() || !windowId) fail(QStringLiteral("%1 expects {\"id\": window id}").arg(QLatin1String(method)));
    return *windowId;
}

std::optional<bool> optionalBool(const QVariantMap& map, const QString& key, bool* bad) {
    const QVariant v = map.value(key);
    // Missing or null gives no value without error, so absent optional fields are allowed.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    // A present value of another type sets *bad and returns no value; *bad is never cleared, so a
    // caller can read many fields and check once.
    if (v.typeId() != QMetaType::Bool) {
        *bad = true;
        return std::nullopt;
    }
    return v.toBool();
}

std::optional<QString> optionalText(const QVariantMap& map, const QString& key, bool* bad) {
    const QVariant v = map.value(key);
    if (!v.isValid() || v.isNull()) return std::nullopt;
    // Only a real string counts; a number here is a wrong kind, not a conversion.
    if (v.typeId() != QMetaType::QString) {
        *bad = true;
        return std::nullopt;
    }
    return v.toString();
}

DesktopTabController* controllerOf(WindowContext& ctx) {
    return ctx.tabController();
}

// The window's remote-session count follows its tabs.
void refreshRemoteCount(WindowContext& ctx) {
    Observable<int>* count = RemoteCountState::find(ctx);
    DesktopTabController* controller = controllerOf(ctx);
    // Either the count observable or the controller may be absent, in which case nothing is
    // updated.
    if (count && controller) count->set(controller->length());
}

void bringToFront(WindowContext& ctx) {
    spawn(windowOnTop(&ctx, WindowHost::windowIdOf(ctx)), QStringLiteral("bring window %1 on top").arg(WindowHost::windowIdOf(ctx)));
}

// Adds the request's tab through the page; before the page has a hook, a bare tab of the peer
// keeps the window's tab list honest.
void addSessionTab(WindowContext& ctx, const SessionTabRequest& request, const char* kind) {
    SessionTabPageHooks& hooks = SessionTabPageHooks::of(ctx);
    // The page's hook, when installed, adds the real tab.
    if (hooks.addTab) {
        hooks.addTab(request);
        return;
    }
    if (DesktopTabController* controller = controllerOf(ctx)) {
        // Without a hook, a bare tab whose key and label are both the peer id stands in, so tab
        // counts and lookups by key still find the peer.
        TabInfo tab;
        tab.key = request.id;
        tab.label = request.id;
        controller->add(tab);
        return;
    }
    // With neither a hook nor a controller, the request is only logged.
    qDebug().noquote() << QStringLiteral("Failed to open %1 tab for %2: the window has no tabs").arg(QLatin1String(kind), request.id);
}

// After a remote-desktop tab was added: out of full screen, the frame for the new session, then
// on top 100 ms later.
QCoro::Task<> settleNewRemoteTab(QPointer<WindowContext> ctx, QString peerId, int prevTabCount, std::optional<int> display,
                                 std::optional<QRectF> screenRect) {
    if (!ctx) co_return;
    // A zero sleep yields to the event loop once, so the rest runs after the handler has returned;
    // ctx is checked after every await because the window may close meanwhile.
    co_await ctx->clock()->sleepFor(0, ctx);
    if (!ctx) co_return;
    const int windowId = WindowHost::windowIdOf(*ctx);
    StateGlobal& state = ctx->state();
    // Full screen is left both on the native window and in the window state before the new frame
    // is set.
    if (state.fullscreen()) {
        if (WindowControl* control = host().control(windowId)) control->setFullScreen(false);
        state.setFullscreen(false, false);
    }
    // The tab count from before the add and the requested display and screen rect are handed on to
    // the frame placement.
    co_await setNewConnectWindowFrame(*ctx, windowId, peerId, prevTabCount, display, screenRect);
    if (!ctx) co_return;
    co_await ctx->clock()->sleepFor(100, ctx);
    if (!ctx) co_return;
    co_await windowOnTop(ctx, windowId);
}

QString screenInfoText(const ScreenInfo& screen) {
    return QString::fromUtf8(QJsonDocument(screen.toJson()).toJson(QJsonDocument::Compact));
}

}  // namespace

QString methodArgsLogText(const QVariant& arg) {
    // Null prints as "null"; strings are redacted directly, maps and lists as compact JSON,
    // anything else as its string form, and every path goes through redact::text.
    if (!arg.isValid() || arg.isNull()) return QStringLiteral("null");
    if (arg.typeId() == QMetaType::QString) return redact::text(arg.toString());
    const QJsonValue json = QJsonValue::fromVariant(arg);
    QString text;
    if (json.isObject()) text = QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    else if (json.isArray()) text = QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    else text = arg.toString();
    return redact::text(text);
}

std::optional<SessionTabRequest> readSessionTabRequest(const QString& json, QString* error) {
    auto failWith = [&](const QString& why) -> std::optional<SessionTabRequest> {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    // Anything other than a JSON object, including invalid JSON, fails.
    if (!doc.isObject()) return failWith(QStringLiteral("the parameters are not a JSON object"));
    const QVariantMap map = doc.object().toVariantMap();
    SessionTabRequest r;
    const QVariant id = map.value(QStringLiteral("id"));
    // The id must be a JSON string, so a missing id or a number such as {"id": 5} fails.
    if (id.typeId() != QMetaType::QString) return failWith(QStringLiteral("\"id\" is not a text"));
    r.id = id.toString();
    // All optional fields are read first, and a single wrong kind fails the whole request.
    bool bad = false;
    r.password = optionalText(map, QStringLiteral("password"), &bad);
    r.forceRelay = optionalBool(map, QStringLiteral("forceRelay"), &bad);
    r.isSharedPassword = optionalBool(map, QStringLiteral("isSharedPassword"), &bad);
    r.switchUuid = optionalText(map, QStringLiteral("switch_uuid"), &bad);
    r.isRDP = optionalBool(map, QStringLiteral("isRDP"), &bad);
    if (bad) return failWith(QStringLiteral("a value has the wrong kind"));
    // session_id is kept only when it parses as a UUID, normalised without braces and in
    // lowercase; an unparsable one is dropped here without error.
    if (const auto sessionId = optionalText(map, QStringLiteral("session_id"), &bad)) {
        const QUuid uuid(*sessionId);
        if (!uuid.isNull()) r.sessionId = uuid.toString(QUuid::WithoutBraces).toLower();
    }
    // Whole numbers in the int range, or the request is refused: a value past the range must not
    // quietly become display 0.
    const QJsonObject o = doc.object();
    auto whole = [](const QJsonValue& v) { return checked::toInt<int>(v.toDouble(), checked::Rounding::Exact); };
    for (const auto& [key, out] : {std::pair{"tab_window_id", &r.tabWindowId}, std::pair{"display", &r.display}}) {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing or non-number value leaves the field unset; only numbers are checked.
        if (!v.isDouble()) continue;
        *out = whole(v);
        // For example, "display": 1.5 is refused rather than truncated to 1.
        if (!*out) return failWith(QStringLiteral("\"%1\" is not a whole number").arg(QLatin1String(key)));
    }
    // A missing or non-array "displays" gives an empty list; any non-number element fails the
    // request.
    for (const QJsonValue& v : o.value(QStringLiteral("displays")).toArray()) {
        const std::optional<int> d = v.isDouble() ? whole(v) : std::nullopt;
        if (!d) return failWith(QStringLiteral("\"displays\" is not a list of numbers"));
        r.displays << *d;
    }
    r.screenRect = parseParamScreenRect(map);
    return r;
}

SessionTabPageHooks& SessionTabPageHooks::of(WindowContext& ctx) {
    // One hooks object per context, created on first use and registered as permanent.
    return *ctx.registry().findOrPut<SessionTabPageHooks>(
        QStringLiteral("sessionTabPageHooks"), [] { return std::make_unique<SessionTabPageHooks>(); }, /*permanent=*/true);
}

// ---- main window ----------------------------------------------------------------------------

QCoro::Task<QVariant> handleMainWindowMethod(WindowContext* ctxRaw, QString method, QVariant arg, int fromWindowId) {
    QPointer<WindowContext> ctx(ctxRaw);
    qDebug().noquote() << QStringLiteral("[Main] call %1 with args %2 from window %3").arg(method, methodArgsLogText(arg)).arg(fromWindowId);
    // The call is logged before the guard check, so calls that reach a destroyed context still
    // appear in the log.
    if (!ctx) co_return QVariant();
    KestrineMultiWindowManager& manager = ctx->windowManager();

    if (method == QLatin1String("main_window_on_top")) {
        co_await windowOnTop(ctx, std::nullopt);
    } else if (method == QLatin1String("get_window_info")) {
        // Finds the screen containing the centre of the main window's frame; a missing control,
        // frame or screen yields an empty string.
        const QList<ScreenInfo> screens = host().screens().screens();
        WindowControl* control = host().control(WindowHost::kMainWindowId);
        const auto frame = control ? control->frame() : std::nullopt;
        const auto screen = frame ? screenAt(screens, frame->center()) : std::nullopt;
        co_return screen ? screenInfoText(*screen) : QString();
    } else if (method == QLatin1String("get_screen_list")) {
        co_return screenListJson(host().screens().screens());
    } else if (method == QLatin1String("rebuild")) {
        reloadCurrentWindow(ctx);
    } else if (method == QLatin1String("show")) {
        // show and hide take {"id": n} and register or unregister that window as active with the
        // manager.
        co_await manager.registerActiveWindow(idOfMap(arg, "show"));
    } else if (method == QLatin1String("hide")) {
        co_await manager.unregisterActiveWindow(idOfMap(arg, "hide"));
    } else if (method == QLatin1String("connect")) {
        const QVariantMap map = arg.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        // The peer id must be a string; a missing id fails too.
        if (id.typeId() != QMetaType::QString) fail(QStringLiteral("connect expects a text \"id\""));
        bool bad = false;
        ConnectOptions options;
        // The three kind flags default to false, while password, forceRelay and isSharedPassword
        // stay unset when absent.
        options.isFileTransfer = optionalBool(map, QStringLiteral("isFileTransfer"), &bad).value_or(false);
        options.isTcpTunneling = optionalBool(map, QStringLiteral("isTcpTunneling"), &bad).value_or(false);
        options.isRDP = optionalBool(map, QStringLiteral("isRDP"), &bad).value_or(false);
        options.password = optionalText(map, QStringLiteral("password"), &bad);
        options.forceRelay = optionalBool(map, QStringLiteral("forceRelay"), &bad);
        options.isSharedPassword = optionalBool(map, QStringLiteral("isSharedPassword"), &bad);
        if (bad) fail(QStringLiteral("connect: a value has the wrong kind"));
        co_await connectMainDesktop(ctx, id.toString(), options);
    } else if (method == QLatin1String("move_tab_to_new_window")) {
        const QString text = arg.toString();
        // The text is "windowId,peerId,sessionId", for example "3,peer,sid"; a bad window id is
        // logged and returns null, and fewer than three parts throws.
        const QStringList parts = text.split(QLatin1Char(','));
        QString error;
        const auto windowId = parseStrictInt(parts.value(0), &error);
        if (!windowId) {
            qDebug().noquote() << QStringLiteral("Failed to parse window id '%1': %2").arg(redact::text(text), error);
            co_return QVariant();
        }
        if (parts.size() < 3) fail(QStringLiteral("move_tab_to_new_window expects window id, peer id and session id"));
        co_await manager.moveTabToNewWindow(*windowId, parts[1], parts[2]);
    } else if (method == QLatin1String("open_monitor_session")) {
        const QJsonObject o = parseObject(arg, "open_monitor_session");
        // window_id, display and display_count must be JSON numbers, and peer_id must be a string,
        // before the manager opens the session.
        for (const char* key : {"window_id", "display", "display_count"}) {
            if (!o.value(QLatin1String(key)).isDouble()) fail(QStringLiteral("open_monitor_session expects a number \"%1\"").arg(QLatin1String(key)));
        }
        if (!o.value(QStringLiteral("peer_id")).isString()) fail(QStringLiteral("open_monitor_session expects a text \"peer_id\""));
        co_await manager.openMonitorSession(o.value(QStringLiteral("window_id")).toInt(), o.value(QStringLiteral("peer_id")).toString(),
                                            o.value(QStringLiteral("display")).toInt(), o.value(QStringLiteral("display_count")).toInt(),
                                            parseParamScreenRect(o.toVariantMap()));
    } else if (method == QLatin1String("remote_window_coords")) {
        const auto windowId = parseStrictInt(arg.toString());
        // An id that is not a strict integer returns null without logging.
        if (!windowId) co_return QVariant();
        const QStringList coords = co_await manager.getOtherRemoteWindowCoords(*windowId);
        // The coordinate strings are returned as a compact JSON array text.
        co_return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(coords)).toJson(QJsonDocument::Compact));
    }
    // Methods handled without a value, and names not matched, return an empty QVariant.
    co_return QVariant();
}

void installMainWindowMethodHandler(WindowContext& ctx) {
    QPointer<WindowContext> guard(&ctx);
    // The handler passes guard.data(), which becomes null once the context is destroyed; the
    // dispatcher then returns early.
    host().setMethodHandler(WindowHost::kMainWindowId, [guard](const QString& method, const QVariant& arg, int from) {
        return handleMainWindowMethod(guard.data(), method, arg, from);
    });
}

void installMainWindowHandlers(WindowContext& ctx) {
    QPointer<WindowContext> guard(&ctx);
    // Installs the active-window listener, then the main window's method handler.
    ctx.windowManager().registerActiveWindowListener([guard] { return onActiveWindowChanged(guard.data()); });
    installMainWindowMethodHandler(ctx);
}

// ---- remote desktop -------------------------------------------------------------------------

QCoro::Task<QVariant> handleRemoteDesktopMethod(WindowContext* ctxRaw, QString method, QVariant arg, int fromWindowId) {
    QPointer<WindowContext> ctx(ctxRaw);
    qDebug().noquote() << QStringLiteral("[Remote Page] call %1 with args %2 from window %3").arg(method, methodArgsLogText(arg)).arg(fromWindowId);
    if (!ctx) co_return QVariant();
    DesktopTabController* controller = controllerOf(*ctx);
    SessionTabPageHooks& hooks = SessionTabPageHooks::of(*ctx);

    // These four only read or select: the remote count stays as it is.
    if (method == QLatin1String("active_session")) {
        // Selects the tab with that key, brings the window forward and returns true; returns false
        // when there is no controller or no such tab.
        if (controller && controller->jumpToByKey(arg.toString())) {
            bringToFront(*ctx);
            co_return true;
        }
        co_return false;
    } else if (method == QLatin1String("active_display_session")) {
        const QJsonObject o = parseObject(arg, "active_display_session");
        if (controller && controller->jumpToByKeyAndDisplay(o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("display")).toInt())) {
            bringToFront(*ctx);
            co_return true;
        }
        co_return false;
    } else if (method == QLatin1String("get_remote_list")) {
        // Returns the tab keys joined by commas, in tab order.
        QStringList keys;
        if (controller) {
            for (const TabInfo& tab : controller->state().tabs) keys << tab.key;
        }
        co_return keys.join(QLatin1Char(','));
    } else if (method == QLatin1String("get_session_id_list")) {
        QStringList tabs;
        if (controller) {
            for (const TabInfo& tab : controller->state().tabs) {
                const auto sessionId = hooks.sessionIdOf ? hooks.sessionIdOf(tab.key) : std::nullopt;
                // Each tab gives "key,sessionId", with an empty session id when the hook is
                // missing or has none; tabs are joined by ';', as in "a,x;b,".
                tabs << tab.key + QLatin1Char(',') + sessionId.value_or(QString());
            }
        }
        co_return tabs.join(QLatin1Char(';'));
    }
    // Every other method may change the window's tabs: the remote count follows each of them.
    QVariant result;
    if (method == QLatin1String("new_remote_desktop")) {
        QString error;
        const auto request = readSessionTabRequest(arg.toString(), &error);
        if (!request) fail(QStringLiteral("new_remote_desktop: ") + error);
        // A session id must be a UUID: the tab would otherwise run a session of its own.
        if (!request->sessionId && parseObject(arg, "new_remote_desktop").value(QStringLiteral("session_id")).isString())
            fail(QStringLiteral("new_remote_desktop: \"session_id\" is not a valid UUID"));
        // The tab count is taken before the add for settleNewRemoteTab.
        const int before = controller ? controller->length() : 0;
        addSessionTab(*ctx, *request, "remote desktop");
        // The placement runs as a spawned task, so the handler returns without waiting for it.
        spawn(settleNewRemoteTab(ctx, request->id, before, request->display, request->screenRect),
              QStringLiteral("place the window of %1").arg(request->id));
    } else if (method == QLatin1String("get_cached_session_data")) {
        const QJsonObject o = parseObject(arg, "get_cached_session_data");
        // Errors from the hook are logged and the result stays empty.
        if (hooks.cachedSessionData) {
            try {
                result = co_await hooks.cachedSessionData(o.value(QStringLiteral("id")).toString(),
                                                          o.value(QStringLiteral("close")).toBool());
            } catch (...) {
                qDebug().noquote() << "Failed to get cached session data: " + currentExceptionText();
            }
        }
    } else if (method == QLatin1String("remote_window_coords")) {
        if (hooks.remoteWindowCoords) result = co_await hooks.remoteWindowCoords();
    } else if (method == QLatin1String("set_fullscreen")) {
        // Only the exact text "true" turns full screen on; any other argument turns it off.
        ctx->state().setFullscreen(arg.toString() == QLatin1String("true"));
    } else if (method == QLatin1String("onDestroy")) {
        if (controller) controller->clear();
    } else if (method == QLatin1String("rebuild")) {
        reloadCurrentWindow(ctx);
    }
    // The count is refreshed only if the context survived the awaits above.
    if (ctx) refreshRemoteCount(*ctx);
    co_return result;
}

// ---- file transfer --------------------------------------------------------------------------

QCoro::Task<QVariant> handleFileTransferMethod(WindowContext* ctxRaw, QString method, QVariant arg, int fromWindowId) {
    QPointer<WindowContext> ctx(ctxRaw);
    // -1 stands for a destroyed context and is used only in the log line.
    const int own = ctx ? WindowHost::windowIdOf(*ctx) : -1;
    qDebug().noquote() << QStringLiteral("[FileTransfer] call %1 with args %2 from window %3 to %4")
                              .arg(method, methodArgsLogText(arg))
                              .arg(fromWindowId)
                              .arg(own);
    if (!ctx) co_return QVariant();
    if (method == QLatin1String("new_file_transfer")) {
        QString error;
        const auto request = readSessionTabRequest(arg.toString(), &error);
        if (!request) fail(QStringLiteral("new_file_transfer: ") + error);
        // The window is brought forward before the tab is added.
        bringToFront(*ctx);
        addSessionTab(*ctx, *request, "file transfer");
    } else if (method == QLatin1String("onDestroy")) {
        if (DesktopTabController* controller = controllerOf(*ctx)) controller->clear();
    } else if (method == QLatin1String("rebuild")) {
        reloadCurrentWindow(ctx);
    }
    co_return QVariant();
}

// ---- port forward ---------------------------------------------------------------------------

QCoro::Task<QVariant> handlePortForwardMethod(WindowContext* ctxRaw, QString method, QVariant arg, int fromWindowId) {
    QPointer<WindowContext> ctx(ctxRaw);
    qDebug().noquote() << QStringLiteral("[Port Forward] call %1 with args %2 from window %3").arg(method, methodArgsLogText(arg)).arg(fromWindowId);
    if (!ctx) co_return QVariant();
    if (method == QLatin1String("new_port_forward")) {
        QString error;
        const auto request = readSessionTabRequest(arg.toString(), &error);
        if (!request) fail(QStringLiteral("new_port_forward: ") + error);
        // The isRDP field must be present, with either value.
        if (!request->isRDP) fail(QStringLiteral("new_port_forward: \"isRDP\" is required"));
        bringToFront(*ctx);
        DesktopTabController* controller = controllerOf(*ctx);
        // A tab already keyed by this peer id is only logged, so no second tab opens for it.
        if (controller && controller->indexOf(request->id) >= 0) {
            qDebug().noquote() << QStringLiteral("port forward %1 exists").arg(request->id);
        } else {
            addSessionTab(*ctx, *request, "port forward");
        }
    } else if (method == QLatin1String("onDestroy")) {
        if (DesktopTabController* controller = controllerOf(*ctx)) controller->clear();
    } else if (method == QLatin1String("rebuild")) {
        reloadCurrentWindow(ctx);
    }
    co_return QVariant();
}

namespace {
using Handle = QCoro::Task<QVariant> (*)(WindowContext*, QString, QVariant, int);

// Binds the given dispatcher to this window's own id, guarding the context the same way as the
// main window's handler.
void installOwn(WindowContext& ctx, Handle handle) {
    QPointer<WindowContext> guard(&ctx);
    host().setMethodHandler(WindowHost::windowIdOf(ctx), [guard, handle](const QString& method, const QVariant& arg, int from) {
        return handle(guard.data(), method, arg, from);
    });
}
}  // namespace

void installRemoteDesktopMethodHandler(WindowContext& ctx) { installOwn(ctx, &handleRemoteDesktopMethod); }
void installFileTransferMethodHandler(WindowContext& ctx) { installOwn(ctx, &handleFileTransferMethod); }
void installPortForwardMethodHandler(WindowContext& ctx) { installOwn(ctx, &handlePortForwardMethod); }
