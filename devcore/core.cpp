/*
 * Dispatches every operation call of the development core. callAsync and callSync log the call and
 * pick an answer: a control-API script, then a configured answer or flag, then a registered
 * handler, then a per-type default. The fault mode may withhold or alter that answer before it is
 * encoded into the wire value. Asynchronous replies and every stream item are queued on the core
 * thread by port, while synchronous results are returned directly. All state lives in the single
 * Core behind _mutex, shared by handlers and the control API, and loadFolder must run after
 * _folder is set so that the JSON stores and configuration come from that folder.
 */
#include "core.h"

#include "posted_value.h"
#include "session_peer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <cmath>

namespace devcore {

namespace {

// The configuration file name, resolved inside the state folder by loadConfig.
const QString kConfigFile = QStringLiteral("devcore.json");
// Calls kept in memory for the control API; the file log keeps every call.
constexpr qsizetype kCallLogLimit = 50000;

// The answer for an operation with no script, flag or handler: empty text, an empty list, false,
// or 0 for all four numeric types. The optional, unit and event types get an undefined value,
// which encode turns into null for Unit.
QJsonValue defaultValue(ResultType result) {
    switch (result) {
    case ResultType::String:
        return QString();
    case ResultType::StringList:
        return QJsonArray();
    case ResultType::Bool:
        return false;
    case ResultType::I32:
    case ResultType::I64:
    case ResultType::Usize:
    case ResultType::F64:
        return 0;
    case ResultType::OptString:
    case ResultType::OptBool:
    case ResultType::OptI32List:
    case ResultType::Unit:
    case ResultType::EventToUI:
        break;
    }
    return QJsonValue();
}

// The payload of an answer in the kinds its result type is read with; a value of another shape
// (a scripted answer can be one on purpose) goes as it is.
KestrinePostedValue* encode(ResultType result, const QJsonValue& value) {
    // Only a JSON number becomes a double here, and QJsonValue(0) counts as one, so the default 0
    // is sent as 0.0. A text such as "1" given for F64 falls through to fromJson unchanged.
    if (result == ResultType::F64 && value.isDouble())
        return makeDouble(value.toDouble());
    if (result == ResultType::Unit)
        return value.isUndefined() ? makeNull() : fromJson(value);
    // Each number is cast to int32, so [1,2,3] becomes three int32 values. A non-number item such
    // as "a" in [1,"a"] stops the loop, and the whole array then goes through fromJson instead.
    if (result == ResultType::OptI32List && value.isArray()) {
        std::vector<int32_t> items;
        bool numbers = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isDouble()) {
                numbers = false;
                break;
            }
            items.push_back(int32_t(item.toInteger()));
        }
        if (numbers)
            return makeInt32Data(items);
    }
    return fromJson(value);
}

// The asynchronous reply layout is [0, payload] for a value and [1, code, message, details] for an
// error.
ValuePtr replyMessage(ResultType result, const Answer& answer) {
    if (answer.kind == Answer::Error) {
        return ValuePtr(makeArray({makeInt64(1), makeString(answer.code.toUtf8()),
                                   makeString(answer.message.toUtf8()), fromJson(answer.details)}));
    }
    return ValuePtr(makeArray({makeInt64(0), encode(result, answer.value)}));
}

// Example: {"error":"no identifier","code":"NO_ID"} fails with code NO_ID. Without a text "code"
// the code is DEVCORE_SCRIPTED. Objects without "error", and every other value, answer as they
// are.
Answer scriptedFrom(const QJsonValue& value) {
    // An object {"error": message, "code": ..., "details": ...} scripts a failure.
    if (value.isObject() && value.toObject().contains(QStringLiteral("error"))) {
        const QJsonObject object = value.toObject();
        return Answer::error(object.value(QStringLiteral("code")).toString(QStringLiteral("DEVCORE_SCRIPTED")),
                             object.value(QStringLiteral("error")).toString(), object.value(QStringLiteral("details")));
    }
    return Answer::of(value);
}

// A fault's answer in place of the real one: an error, a value of a kind the result is not read
// with, or an empty list.
Answer faulted(Fault fault, ResultType result, const Answer& real) {
    // Error replaces any answer. Malformed picks a shape the result type is not read with: 7 for
    // texts, "1" for bools and numbers, and true for the rest, even when the real answer was an
    // error. Empty is an empty list for every type. Any other fault returns the real answer
    // untouched.
    switch (fault) {
    case Fault::Error:
        return Answer::error(QStringLiteral("DEVCORE_FAULT"), QStringLiteral("injected failure"));
    case Fault::Malformed:
        switch (result) {
        case ResultType::String:
        case ResultType::OptString:
            return Answer::of(7);
        case ResultType::Bool:
        case ResultType::OptBool:
        case ResultType::I32:
        case ResultType::I64:
        case ResultType::F64:
        case ResultType::Usize:
            return Answer::of(QStringLiteral("1"));
        default:
            return Answer::of(QJsonValue(true));
        }
    case Fault::Empty:
        return Answer::of(QJsonArray());
    default:
        return real;
    }
}

}  // namespace

// A function-local static, built on first use and destroyed at process exit through ~Core.
Core& Core::instance() {
    static Core core;
    return core;
}

// The core thread hands a port to forgetPort, which drops every stream on that port. Handler
// tables are filled before the lock is taken; the lock covers only the environment reads and the
// folder load.
Core::Core() : _thread([this](int64_t port) { forgetPort(port); }) {
    registerHandlers(_handlers);
    registerAccountHandlers(_handlers);
    registerAccountAuthHandlers(_handlers);
    registerAccountHttpHandlers(_handlers);
    registerPeerHandlers(_handlers);
    registerSecurityHandlers(_handlers);
    registerSessionDefaultHandlers(_handlers);
    registerPeerOptionHandlers(_handlers);
    registerFilePeerHandlers(_handlers);
    registerPortForwardHandlers(_handlers);
    registerPluginHandlers(_handlers);
    std::lock_guard lock(_mutex);
    // A non-empty call log path makes logCall append each call to that file. An empty state folder
    // makes loadFolder create a temporary one.
    _callLogPath = qEnvironmentVariable("KESTRINE_DEVCORE_CALL_LOG");
    _folder = qEnvironmentVariable("KESTRINE_DEVCORE_DIR");
    loadFolder();
}

// The destructor body runs before the members are destroyed in reverse order (_hostile, then
// _fault, then _thread), so file jobs and the peer simulation stop while those members still
// exist.
Core::~Core() {
    stopFileJobs();
    stopPeerSimulation();
}

// _tempDir keeps the temporary folder alive until reset replaces or drops it. Callers hold _mutex,
// and every store reloads from the folder before the configuration does.
void Core::loadFolder() {
    if (_folder.isEmpty()) {
        _tempDir = std::make_unique<QTemporaryDir>();
        _folder = _tempDir->path();
    }
    QDir().mkpath(_folder);
    for (JsonStore* store : {&_options, &_localOptions, &_userDefaults, &_localUi, &_peers, &_peerUi, &_values})
        store->load(_folder);
    loadConfig();
}

// Starting from a fresh Config means a reload also drops keys that were removed from the file. A
// missing or unreadable file is only logged, and every default then applies.
void Core::loadConfig() {
    _config = Config();
    QJsonObject object;
    QString error;
    const QString path = QDir(_folder).filePath(kConfigFile);
    if (!readJsonObjectFile(path, &object, &error)) {
        qDebug().noquote() << "[devcore] Failed to read" << path << ":" << error << "- using the defaults";
        object = QJsonObject();
    }
    // These helpers copy a key only when its JSON type matches. A wrong type is logged and leaves
    // the default; an absent key stays silent.
    auto text = [&](const char* key, QString* out) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isString())
            *out = v.toString();
        else if (!v.isUndefined())
            qDebug().noquote() << "[devcore] Failed to use config key" << key << ": not a text";
    };
    auto obj = [&](const char* key, QJsonObject* out) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isObject())
            *out = v.toObject();
        else if (!v.isUndefined())
            qDebug().noquote() << "[devcore] Failed to use config key" << key << ": not an object";
    };
    auto arr = [&](const char* key, QJsonArray* out) {
        const QJsonValue v = object.value(QLatin1String(key));
        if (v.isArray())
            *out = v.toArray();
        else if (!v.isUndefined())
            qDebug().noquote() << "[devcore] Failed to use config key" << key << ": not a list";
    };
    text("app_name", &_config.appName);
    text("version", &_config.version);
    text("build_date", &_config.buildDate);
    text("input_source", &_config.inputSource);
    obj("flags", &_config.flags);
    obj("buildin_options", &_config.buildinOptions);
    obj("env", &_config.env);
    obj("translations", &_config.translations);
    obj("answers", &_config.answers);
    obj("stream_events", &_config.streamEvents);
    arr("displays", &_config.displays);
    obj("peer", &_config.peer);
    arr("langs", &_config.langs);
    arr("input_sources", &_config.inputSources);
    QJsonArray fixed;
    arr("fixed_keys", &fixed);
    // Entries that are not text enter the set as the empty string.
    for (const QJsonValue& key : fixed)
        _config.fixedKeys.insert(key.toString());
    // With no displays given, a single 1920x1080 display at the origin is used. It then also
    // becomes the main display unless "main_display" is present.
    if (_config.displays.isEmpty())
        _config.displays = QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"w", 1920}, {"h", 1080}}};
    // A present "main_display" is taken as it is, whatever its JSON type, including null.
    _config.mainDisplay = object.contains(QStringLiteral("main_display")) ? object.value(QStringLiteral("main_display"))
                                                                          : _config.displays.first();
    if (_config.langs.isEmpty()) {
        _config.langs = QJsonArray{QJsonArray{"en", "English"}, QJsonArray{"de", "Deutsch"},
                                   QJsonArray{"fr", "Français"}, QJsonArray{"zh-cn", "简体中文"}};
    }
    if (_config.inputSource.isEmpty()) _config.inputSource = QStringLiteral("Input source 2");
    if (_config.inputSources.isEmpty()) {
        _config.inputSources = QJsonArray{QJsonArray{"Input source 1", "input_source_1_tip"},
                                          QJsonArray{"Input source 2", "input_source_2_tip"}};
    }
    // A present "main_args" of any value is kept, so null makes mainArgs return nullopt. An absent
    // key means an empty list.
    _config.mainArgs = object.contains(QStringLiteral("main_args")) ? object.value(QStringLiteral("main_args"))
                                                                    : QJsonValue(QJsonArray());
    // A non-number "mouse_time" reads as 0, unlike the other keys, without a log line.
    _config.mouseTime = object.value(QStringLiteral("mouse_time")).toDouble(0);
    const QJsonValue status = object.value(QStringLiteral("connect_status"));
    if (status.isDouble())
        _config.connectStatus = status.toInt();
    else if (!status.isUndefined())
        qDebug().noquote() << "[devcore] Failed to use config key connect_status : not a number";
    text("service_error", &_config.serviceError);
    // setMouseTime changes only _mouseTime, so every reload or reset puts the configured value
    // back.
    _mouseTime = _config.mouseTime;
    // Both modes are reconfigured on every load and receive an undefined value when their key is
    // absent.
    _fault.configure(object.value(QStringLiteral("fault")));
    _hostile.configure(object.value(QStringLiteral("hostile")));
}

// ---------------------------------------------------------------------------------------------
// Calls

Answer Core::answer(const Call& call) {
    // Stream calls skip scripts, answers and flags, so they always reach their handler and get
    // NoReply without one. Example: an op set both with scriptAnswer and in "answers" takes the
    // script. An op listed in both "answers" and "flags" takes the answer.
    const auto scripted = _scripted.constFind(call.op);
    if (scripted != _scripted.constEnd() && call.form != Form::Stream)
        return *scripted;
    if (call.form != Form::Stream && _config.answers.contains(call.op))
        return scriptedFrom(_config.answers.value(call.op));
    if (call.form != Form::Stream && _config.flags.contains(call.op))
        return Answer::of(_config.flags.value(call.op));
    const auto handler = _handlers.constFind(call.op);
    if (handler != _handlers.constEnd())
        return (*handler)(*this, call);
    if (call.form == Form::Stream)
        return Answer::none();
    return Answer::of(defaultValue(call.result));
}

// The call is logged even when argument decoding failed. In that case INVALID_ARGUMENT replaces
// the answer and no handler runs.
void Core::callAsync(const char* op, Form form, ResultType result, int64_t port, const ArgReader& args) {
    Call call{QString::fromLatin1(op), form, result, port, args.values(), args.names()};
    std::lock_guard lock(_mutex);
    logCall(call);
    Answer reply = args.error().isEmpty() ? answer(call) : Answer::error(QStringLiteral("INVALID_ARGUMENT"), args.error());
    if (!args.error().isEmpty())
        qDebug().noquote() << "[devcore] Failed to call" << call.op << ":" << args.error();
    // NoReply ends the call with nothing queued for the port.
    if (reply.kind == Answer::NoReply)
        return;
    // Only Async calls draw a fault; Stream replies are never altered. Drop posts nothing, and
    // Delay gives the unaltered message to the fault mode to post later.
    const Fault fault = form == Form::Async ? _fault.pick(call.op, false) : Fault::None;
    if (fault == Fault::Drop)
        return;
    if (fault == Fault::Delay) {
        _fault.later(port, replyMessage(result, reply));
        return;
    }
    _thread.queue(port, replyMessage(result, faulted(fault, result, reply)));
}

// Synchronous calls carry port 0. The result is [message, false] on error, without code or
// details, and [payload, true] on success. Encoding happens after the lock is released.
WireSyncReturn Core::callSync(const char* op, ResultType result, const ArgReader& args) {
    Call call{QString::fromLatin1(op), Form::Sync, result, 0, args.values(), args.names()};
    Answer reply;
    {
        std::lock_guard lock(_mutex);
        logCall(call);
        if (!args.error().isEmpty()) {
            qDebug().noquote() << "[devcore] Failed to call" << call.op << ":" << args.error();
            reply = Answer::error(QStringLiteral("INVALID_ARGUMENT"), args.error());
        } else {
            reply = answer(call);
            // Argument errors never draw a fault. A Delay fault leaves the answer as it is,
            // because faulted returns the real answer for it.
            const Fault fault = _fault.pick(call.op, true);
            if (fault == Fault::Drop)
                return nullptr;  // read as an aborted call
            reply = faulted(fault, result, reply);
        }
    }
    if (reply.kind == Answer::Error)
        return makeArray({makeString(reply.message.toUtf8()), makeBool(false)});
    return makeArray({encode(result, reply.value), makeBool(true)});
}

// The op is written by encoding it in a one-item JSON array and stripping the brackets, so it
// keeps JSON escaping: ["main_get_my_id"] becomes "main_get_my_id".
void Core::logCall(const Call& call) {
    // {"op": ..., "args": [...]} with "op" first, as people read the file.
    const QByteArray op = QJsonDocument(QJsonArray{call.op}).toJson(QJsonDocument::Compact);
    const QByteArray args = QJsonDocument(maskedArgs(call.op, call.names, call.args)).toJson(QJsonDocument::Compact);
    const QByteArray text = "{\"op\":" + op.mid(1, op.size() - 2) + ",\"args\":" + args + "}";
    _callLog.append(text);
    // Memory keeps only the newest kCallLogLimit lines and drops the oldest first.
    if (_callLog.size() > kCallLogLimit)
        _callLog.remove(0, _callLog.size() - kCallLogLimit);
    // The file is reopened in append mode for each call, and a failure to open it is only logged.
    if (!_callLogPath.isEmpty()) {
        QFile file(_callLogPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(text + '\n');
        else
            qDebug().noquote() << "[devcore] Failed to write the call log" << _callLogPath << ":" << file.errorString();
    }
}

// ---------------------------------------------------------------------------------------------
// Streams and frames

void Core::addGlobalStream(const QString& appType, int64_t port) {
    // The caller holds _mutex.
    _globalStreams.append(GlobalStream{appType, port});
    // A connection manager follows the scripted technician of its state folder.
    if (appType == QLatin1String("cm"))
        watchTechnicianInbox(_folder);
    // Each event configured for this application type is queued to the new port only as [0, text].
    // Objects are serialized compactly, and values that are neither object nor text become empty
    // text.
    for (const QJsonValue& event : _config.streamEvents.value(appType).toArray()) {
        const QString text = event.isObject() ? QString::fromUtf8(QJsonDocument(event.toObject()).toJson(QJsonDocument::Compact))
                                              : event.toString();
        _thread.queue(port, ValuePtr(makeArray({makeInt64(0), makeString(text.toUtf8())})), true);
    }
}

// A session may hold several stream ports, so this is a multi-hash.
void Core::addSessionStream(const QString& sessionId, int64_t port) {
    _sessionStreams.insert(sessionId, port);
    // A session follows what the simulated peer is told to do from another process.
    watchPeerInbox(_folder);
}

// Every port of the session is queued the item [2] before its entries are dropped.
void Core::removeSession(const QString& sessionId) {
    _sessions.remove(sessionId);
    for (int64_t port : _sessionStreams.values(sessionId))
        _thread.queue(port, ValuePtr(makeArray({makeInt64(2)})));
    _sessionStreams.remove(sessionId);
}

// The return counts matching streams, including those where the fault mode posted nothing.
// shapeEvent may add texts to post first and decides whether the real text goes now.
int Core::postGlobalEvent(const std::function<bool(const QString&)>& toType, const QString& text) {
    int reached = 0;
    for (const GlobalStream& stream : _globalStreams) {
        if (!toType(stream.appType))
            continue;
        ++reached;
        QStringList before;
        const bool now = _fault.shapeEvent(stream.port, text, &before);
        for (const QString& bad : before)
            _thread.queue(stream.port, ValuePtr(makeArray({makeInt64(0), makeString(bad.toUtf8())})), true);
        if (now)
            _thread.queue(stream.port, ValuePtr(makeArray({makeInt64(0), makeString(text.toUtf8())})), true);
    }
    return reached;
}

// It takes _mutex itself, so it must not be reached by a thread that already holds it. A port is
// removed from both stream lists; other ports of the same session stay.
void Core::forgetPort(int64_t port) {
    std::lock_guard lock(_mutex);
    _globalStreams.removeIf([port](const GlobalStream& s) { return s.port == port; });
    for (auto it = _sessionStreams.begin(); it != _sessionStreams.end();) {
        if (it.value() == port)
            it = _sessionStreams.erase(it);
        else
            ++it;
    }
}

// It returns 0 both when the display has no frame and when the current frame is empty.
qint64 Core::frameSize(const QString& sessionId, int32_t display) {
    const auto it = _frames.constFind({sessionId, display});
    if (it == _frames.constEnd() || !it->current)
        return 0;
    return it->current->size();
}

// Example: A is current and B is pending. Releasing A moves it into _released, replacing and
// freeing the previously released buffer, makes B current and posts a notice. With nothing
// pending, the entry is erased so hasFrame turns false.
void Core::releaseFrame(const QString& sessionId, int32_t display) {
    const auto it = _frames.find({sessionId, display});
    if (it == _frames.end() || !it->current)
        return;
    QByteArray old = std::move(*it->current);
    it->current.reset();
    old.fill(char(0xDB));
    _released.insert({sessionId, display}, std::move(old));
    if (!it->pending.empty()) {
        it->current = std::move(it->pending.front());
        it->pending.pop_front();
        postFrameNotice(sessionId, display);
    } else {
        _frames.erase(it);
    }
}

// Each stream of the session gets [0, [1, display]].
void Core::postFrameNotice(const QString& sessionId, int32_t display) {
    for (int64_t port : _sessionStreams.values(sessionId)) {
        _thread.queue(port, ValuePtr(makeArray({makeInt64(0), makeArray({makeInt64(1), makeInt64(display)})})), true);
    }
}

// Each stream of the session gets [0, [2, display, gpu]].
void Core::postTextureNotice(const QString& sessionId, int32_t display, bool gpu) {
    for (int64_t port : _sessionStreams.values(sessionId))
        _thread.queue(port, ValuePtr(makeArray({makeInt64(0), makeArray({makeInt64(2), makeInt64(display), makeBool(gpu)})})),
                      true);
}

// The lock covers only the lookup. The pointer refers to the current frame's bytes, which
// releaseFrame later moves into _released. An empty frame gives null.
const uint8_t* Core::rgba(const QString& sessionId, int32_t display) {
    std::lock_guard lock(_mutex);
    const auto it = _frames.constFind({sessionId, display});
    if (it == _frames.constEnd() || !it->current || it->current->isEmpty())
        return nullptr;
    return reinterpret_cast<const uint8_t*>(it->current->constData());
}

// ---------------------------------------------------------------------------------------------
// Runner exports

std::optional<QStringList> Core::mainArgs() {
    // Any non-array value, such as null, text or a number, gives nullopt. Entries that are not
    // text become empty strings.
    std::lock_guard lock(_mutex);
    if (!_config.mainArgs.isArray())
        return std::nullopt;
    QStringList args;
    for (const QJsonValue& arg : _config.mainArgs.toArray())
        args.append(arg.toString());
    return args;
}

QString Core::appName() {
    std::lock_guard lock(_mutex);
    return _config.appName;
}

// ---------------------------------------------------------------------------------------------
// Control

void Core::reset(const QString& folder) {
    // The fault mode and the thread queue are cleared before the state lock is taken. An empty
    // folder makes loadFolder create a new temporary one, and resetting _tempDir removes the old
    // one. Handlers stay registered.
    _fault.clear();
    _thread.clear();
    std::lock_guard lock(_mutex);
    _tempDir.reset();
    _folder = folder;
    _scripted.clear();
    _globalStreams.clear();
    _sessionStreams.clear();
    _sessions.clear();
    _frames.clear();
    _released.clear();
    resetPeerSimulation();
    resetTunnels();
    _clients = QJsonArray();
    _callLog.clear();
    _textureKey = 0;
    _callLogPath = qEnvironmentVariable("KESTRINE_DEVCORE_CALL_LOG");
    loadFolder();
}

// It rereads stores and configuration from the same folder. Scripts, streams, frames, clients and
// the call log stay.
void Core::reload() {
    std::lock_guard lock(_mutex);
    loadFolder();
}

int Core::injectEvent(const QString& appType, const QString& eventText) {
    std::lock_guard lock(_mutex);
    // "*" reaches every application type.
    return postGlobalEvent([&](const QString& type) { return appType == QLatin1String("*") || type == appType; },
                           eventText);
}

// Each session appears once, however many ports it has.
QStringList Core::sessionsWithStreams() {
    std::lock_guard lock(_mutex);
    return _sessionStreams.uniqueKeys();
}

int Core::injectSessionEvent(const QString& sessionId, const QString& eventText) {
    std::lock_guard lock(_mutex);
    return postSessionEvent(sessionId, eventText);
}

bool Core::hasFrame(const QString& sessionId, int32_t display) const {
    const auto it = _frames.constFind({sessionId, display});
    return it != _frames.constEnd() && (it->current || !it->pending.empty());
}

// operator[] creates the entry. Only a frame that becomes current is announced at once; queued
// ones are announced when releaseFrame promotes them. Three calls in a row give one notice and two
// pending frames.
void Core::queueFrame(const QString& sessionId, int32_t display, QByteArray bytes) {
    Frames& frames = _frames[{sessionId, display}];
    if (frames.current) {
        frames.pending.push_back(std::move(bytes));
    } else {
        frames.current = std::move(bytes);
        postFrameNotice(sessionId, display);
    }
}

// The return is the number of ports, counting each stream of the session, and the inner 0 marks an
// event text.
int Core::postSessionEvent(const QString& sessionId, const QString& eventText) {
    const QList<int64_t> ports = _sessionStreams.values(sessionId);
    for (int64_t port : ports) {
        _thread.queue(port, ValuePtr(makeArray({makeInt64(0), makeArray({makeInt64(0), makeString(eventText.toUtf8())})})),
                      true);
    }
    return int(ports.size());
}

// A new script replaces any earlier one for the op and is ignored for stream calls.
void Core::scriptAnswer(const QString& op, const QJsonValue& value) {
    std::lock_guard lock(_mutex);
    _scripted.insert(op, Answer::of(value));
}

void Core::scriptError(const QString& op, const QString& code, const QString& message, const QJsonValue& details) {
    std::lock_guard lock(_mutex);
    _scripted.insert(op, Answer::error(code, message, details));
}

void Core::clearScript(const QString& op) {
    std::lock_guard lock(_mutex);
    _scripted.remove(op);
}

QByteArray Core::callLog() {
    std::lock_guard lock(_mutex);
    QByteArray all;
    for (const QByteArray& line : _callLog)
        all += line + '\n';
    return all;
}

void Core::clearCallLog() {
    std::lock_guard lock(_mutex);
    _callLog.clear();
}

// It rejects an empty session id or a negative display before locking. It does not check whether
// the session is known.
bool Core::setFrame(const QString& sessionId, int32_t display, QByteArray bytes) {
    if (sessionId.isEmpty() || display < 0)
        return false;
    std::lock_guard lock(_mutex);
    queueFrame(sessionId, display, std::move(bytes));
    return true;
}

void Core::setMouseTime(double ms) {
    std::lock_guard lock(_mutex);
    _mouseTime = ms;
}

// insert replaces any record with the same id. The return is whether the peers file was saved.
bool Core::putPeer(const QString& id, const QJsonObject& record) {
    if (id.isEmpty())
        return false;
    std::lock_guard lock(_mutex);
    peers().data().insert(id, record);
    return _peers.save();
}

// "id" must be a JSON number. A client with a matching id is replaced in place and keeps its
// arrival position; otherwise the new one is appended.
int Core::addClient(const QJsonObject& client) {
    if (!client.value(QStringLiteral("id")).isDouble())
        return -1;
    std::lock_guard lock(_mutex);
    const qint64 id = client.value(QStringLiteral("id")).toInteger();
    bool replaced = false;
    for (qsizetype i = 0; i < _clients.size(); ++i) {
        if (_clients.at(i).toObject().value(QStringLiteral("id")).toInteger() == id) {
            _clients.replace(i, client);
            replaced = true;
            break;
        }
    }
    if (!replaced)
        _clients.append(client);
    // The client travels as compact JSON text inside the event object. Sending {"id":5} twice
    // leaves one entry but posts two events.
    const QString clientText = QString::fromUtf8(QJsonDocument(client).toJson(QJsonDocument::Compact));
    const QJsonObject event{{"name", "add_connection"}, {"client", clientText}};
    return postGlobalEvent([](const QString& type) { return type == QLatin1String("cm"); },
                           QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
}

int Core::removeClient(qint64 id, bool close) {
    std::lock_guard lock(_mutex);
    return postClientRemoved(id, close);
}

// The caller holds _mutex. Only the first client with the id is touched. The id and close travel
// as texts such as "5" and "true", and the return is the number of "cm" streams reached.
int Core::postClientRemoved(qint64 id, bool close) {
    for (qsizetype i = 0; i < _clients.size(); ++i) {
        QJsonObject client = _clients.at(i).toObject();
        if (client.value(QStringLiteral("id")).toInteger() != id)
            continue;
        // close removes the entry; otherwise the entry stays with "disconnected": true.
        if (close) {
            _clients.removeAt(i);
        } else {
            client.insert(QStringLiteral("disconnected"), true);
            _clients.replace(i, client);
        }
        const QJsonObject event{{"name", "on_client_remove"}, {"id", QString::number(id)}, {"close", close ? "true" : "false"}};
        return postGlobalEvent([](const QString& type) { return type == QLatin1String("cm"); },
                               QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact)));
    }
    return -1;
}

// edit runs under the non-recursive state lock, so it must not call Core methods that lock. Only
// the first client with the id is edited.
std::optional<QJsonObject> Core::editClient(qint64 id, const std::function<void(QJsonObject&)>& edit) {
    std::lock_guard lock(_mutex);
    for (qsizetype i = 0; i < _clients.size(); ++i) {
        QJsonObject client = _clients.at(i).toObject();
        if (client.value(QStringLiteral("id")).toInteger() != id)
            continue;
        edit(client);
        _clients.replace(i, client);
        return client;
    }
    return std::nullopt;
}

QString Core::stateFolder() {
    std::lock_guard lock(_mutex);
    return _folder;
}

// "*" counts every global stream.
int Core::streamCount(const QString& appType) {
    std::lock_guard lock(_mutex);
    int count = 0;
    for (const GlobalStream& stream : _globalStreams)
        count += (appType == QLatin1String("*") || stream.appType == appType) ? 1 : 0;
    return count;
}

}  // namespace devcore
