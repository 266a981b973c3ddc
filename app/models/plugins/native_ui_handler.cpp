/*
 * Keeps the core's "native_ui" requests for one window moving to the right place.
 * installNativeUiHandler registers a coroutine that checks the window still exists and passes each
 * event to the window's NativeUiHandler, which checks the request's values with address() and
 * routes it by action. "select_peers" loads the recent peers from the core, parses them with
 * readRecentPeers, shows the installed picker and answers the native callback once via
 * callSelectPeersCallback. "register_ui_entry" stores the entry in the window's PluginUiManager.
 */
#include "models/plugins/native_ui_handler.h"

#include "bridge/kestrine.h"
#include "bridge/kestrine_abi.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/windows/native_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// An integer value of the request (a pointer of the core's process).
std::optional<quintptr> address(const QJsonObject& evt, const char* key, bool required) {
    // A missing or null key throws only when it is required; otherwise the caller picks its own
    // default.
    const QJsonValue v = evt.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) {
        if (required) throw NativeUiError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
        return std::nullopt;
    }
    // Whole numbers only: toInteger gives the fallback for fractions and out-of-range values.
    const qint64 fallback = std::numeric_limits<qint64>::min();
    // Only JSON numbers pass, so the text "42" is rejected. Example: 4096 gives 4096, while 3.5
    // gives the fallback and throws.
    const qint64 number = v.isDouble() ? v.toInteger(fallback) : fallback;
    if (number == fallback) throw NativeUiError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return quintptr(number);
}

}  // namespace

std::optional<QList<RecentPeer>> readRecentPeers(const QString& text, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<QList<RecentPeer>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) return fail(parse.errorString());
    if (!doc.isObject()) return fail(QStringLiteral("not a JSON object"));
    const QJsonValue list = doc.object().value(QLatin1String("peers"));
    // A missing or null "peers" is no fault: toArray() then yields an empty array, so the result
    // is an empty list.
    if (!list.isUndefined() && !list.isNull() && !list.isArray()) return fail(QStringLiteral("\"peers\" is not a list"));
    QList<RecentPeer> peers;
    for (const QJsonValue& item : list.toArray()) {
        if (!item.isObject()) return fail(QStringLiteral("a peer is not an object"));
        const QJsonObject o = item.toObject();
        RecentPeer peer;
        // A missing or null key leaves its field empty, but a present non-text one fails the whole
        // read. Example: {"id":"7","alias":null} gives id "7" with an empty alias and platform.
        for (auto [key, out] : {std::pair{"id", &peer.id}, {"alias", &peer.alias}, {"platform", &peer.platform}}) {
            const QJsonValue v = o.value(QLatin1String(key));
            if (v.isUndefined() || v.isNull()) continue;
            if (!v.isString()) return fail(QStringLiteral("a peer's \"%1\" is not a text").arg(QLatin1String(key)));
            *out = v.toString();
        }
        peers.append(peer);
    }
    return peers;
}

QByteArray selectPeersAnswer(const QStringList& ids) {
    return QJsonDocument(QJsonObject{{QStringLiteral("peers"), QJsonArray::fromStringList(ids)}}).toJson(QJsonDocument::Compact);
}

void callSelectPeersCallback(quintptr callback, const QStringList& ids, quintptr userData) {
    const QByteArray answer = selectPeersAnswer(ids);
    // The buffer is one byte longer than the answer so the NUL fits; the length given to the
    // callback leaves the NUL out.
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t(answer.size()) + 1));
    if (!buffer) {
        qDebug().noquote() << "Failed to answer select_peers: out of memory";
        return;
    }
    std::memcpy(buffer, answer.constData(), size_t(answer.size()));
    buffer[answer.size()] = 0;
    auto fn = reinterpret_cast<kestrine_native_select_peers_fn>(callback);
    (void)fn(0, buffer, uint64_t(answer.size()), reinterpret_cast<void*>(userData));
    // The buffer is freed as soon as the callback returns, so the callback may read it only during
    // the call.
    std::free(buffer);
}

// ---- PluginUiManager ----

PluginUiManager& PluginUiManager::of(WindowContext& ctx) {
    // The registry holds it under "plugin_ui_manager" and the factory runs only when it is absent,
    // so each window has one manager.
    return *ctx.registry().findOrPut<PluginUiManager>(
        QStringLiteral("plugin_ui_manager"), [] { return std::make_unique<PluginUiManager>(); }, /*permanent=*/true);
}

void PluginUiManager::registerEntry(const QString& title, PluginUiEntry entry) {
    // A repeated title replaces the entry in place and keeps its position. Registering A, B, then
    // A again leaves the newer A before B.
    for (auto& [t, e] : _entries) {
        if (t != title) continue;
        e = std::move(entry);
        Q_EMIT changed();
        return;
    }
    _entries.append({title, std::move(entry)});
    Q_EMIT changed();
}

// ---- NativeUiHandler ----

NativeUiHandler& NativeUiHandler::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<NativeUiHandler>(
        QStringLiteral("native_ui_handler"), [&ctx] { return std::make_unique<NativeUiHandler>(ctx); }, /*permanent=*/true);
}

bool NativeUiHandler::onEvent(const QJsonObject& evt) {
    // Other names, and actions other than the two texts (non-text actions included), yield false
    // without throwing.
    if (evt.value(QLatin1String("name")) != QJsonValue(QStringLiteral("native_ui"))) return false;
    const QJsonValue action = evt.value(QLatin1String("action"));
    if (action == QJsonValue(QStringLiteral("select_peers"))) {
        const quintptr callback = *address(evt, "cb", true);
        // Read back as signed, zero and any address with the top bit set are refused before
        // anything is shown.
        if (qint64(callback) <= 0) throw NativeUiError(QStringLiteral("\"cb\" is not a function address"));
        onSelectPeers(callback, address(evt, "user_data", false).value_or(0));
        return true;
    }
    if (action == QJsonValue(QStringLiteral("register_ui_entry"))) {
        const quintptr onTap = *address(evt, "on_tap_cb", true);
        if (qint64(onTap) <= 0) throw NativeUiError(QStringLiteral("\"on_tap_cb\" is not a function address"));
        const std::optional<quintptr> userData = address(evt, "user_data", false);
        const QJsonValue title = evt.value(QLatin1String("title"));
        if (!title.isUndefined() && !title.isNull() && !title.isString())
            throw NativeUiError(QStringLiteral("\"title\" is not a text"));
        onRegisterUiEntry(title.toString(), onTap, userData);
        return true;
    }
    return false;
}

void NativeUiHandler::onSelectPeers(quintptr callback, quintptr userData) {
    QString text;
    try {
        // A failing core call is logged and leaves the text empty. It then ends in the branch
        // below, and the callback is never called.
        text = _ctx.core().mainLoadRecentPeersSync();
    } catch (...) {
        qDebug().noquote() << "Failed to load the recent peers:" << currentExceptionText();
    }
    if (text.isEmpty()) {
        qDebug().noquote() << "load recent peers sync failed.";
        return;
    }
    QString error;
    std::optional<QList<RecentPeer>> peers = readRecentPeers(text, &error);
    if (!peers) {
        qDebug().noquote() << "Failed to read the recent peers:" << error;
        return;
    }
    if (!_picker) {
        qDebug().noquote() << "Failed to show the peer picker: this window has none";
        return;
    }
    // The native side is answered once per request, however often the picker submits.
    auto answered = std::make_shared<bool>(false);
    // The flag is shared so every copy of the submit function sees one state. std::exchange
    // returns the old value, so only the first submit reaches the callback.
    _picker(_ctx, std::move(*peers), [callback, userData, answered](QStringList ids) {
        if (std::exchange(*answered, true)) return;
        callSelectPeersCallback(callback, ids, userData);
    });
}

void NativeUiHandler::onRegisterUiEntry(const QString& title, quintptr onTap, std::optional<quintptr> userData) {
    PluginUiManager::of(_ctx).registerEntry(title, PluginUiEntry{title, onTap, userData});
}

namespace {

// The parameters are taken by value so they live in the coroutine frame. The guard is null once
// the window context is gone.
QCoro::Task<> handleNativeUi(QPointer<WindowContext> guard, QJsonObject event) {
    if (!guard) co_return;
    try {
        // Only NativeUiError is caught here, and the boolean result is not used.
        NativeUiHandler::of(*guard).onEvent(event);
    } catch (const NativeUiError& e) {
        qDebug().noquote() << QStringLiteral("Failed to handle the native_ui request: ") + QString::fromStdString(e.what());
    }
}

}  // namespace

void installNativeUiHandler(WindowContext& ctx) {
    QPointer<WindowContext> guard(&ctx);
    ctx.platform().registerCoreEventHandler(QStringLiteral("native_ui"), QStringLiteral("native_ui"),
                                            [guard](QJsonObject event) { return handleNativeUi(guard, std::move(event)); });
}
