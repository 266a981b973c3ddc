// The session event dispatcher of FfiModel: one table from event name to handler. Events come
// from the session's stream and, for the model that installed itself last, as the window's
// fallback for global events that no named handler took.
#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/addressbook/ab_model.h"
#include "models/cm/chat_model.h"
#include "models/cm/cm_file_model.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/native_model.h"
#include "models/plugins/plugin_events.h"
#include "models/cm/server_model.h"
#include "models/session/shared_states.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <vector>

namespace {

// A function-local static, so one link handler is shared by every model and window. It stays empty
// until installUriLinkHandler sets it, and an empty std::function tests false, so
// onUrlSchemeReceived then skips it.
FfiModel::UriLinkHandler& uriLinkHandler() {
    static FfiModel::UriLinkHandler handler;
    return handler;
}

// Reads a field as text whatever its JSON type. Numbers use up to 15 significant digits, so 42
// gives "42" and 1.5 gives "1.5". Booleans give "true" or "false". A missing key, null, array or
// object gives an empty string.
QString text(const QJsonObject& evt, const char* key) {
    const QJsonValue v = evt.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

}  // namespace

// What one event does. `m` is the model, `p` its bundle (null once the bundle is gone: rows of the
// bundle's models then do nothing).
struct FfiModelEvents {
    // Every reference points into the frame of the dispatch coroutine, which lives until the
    // handler's task is awaited. A handler that outlives that await must copy what it needs, as
    // the detached by-value tasks and the plugin callback do.
    struct Call {
        FfiModel& m;
        FFI* p;
        const QJsonObject& evt;
        const QString& sessionId;
        const QString& peerId;
    };
    using Handler = QCoro::Task<> (*)(Call);
    // The dispatcher runs the first row whose name equals the event's "name" field.
    struct Row {
        const char* name;
        Handler handler;
    };

    // An already finished task. Synchronous rows return it so that every row has the same handler
    // type.
    static QCoro::Task<> none() { co_return; }

    // Takes a guarded pointer and a copied url so it can run detached. A url that starts with the
    // main URI prefix goes to the installed link handler first. Only when that handler declines
    // does "close" shut everything down. Any other url just raises the window.
    static QCoro::Task<> onUrlSchemeReceived(QPointer<FfiModel> model, QString url) {
        if (!model) co_return;
        WindowContext* ctx = model->context();
        if (!ctx) co_return;
        // The url is trimmed before any comparison, so " close " still counts as "close".
        url = url.trimmed();
        if (uriLinkHandler() && url.startsWith(ctx->core().mainUriPrefixSync()) && uriLinkHandler()(*ctx, url)) co_return;
        if (url == QLatin1String("close")) {
            qDebug().noquote() << "closing all instances";
            // closeAllSubWindows suspends, and the context can be destroyed meanwhile. The guard
            // makes quit run only if the context still exists.
            QPointer<WindowContext> guard(ctx);
            co_await ctx->windowManager().closeAllSubWindows();
            if (guard) guard->windowManager().quit();
            co_return;
        }
        co_await windowOnTop(ctx, std::nullopt);
    }

    // Awaited by the dispatcher. The tab it closes belongs to the event's "peer_id", not to the
    // peer the dispatcher is bound to.
    static QCoro::Task<> switchBack(QPointer<FfiModel> model, QString sessionId, QString peerId) {
        if (!model) co_return;
        WindowContext* ctx = model->context();
        if (!ctx) co_return;
        // The context can vanish while the core switches sides, so the tab controller is reached
        // only through the guard.
        QPointer<WindowContext> guard(ctx);
        co_await ctx->core().sessionSwitchSides(QUuid::fromString(sessionId));
        if (!guard) co_return;
        if (DesktopTabController* tabs = guard->tabController()) tabs->closeBy(peerId);
    }

    // Runs a handler task that the dispatcher does not wait for.
    static QCoro::Task<> detach(QCoro::Task<> task, const char* what) {
        // The task runs on its own under a label. A finished task is returned, so the dispatcher's
        // await ends at once instead of waiting for the handler.
        spawn(std::move(task), QString::fromLatin1(what));
        return none();
    }

    // Built once on first use. Its order is the search order of dispatch and the order
    // handledEventNames reports. A row that needs the bundle does nothing when p is null.
    static const std::vector<Row>& table() {
        static const std::vector<Row> rows{
            {"msgbox", [](Call c) { c.m.handleMsgBox(c.evt, c.sessionId); return none(); }},
            {"set_multiple_windows_session", [](Call c) {
                 // The sessions string is passed on through text(), so a non-string value becomes
                 // empty or its text form.
                 Q_EMIT c.m.windowsSessionsOffered(c.sessionId, text(c.evt, "windows_sessions"));
                 return none();
             }},
            {"peer_info", [](Call c) { return detach(c.m.handlePeerInfo(c.evt, c.peerId, false), "handle peer info"); }},
            {"sync_peer_info", [](Call c) { c.m.handleSyncPeerInfo(c.evt, c.sessionId, c.peerId); return none(); }},
            {"sync_platform_additions", [](Call c) { c.m.handlePlatformAdditions(c.evt); return none(); }},
            {"connection_ready", [](Call c) {
                 // Each flag is true for a JSON true or the string "true". Anything else,
                 // including a missing key, is false.
                 c.m.setConnectionType(c.peerId, text(c.evt, "secure") == QLatin1String("true"),
                                       text(c.evt, "direct") == QLatin1String("true"));
                 return none();
             }},
            {"switch_display", [](Call c) { c.m.handleSwitchDisplay(c.evt, c.sessionId, c.peerId); return none(); }},
            {"cursor_data", [](Call c) -> QCoro::Task<> {
                 // Without a bundle the event is not recorded either. Otherwise the cursor id is
                 // set and the event is appended to the hand-over list so a later replay sees the
                 // cursors in arrival order. The dispatcher then awaits updateCursorData.
                 if (!c.p) return none();
                 c.p->cursorModel->id = text(c.evt, "id");
                 c.m.cachedPeerData.cursorDataList.append(c.evt);
                 return c.p->cursorModel->updateCursorData(c.evt);
             }},
            {"cursor_id", [](Call c) {
                 // The whole event is kept as lastCursorId, which the hand-over replay applies
                 // after all cursor data.
                 if (c.p) {
                     c.p->cursorModel->id = text(c.evt, "id");
                     c.m.cachedPeerData.lastCursorId = c.evt;
                     c.p->cursorModel->updateCursorId();
                 }
                 return none();
             }},
            {"cursor_position", [](Call c) {
                 // With a bundle, the position update's task is returned and so is awaited by the
                 // dispatcher.
                 return c.p ? c.p->cursorModel->updateCursorPosition(c.evt, c.peerId) : none();
             }},
            {"clipboard", [](Call c) {
                 // Only the "content" field is copied to the clipboard. Nothing happens when the
                 // application has no clipboard.
                 if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text(c.evt, "content"));
                 return none();
             }},
            {"permission", [](Call c) { c.m.updatePermission(c.evt, c.peerId); return none(); }},
            {"chat_client_mode", [](Call c) {
                 if (c.p) c.p->chatModel->receive(ChatModel::clientModeID, text(c.evt, "text"));
                 return none();
             }},
            {"chat_server_mode", [](Call c) {
                 // The connection id goes through text() then toInt. A JSON 7 gives "7", which
                 // parses to 7. A string "abc", 7.5 or a missing id fails, so only a log line is
                 // written.
                 bool ok = false;
                 const int id = text(c.evt, "id").toInt(&ok);
                 if (!ok) qDebug().noquote() << "Failed to receive a chat message: bad connection id";
                 else if (c.p) c.p->chatModel->receive(id, text(c.evt, "text"));
                 return none();
             }},
            {"file_dir", [](Call c) { if (c.p) c.p->fileModel->receiveFileDir(c.evt); return none(); }},
            {"job_progress", [](Call c) { if (c.p) c.p->fileModel->jobController->tryUpdateJobProgress(c.evt); return none(); }},
            {"job_done", [](Call c) {
                 // jobDone runs first. The refresh task it then returns is the one the dispatcher
                 // awaits.
                 if (!c.p) return none();
                 c.p->fileModel->jobController->jobDone(c.evt);
                 return c.p->fileModel->refreshAll();
             }},
            {"job_error", [](Call c) { if (c.p) c.p->fileModel->jobController->jobError(c.evt); return none(); }},
            {"override_file_confirm", [](Call c) { if (c.p) c.p->fileModel->postOverrideFileConfirm(c.evt); return none(); }},
            {"load_last_job", [](Call c) { if (c.p) c.p->fileModel->jobController->loadLastJob(c.evt); return none(); }},
            {"update_folder_files", [](Call c) { if (c.p) c.p->fileModel->jobController->updateFolderFiles(c.evt); return none(); }},
            {"add_connection", [](Call c) { if (c.p) c.p->serverModel->addConnection(c.evt); return none(); }},
            {"on_client_remove", [](Call c) { if (c.p) c.p->serverModel->onClientRemove(c.evt); return none(); }},
            {"update_quality_status", [](Call c) { if (c.p) c.p->qualityMonitorModel->updateQualityStatus(c.evt); return none(); }},
            {"update_block_input_state", [](Call c) { c.m.updateBlockInputState(c.evt, c.peerId); return none(); }},
            {"update_privacy_mode", [](Call c) { return detach(c.m.updatePrivacyMode(c.sessionId, c.peerId), "update the privacy mode"); }},
            {"show_elevation", [](Call c) {
                 // The elevation prompt is shown only for a JSON true or the string "true".
                 if (c.p) c.p->serverModel->setShowElevation(text(c.evt, "show") == QLatin1String("true"));
                 return none();
             }},
            {"cancel_msgbox", [](Call c) { c.m.cancelMsgBox(c.evt, c.sessionId); return none(); }},
            {"switch_back", [](Call c) { return switchBack(&c.m, c.sessionId, text(c.evt, "peer_id")); }},
            {"portable_service_running", [](Call c) { c.m._handlePortableServiceRunning(c.evt); return none(); }},
            {"on_url_scheme_received", [](Call c) { return detach(onUrlSchemeReceived(&c.m, text(c.evt, "url")), "handle the link"); }},
            {"on_voice_call_waiting", [](Call c) { if (c.p) c.p->chatModel->onVoiceCallWaiting(); return none(); }},
            {"on_voice_call_started", [](Call c) { if (c.p) c.p->chatModel->onVoiceCallStarted(); return none(); }},
            {"on_voice_call_closed", [](Call c) { if (c.p) c.p->chatModel->onVoiceCallClosed(); return none(); }},
            {"on_voice_call_incoming", [](Call c) { if (c.p) c.p->chatModel->onVoiceCallIncoming(); return none(); }},
            {"update_voice_call_state", [](Call c) { if (c.p) c.p->serverModel->updateVoiceCallState(c.evt); return none(); }},
            {"fingerprint", [](Call c) {
                 // The fingerprint is stored in the window's registry only when the model still
                 // has a context.
                 if (WindowContext* ctx = c.m.context())
                     FingerprintState::setIfPresent(ctx->registry(), c.peerId, text(c.evt, "fingerprint"));
                 return none();
             }},
            {"plugin_manager", [](Call c) { if (WindowContext* ctx = c.m.context()) PluginEvents::of(*ctx).handleEvent(c.evt); return none(); }},
            {"plugin_event", [](Call c) {
                 // The callback captures a guarded model pointer and a copied session id, not the
                 // Call references, which end with this dispatch. Plugin message boxes then go
                 // through the model's own message-box handling.
                 WindowContext* ctx = c.m.context();
                 if (!ctx) return none();
                 QPointer<FfiModel> model(&c.m);
                 const QString sessionId = c.sessionId;
                 PluginEvents::of(*ctx).handlePluginEvent(c.evt, [model, sessionId](const QJsonObject& box) {
                     if (model) model->handleMsgBox(box, sessionId);
                 });
                 return none();
             }},
            {"plugin_reload", [](Call c) { if (WindowContext* ctx = c.m.context()) PluginEvents::of(*ctx).handleReloading(c.evt); return none(); }},
            {"plugin_option", [](Call c) { if (WindowContext* ctx = c.m.context()) PluginEvents::of(*ctx).handleOption(c.evt); return none(); }},
            {"sync_peer_hash_password_to_personal_ab", [](Call c) {
                 // Handled only in the main desktop window, and only when the event has both "id"
                 // and "hash". The captureless lambda is invoked at once, so the spawned coroutine
                 // holds just its by-value parameters. The address-book model is rechecked through
                 // its guarded pointer.
                 WindowContext* ctx = c.m.context();
                 if (!ctx || ctx->desktopType != DesktopType::main) return none();
                 if (!c.evt.contains(QLatin1String("id")) || !c.evt.contains(QLatin1String("hash"))) return none();
                 if (FFI* global = ctx->findGlobalFfi())
                     spawn([](QPointer<AbModel> ab, QString id, QString hash) -> QCoro::Task<> {
                         if (ab) co_await ab->changePersonalHashPassword(id, hash);
                     }(global->abModel.get(), text(c.evt, "id"), text(c.evt, "hash")),
                           QStringLiteral("store the peer's password hash"));
                 return none();
             }},
            {"cm_file_transfer_log", [](Call c) {
                 // The log goes to the window's global bundle, not to this session's bundle.
                 // Nothing happens without a context or a global bundle.
                 WindowContext* ctx = c.m.context();
                 if (FFI* global = ctx ? ctx->findGlobalFfi() : nullptr) global->cmFileModel->onFileTransferLog(c.evt);
                 return none();
             }},
            {"sync_peer_option", [](Call c) { return detach(c.m._handleSyncPeerOption(c.evt, c.peerId), "sync a peer option"); }},
            {"follow_current_display", [](Call c) { c.m.handleFollowCurrentDisplay(c.evt, c.sessionId, c.peerId); return none(); }},
            {"use_texture_render", [](Call c) { c.m._handleUseTextureRender(c.evt, c.sessionId); return none(); }},
        };
        return rows;
    }

    // The model is checked once on entry, and the event is owned by this frame. After the first
    // matching row runs, the search stops. An exception thrown while building or awaiting the
    // handler's task is logged, not rethrown. A name that matches no row is logged.
    static QCoro::Task<> dispatch(QPointer<FfiModel> model, QString sessionId, QString peerId, QJsonObject evt) {
        if (!model) co_return;
        // A missing or non-string name becomes empty, matches no row and is logged as unhandled.
        const QString name = evt.value(QLatin1String("name")).toString();
        for (const Row& row : table()) {
            if (name != QLatin1String(row.name)) continue;
            try {
                // The bundle pointer is null once the bundle is gone, which makes the
                // bundle-dependent rows do nothing.
                QCoro::Task<> task = row.handler(Call{*model, model->_parent.data(), evt, sessionId, peerId});
                co_await std::move(task);
            } catch (...) {
                qDebug().noquote() << QStringLiteral("Failed to handle the event ") + name + QStringLiteral(": ") +
                                          currentExceptionText();
            }
            co_return;
        }
        qDebug().noquote() << QStringLiteral("Event is not handled in the fixed branch: ") + name;
    }
};

// The names come straight from the table, in its order.
QStringList FfiModel::handledEventNames() {
    QStringList names;
    for (const auto& row : FfiModelEvents::table()) names << QString::fromLatin1(row.name);
    return names;
}

// Replaces the shared handler for every model. The last install wins.
void FfiModel::installUriLinkHandler(UriLinkHandler handler) { uriLinkHandler() = std::move(handler); }

// The dispatcher keeps a guarded pointer and copies of the ids. Each event starts a new dispatch
// coroutine. Once the model is destroyed, events are dropped silently.
FfiModel::Dispatcher FfiModel::startEventListener(const QString& sid, const QString& peerId) {
    QPointer<FfiModel> self(this);
    return [self, sid, peerId](QJsonObject evt) { return FfiModelEvents::dispatch(self, sid, peerId, std::move(evt)); };
}

// Without a bundle nothing is installed. Otherwise this dispatcher replaces the platform's event
// callback and the install is awaited.
QCoro::Task<> FfiModel::updateEventListener(QString sid, QString peerId) {
    if (!_parent) co_return;
    PlatformFFI::EventHandler handler = startEventListener(sid, peerId);
    auto installing = _parent->context().platform().setEventCallback(std::move(handler));
    co_await std::move(installing);
}

// Replays in a fixed order: the waiting dialog, privacy mode, connection type, peer information as
// cached, the cursor data, then the last cursor id. Each await can outlive the model, so the
// guarded self pointer is checked after it.
QCoro::Task<> FfiModel::handleCachedPeerData(CachedPeerData data, QString peerId) {
    QPointer<FfiModel> self(this);
    // Shows the same success box a live connection gets while it waits for the first frame.
    handleMsgBox(QJsonObject{{QStringLiteral("type"), QStringLiteral("success")},
                             {QStringLiteral("title"), QStringLiteral("Successful")},
                             {QStringLiteral("text"), QStringLiteral("Connected, waiting for image...")},
                             {QStringLiteral("link"), QString()}},
                 sessionId);
    // The model may be destroyed during this await, which is why self is checked right after.
    co_await updatePrivacyMode(sessionId, peerId);
    if (!self) co_return;
    setConnectionType(peerId, data.secure, data.direct);
    co_await handlePeerInfo(data.peerInfo, peerId, true);
    // The loop reads the parameter's copy while appending to this model's own list, so the list is
    // rebuilt in the same order. Both pointers are rechecked on each pass because updateCursorData
    // suspends.
    for (const QJsonObject& cursor : std::as_const(data.cursorDataList)) {
        if (!self || !_parent) co_return;
        _parent->cursorModel->id = text(cursor, "id");
        cachedPeerData.cursorDataList.append(cursor);
        co_await _parent->cursorModel->updateCursorData(cursor);
    }
    if (!self || !_parent) co_return;
    // An empty lastCursorId means no cursor_id event was cached, so the cursor id is left as the
    // cursor data set it.
    if (!data.lastCursorId.isEmpty()) {
        cachedPeerData.lastCursorId = data.lastCursorId;
        _parent->cursorModel->id = text(data.lastCursorId, "id");
        _parent->cursorModel->updateCursorId();
    }
}
