// A stand-in core for the bridge tests; see fakecore.h.
#include "fakecore.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Marks every export below as a C-linkage symbol visible in the library, so tests can find each
// one by its unmangled name.
#define FC_EXPORT extern "C" KESTRINE_EXPORT

namespace {

// ---- values -------------------------------------------------------------------------------

size_t widthOf(int32_t type) {
    switch (type) {
        case KESTRINE_TYPED_INT16:
        case KESTRINE_TYPED_UINT16: return 2;
        case KESTRINE_TYPED_INT32:
        case KESTRINE_TYPED_UINT32:
        case KESTRINE_TYPED_FLOAT32: return 4;
        case KESTRINE_TYPED_INT64:
        case KESTRINE_TYPED_UINT64:
        case KESTRINE_TYPED_FLOAT64: return 8;
        default: return 1;
    }
}

// Makes a deep copy. The struct is copied first, then each buffer it owns (string, array slots,
// typed-data bytes) is replaced by a new copy. Other kinds keep their copied fields as they are. A
// null input gives null, which is how a script can queue "nothing".
KestrinePostedValue* copyValue(const KestrinePostedValue* v) {
    if (!v) return nullptr;
    auto* c = new KestrinePostedValue(*v);
    switch (v->kind) {
        case KESTRINE_KIND_STRING:
            // strdup is used so freeValue can release the string with free().
            if (v->value.as_string) c->value.as_string = strdup(v->value.as_string);
            break;
        case KESTRINE_KIND_ARRAY:
            if (v->value.as_array.length > 0 && v->value.as_array.values) {
                // Each element is copied recursively, so nested arrays are copied deeply too. An
                // empty array keeps the source's pointer unchanged.
                c->value.as_array.values = new KestrinePostedValue*[v->value.as_array.length];
                for (intptr_t i = 0; i < v->value.as_array.length; ++i) c->value.as_array.values[i] = copyValue(v->value.as_array.values[i]);
            }
            break;
        case KESTRINE_KIND_TYPED_DATA: {
            const auto& t = v->value.as_typed_data;
            if (t.values && t.length > 0) {
                const size_t bytes = static_cast<size_t>(t.length) * widthOf(t.type);
                c->value.as_typed_data.values = new uint8_t[bytes];
                std::memcpy(c->value.as_typed_data.values, t.values, bytes);
            }
            break;
        }
        default: break;
    }
    return c;
}

// Mirrors copyValue: it frees the same owned buffers, recursing through arrays, then the node
// itself. It must only be given values built by copyValue or the mk helpers, because the
// allocators have to match.
void freeValue(KestrinePostedValue* v) {
    if (!v) return;
    switch (v->kind) {
        case KESTRINE_KIND_STRING: free(v->value.as_string); break;
        case KESTRINE_KIND_ARRAY:
            if (v->value.as_array.length > 0 && v->value.as_array.values) {
                for (intptr_t i = 0; i < v->value.as_array.length; ++i) freeValue(v->value.as_array.values[i]);
                delete[] v->value.as_array.values;
            }
            break;
        case KESTRINE_KIND_TYPED_DATA: delete[] v->value.as_typed_data.values; break;
        default: break;
    }
    delete v;
}

KestrinePostedValue* mkText(const std::string& s) {
    auto* v = new KestrinePostedValue{};
    v->kind = KESTRINE_KIND_STRING;
    v->value.as_string = strdup(s.c_str());
    return v;
}
KestrinePostedValue* mkInt(int64_t i) {
    auto* v = new KestrinePostedValue{};
    v->kind = KESTRINE_KIND_INT64;
    v->value.as_int64 = i;
    return v;
}
KestrinePostedValue* mkBool(bool b) {
    auto* v = new KestrinePostedValue{};
    v->kind = KESTRINE_KIND_BOOL;
    v->value.as_bool = b;
    return v;
}
// Value-initialized, so the kind and the whole value are zero.
KestrinePostedValue* mkNull() { return new KestrinePostedValue{}; }
// Takes ownership of the items; they are freed together with the list by freeValue.
KestrinePostedValue* mkList(std::vector<KestrinePostedValue*> items) {
    auto* v = new KestrinePostedValue{};
    v->kind = KESTRINE_KIND_ARRAY;
    v->value.as_array.length = static_cast<intptr_t>(items.size());
    v->value.as_array.values = new KestrinePostedValue*[items.size()];
    for (size_t i = 0; i < items.size(); ++i) v->value.as_array.values[i] = items[i];
    return v;
}

// ---- state --------------------------------------------------------------------------------

struct Worker {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    Worker() {
        std::thread([this] {
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock lock(mutex);
                    // The predicate guards against spurious wakeups, so an empty queue is never
                    // popped.
                    cv.wait(lock, [this] { return !jobs.empty(); });
                    job = std::move(jobs.front());
                    jobs.pop_front();
                }
                // The job runs outside the lock, so it can queue more work through run() without
                // deadlocking.
                job();
            }
        }).detach();
    }
    void run(std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            jobs.push_back(std::move(job));
        }
        cv.notify_one();
    }
};

struct State {
    std::mutex mutex;
    kestrine_post_message_fn post = nullptr;
    int setupCount = 0;
    int freeCount = 0;
    int listsOutstanding = 0;
    std::string log;
    // Backs the pointer that fakecore_log returns, so that pointer stays valid while new calls
    // keep appending to log.
    std::string logCopy;
    // Maps each op to its queue of pending scripted answers; each call of the op takes the front
    // entry.
    std::map<std::string, std::deque<KestrinePostedValue*>> scripts;  // nullptr = "nothing"
    // Holds the most recent non-zero port each op was called with, for tests that post stream
    // items later.
    std::map<std::string, int64_t> lastPort;
    // Not owned; it points into the test's buffer, which has to outlive any session_get_rgba call.
    const uint8_t* frame = nullptr;
    uint64_t frameSize = 0;
};

// Never destroyed: the worker may still run while the process exits.
State& state() {
    static State* s = new State;
    return *s;
}
Worker& worker() {
    static Worker* w = new Worker;
    return *w;
}

// ---- arguments ----------------------------------------------------------------------------

std::string listArg(wire_uint_8_list* l, bool hex = false) {
    // Example: the bytes "ab" give "2:ab". With hex, the bytes 0x01 0xff give "2:01ff".
    if (!l) return "null";
    std::string out = std::to_string(l->len) + ":";
    for (int32_t i = 0; i < l->len; ++i) {
        if (hex) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", l->ptr[i]);
            out += b;
        } else {
            out += static_cast<char>(l->ptr[i]);
        }
    }
    return out;
}
// A null list gives an empty string. The text is taken by length, so it needs no terminator.
std::string textOf(wire_uint_8_list* l) { return l ? std::string(reinterpret_cast<char*>(l->ptr), static_cast<size_t>(l->len)) : std::string(); }
// Example: {0, 2} logs as "2:0,2".
std::string intList(wire_int_32_list* l) {
    if (!l) return "null";
    std::string out = std::to_string(l->len) + ":";
    for (int32_t i = 0; i < l->len; ++i) {
        if (i) out += ',';
        out += std::to_string(l->ptr[i]);
    }
    return out;
}
// Releases a list from new_uint_8_list_0 and lowers the outstanding count. Callers take any text
// they need with textOf before calling this, because the buffer is deleted here.
void consume(wire_uint_8_list* l) {
    if (!l) return;
    std::lock_guard lock(state().mutex);
    --state().listsOutstanding;
    delete[] l->ptr;
    delete l;
}
void consume(wire_int_32_list* l) {
    if (!l) return;
    std::lock_guard lock(state().mutex);
    --state().listsOutstanding;
    delete[] l->ptr;
    delete l;
}

// Atomic because logCall reads it without holding the state mutex.
std::atomic<bool> gQuiet{false};

void logCall(const std::string& line, const char* op, int64_t port = 0) {
    // While quiet, neither the log line nor the port is recorded, so fakecore_last_port also stops
    // updating.
    if (gQuiet) return;
    std::lock_guard lock(state().mutex);
    state().log += line + "\n";
    // Sync ops pass port 0, so they never enter lastPort.
    if (port) state().lastPort[op] = port;
}

// The scripted answer of op, when one is queued: (true, answer) else (false, _).
std::pair<bool, KestrinePostedValue*> scripted(const char* op) {
    std::lock_guard lock(state().mutex);
    auto it = state().scripts.find(op);
    // A missing or used-up script falls back to the op's default answer. A queued nullptr still
    // counts as scripted.
    if (it == state().scripts.end() || it->second.empty()) return {false, nullptr};
    KestrinePostedValue* v = it->second.front();
    it->second.pop_front();
    return {true, v};
}

// Posts the async reply from the worker: the script, or [0, payload].
void reply(const char* op, int64_t port, KestrinePostedValue* payload) {
    // A scripted answer replaces the whole message, so the unused default payload is freed here.
    auto [has, answer] = scripted(op);
    KestrinePostedValue* message = nullptr;
    if (has) {
        freeValue(payload);
        message = answer;
    } else {
        // Default reply shape: a two-element list whose first element is 0 and whose second is the
        // payload. For example, main_get_option("k") posts [0, "value:k"].
        message = mkList({mkInt(0), payload});
    }
    // A null scripted answer posts nothing, so the caller's port never gets a reply.
    if (!message) return;
    worker().run([port, message] {
        // The callback is read at run time, not when the job is queued, so a later
        // kestrine_set_post_message takes effect for replies still pending.
        kestrine_post_message_fn post = state().post;
        if (post) post(port, message);
        // The message is freed right after post returns, so the receiver must copy anything it
        // keeps.
        freeValue(message);
    });
}

WireSyncReturn syncReturn(const char* op, KestrinePostedValue* payload) {
    auto [has, answer] = scripted(op);
    if (has) {
        freeValue(payload);
        return answer;
    }
    // Default sync return: [payload, true]. A scripted answer, including nullptr, is returned
    // instead, and the caller releases it through free_WireSyncReturn.
    return mkList({payload, mkBool(true)});
}

}  // namespace

// ---- the core's side of the ABI -------------------------------------------------------------

FC_EXPORT void kestrine_set_post_message(kestrine_post_message_fn post) {
    std::lock_guard lock(state().mutex);
    state().post = post;
    ++state().setupCount;
}

FC_EXPORT wire_uint_8_list* new_uint_8_list_0(int32_t len) {
    // At least one byte is allocated, so ptr is never null even for len 0. The len field keeps the
    // value that was asked for.
    auto* l = new wire_uint_8_list{new uint8_t[len > 0 ? len : 1], len};
    std::lock_guard lock(state().mutex);
    // Every list handed out is counted until consume releases it, so a leftover count means an
    // export was never given the list.
    ++state().listsOutstanding;
    return l;
}

FC_EXPORT wire_int_32_list* new_int_32_list_0(int32_t len) {
    auto* l = new wire_int_32_list{new int32_t[len > 0 ? len : 1], len};
    std::lock_guard lock(state().mutex);
    ++state().listsOutstanding;
    return l;
}

// Only non-null returns are counted, which matches fakecore_free_count.
FC_EXPORT void free_WireSyncReturn(WireSyncReturn ret) {
    if (!ret) return;
    {
        std::lock_guard lock(state().mutex);
        ++state().freeCount;
    }
    freeValue(ret);
}

FC_EXPORT const uint8_t* session_get_rgba(const char* sessionId, int32_t display) {
    // logCall takes the mutex and releases it before the lock below, because std::mutex cannot be
    // locked twice by one thread.
    logCall(std::string("session_get_rgba ") + (sessionId ? sessionId : "null") + " " + std::to_string(display), "session_get_rgba");
    std::lock_guard lock(state().mutex);
    return state().frame;
}

// Asynchronous operations.
FC_EXPORT void wire_main_get_option(int64_t port, wire_uint_8_list* key) {
    logCall("main_get_option " + listArg(key), "main_get_option", port);
    // The key text is taken before consume deletes the buffer.
    std::string k = textOf(key);
    consume(key);
    reply("main_get_option", port, mkText("value:" + k));
}

FC_EXPORT void wire_main_set_option(int64_t port, wire_uint_8_list* key, wire_uint_8_list* value) {
    logCall("main_set_option " + listArg(key) + " " + listArg(value), "main_set_option", port);
    consume(key);
    consume(value);
    reply("main_set_option", port, mkNull());
}

// Generates a no-argument async unit op: it logs the bare name, records the port and replies [0,
// null] unless a script is queued.
#define FC_UNIT_ASYNC0(op)                                                  \
    FC_EXPORT void wire_##op(int64_t port) {                                \
        logCall(#op, #op, port);                                            \
        reply(#op, port, mkNull());                                         \
    }
// As above, with one byte-list argument logged as "<len>:<text>" and then released.
#define FC_UNIT_ASYNC1(op)                                                  \
    FC_EXPORT void wire_##op(int64_t port, wire_uint_8_list* a) {           \
        logCall(std::string(#op " ") + listArg(a), #op, port);              \
        consume(a);                                                         \
        reply(#op, port, mkNull());                                         \
    }
FC_UNIT_ASYNC0(cm_init)
FC_UNIT_ASYNC0(main_update_temporary_password)
FC_UNIT_ASYNC1(main_device_id)
FC_UNIT_ASYNC1(main_device_name)
FC_UNIT_ASYNC1(main_set_home_dir)

FC_EXPORT void wire_main_init(int64_t port, wire_uint_8_list* appDir, wire_uint_8_list* customClientConfig) {
    logCall("main_init " + listArg(appDir) + " " + listArg(customClientConfig), "main_init", port);
    consume(appDir);
    consume(customClientConfig);
    reply("main_init", port, mkNull());
}

FC_EXPORT void wire_main_http_request(int64_t port, wire_uint_8_list* url, wire_uint_8_list* method, wire_uint_8_list* body,
                                      wire_uint_8_list* header) {
    logCall("main_http_request " + listArg(url) + " " + listArg(method) + " " + listArg(body) + " " + listArg(header),
            "main_http_request", port);
    consume(url);
    consume(method);
    consume(body);
    consume(header);
    reply("main_http_request", port, mkNull());
}

FC_EXPORT void wire_plugin_event(int64_t port, wire_uint_8_list* id, wire_uint_8_list* peer, wire_uint_8_list* event) {
    // The event bytes are logged in hex because they may not be printable.
    logCall("plugin_event " + listArg(id) + " " + listArg(peer) + " " + listArg(event, true), "plugin_event", port);
    consume(id);
    consume(peer);
    consume(event);
    reply("plugin_event", port, mkNull());
}

// Synchronous operations.
FC_EXPORT WireSyncReturn wire_main_get_option_sync(wire_uint_8_list* key) {
    logCall("main_get_option_sync " + listArg(key), "main_get_option_sync");
    std::string k = textOf(key);
    consume(key);
    return syncReturn("main_get_option_sync", mkText("value:" + k));
}

FC_EXPORT WireSyncReturn wire_main_get_local_option(wire_uint_8_list* key) {
    logCall("main_get_local_option " + listArg(key), "main_get_local_option");
    std::string k = textOf(key);
    consume(key);
    return syncReturn("main_get_local_option", mkText("local:" + k));
}

FC_EXPORT WireSyncReturn wire_translate(wire_uint_8_list* name, wire_uint_8_list* locale) {
    logCall("translate " + listArg(name) + " " + listArg(locale), "translate");
    std::string text = textOf(name) + "@" + textOf(locale);
    consume(name);
    consume(locale);
    return syncReturn("translate", mkText(text));
}

// This export writes no log line; it only returns the scripted or default answer.
FC_EXPORT WireSyncReturn wire_main_init_input_source() { return syncReturn("main_init_input_source", mkNull()); }

FC_EXPORT WireSyncReturn wire_session_get_rgba_size(wire_uint_8_list* sessionId, uintptr_t display) {
    logCall("session_get_rgba_size " + listArg(sessionId, true) + " " + std::to_string(display), "session_get_rgba_size");
    consume(sessionId);
    // The size is read into a local under the lock, which is released before syncReturn, because
    // scripted() takes the same mutex again.
    uint64_t size;
    {
        std::lock_guard lock(state().mutex);
        size = state().frameSize;
    }
    return syncReturn("session_get_rgba_size", mkInt(static_cast<int64_t>(size)));
}

FC_EXPORT WireSyncReturn wire_session_next_rgba(wire_uint_8_list* sessionId, uintptr_t display) {
    logCall("session_next_rgba " + listArg(sessionId, true) + " " + std::to_string(display), "session_next_rgba");
    consume(sessionId);
    return syncReturn("session_next_rgba", mkNull());
}

FC_EXPORT WireSyncReturn wire_session_add_existed_sync(wire_uint_8_list* id, wire_uint_8_list* sessionId, wire_int_32_list* displays) {
    logCall("session_add_existed_sync " + listArg(id) + " " + listArg(sessionId, true) + " " + intList(displays),
            "session_add_existed_sync");
    consume(id);
    consume(sessionId);
    consume(displays);
    // The default payload is an empty string.
    return syncReturn("session_add_existed_sync", mkText(""));
}

// Streams: the port is kept; tests post the items through fakecore_post.
FC_EXPORT void wire_start_global_event_stream(int64_t port, wire_uint_8_list* appType) {
    logCall("start_global_event_stream " + listArg(appType), "start_global_event_stream", port);
    consume(appType);
}

FC_EXPORT void wire_session_start(int64_t port, wire_uint_8_list* sessionId, wire_uint_8_list* id) {
    logCall("session_start " + listArg(sessionId, true) + " " + listArg(id), "session_start", port);
    consume(sessionId);
    consume(id);
}

// ---- test controls ------------------------------------------------------------------------

FC_EXPORT void fakecore_reset() {
    // The post callback and any jobs already queued on the worker are kept. The outstanding-list
    // count is zeroed even if lists are still held.
    std::lock_guard lock(state().mutex);
    state().log.clear();
    // Queued answers are owned copies, so they are freed before the map is cleared.
    for (auto& [op, queue] : state().scripts)
        for (KestrinePostedValue* v : queue) freeValue(v);
    state().scripts.clear();
    state().lastPort.clear();
    state().freeCount = 0;
    state().listsOutstanding = 0;
    state().setupCount = 0;
    state().frame = nullptr;
    state().frameSize = 0;
}

FC_EXPORT void fakecore_script(const char* op, const KestrinePostedValue* answer) {
    // The copy is made before the lock is taken; the test keeps ownership of its own answer.
    KestrinePostedValue* copy = copyValue(answer);
    std::lock_guard lock(state().mutex);
    state().scripts[op].push_back(copy);
}

FC_EXPORT bool fakecore_post(int64_t port, const KestrinePostedValue* message) {
    kestrine_post_message_fn post;
    {
        // The callback is read under the lock but called outside it, so the callback can re-enter
        // the exports without deadlocking.
        std::lock_guard lock(state().mutex);
        post = state().post;
    }
    // Returns false when no callback is set. The message is neither copied nor freed here; it
    // stays the caller's.
    return post && post(port, const_cast<KestrinePostedValue*>(message));
}

FC_EXPORT int64_t fakecore_last_port(const char* op) {
    std::lock_guard lock(state().mutex);
    auto it = state().lastPort.find(op);
    // Gives 0 for an op that was never called with a port.
    return it == state().lastPort.end() ? 0 : it->second;
}

FC_EXPORT const char* fakecore_log() {
    std::lock_guard lock(state().mutex);
    // Copying into logCopy keeps the returned pointer stable until the next call, even while other
    // threads log.
    state().logCopy = state().log;
    return state().logCopy.c_str();
}

FC_EXPORT int fakecore_free_count() {
    std::lock_guard lock(state().mutex);
    return state().freeCount;
}

FC_EXPORT int fakecore_lists_outstanding() {
    std::lock_guard lock(state().mutex);
    return state().listsOutstanding;
}

FC_EXPORT int fakecore_setup_count() {
    std::lock_guard lock(state().mutex);
    return state().setupCount;
}

FC_EXPORT void fakecore_set_frame(const uint8_t* data, uint64_t size) {
    std::lock_guard lock(state().mutex);
    state().frame = data;
    state().frameSize = size;
}

FC_EXPORT void fakecore_run_on_worker(void (*fn)(void*), void* arg) {
    // The job goes onto the same queue as async replies, so it runs after every reply already
    // pending.
    worker().run([fn, arg] { fn(arg); });
}

// Only the flag changes; calls made while quiet are not logged later.
FC_EXPORT void fakecore_quiet(bool quiet) { gQuiet = quiet; }
