#pragma once
// The development core's state and the dispatch of every operation call: decoded arguments in,
// an answer out (posted from the core thread for asynchronous calls, returned at once for
// synchronous ones). One Core per process, shared by every interface instance that loads it.

#include "core_thread.h"
#include "fault_mode.h"
#include "hostile_mode.h"
#include "json_store.h"
#include "kestrine_abi.h"
#include "wire_args.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace devcore {

enum class Form { Async, Sync, Stream };
enum class ResultType { String, StringList, Bool, I32, I64, F64, Usize, OptString, OptBool, OptI32List, Unit, EventToUI };

// What an operation answers: a value, an error, or (streams) nothing right now.
struct Answer {
    enum Kind { Value, Error, NoReply };
    Kind kind = Value;
    QJsonValue value;
    QString code;
    QString message;
    QJsonValue details;

    static Answer of(QJsonValue v) { return Answer{Value, std::move(v), {}, {}, {}}; }
    static Answer error(QString code, QString message, QJsonValue details = QJsonValue()) {
        return Answer{Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static Answer none() { return Answer{NoReply, {}, {}, {}, {}}; }
};

struct Call {
    QString op;
    Form form;
    ResultType result;
    int64_t port;  // reply or stream port; 0 for synchronous calls
    QJsonArray args;
    QStringList names;

    QString text(int i) const { return args.at(i).toString(); }
    bool flag(int i) const { return args.at(i).toBool(); }
    qint64 number(int i) const { return args.at(i).toInteger(); }
};

// Values the configuration file (devcore.json in the state folder) may set. Every key is
// optional; a key of the wrong type is reported and left at its default. Example:
//
//   {
//     "app_name": "Pallisant Remote", "version": "1.3.0", "build_date": "2026-12-01 00:00",
//     "flags": {"is_custom_client": false, "is_incoming_only": false, "is_outgoing_only": false,
//               "is_disable_settings": false, "is_disable_account": false, "is_disable_ab": false,
//               "is_disable_group_panel": false, "main_is_installed": true,
//               "main_show_option:allow-linux-headless": true},
//     "buildin_options": {"hide-security-settings": "Y"},
//     "fixed_keys": ["access-mode"],
//     "env": {"DISABLE_KESTRINE_RESTORE_WINDOW_POSITION": ""},
//     "displays": [{"x": 0, "y": 0, "w": 1920, "h": 1080}], "main_display": {"w": 1920, "h": 1080},
//     "langs": [["en", "English"]], "input_sources": [["Input source 1", "input_source_1_tip"]],
//     "translations": {"de": {"Cancel": "Abbrechen"}},
//     "answers": {"main_get_my_id": "123456789",
//                 "main_get_uuid": {"error": "no identifier", "code": "NO_ID"}},
//     "stream_events": {"cm": [{"name": "show_elevation", "show": false}]},
//     "main_args": [], "mouse_time": 0,
//     "connect_status": 1, "service_error": ""
//   }
//
// Identity and server state: the ID is made once and kept in the state folder; the one-time
// password is made on first read, on main_update_temporary_password and whenever the stored
// "temporary-password-length" changes; "connect_status" is the "status_num" reported while the
// service runs (default 1; 0 while "stop-service" is "Y"); "service_error" is main_get_error's text.
//
// "flags" and "answers" both answer an operation by name with the JSON value given (an object
// with "error" makes it fail); "main_args": null makes kestrine_core_main_args answer NULL.
struct Config {
    QString appName = QStringLiteral("Pallisant Remote");
    QString version = QStringLiteral("1.3.0");
    QString buildDate = QStringLiteral("2026-12-01 00:00");
    QJsonObject flags;           // build flags and other boolean facts by operation name
    QJsonObject buildinOptions;  // main_get_buildin_option
    QSet<QString> fixedKeys;     // main_is_option_fixed
    QJsonObject env;             // main_get_env, before the process environment
    QJsonArray displays;         // main_get_displays
    QJsonValue mainDisplay;      // main_get_main_display; the first display when absent
    QJsonArray langs;            // main_get_langs
    QJsonArray inputSources;     // main_supported_input_source
    QString inputSource;         // main_get_input_source until one is set ("Input source 2": keys from the view)
    QJsonObject translations;    // translate: locale -> {name: text}
    QJsonObject answers;         // scripted answers by operation
    QJsonObject streamEvents;    // application type -> events posted when such a stream opens
    QJsonValue mainArgs;         // kestrine_core_main_args: a list of texts, or null to end
    double mouseTime = 0;
    int connectStatus = 1;
    QString serviceError;
    QJsonObject peer;            // the simulated peer of outgoing sessions (session_peer.cpp)
};

using Handler = std::function<Answer(class Core&, const Call&)>;

class Core {
public:
    static Core& instance();
    ~Core();

    // Entry points of the exports.
    void callAsync(const char* op, Form form, ResultType result, int64_t port, const ArgReader& args);
    WireSyncReturn callSync(const char* op, ResultType result, const ArgReader& args);
    void setPostFunction(kestrine_post_message_fn post) { _thread.setPostFunction(post); }
    const uint8_t* rgba(const QString& sessionId, int32_t display);

    // Runner exports.
    std::optional<QStringList> mainArgs();
    QString appName();

    // Control API.
    void reset(const QString& folder);
    void reload();
    int injectEvent(const QString& appType, const QString& eventText);
    int injectSessionEvent(const QString& sessionId, const QString& eventText);
    void scriptAnswer(const QString& op, const QJsonValue& value);
    void scriptError(const QString& op, const QString& code, const QString& message, const QJsonValue& details);
    void clearScript(const QString& op);
    QByteArray callLog();
    void clearCallLog();
    bool setFrame(const QString& sessionId, int32_t display, QByteArray bytes);
    void setMouseTime(double ms);
    bool putPeer(const QString& id, const QJsonObject& record);
    QString stateFolder();
    // Changes the listed client of the id (under the state lock); its new record, or none.
    std::optional<QJsonObject> editClient(qint64 id, const std::function<void(QJsonObject&)>& edit);
    int streamCount(const QString& appType);
    // The sessions that have an event stream open.
    QStringList sessionsWithStreams();
    // Incoming clients: adds or replaces the client of the same "id" and tells the "cm" streams
    // ("add_connection"); -1 for a client without a numeric "id".
    int addClient(const QJsonObject& client);
    // Drops the client (close) or marks it disconnected, and tells the "cm" streams
    // ("on_client_remove"); -1 for an unknown id.
    int removeClient(qint64 id, bool close);
    // Waits until every message queued so far was handed to the interface.
    void flush() { _thread.flush(); }

    // ---- used by operation handlers (the state lock is held) ----
    Config& config() { return _config; }
    // The state folder (the state lock is held).
    const QString& folder() const { return _folder; }
    JsonStore& options() { return fresh(_options); }
    JsonStore& localOptions() { return fresh(_localOptions); }
    JsonStore& userDefaults() { return fresh(_userDefaults); }
    JsonStore& localUiOptions() { return fresh(_localUi); }
    JsonStore& peers() { return fresh(_peers); }
    JsonStore& peerUiOptions() { return fresh(_peerUi); }
    JsonStore& values() { return fresh(_values); }
    double mouseTime() const { return _mouseTime; }
    // The incoming-client table (connection-manager side), in arrival order.
    QJsonArray& clients() { return _clients; }
    int postClientRemoved(qint64 id, bool close);
    int nextTextureKey() { return ++_textureKey; }
    // Posts a text item to every global event stream whose application type passes the test.
    int postGlobalEvent(const std::function<bool(const QString&)>& toType, const QString& text);
    void addGlobalStream(const QString& appType, int64_t port);
    void addSessionStream(const QString& sessionId, int64_t port);
    void addSession(const QString& sessionId) { _sessions.insert(sessionId); }
    void removeSession(const QString& sessionId);
    bool knowsSession(const QString& sessionId) const { return _sessions.contains(sessionId); }
    qint64 frameSize(const QString& sessionId, int32_t display);
    // Releases the current frame; its memory is kept, overwritten with 0xDB, until the display's
    // next release, so a reader who kept a pointer sees garbage rather than the old picture.
    void releaseFrame(const QString& sessionId, int32_t display);
    // Posts an event item to every stream of the session; the number of streams.
    int postSessionEvent(const QString& sessionId, const QString& eventText);
    bool hasSessionStream(const QString& sessionId) const { return _sessionStreams.contains(sessionId); }
    // True while the display holds a frame the interface has not released (or one is queued).
    bool hasFrame(const QString& sessionId, int32_t display) const;
    void queueFrame(const QString& sessionId, int32_t display, QByteArray bytes);
    // Tells the session's streams which texture kind of the display the core now draws into.
    void postTextureNotice(const QString& sessionId, int32_t display, bool gpu);
    std::mutex& stateMutex() { return _mutex; }

private:
    Core();
    static JsonStore& fresh(JsonStore& store) {
        store.refresh();
        return store;
    }
    void loadFolder();             // stores and configuration from _folder
    void loadConfig();
    void logCall(const Call& call);
    Answer answer(const Call& call);
    void forgetPort(int64_t port);
    void postFrameNotice(const QString& sessionId, int32_t display);

    struct Frames {
        std::optional<QByteArray> current;
        std::deque<QByteArray> pending;
    };
    struct GlobalStream {
        QString appType;
        int64_t port;
    };

    std::mutex _mutex;  // guards everything below; never held while posting
    QString _folder;
    std::unique_ptr<QTemporaryDir> _tempDir;
    Config _config;
    JsonStore _options{QStringLiteral("options.json")};
    JsonStore _localOptions{QStringLiteral("local_options.json")};
    JsonStore _userDefaults{QStringLiteral("user_default_options.json")};
    JsonStore _localUi{QStringLiteral("local_ui_options.json")};
    JsonStore _peers{QStringLiteral("peers.json")};
    JsonStore _peerUi{QStringLiteral("peer_ui_options.json")};
    JsonStore _values{QStringLiteral("values.json")};
    QHash<QString, Answer> _scripted;
    QHash<QString, Handler> _handlers;
    QList<GlobalStream> _globalStreams;
    QMultiHash<QString, int64_t> _sessionStreams;
    QSet<QString> _sessions;
    QMap<QPair<QString, int32_t>, Frames> _frames;
    QMap<QPair<QString, int32_t>, QByteArray> _released;  // poisoned, see releaseFrame
    QList<QByteArray> _callLog;
    QString _callLogPath;
    double _mouseTime = 0;
    int _textureKey = 0;
    QJsonArray _clients;
    CoreThread _thread;
    FaultMode _fault{_thread};  // after the thread it posts through
    HostileMode _hostile{*this};  // last: its round threads end before the rest goes
};

// Fills the handler table (operations.cpp).
void registerHandlers(QHash<QString, Handler>& handlers);
// The account operations (account.cpp).
void registerAccountHandlers(QHash<QString, Handler>& handlers);
// The external-provider login (account_auth.cpp).
void registerAccountAuthHandlers(QHash<QString, Handler>& handlers);
// The HTTP requests carried through the proxy (account_http.cpp).
void registerAccountHttpHandlers(QHash<QString, Handler>& handlers);
// The password of the proxy set with main_set_socks, kept in memory only (security.cpp).
QString proxyPassword(Core& core);
// New sessions answer their view and image settings from the user defaults (session_defaults.cpp).
void registerSecurityHandlers(QHash<QString, Handler>& handlers);
void registerSessionDefaultHandlers(QHash<QString, Handler>& handlers);

// The call log form of the arguments: secrets replaced by "***".
QJsonArray maskedArgs(const QString& op, const QStringList& names, const QJsonArray& values);

// The simulated plugins of plugins.json in the state folder (plugins.cpp).
void registerPluginHandlers(QHash<QString, Handler>& handlers);
// Posts a "native_ui" request of a simulated plugin ({"action": "select_peers", "user_data": n}
// or {"action": "register_ui_entry", "title": ...}) to the streams of the application type; the
// native functions are devcore's own. The streams reached, or -1 for a bad request.
int postNativeUiRequest(Core& core, const QString& appType, const QJsonObject& request);
// What devcore's "select_peers" callback received so far: one JSON object per call.
QByteArray nativeUiReceived();

// Inboxes (technician.cpp): a file in the state folder through which another process (the
// probe) hands actions to a running core; each line one JSON action for `act`.
struct InboxKind {
    const char* file;
    const char* who;  // in log lines: "Failed to run the <who> action"
    int (*act)(Core& core, const QJsonObject& action, QString* error);
    // Why an action that reached nothing in this process was not taken; none when an action may
    // reach nothing (a technician's refusal to come reaches no stream).
    const char* unreached = nullptr;
};
bool inboxPost(Core& core, const InboxKind& inbox, const QJsonObject& action);
// Starts reading the inbox in the core's state folder (one thread per inbox kind and process);
// actions written from now on in `folder` are run.
void watchInbox(const InboxKind& inbox, const QString& folder);

// The scripted technician (technician.cpp): runs one action ("connect", "chat", "voice_call",
// "file_log", "send_folder", "refuse_permissions", "disconnect"); the streams reached, or -1
// with the reason.
int technicianAct(Core& core, const QJsonObject& action, QString* error = nullptr);
// Drops an action into the state folder's inbox for a core in another process.
bool technicianPost(Core& core, const QJsonObject& action);
// Starts reading the inbox of the core's state folder (the thread once per process); actions
// written from now on in `folder` are run.
void watchTechnicianInbox(const QString& folder);

// The simulated peer's chat (peer_chat.cpp): {"action": "chat", "text": ..., "peer": optional id}
// sends the text to every live remote-desktop session (of that peer) as the peer's message; the
// sessions reached, or -1 with the reason. Another process hands it over with peerPost; a core
// with session streams follows that inbox.
int peerAct(Core& core, const QJsonObject& action, QString* error = nullptr);
bool peerPost(Core& core, const QJsonObject& action);
void watchPeerInbox(const QString& folder);

}  // namespace devcore
