/*
 * Implements every operation of the core interface over the loaded library. Each generated method
 * binds the export "wire_<op>" and encodes its arguments into core-allocated lists through the
 * platform. Asynchronous calls then pass a one-shot reply port whose first message replyPayload
 * turns into a payload, a CoreCallError or end of stream. Synchronous calls instead read a sync
 * return that is released exactly once. In both cases a typed decoder turns the resulting
 * CoreValue into the method's result type, throwing BridgeError on a value of the wrong kind.
 */
#include "bridge/kestrine_impl.h"

#include <QHash>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Replies

namespace bridge_detail {

namespace {
// Always throws; replyAction relies on the [[noreturn]] so that it needs no return after its last
// line.
[[noreturn]] void unsupported(const PortReceiver::Message& m) {
    // The action is named when it is a number; of anything else only the kind and size are
    // told, a malformed reply may carry a secret.
    const CoreValue action = m.value.isList() ? m.value.at(0) : CoreValue();
    const QString actionText = action.isInt() ? QString::number(action.toInt()) : action.shapeText();
    throw BridgeError(QStringLiteral("Unsupported message, action=%1 raw=%2").arg(actionText, m.value.shapeText()));
}
}  // namespace

// Checks the shape before the caller indexes into it: 0 is success and needs a payload at index 1,
// 1 is an error and needs texts at 1 and 2, 2 ends a stream at any size. For example, [1, "code",
// "msg"] gives 1, while [1, "code"] is unsupported. A read error wins over any value.
int replyAction(const PortReceiver::Message& m) {
    if (!m.readError.isEmpty()) throw BridgeError(m.readError);
    if (!m.value.isList() || m.value.size() == 0 || !m.value.at(0).isInt()) unsupported(m);
    const qint64 action = m.value.at(0).toInt();
    if (action == 0 && m.value.size() >= 2) return 0;
    if (action == 1 && m.value.size() >= 3 && m.value.at(1).isText() && m.value.at(2).isText()) return 1;
    if (action == 2) return 2;
    unsupported(m);
}

CoreValue replyPayload(const PortReceiver::Message& m) {
    switch (replyAction(m)) {
        case 0: return m.value.at(1);
        // The two texts that replyAction checked become the first two arguments of the error.
        case 1: throw CoreCallError(m.value.at(1).toText(), m.value.at(2).toText(), m.value.at(3));
        // Only action 2 gets here, and it tells stream readers that no more items follow.
        default: throw CoreStreamEnded();
    }
}

// Counters are kept per debug name and never reset, so two calls with "foo" give "foo_0" and then
// "foo_1".
QString nextPortName(const char* debugName) {
    static QHash<QByteArray, int> counters;  // UI thread only
    const int n = counters[QByteArray(debugName)]++;
    return QStringLiteral("%1_%2").arg(QLatin1String(debugName)).arg(n);
}

}  // namespace bridge_detail

// ---------------------------------------------------------------------------------------------
// Bridge object

KestrineImpl::KestrineImpl(std::unique_ptr<KestrinePlatform> platform) : _platform(std::move(platform)) {}
KestrineImpl::~KestrineImpl() = default;

// The platform is built before the setup export is bound, so a second bridge for the same instance
// is refused before the core is touched. The setup export gets ports::post before any operation
// method exists, so every reply the core posts has a receiver.
std::unique_ptr<KestrineImpl> KestrineImpl::create(KestrineWire::Lookup lookup, const void* instance) {
    auto wire = std::make_unique<KestrineWire>(std::move(lookup));
    auto platform = std::make_unique<KestrinePlatform>(std::move(wire), instance);
    auto setup = platform->wire().bindAs<kestrine_set_post_message_fn>(KestrineWire::kSetupSlot, KESTRINE_SETUP_EXPORT);
    setup(&ports::post);
    return std::make_unique<KestrineImpl>(std::move(platform));
}

// The receiver's callback holds only a weak reference. When the awaiting side is gone, lock fails
// and the message is dropped instead of being stored into freed state.
std::shared_ptr<KestrineImpl::ReplyState> KestrineImpl::openReply() {
    auto s = std::make_shared<ReplyState>();
    s->receiver = &_platform->receiver();
    std::weak_ptr<ReplyState> weak = s;
    s->port = _platform->receiver().open(
        [weak](int64_t, PortReceiver::Message m) {
            auto self = weak.lock();
            if (!self) return;
            self->message = std::move(m);
            // The waiter is cleared before it is resumed, so one handle is never resumed twice,
            // and a message that arrives before suspension is simply kept for await_ready.
            if (auto h = std::exchange(self->waiter, {})) h.resume();
        },
        /*oneShot=*/true);
    return s;
}

// Clearing the waiter stops a late callback from resuming a destroyed frame. The port is closed
// only when no reply was stored; the QPointer is null once the receiver is gone.
KestrineImpl::ReplyAwaiter::~ReplyAwaiter() {
    if (!s) return;
    s->waiter = {};
    // Abandoned before the reply came: the port closes and a late reply is dropped.
    if (!s->message && s->receiver) s->receiver->close(s->port);
}

// The operation name goes into the details, e.g. "in session_foo", while the text stays the
// message.
void KestrineImpl::abortSync(const char* debugName, const QString& text) {
    throw CoreCallError(CoreCallError::kExecuteSyncAbort, text, CoreValue(QStringLiteral("in %1").arg(QLatin1String(debugName))));
}

// A null return is refused before release, since there is nothing to free. Read errors are caught
// so that release still runs before the error is thrown. ["denied", false] becomes EXECUTE_SYNC
// "denied", [42, false] becomes EXECUTE_SYNC_ABORT, and [x, true] returns x.
CoreValue KestrineImpl::takeSyncReturn(WireSyncReturn ret, kestrine_free_sync_return_fn release) {
    if (!ret) throw CoreCallError(CoreCallError::kExecuteSyncAbort, QStringLiteral("The core gave no result"));
    CoreValue value;
    QString damage;
    try {
        value = readPostedValue(ret);
    } catch (const BridgeError& e) {
        damage = e.text();
    }
    release(ret);  // exactly once, whatever was read
    if (!damage.isEmpty()) throw CoreCallError(CoreCallError::kExecuteSyncAbort, damage);
    if (!value.isList() || value.size() != 2)
        throw CoreCallError(CoreCallError::kExecuteSyncAbort, QStringLiteral("Invalid sync return: %1").arg(value.shapeText()));
    const CoreValue ok = value.at(1);
    if (!ok.isBool())
        throw CoreCallError(CoreCallError::kExecuteSyncAbort, QStringLiteral("Invalid sync return, ok is %1").arg(ok.shapeText()));
    if (!ok.toBool()) {
        const CoreValue text = value.at(0);
        if (!text.isText()) throw CoreCallError(CoreCallError::kExecuteSyncAbort, QStringLiteral("Invalid sync error: %1").arg(text.shapeText()));
        throw CoreCallError(CoreCallError::kExecuteSync, text.toText());
    }
    return value.at(0);
}

// ---------------------------------------------------------------------------------------------
// Result decoders

namespace {
// Errors tell the kind and size of what came, never the value: a reply to a password read that
// is of the wrong kind must not put the password into a log line.
[[noreturn]] void wrongKind(const char* expected, const CoreValue& v) {
    throw BridgeError(QStringLiteral("Expected %1, got %2").arg(QLatin1String(expected), v.shapeText()));
}
// Values outside the int range are refused rather than truncated, e.g. 2147483648. The message
// leaves out the value.
int toInt32(const CoreValue& v) {
    if (!v.isInt()) wrongKind("an integer", v);
    const qint64 i = v.toInt();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
        throw BridgeError(QStringLiteral("Integer out of range: more than 32 bits"));
    return static_cast<int>(i);
}
}  // namespace

QString KestrineImpl::_wire2api_String(const CoreValue& v) {
    if (!v.isText()) wrongKind("a text", v);
    return v.toText();
}

CoreTextList KestrineImpl::_wire2api_StringList(const CoreValue& v) {
    if (!v.isList()) wrongKind("a list", v);
    return CoreTextList(v);  // elements are checked when read
}

bool KestrineImpl::_wire2api_bool(const CoreValue& v) {
    if (!v.isBool()) wrongKind("a bool", v);
    return v.toBool();
}

int KestrineImpl::_wire2api_i32(const CoreValue& v) { return toInt32(v); }

qint64 KestrineImpl::_wire2api_i64(const CoreValue& v) {
    if (!v.isInt()) wrongKind("an integer", v);
    return v.toInt();
}

double KestrineImpl::_wire2api_f64(const CoreValue& v) {
    if (!v.isDouble()) wrongKind("a double", v);
    return v.toDouble();
}

// Sizes are decoded through the signed 64-bit decoder, so they must arrive as integers.
qint64 KestrineImpl::_wire2api_usize(const CoreValue& v) { return _wire2api_i64(v); }

// Any payload kind is accepted and ignored.
void KestrineImpl::_wire2api_unit(const CoreValue&) {}

// Null means absent; any other kind must be a text.
std::optional<QString> KestrineImpl::_wire2api_opt_String(const CoreValue& v) {
    if (v.isNull()) return std::nullopt;
    return _wire2api_String(v);
}

std::optional<bool> KestrineImpl::_wire2api_opt_box_autoadd_bool(const CoreValue& v) {
    if (v.isNull()) return std::nullopt;
    return _wire2api_bool(v);
}

// Only typed data whose element type is INT32 is accepted. The copy is skipped for zero elements,
// where the data pointer need not be valid.
std::optional<QList<int>> KestrineImpl::_wire2api_opt_int_32_list(const CoreValue& v) {
    if (v.isNull()) return std::nullopt;
    if (!v.isTypedData() || v.toTypedData().type() != KESTRINE_TYPED_INT32) wrongKind("an int32 list", v);
    const CoreTypedData& d = v.toTypedData();
    QList<int> out(static_cast<qsizetype>(d.length()));
    if (d.length() > 0) std::memcpy(out.data(), d.data(), static_cast<size_t>(d.byteSize()));
    return out;
}

// The tag at index 0 selects the variant: 0 carries a text, 1 an int32, 2 an int32 and a bool.
EventToUI KestrineImpl::_wire2api_event_to_ui(const CoreValue& v) {
    if (!v.isList() || v.size() == 0 || !v.at(0).isInt()) throw BridgeError(QStringLiteral("unreachable"));
    switch (v.at(0).toInt()) {
        case 0:
            if (!v.at(1).isText()) wrongKind("a text", v.at(1));
            return EventToUI_Event{v.at(1).toText()};
        case 1: return EventToUI_Rgba{toInt32(v.at(1))};
        case 2:
            if (!v.at(2).isBool()) wrongKind("a bool", v.at(2));
            return EventToUI_Texture{toInt32(v.at(1)), v.at(2).toBool()};
        default: throw BridgeError(QStringLiteral("unreachable"));
    }
}

// ---------------------------------------------------------------------------------------------
// The operation methods, one per line of the table.

#define KI_WTYPE_String wire_uint_8_list*
// Each argument type maps to its wire type. Texts, session ids, optional texts and bytes all
// travel as a core-allocated wire_uint_8_list, as the ABI requires.
#define KI_WTYPE_SessionId wire_uint_8_list*
#define KI_WTYPE_OptString wire_uint_8_list*
#define KI_WTYPE_Bytes wire_uint_8_list*
#define KI_WTYPE_I32List wire_int_32_list*
#define KI_WTYPE_Bool bool
#define KI_WTYPE_I32 int32_t
#define KI_WTYPE_U64 uint64_t
#define KI_WTYPE_Usize uintptr_t

// These expand inside a method body where kp_ names the platform. Every list-type encoder
// allocates in the core, and ownership passes to the core once the export is called.
#define KI_ENC_String(v) kp_.api2wire_String(v)
#define KI_ENC_SessionId(v) kp_.api2wire_Uuid(v)
#define KI_ENC_OptString(v) kp_.api2wire_opt_String(v)
#define KI_ENC_Bytes(v) kp_.api2wire_uint_8_list(v)
#define KI_ENC_I32List(v) kp_.api2wire_int_32_list(v)
#define KI_ENC_Bool(v) static_cast<bool>(v)
#define KI_ENC_I32(v) static_cast<int32_t>(v)
#define KI_ENC_U64(v) static_cast<uint64_t>(v)
#define KI_ENC_Usize(v) KestrinePlatform::api2wire_usize(v)

// Converts a table literal to the API type before encoding; only these types have one, so FIXED
// with any other type does not compile.
#define KI_FIXV_String(v) QString::fromUtf8(v)
#define KI_FIXV_Bool(v) (v)
#define KI_FIXV_I32(v) (v)
#define KI_FIXV_U64(v) (v)
#define KI_FIXV_Usize(v) (v)

// Each decoder's return type must be exactly KESTRINE_RTYPE_##R, because the calling forms take R
// explicitly and the decoder pointer must match it.
#define KI_DEC_String KestrineImpl::_wire2api_String
#define KI_DEC_StringList KestrineImpl::_wire2api_StringList
#define KI_DEC_Bool KestrineImpl::_wire2api_bool
#define KI_DEC_I32 KestrineImpl::_wire2api_i32
#define KI_DEC_I64 KestrineImpl::_wire2api_i64
#define KI_DEC_F64 KestrineImpl::_wire2api_f64
#define KI_DEC_Usize KestrineImpl::_wire2api_usize
#define KI_DEC_OptString KestrineImpl::_wire2api_opt_String
#define KI_DEC_OptBool KestrineImpl::_wire2api_opt_box_autoadd_bool
#define KI_DEC_OptI32List KestrineImpl::_wire2api_opt_int_32_list
#define KI_DEC_Unit KestrineImpl::_wire2api_unit
#define KI_DEC_EventToUI KestrineImpl::_wire2api_event_to_ui

// ARG and FIXED both add a wire parameter, because fixed values are still sent to the export even
// though the method does not take them.
#define KI_WARG_ARG(T, name) , KI_WTYPE_##T
#define KI_WARG_FIXED(T, name, value) , KI_WTYPE_##T
#define KI_WARG(a) KESTRINE_DISPATCH(KI_WARG_, a)
// Drops the leading comma for sync exports, which have no port parameter: ", wire_uint_8_list*,
// int32_t" becomes "wire_uint_8_list*, int32_t".
#define KI_WARGS(...) KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(KI_WARG, __VA_ARGS__))

// Each argument is encoded into w_<name> before the export call, in table order.
#define KI_LOCAL_ARG(T, name) auto w_##name = KI_ENC_##T(name);
#define KI_LOCAL_FIXED(T, name, value) auto w_##name = KI_ENC_##T(KI_FIXV_##T(value));
#define KI_LOCAL(a) KESTRINE_DISPATCH(KI_LOCAL_, a)

#define KI_PASS_ARG(T, name) , w_##name
#define KI_PASS_FIXED(T, name, value) , w_##name
#define KI_PASS(a) KESTRINE_DISPATCH(KI_PASS_, a)
#define KI_PASSES(...) KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(KI_PASS, __VA_ARGS__))

// Binds the export "wire_" followed by the op name, e.g. "wire_session_foo", in the slot that
// slotOf gives for that op.
#define KI_BIND(op, Fn) _platform->wire().bindAs<Fn>(KestrineWire::slotOf(kestrine::Op::op), "wire_" #op)

// Binding and encoding run before callAsync, so a missing export or a bad argument throws from the
// method before any port is opened. Capturing by reference is sound because callAsync calls the
// lambda before it returns.
#define KI_METHOD_ASYNC(op, method, R, ...)                                                          \
    KESTRINE_RET_ASYNC(R) KestrineImpl::method(KESTRINE_PARAMS(__VA_ARGS__)) {                      \
        using Fn = void (*)(int64_t KESTRINE_FOR_EACH(KI_WARG, __VA_ARGS__));                        \
        Fn kfn_ = KI_BIND(op, Fn);                                                                   \
        [[maybe_unused]] KestrinePlatform& kp_ = *_platform;                                         \
        KESTRINE_FOR_EACH(KI_LOCAL, __VA_ARGS__)                                                     \
        return callAsync<KESTRINE_RTYPE_##R>(&KI_DEC_##R, [&](int64_t kport_) {                      \
            kfn_(kport_ KESTRINE_FOR_EACH(KI_PASS, __VA_ARGS__));                                    \
        });                                                                                          \
    }

// Binding and encoding are inside the lambda, so callSync turns their failures into
// EXECUTE_SYNC_ABORT that names the op.
#define KI_METHOD_SYNC(op, method, R, ...)                                                           \
    KESTRINE_RET_SYNC(R) KestrineImpl::method(KESTRINE_PARAMS(__VA_ARGS__)) {                       \
        return callSync<KESTRINE_RTYPE_##R>(#op, &KI_DEC_##R, [&]() -> WireSyncReturn {             \
            using Fn = WireSyncReturn (*)(KI_WARGS(__VA_ARGS__));                                    \
            Fn kfn_ = KI_BIND(op, Fn);                                                               \
            [[maybe_unused]] KestrinePlatform& kp_ = *_platform;                                     \
            KESTRINE_FOR_EACH(KI_LOCAL, __VA_ARGS__)                                                 \
            return kfn_(KI_PASSES(__VA_ARGS__));                                                     \
        });                                                                                          \
    }

// Arguments are encoded when the stream is listened to, so a stream that is never listened to
// leaves no list allocated in the core.
#define KI_METHOD_STREAM(op, method, R, ...)                                                         \
    KESTRINE_RET_STREAM(R) KestrineImpl::method(KESTRINE_PARAMS(__VA_ARGS__)) {                     \
        return callStream<KESTRINE_RTYPE_##R>(#op, &KI_DEC_##R, [=, this](int64_t kport_) {         \
            using Fn = void (*)(int64_t KESTRINE_FOR_EACH(KI_WARG, __VA_ARGS__));                    \
            Fn kfn_ = KI_BIND(op, Fn);                                                               \
            [[maybe_unused]] KestrinePlatform& kp_ = *_platform;                                     \
            KESTRINE_FOR_EACH(KI_LOCAL, __VA_ARGS__)                                                 \
            kfn_(kport_ KESTRINE_FOR_EACH(KI_PASS, __VA_ARGS__));                                    \
        });                                                                                          \
    }

// Each table line expands to a method definition of its form, through KI_METHOD_ASYNC,
// KI_METHOD_SYNC or KI_METHOD_STREAM.
#define KESTRINE_OP(FORM, op, method, R, ...) KI_METHOD_##FORM(op, method, R, __VA_ARGS__)
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
