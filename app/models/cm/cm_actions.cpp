/*
 * Runs the connection-manager window's card actions, its tab selection and its closing for one
 * window context. Each action keeps the context in a QPointer and checks it again after every
 * await, because the window can go while the core answers; a vanished context ends the action with
 * false, except in removeDisconnected after the removal went through. Most core requests are
 * spawned and not awaited, so an action reports true once the guard passed, not once the core
 * finished; removeDisconnected and switchPermission await the core because they act on its answer.
 */
#include "models/cm/cm_actions.h"

#include "models/cm/cm_file_model.h"

#include "bridge/core_value.h"
#include "bridge/kestrine.h"
#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_file_model.h"
#include "models/cm/cm_window.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/cm/server_model.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QTimer>
#include <cmath>

namespace cm {

namespace {

const QString kAllowRemoteCmModification = QStringLiteral("allow-remote-cm-modification");

void minimiseWindow(WindowContext& ctx) {
    if (ctx.hasCmWindow()) ctx.cmWindow().minimize();
}

void closeWindow(WindowContext& ctx) {
    if (ctx.hasCmWindow()) ctx.cmWindow().close();
}

}  // namespace

// Any failure to read the option counts as false, which keeps the click guard on.
bool allowRemoteCMModification(WindowContext& ctx) {
    try {
        return option2bool(kAllowRemoteCmModification, ctx.core().mainGetLocalOption(kAllowRemoteCmModification));
    } catch (...) {
        qDebug().noquote() << "Failed to read allow-remote-cm-modification:" << currentExceptionText();
        return false;
    }
}

QCoro::Task<bool> checkClickTime(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return false;
    if (allowRemoteCMModification(*ctx)) co_return true;
    // The moment is taken before the core is told of the click, so the comparison below measures
    // from this click and not from the end of the wait.
    const qint64 now = ctx->clock()->epochMs();
    co_await ctx->core().cmCheckClickTime(qint32(connId));
    if (!ctx) co_return false;
    co_await ctx->clock()->sleepFor(kClickGuardMs, ctx.data());
    if (!ctx) co_return false;
    const double clickTime = co_await ctx->core().cmGetClickTime();
    // Example: now 10000 and the core's click time 9850 give 150 > 120, so the action runs; a
    // click time of 9950 gives 50 and the action is dropped.
    co_return double(now) - clickTime > double(kClickGuardMs);
}

// Without a connection-manager window the platform host's control for this context is used, which
// may be null.
WindowControl* windowControlOf(WindowContext& ctx) {
    if (ctx.hasCmWindow()) return ctx.cmWindow().windowControl();
    return WindowHost::instance().controlOf(ctx);
}

ServerModel* serverModelOf(WindowContext& ctx) {
    FFI* ffi = ctx.findGlobalFfi();
    return ffi ? ffi->serverModel.get() : nullptr;
}

QCoro::Task<bool> accept(WindowContext* ctxRaw, qint64 connId, bool withElevation) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    ServerModel* server = serverModelOf(*ctx);
    if (!server) co_return false;
    // The login response is spawned: `accept` minimises and returns true before the core has
    // admitted the client.
    spawn(server->sendLoginResponse(connId, true), QStringLiteral("admit the client"));
    if (withElevation) {
        // The elevation prompt is hidden before the elevation request goes out.
        server->setShowElevation(false);
        spawn(ctx->core().cmElevatePortable(qint32(connId)), QStringLiteral("elevate the connection"));
    }
    minimiseWindow(*ctx);
    co_return true;
}

QCoro::Task<bool> elevate(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    if (ServerModel* server = serverModelOf(*ctx)) server->setShowElevation(false);
    spawn(ctx->core().cmElevatePortable(qint32(connId)), QStringLiteral("elevate the connection"));
    minimiseWindow(*ctx);
    co_return true;
}

QCoro::Task<bool> closeConnection(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    spawn(ctx->core().cmCloseConnection(qint32(connId)), QStringLiteral("close the connection"));
    co_return true;
}

QCoro::Task<bool> handleIncomingVoiceCall(WindowContext* ctxRaw, qint64 connId, bool acceptCall) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    spawn(ctx->core().cmHandleIncomingVoiceCall(qint32(connId), acceptCall), QStringLiteral("answer the voice call"));
    co_return true;
}

QCoro::Task<bool> closeVoiceCall(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    spawn(ctx->core().cmCloseVoiceCall(qint32(connId)), QStringLiteral("close the voice call"));
    co_return true;
}

QCoro::Task<bool> switchBack(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    spawn(ctx->core().cmSwitchBack(qint32(connId)), QStringLiteral("switch the sides back"));
    co_return true;
}

QCoro::Task<bool> removeDisconnected(WindowContext* ctxRaw, qint64 connId) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    // The removal is awaited first so that the client count read next no longer includes this
    // client.
    co_await ctx->core().cmRemoveDisconnectedConnection(qint32(connId));
    // From here the removal has happened, so a vanished context still reports true.
    if (!ctx) co_return true;
    const auto count = co_await ctx->core().cmGetClientsLength();
    if (!ctx) co_return true;
    if (count == 0) closeWindow(*ctx);
    co_return true;
}

QCoro::Task<bool> switchPermission(WindowContext* ctxRaw, qint64 connId, QString name) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!co_await checkClickTime(ctx, connId) || !ctx) co_return false;
    ServerModel* server = serverModelOf(*ctx);
    if (!server) co_return false;
    const Client* client = nullptr;
    // The loop does not stop at a match: with duplicate ids the last listed client is used.
    for (const Client& c : server->clients())
        if (c.id == connId) client = &c;
    // `permission(name)` serves only as an existence check here; an unknown permission name
    // refuses the switch like an unknown client.
    if (!client || !const_cast<Client*>(client)->permission(name)) {
        qDebug().noquote() << "Failed to switch permission" << name << "of" << connId << ": no such client or permission";
        co_return false;
    }
    // The target state is read from the model before the await, so it is the opposite of what the
    // card showed when clicked.
    const bool enabled = !client->permissionOn(name);
    // The server model is held weakly because it can be destroyed while the core handles the
    // switch.
    QPointer<ServerModel> model(server);
    QString refusal;
    // Any exception from the core becomes a refusal text; a CoreCallError gives its own message.
    try {
        co_await ctx->core().cmSwitchPermission(qint32(connId), name, enabled);
    } catch (const CoreCallError& error) {
        refusal = error.message();
    } catch (...) {
        refusal = currentExceptionText();
    }
    if (!refusal.isNull()) {
        qDebug().noquote() << "Failed to switch permission" << name << "of" << connId << ":" << refusal;
        if (model) model->notePermissionRefused(connId, name, refusal);
        co_return false;
    }
    // Without the model there is nowhere to show the new state, so the call reports false even
    // though the core took it.
    if (!model) co_return false;
    model->setClientPermission(connId, name, enabled);
    co_return true;
}

Layout layoutFor(int width) {
    // Example: width 680 gives a = 20, so the page is 280 and the side 400; width 280 gives the
    // same a with no side page; width 320 gives a = 380, beyond 50, so a = 0, a 300 page and a 20
    // side.
    int a = width > kPageWidth ? 700 - width : kPageWidth - width;
    if (a < 0 || a > kMaxShortfall) a = 0;
    Layout layout;
    layout.pageWidth = kPageWidth - a;
    layout.sideWidth = width > kPageWidth ? width - layout.pageWidth : 0;
    return layout;
}

void onTabSelected(WindowContext& ctx, const QString& key) {
    bool ok = false;
    // The tab key is the connection id in decimal; any other key is ignored.
    const qint64 id = key.toLongLong(&ok, 10);
    if (!ok) return;
    FFI* ffi = ctx.findGlobalFfi();
    ServerModel* server = ffi ? ffi->serverModel.get() : nullptr;
    if (!server) return;
    const Client* client = nullptr;
    // As in switchPermission, the last client with the id wins.
    for (const Client& c : server->clients())
        if (c.id == id) client = &c;
    if (!client) return;
    const MessageKey messageKey(client->peerId, client->id);
    if (ffi->chatModel) ffi->chatModel->changeCurrentKey(messageKey);
    if (ffi->cmFileModel) ffi->cmFileModel->updateCurrentClientId(client->id);
    if (client->unreadChatCount->value() > 0) {
        // The shared count is captured so the reset can still reach it after the client list has
        // changed.
        std::shared_ptr<Observable<int>> count = client->unreadChatCount;
        QPointer<ChatModel> chat(ffi->chatModel.get());
        // The reset and the chat page wait for the next event-loop turn, after the tab switch has
        // finished.
        QTimer::singleShot(0, chat.data(), [count, chat, messageKey] {
            count->set(0);
            if (chat) spawn(chat->showChatPage(messageKey), QStringLiteral("show the chat page"));
        });
    }
    if (WindowControl* control = windowControlOf(ctx)) control->setTitle(getWindowNameWithId(ctx, client->peerId));
}

QCoro::Task<> onWindowClose(WindowContext* ctxRaw) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    if (ctx->hasCmWindow()) {
        // The flag stops a second close request from closing the connections and the bundle again
        // while the first is still under way.
        if (ctx->cmWindow().closing) co_return;
        ctx->cmWindow().closing = true;
    }
    FFI* ffi = ctx->findGlobalFfi();
    QPointer<FFI> bundle(ffi);
    if (ffi && ffi->serverModel) {
        // Both tasks are created before either is awaited, so the bundle's close starts without
        // waiting for every connection to end.
        QCoro::Task<> closing = ffi->serverModel->closeAll();
        QCoro::Task<> closingBundle = ffi->close(false);
        co_await std::move(closing);
        co_await std::move(closingBundle);
    }
    if (!ctx) co_return;
    // The window goes on the next turn: this may still run inside the close request that started
    // it (nothing above had to wait), and a window does not take a second close while it handles
    // its first.
    QPointer<WindowControl> control(windowControlOf(*ctx));
    QTimer::singleShot(0, ctx.data(), [control] {
        if (!control) return;
        // The close guard is lifted first; otherwise the window would hold back this close like
        // the one that started this method.
        control->setPreventClose(false);
        control->close();
    });
}

// "Web", "WEB" and "web" all match; the comparison takes the whole name only.
bool isWebSupportClient(const Client& client) { return client.name.toLower() == QLatin1String("web"); }

QString cardTitle(const Client& client) {
    return isWebSupportClient(client) ? QStringLiteral("Suporte Pallisant") : client.name;
}

}  // namespace cm
