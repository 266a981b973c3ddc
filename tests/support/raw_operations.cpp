/*
 * Builds, from the operation table, one callable per export that reaches the raw client's wire_
 * symbols with neutral or fixed arguments. The table macro is expanded once inside allOperations,
 * and each row's form picks R_CALL_ASYNC, R_CALL_STREAM or R_CALL_SYNC. Each argument entry is
 * expanded twice: once to its wire type for the function-pointer signature and once to the value
 * passed. Async and stream callables take the caller's port and return an empty Value, while sync
 * callables copy the return and release it through the core.
 */
#include "raw_operations.h"

#include "bridge/kestrine_op_macros.h"

namespace rawcore {

QUuid neutralSession() { return QUuid::fromString(QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8")); }

// The wire type each table type word maps to; ARG and FIXED entries both use these to build the
// parameter list.
#define R_WIRE_String wire_uint_8_list*
#define R_WIRE_SessionId wire_uint_8_list*
#define R_WIRE_Bytes wire_uint_8_list*
#define R_WIRE_OptString wire_uint_8_list*
#define R_WIRE_I32List wire_int_32_list*
#define R_WIRE_Bool bool
#define R_WIRE_I32 int32_t
#define R_WIRE_U64 uint64_t
#define R_WIRE_Usize uintptr_t
// Neutral values are expanded inside the lambda, so every call allocates fresh lists through the
// core; OptString passes a null pointer rather than an empty list.
#define R_NEUTRAL_String core->text(QString())
#define R_NEUTRAL_SessionId core->session(neutralSession())
#define R_NEUTRAL_Bytes core->bytes(QByteArray())
#define R_NEUTRAL_OptString static_cast<wire_uint_8_list*>(nullptr)
#define R_NEUTRAL_I32List core->ints({})
#define R_NEUTRAL_Bool false
#define R_NEUTRAL_I32 int32_t(0)
#define R_NEUTRAL_U64 uint64_t(0)
#define R_NEUTRAL_Usize uintptr_t(0)
// Fixed arguments carry the table's literal value; only String, Bool, I32 and U64 have a fixed
// form here.
#define R_FIXED_String(value) core->text(QStringLiteral(value))
#define R_FIXED_Bool(value) bool(value)
#define R_FIXED_I32(value) int32_t(value)
#define R_FIXED_U64(value) uint64_t(value)

// Every expanded entry starts with a comma, so the list can follow the port directly;
// KESTRINE_DISPATCH joins these prefixes with an entry to reach its ARG or FIXED variant.
#define R_TYPE_ARG(Type, name) , R_WIRE_##Type
#define R_TYPE_FIXED(Type, name, value) , R_WIRE_##Type
#define R_TYPE(arg) KESTRINE_DISPATCH(R_TYPE_, arg)
#define R_VALUE_ARG(Type, name) , R_NEUTRAL_##Type
#define R_VALUE_FIXED(Type, name, value) , R_FIXED_##Type(value)
#define R_VALUE(arg) KESTRINE_DISPATCH(R_VALUE_, arg)

// The lambda copies the client pointer, so the callable works only while that client lives; the
// port comes from the caller, and the reply is left for RawCore::next or drained.
#define R_CALL_ASYNC(op, ...)                                                                        \
    [core](int64_t port) {                                                                           \
        using Fn = void (*)(int64_t KESTRINE_FOR_EACH(R_TYPE, __VA_ARGS__));                          \
        reinterpret_cast<Fn>(core->symbol("wire_" #op))(port KESTRINE_FOR_EACH(R_VALUE, __VA_ARGS__)); \
        return Value();                                                                              \
    }
// Stream exports are called exactly like async ones; any difference lies in how many messages a
// test then reads from the port.
#define R_CALL_STREAM R_CALL_ASYNC
// Sync exports take no port, so a placeholder token is put before the comma-led list and
// KESTRINE_SKIP_FIRST drops it. For example, one String argument gives "_ , wire_uint_8_list*",
// which leaves "wire_uint_8_list*", and an export with no arguments gets an empty parameter list.
#define R_CALL_SYNC(op, ...)                                                                         \
    [core](int64_t) {                                                                                \
        using Fn = WireSyncReturn (*)(KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(R_TYPE, __VA_ARGS__))); \
        WireSyncReturn ret = reinterpret_cast<Fn>(core->symbol("wire_" #op))(                        \
            KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(R_VALUE, __VA_ARGS__)));                         \
        Value value = Value::copy(ret);                                                              \
        core->freeSync(ret);                                                                         \
        return value;                                                                                \
    }

// Each table row becomes {name, form, result type word, callable}, in table order, all calling
// through this one client.
QList<OpCall> allOperations(RawCore& client) {
    RawCore* core = &client;
    return {
#define KESTRINE_OP(FORM, op, method, Result, ...) {#op, #FORM, #Result, R_CALL_##FORM(op __VA_OPT__(, ) __VA_ARGS__)},
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
    };
}

}  // namespace rawcore
