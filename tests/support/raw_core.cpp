/*
 * Loads the development core library and, when asked, installs RawCore::post as its post-message
 * function, which deep-copies each posted value tree into one process-wide inbox keyed by port.
 * Tests take messages out with next, drained or arrivalOrder, and can make posts fail or block to
 * stage races. Wire lists are allocated through the core's own exports, and the development
 * control calls (reset, reload, call log, injected events, scripted answers) resolve their export
 * by name on each call. flush runs before reading or clearing the inbox so that deliveries the
 * core still has pending land first.
 */
#include "raw_core.h"

#include "test_env.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

namespace rawcore {

namespace {

// Shared by every RawCore and every posting thread; the mutex guards all fields, and the condition
// variable signals new messages, changes of holding, and a post that became held.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::pair<int64_t, Value>> messages;
    QList<std::thread::id> threads;
    bool refusing = false;
    bool holding = false;
    bool postHeld = false;
};

// A function-local static, so it is built on first use, with thread-safe initialisation.
Inbox& inbox() {
    static Inbox instance;
    return instance;
}

// Ports are handed out in order from 1000: the first newPort returns 1000, the next 1001.
std::atomic<int64_t> gPorts{1000};
// Replacing it in reset drops the previous QTemporaryDir, which removes that folder.
std::unique_ptr<QTemporaryDir> gState;

}  // namespace

// Copies the whole tree so the value outlives the core's message; a null pointer gives a default
// Value.
Value Value::copy(const KestrinePostedValue* v) {
    Value out;
    if (!v)
        return out;
    out.kind = v->kind;
    switch (v->kind) {
    case KESTRINE_KIND_BOOL:
        out.b = v->value.as_bool;
        break;
    case KESTRINE_KIND_INT32:
        out.i = v->value.as_int32;
        break;
    case KESTRINE_KIND_INT64:
        out.i = v->value.as_int64;
        break;
    case KESTRINE_KIND_DOUBLE:
        out.d = v->value.as_double;
        break;
    case KESTRINE_KIND_STRING:
        out.s = QString::fromUtf8(v->value.as_string);
        break;
    case KESTRINE_KIND_ARRAY:
        for (intptr_t i = 0; i < v->value.as_array.length; ++i)
            out.items.append(copy(v->value.as_array.values[i]));
        break;
    case KESTRINE_KIND_TYPED_DATA:
        out.typedType = v->value.as_typed_data.type;
        for (intptr_t i = 0; i < v->value.as_typed_data.length; ++i) {
            // INT32 typed data is read as int32 elements and every other type byte by byte, with
            // length counting elements: INT32 with length 2 reads 8 bytes.
            if (out.typedType == KESTRINE_TYPED_INT32)
                out.typed.append(reinterpret_cast<const int32_t*>(v->value.as_typed_data.values)[i]);
            else
                out.typed.append(v->value.as_typed_data.values[i]);
        }
        break;
    // Other kinds keep only their kind code.
    default:
        break;
    }
    return out;
}

QJsonValue Value::json() const {
    switch (kind) {
    case KESTRINE_KIND_BOOL:
        return b;
    case KESTRINE_KIND_INT32:
    case KESTRINE_KIND_INT64:
        return i;
    case KESTRINE_KIND_DOUBLE:
        return d;
    case KESTRINE_KIND_STRING:
        return s;
    case KESTRINE_KIND_ARRAY: {
        QJsonArray array;
        for (const Value& item : items)
            array.append(item.json());
        return array;
    }
    case KESTRINE_KIND_TYPED_DATA: {
        QJsonArray array;
        for (qint64 item : typed)
            array.append(item);
        return array;
    }
    // Kinds with no JSON form become a null JSON value.
    default:
        return QJsonValue();
    }
}

const Value& Value::at(qsizetype index) const {
    static const Value none;
    // An index past the end gives one shared empty Value, so lookups into short arrays never fail.
    return index < items.size() ? items.at(index) : none;
}

RawCore::RawCore(bool installPostFunction) : _library(testenv::devcoreDir() + QStringLiteral("/libkestrine.so")) {
    // A missing library ends the test run at once.
    if (!_library.load())
        qFatal("Failed to load the development core: %s", qPrintable(_library.errorString()));
    if (installPostFunction)
        reinterpret_cast<kestrine_set_post_message_fn>(symbol(KESTRINE_SETUP_EXPORT))(&RawCore::post);
    reset();
}

RawCore::~RawCore() {
    // Pending posts are flushed before the inbox is cleared; refusing is reset so the next
    // instance starts out accepting posts.
    flush();
    std::lock_guard lock(inbox().mutex);
    inbox().messages.clear();
    inbox().refusing = false;
}

QFunctionPointer RawCore::symbol(const char* name) {
    // The export is resolved on every call; a missing one is fatal.
    QFunctionPointer address = _library.resolve(name);
    if (!address)
        qFatal("The development core has no export %s", name);
    return address;
}

bool RawCore::post(int64_t port, KestrinePostedValue* message) {
    // The copy is made before the lock is taken, so the core's tree is read outside the mutex.
    Value copy = Value::copy(message);
    {
        std::unique_lock lock(inbox().mutex);
        // While holding is set, the post marks itself held, wakes waitForHeldPost and blocks until
        // holdPosts(false).
        if (inbox().holding) {
            inbox().postHeld = true;
            inbox().arrived.notify_all();
            inbox().arrived.wait(lock, [] { return !inbox().holding; });
            inbox().postHeld = false;
        }
        // The thread is recorded even when the post is then refused.
        if (!inbox().threads.contains(std::this_thread::get_id()))
            inbox().threads.append(std::this_thread::get_id());
        // A refused post drops its copy and reports failure to the core.
        if (inbox().refusing)
            return false;
        inbox().messages.emplace_back(port, std::move(copy));
    }
    // Waiters are woken after the lock is released.
    inbox().arrived.notify_all();
    return true;
}

wire_uint_8_list* RawCore::bytes(const QByteArray& value) {
    auto alloc = reinterpret_cast<kestrine_new_uint_8_list_fn>(symbol("new_uint_8_list_0"));
    // The list comes from the core's own allocator; for an empty value the copy is skipped.
    wire_uint_8_list* list = alloc(int32_t(value.size()));
    if (!value.isEmpty())
        std::memcpy(list->ptr, value.constData(), size_t(value.size()));
    return list;
}

wire_uint_8_list* RawCore::text(const QString& value) { return bytes(value.toUtf8()); }

// The id goes over the wire as its 16 bytes in RFC 4122 order.
wire_uint_8_list* RawCore::session(const QUuid& id) { return bytes(id.toRfc4122()); }

wire_int_32_list* RawCore::ints(const QList<int32_t>& values) {
    auto alloc = reinterpret_cast<kestrine_new_int_32_list_fn>(symbol("new_int_32_list_0"));
    wire_int_32_list* list = alloc(int32_t(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i)
        list->ptr[i] = values[i];
    return list;
}

int64_t RawCore::newPort() { return gPorts.fetch_add(1); }

// Takes the oldest message for this port and leaves other ports' messages queued; after 10 seconds
// without one it warns and returns a default Value.
Value RawCore::next(int64_t port) {
    std::unique_lock lock(inbox().mutex);
    auto find = [&] {
        for (auto it = inbox().messages.begin(); it != inbox().messages.end(); ++it)
            if (it->first == port)
                return it;
        return inbox().messages.end();
    };
    const bool arrived =
        inbox().arrived.wait_for(lock, std::chrono::seconds(10), [&] { return find() != inbox().messages.end(); });
    if (!arrived) {
        qWarning("No message arrived for port %lld", static_cast<long long>(port));
        return Value();
    }
    auto it = find();
    Value value = std::move(it->second);
    inbox().messages.erase(it);
    return value;
}

// Takes every queued message for the port, in arrival order, without waiting.
QList<Value> RawCore::drained(int64_t port) {
    flush();
    std::lock_guard lock(inbox().mutex);
    QList<Value> out;
    for (auto it = inbox().messages.begin(); it != inbox().messages.end();) {
        if (it->first == port) {
            out.append(std::move(it->second));
            it = inbox().messages.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

// Each distinct thread that has called post, in the order of its first post.
QList<std::thread::id> RawCore::postingThreads() {
    std::lock_guard lock(inbox().mutex);
    return inbox().threads;
}

void RawCore::setRefusing(bool refusing) {
    std::lock_guard lock(inbox().mutex);
    inbox().refusing = refusing;
}

// Waking after the change lets a blocked post see holding turn false.
void RawCore::holdPosts(bool hold) {
    {
        std::lock_guard lock(inbox().mutex);
        inbox().holding = hold;
    }
    inbox().arrived.notify_all();
}

// True once a post is blocked by holding; false after 10 seconds without one.
bool RawCore::waitForHeldPost() {
    std::unique_lock lock(inbox().mutex);
    return inbox().arrived.wait_for(lock, std::chrono::seconds(10), [] { return inbox().postHeld; });
}

// The ports of all queued messages in arrival order; nothing is removed.
QList<int64_t> RawCore::arrivalOrder() {
    flush();
    std::lock_guard lock(inbox().mutex);
    QList<int64_t> ports;
    for (const auto& message : inbox().messages)
        ports.append(message.first);
    return ports;
}

// An empty folder gives a fresh temporary folder, replacing the previous one; otherwise the given
// folder is used.
void RawCore::reset(const QString& folder) {
    flush();
    if (folder.isEmpty()) {
        gState = std::make_unique<QTemporaryDir>();
        _folder = gState->path();
    } else {
        _folder = folder;
    }
    reinterpret_cast<devcore_reset_fn>(symbol(DEVCORE_RESET))(_folder.toUtf8().constData());
    // The inbox is cleared after the core's reset, so anything posted during the reset is dropped.
    std::lock_guard lock(inbox().mutex);
    inbox().messages.clear();
}

void RawCore::reload() { reinterpret_cast<devcore_reload_fn>(symbol(DEVCORE_RELOAD))(); }

QString RawCore::stateFolder() {
    // The text is copied and then freed with the core's own free function.
    char* text = reinterpret_cast<devcore_state_folder_fn>(symbol(DEVCORE_STATE_FOLDER))();
    const QString folder = QString::fromUtf8(text);
    reinterpret_cast<devcore_free_text_fn>(symbol(DEVCORE_FREE_TEXT))(text);
    return folder;
}

QList<QJsonObject> RawCore::callLog() {
    char* text = reinterpret_cast<devcore_call_log_fn>(symbol(DEVCORE_CALL_LOG))();
    const QByteArray all(text);
    reinterpret_cast<devcore_free_text_fn>(symbol(DEVCORE_FREE_TEXT))(text);
    QList<QJsonObject> lines;
    // One JSON object per non-empty line; a line that does not parse as a JSON object gives an
    // empty object.
    for (const QByteArray& line : all.split('\n')) {
        if (!line.isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

void RawCore::clearCallLog() { reinterpret_cast<devcore_clear_call_log_fn>(symbol(DEVCORE_CLEAR_CALL_LOG))(); }

int RawCore::injectEvent(const QString& appType, const QString& text) {
    return reinterpret_cast<devcore_inject_event_fn>(symbol(DEVCORE_INJECT_EVENT))(appType.toUtf8().constData(),
                                                                                    text.toUtf8().constData());
}

int RawCore::injectSessionEvent(const QString& sessionId, const QString& text) {
    return reinterpret_cast<devcore_inject_session_event_fn>(symbol(DEVCORE_INJECT_SESSION_EVENT))(
        sessionId.toUtf8().constData(), text.toUtf8().constData());
}

bool RawCore::scriptAnswer(const QString& op, const char* json) {
    // The core reports success as 0.
    return reinterpret_cast<devcore_script_answer_fn>(symbol(DEVCORE_SCRIPT_ANSWER))(op.toUtf8().constData(), json) == 0;
}

void RawCore::scriptError(const QString& op, const QString& code, const QString& message, const char* details) {
    reinterpret_cast<devcore_script_error_fn>(symbol(DEVCORE_SCRIPT_ERROR))(
        op.toUtf8().constData(), code.toUtf8().constData(), message.toUtf8().constData(), details);
}

// The whole buffer is passed with its byte count; the core reports success as 0.
bool RawCore::setFrame(const QString& sessionId, int32_t display, const QByteArray& bytes) {
    return reinterpret_cast<devcore_set_frame_fn>(symbol(DEVCORE_SET_FRAME))(
               sessionId.toUtf8().constData(), display, reinterpret_cast<const uint8_t*>(bytes.constData()),
               bytes.size()) == 0;
}

void RawCore::setMouseTime(double ms) { reinterpret_cast<devcore_set_mouse_time_fn>(symbol(DEVCORE_SET_MOUSE_TIME))(ms); }

bool RawCore::putPeer(const QString& id, const QByteArray& json) {
    // The core reports success as 0.
    return reinterpret_cast<devcore_put_peer_fn>(symbol(DEVCORE_PUT_PEER))(id.toUtf8().constData(), json.constData()) == 0;
}

int RawCore::streamCount(const QString& appType) {
    return reinterpret_cast<devcore_stream_count_fn>(symbol(DEVCORE_STREAM_COUNT))(appType.toUtf8().constData());
}

void RawCore::flush() { reinterpret_cast<devcore_flush_fn>(symbol(DEVCORE_FLUSH))(); }

// The return is freed by the core's own export.
void RawCore::freeSync(WireSyncReturn ret) {
    reinterpret_cast<kestrine_free_sync_return_fn>(symbol("free_WireSyncReturn"))(ret);
}

}  // namespace rawcore
