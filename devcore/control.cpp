// The exported control functions of devcore_control.h.
#include "devcore_control.h"

#include "core.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <cstring>

using namespace devcore;

namespace {

// A null pointer gives a null QString instead of being read.
QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// Any JSON value, scalars included.
bool parseValue(const char* json, QJsonValue* out) {
    QJsonParseError error;
    // Wrapping the text in brackets lets the parser, which takes only objects and arrays, read a
    // bare scalar: "5" becomes [5] and gives 5. "1,2" parses as two items and is rejected by the
    // size check.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + QByteArray(json) + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return false;
    *out = doc.array().first();
    return true;
}

char* copyText(const QByteArray& bytes) {
    // The copy includes the terminating zero that QByteArray keeps after its data. The buffer
    // comes from malloc and goes back through devcore_free_text; a failed malloc returns null.
    char* out = static_cast<char*>(std::malloc(size_t(bytes.size()) + 1));
    if (out)
        std::memcpy(out, bytes.constData(), size_t(bytes.size()) + 1);
    return out;
}

// Runs an action (a JSON object) of the technician or the peer: the streams reached, -1 when
// the action is not one.
int32_t runAction(const char* json, int (*act)(Core&, const QJsonObject&, QString*), const char* who) {
    QJsonValue value;
    // A missing text, bad JSON or a value that is not an object give -1 without calling act.
    if (!json || !parseValue(json, &value) || !value.isObject())
        return -1;
    QString error;
    const int reached = act(Core::instance(), value.toObject(), &error);
    // Only act's own failures are logged, with the error text it filled in.
    if (reached < 0)
        qDebug().noquote() << "[devcore] Failed to run the" << who << "action:" << error;
    return reached;
}

// Drops an action into its inbox for a core of another process: 0 when queued.
int32_t postAction(const char* json, bool (*post)(Core&, const QJsonObject&)) {
    QJsonValue value;
    // Here failure is 1 and success 0, unlike runAction.
    if (!json || !parseValue(json, &value) || !value.isObject())
        return 1;
    return post(Core::instance(), value.toObject()) ? 0 : 1;
}

}  // namespace

extern "C" {

KESTRINE_EXPORT int32_t devcore_inject_event(const char* app_type, const char* event_text) {
    // Missing arguments answer 0 without touching the core.
    if (!app_type || !event_text)
        return 0;
    return Core::instance().injectEvent(text(app_type), text(event_text));
}

KESTRINE_EXPORT int32_t devcore_inject_session_event(const char* session_id, const char* event_text) {
    if (!session_id || !event_text)
        return 0;
    // The session id is lowercased before it reaches the core, as in devcore_set_frame.
    return Core::instance().injectSessionEvent(text(session_id).toLower(), text(event_text));
}

KESTRINE_EXPORT int32_t devcore_script_answer(const char* operation, const char* json_value) {
    if (!operation)
        return 1;
    // A null pointer is not a JSON null: it clears the scripted answer. A JSON null has to be
    // passed as the text null.
    if (!json_value) {
        Core::instance().clearScript(text(operation));
        return 0;
    }
    QJsonValue value;
    if (!parseValue(json_value, &value))
        return 1;
    Core::instance().scriptAnswer(text(operation), value);
    return 0;
}

KESTRINE_EXPORT void devcore_script_error(const char* operation, const char* code, const char* message,
                                          const char* details_json) {
    if (!operation)
        return;
    QJsonValue details;
    // Details that are not JSON are kept as a plain string. Without details the value stays null.
    if (details_json && !parseValue(details_json, &details))
        details = QString::fromUtf8(details_json);
    Core::instance().scriptError(text(operation), text(code), text(message), details);
}

// The text is malloc'd and must be handed back to devcore_free_text.
KESTRINE_EXPORT char* devcore_call_log(void) { return copyText(Core::instance().callLog()); }

KESTRINE_EXPORT void devcore_clear_call_log(void) { Core::instance().clearCallLog(); }

KESTRINE_EXPORT void devcore_free_text(char* text) { std::free(text); }

KESTRINE_EXPORT void devcore_reload(void) { Core::instance().reload(); }

KESTRINE_EXPORT void devcore_reset(const char* folder) {
    // A null folder falls back to KESTRINE_DEVCORE_DIR, which gives an empty text when that
    // variable is unset.
    Core::instance().reset(folder ? text(folder) : qEnvironmentVariable("KESTRINE_DEVCORE_DIR"));
}

KESTRINE_EXPORT char* devcore_state_folder(void) { return copyText(Core::instance().stateFolder().toUtf8()); }

KESTRINE_EXPORT int32_t devcore_set_frame(const char* session_id, int32_t display, const uint8_t* data, int64_t len) {
    // Rejects a negative display or length, a length over kMaxListBytes, and a null buffer with a
    // nonzero length. A zero length with null data gives an empty frame.
    if (!session_id || display < 0 || len < 0 || len > kMaxListBytes || (len > 0 && !data))
        return 1;
    // The bytes are copied, so the caller may free its buffer once this returns.
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(len));
    return Core::instance().setFrame(text(session_id).toLower(), display, std::move(bytes)) ? 0 : 1;
}

KESTRINE_EXPORT void devcore_set_mouse_time(double ms) { Core::instance().setMouseTime(ms); }

KESTRINE_EXPORT int32_t devcore_put_peer(const char* id, const char* record_json) {
    if (!id || !record_json)
        return 1;
    // The record is parsed directly as a document, so only a JSON object is accepted and a bare
    // scalar is not.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(record_json));
    if (!doc.isObject())
        return 1;
    return Core::instance().putPeer(text(id), doc.object()) ? 0 : 1;
}

KESTRINE_EXPORT int32_t devcore_stream_count(const char* app_type) {
    // A null app type counts as zero streams.
    return app_type ? Core::instance().streamCount(text(app_type)) : 0;
}

KESTRINE_EXPORT void devcore_flush(void) { Core::instance().flush(); }

KESTRINE_EXPORT int32_t devcore_add_client(const char* client_json) {
    QJsonValue value;
    if (!client_json || !parseValue(client_json, &value) || !value.isObject())
        return -1;
    return Core::instance().addClient(value.toObject());
}

KESTRINE_EXPORT int32_t devcore_remove_client(int64_t id, int32_t close) {
    // Any nonzero close counts as true.
    return Core::instance().removeClient(id, close != 0);
}

KESTRINE_EXPORT int32_t devcore_technician(const char* action_json) {
    return runAction(action_json, technicianAct, "technician's");
}

KESTRINE_EXPORT int32_t devcore_native_ui_request(const char* app_type, const char* request_json) {
    QJsonValue value;
    if (!app_type || !request_json || !parseValue(request_json, &value) || !value.isObject())
        return -1;
    Core& core = Core::instance();
    // The core's state mutex is held for the whole post.
    std::lock_guard lock(core.stateMutex());
    return postNativeUiRequest(core, text(app_type), value.toObject());
}

// The text is malloc'd and must be handed back to devcore_free_text.
KESTRINE_EXPORT char* devcore_native_ui_received(void) { return copyText(nativeUiReceived()); }

KESTRINE_EXPORT int32_t devcore_technician_post(const char* action_json) { return postAction(action_json, technicianPost); }

KESTRINE_EXPORT int32_t devcore_peer(const char* action_json) { return runAction(action_json, peerAct, "peer's"); }

KESTRINE_EXPORT int32_t devcore_peer_post(const char* action_json) { return postAction(action_json, peerPost); }

}  // extern "C"
