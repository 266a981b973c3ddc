/*
 * Turns session requests into compact JSON creation parameters, asks the window host for a new
 * window and records its id in the calling window's active set, kept in the WindowContext as an
 * ActiveWindows entry. windowOnTop brings the main window or a sub-window forward, and callMain
 * forwards a method to window 0. Coroutines that outlive their context check it through a QPointer
 * before touching it.
 */
#include "utils/shell_windows.h"

#include "common/consts.h"
#include "common/spawn.h"
#include "common/window_context.h"
#include "host/window_control.h"
#include "host/window_host.h"
#include "models/state_model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPointer>

namespace shellwin {

namespace {

// The active window ids a window keeps (only the main window's set is ever filled).
struct ActiveWindows {
    // Ids in order of registration, each at most once: registration skips duplicates and
    // unregistration removes every copy.
    QList<int> active;
};

QString requestParams(WindowType type, const QString& peerId, const std::optional<QString>& password,
                      const std::optional<bool>& forceRelay, const std::optional<QString>& switchUuid,
                      const std::optional<bool>& isRDP, const std::optional<bool>& isSharedPassword) {
    // "password" and "forceRelay" are always present, as JSON null when unset; the other three
    // keys are left out when unset. For example, peer "123" with only forceRelay true gives type,
    // "id":"123", "password":null and "forceRelay":true.
    QJsonObject params{
        {QStringLiteral("type"), int(type)},
        {QStringLiteral("id"), peerId},
        {QStringLiteral("password"), password ? QJsonValue(*password) : QJsonValue()},
        {QStringLiteral("forceRelay"), forceRelay ? QJsonValue(*forceRelay) : QJsonValue()},
    };
    if (switchUuid) params.insert(QStringLiteral("switch_uuid"), *switchUuid);
    if (isRDP) params.insert(QStringLiteral("isRDP"), *isRDP);
    if (isSharedPassword) params.insert(QStringLiteral("isSharedPassword"), *isSharedPassword);
    return QString::fromUtf8(QJsonDocument(params).toJson(QJsonDocument::Compact));
}

QCoro::Task<> openSession(WindowContext* ctx, QString params) {
    // The new id is registered only if the context still exists after createWindow; otherwise the
    // window is created but recorded nowhere.
    QPointer<WindowContext> guard(ctx);
    const int id = WindowHost::instance().createWindow(params);
    if (guard) co_await registerActiveWindow(guard, id);
}

// Wraps the main window's reply task as a Task<> for spawn, which drops the reply.
QCoro::Task<> tellMain(QCoro::Task<QVariant> call) { co_await std::move(call); }

}  // namespace

QCoro::Task<> windowOnTop(WindowContext* ctx, std::optional<int> windowId) {
    QPointer<WindowContext> guard(ctx);
    qDebug().noquote() << QStringLiteral("Bring window '%1' on top").arg(windowId ? QString::number(*windowId) : QStringLiteral("null"));
    // The context is checked only after logging, so a call for a destroyed context still logs and
    // then does nothing.
    if (!guard) co_return;
    WindowHost& host = WindowHost::instance();
    if (!windowId) {
        WindowControl* control = host.controlOf(*guard);
        if (!control) co_return;
        // Restores when either the state model or the control reports minimised, so one stale flag
        // still leads to a restore.
        if (StateGlobal::of(*guard).isMinimized || control->isMinimized()) control->restore();
        control->show();
        control->focus();
        co_await registerActiveWindow(guard, WindowHost::kMainWindowId);
        co_return;
    }
    // For an id with no control nothing is focused, but the main window is still told "show".
    if (WindowControl* control = host.control(*windowId)) {
        control->focus();
        control->show();
    }
    // Spawned, not awaited: windowOnTop finishes without waiting for the main window's answer.
    spawn(tellMain(host.invokeMethod(*guard, WindowHost::kMainWindowId, QStringLiteral("show"),
                                     QVariantMap{{QStringLiteral("id"), *windowId}})),
          QStringLiteral("tell the main window that window %1 shows").arg(*windowId));
}

QCoro::Task<> registerActiveWindow(WindowContext* ctx, int windowId) {
    if (!ctx) co_return;
    QList<int>& active = ctx->get<ActiveWindows>().active;
    if (!active.contains(windowId)) active.append(windowId);
    co_return;
}

QCoro::Task<> unregisterActiveWindow(WindowContext* ctx, int windowId) {
    if (!ctx) co_return;
    ctx->get<ActiveWindows>().active.removeAll(windowId);
    co_return;
}

// Uses find, so a window that never registered has no set and answers false.
bool isActiveWindow(WindowContext& ctx, int windowId) {
    const ActiveWindows* set = ctx.find<ActiveWindows>();
    return set && set->active.contains(windowId);
}

QCoro::Task<> newRemoteDesktop(WindowContext* ctx, QString peerId, std::optional<QString> password,
                               std::optional<bool> forceRelay, std::optional<bool> isSharedPassword,
                               std::optional<QString> switchUuid) {
    // Only remote desktop passes a switch UUID; isRDP is left out.
    co_await openSession(ctx, requestParams(WindowType::RemoteDesktop, peerId, password, forceRelay, switchUuid,
                                            std::nullopt, isSharedPassword));
}

QCoro::Task<> newFileTransfer(WindowContext* ctx, QString peerId, std::optional<QString> password,
                              std::optional<bool> forceRelay, std::optional<bool> isSharedPassword) {
    co_await openSession(ctx, requestParams(WindowType::FileTransfer, peerId, password, forceRelay, std::nullopt,
                                            std::nullopt, isSharedPassword));
}

QCoro::Task<> newPortForward(WindowContext* ctx, QString peerId, bool isRDP, std::optional<QString> password,
                             std::optional<bool> forceRelay, std::optional<bool> isSharedPassword) {
    // Port forward always sends isRDP, since its bool is never unset.
    co_await openSession(ctx, requestParams(WindowType::PortForward, peerId, password, forceRelay, std::nullopt, isRDP,
                                            isSharedPassword));
}

QCoro::Task<QVariant> callMain(WindowContext* ctx, QString method, QVariant arg) {
    // A null context answers an invalid QVariant without calling anything.
    if (!ctx) co_return QVariant();
    co_return co_await WindowHost::instance().invokeMethod(*ctx, WindowHost::kMainWindowId, method, arg);
}

}  // namespace shellwin
