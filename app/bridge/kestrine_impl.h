#pragma once
// The bridge object over the opened core library: one method per core operation (from the
// operation table), the three calling forms and the result decoders.
//
//   asynchronous  binds the export, encodes the arguments, opens a one-shot reply port and calls
//                 the export before the method returns; a missing export throws from the method
//                 itself. The task completes with the first message on the port.
//   synchronous   calls the export and decodes its sync return, which is released exactly once
//                 with free_WireSyncReturn; failures are CoreCallError "EXECUTE_SYNC" (the core
//                 said no) or "EXECUTE_SYNC_ABORT" (the call could not be made or decoded).
//   stream        a CoreStream; nothing reaches the core until it is listened to.

#include "bridge/kestrine.h"
#include "bridge/kestrine_platform.h"

#include "foundation/spawn.h"

#include <coroutine>
#include <memory>

class KestrineImpl : public Kestrine {
public:
    explicit KestrineImpl(std::unique_ptr<KestrinePlatform> platform);
    ~KestrineImpl() override;

    // The factory: the wire over the library's look-up, the platform (refused when `instance`
    // already has one), the post function handed to the core, then the bridge.
    static std::unique_ptr<KestrineImpl> create(KestrineWire::Lookup lookup, const void* instance);

    KestrinePlatform& platform() { return *_platform; }

#define KESTRINE_OP(FORM, op, method, R, ...) \
    KESTRINE_RET_##FORM(R) method(KESTRINE_PARAMS(__VA_ARGS__)) override;
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP

    // Result decoders; each throws BridgeError for a payload of the wrong kind.
    static QString _wire2api_String(const CoreValue& v);
    static CoreTextList _wire2api_StringList(const CoreValue& v);
    static bool _wire2api_bool(const CoreValue& v);
    static int _wire2api_i32(const CoreValue& v);
    static qint64 _wire2api_i64(const CoreValue& v);
    static double _wire2api_f64(const CoreValue& v);
    static qint64 _wire2api_usize(const CoreValue& v);
    static void _wire2api_unit(const CoreValue& v);
    static std::optional<QString> _wire2api_opt_String(const CoreValue& v);
    static std::optional<bool> _wire2api_opt_box_autoadd_bool(const CoreValue& v);
    static std::optional<QList<int>> _wire2api_opt_int_32_list(const CoreValue& v);
    static EventToUI _wire2api_event_to_ui(const CoreValue& v);
    // Reads and releases a sync return (release called exactly once); ok=false and damage become
    // CoreCallError.
    static CoreValue takeSyncReturn(WireSyncReturn ret, kestrine_free_sync_return_fn release);

    // The calling forms, for the generated methods (and for callers that reach an export outside
    // the table). `call` binds and calls the export; it must not be a coroutine.
    template <typename R, typename Call>
    QCoro::Task<R> callAsync(R (*decode)(const CoreValue&), Call&& call);
    template <typename R, typename Call>
    R callSync(const char* debugName, R (*decode)(const CoreValue&), Call&& call);
    template <typename T, typename Call>
    CoreStream<T> callStream(const char* debugName, T (*decode)(const CoreValue&), Call&& call) {
        return CoreStream<T>(&_platform->receiver(), debugName, decode, std::forward<Call>(call));
    }

private:
    struct ReplyState {
        QPointer<PortReceiver> receiver;
        int64_t port = 0;
        std::optional<PortReceiver::Message> message;
        std::coroutine_handle<> waiter;
    };
    // Holds a plain pointer: the awaiting frame keeps the state alive, and the destructor is
    // harmless when run more than once.
    struct ReplyAwaiter {
        ReplyState* s;
        ~ReplyAwaiter();
        bool await_ready() const noexcept { return s->message.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
        PortReceiver::Message await_resume() { return std::move(*s->message); }
    };
    std::shared_ptr<ReplyState> openReply();
    template <typename R>
    static QCoro::Task<R> awaitReply(std::shared_ptr<ReplyState> s, R (*decode)(const CoreValue&));

    [[noreturn]] static void abortSync(const char* debugName, const QString& text);

    std::unique_ptr<KestrinePlatform> _platform;
};

template <typename R>
QCoro::Task<R> KestrineImpl::awaitReply(std::shared_ptr<ReplyState> s, R (*decode)(const CoreValue&)) {
    PortReceiver::Message m = co_await ReplyAwaiter{s.get()};
    if constexpr (std::is_void_v<R>) {
        decode(bridge_detail::replyPayload(m));
        co_return;
    } else {
        co_return decode(bridge_detail::replyPayload(m));
    }
}

template <typename R, typename Call>
QCoro::Task<R> KestrineImpl::callAsync(R (*decode)(const CoreValue&), Call&& call) {
    std::shared_ptr<ReplyState> s = openReply();
    try {
        call(s->port);
    } catch (...) {
        _platform->receiver().close(s->port);
        throw;
    }
    return awaitReply<R>(std::move(s), decode);
}

template <typename R, typename Call>
R KestrineImpl::callSync(const char* debugName, R (*decode)(const CoreValue&), Call&& call) {
    kestrine_free_sync_return_fn release = nullptr;
    WireSyncReturn ret = nullptr;
    try {
        release = _platform->wire().freeSyncReturn();
        ret = call();
    } catch (const CoreCallError&) {
        throw;
    } catch (...) {
        abortSync(debugName, currentExceptionText());
    }
    CoreValue payload = takeSyncReturn(ret, release);
    try {
        return decode(payload);
    } catch (const CoreCallError&) {
        throw;
    } catch (...) {
        abortSync(debugName, currentExceptionText());
    }
}
