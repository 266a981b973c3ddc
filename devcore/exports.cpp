// The exported C functions of the development core: one wire_<operation> per line of the
// operation table, the list allocators, the release of sync returns, the set-up export, the
// raw frame accessor and the runner's exports.
#include "core.h"
#include "kestrine_abi.h"
#include "kestrine_op_macros.h"
#include "posted_value.h"
#include "wire_args.h"

#include <cstdlib>
#include <cstring>

using namespace devcore;

namespace {

// Native argument types of the exports.
#define DC_WIRE_String wire_uint_8_list*
#define DC_WIRE_SessionId wire_uint_8_list*
#define DC_WIRE_Bytes wire_uint_8_list*
#define DC_WIRE_OptString wire_uint_8_list*
#define DC_WIRE_I32List wire_int_32_list*
#define DC_WIRE_Bool bool
#define DC_WIRE_I32 int32_t
#define DC_WIRE_U64 uint64_t
#define DC_WIRE_Usize uintptr_t

// ", <type> <name>" for each argument; a fixed argument is still passed by the interface.
#define DC_PARAM_ARG(Type, name) , DC_WIRE_##Type name
// The fixed value is ignored here, so the export's signature keeps every argument in table order.
#define DC_PARAM_FIXED(Type, name, value) , DC_WIRE_##Type name
#define DC_PARAM(arg) KESTRINE_DISPATCH(DC_PARAM_, arg)

// "args.read<Type>("name", name);" for each argument.
#define DC_READ_ARG(Type, name) args.read##Type(#name, name);
// The table's value is not used, and the argument the interface passed is read like any other.
#define DC_READ_FIXED(Type, name, value) args.read##Type(#name, name);
#define DC_READ(arg) KESTRINE_DISPATCH(DC_READ_, arg)

#define DC_FORM_ASYNC Form::Async
#define DC_FORM_STREAM Form::Stream

}  // namespace

extern "C" {

// The interface's port comes first, then each table argument. The arguments are read into the
// ArgReader in table order, and the core runs the operation with the port to answer on.
#define DC_EXPORT_ASYNC(op, Result, ...)                                                             \
    KESTRINE_EXPORT void wire_##op(int64_t port KESTRINE_FOR_EACH(DC_PARAM, __VA_ARGS__)) {         \
        ArgReader args;                                                                            \
        KESTRINE_FOR_EACH(DC_READ, __VA_ARGS__)                                                      \
        Core::instance().callAsync(#op, Form::Async, ResultType::Result, port, args);               \
    }
// Same shape as the asynchronous export, but the core gets Form::Stream for the port.
#define DC_EXPORT_STREAM(op, Result, ...)                                                            \
    KESTRINE_EXPORT void wire_##op(int64_t port KESTRINE_FOR_EACH(DC_PARAM, __VA_ARGS__)) {         \
        ArgReader args;                                                                            \
        KESTRINE_FOR_EACH(DC_READ, __VA_ARGS__)                                                      \
        Core::instance().callAsync(#op, Form::Stream, ResultType::Result, port, args);              \
    }
// No port here. The leading `_` gives KESTRINE_SKIP_FIRST an item to remove, so the parameter list
// starts without a comma even for an operation with no arguments, and the result goes straight
// back as a WireSyncReturn.
#define DC_EXPORT_SYNC(op, Result, ...)                                                              \
    KESTRINE_EXPORT WireSyncReturn wire_##op(KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(DC_PARAM, __VA_ARGS__))) { \
        ArgReader args;                                                                            \
        KESTRINE_FOR_EACH(DC_READ, __VA_ARGS__)                                                      \
        return Core::instance().callSync(#op, ResultType::Result, args);                            \
    }

// Each line of the operation table becomes one export of its form. __VA_OPT__ adds the comma after
// Result only when the operation has arguments, and method is not used in this expansion.
#define KESTRINE_OP(FORM, op, method, Result, ...) DC_EXPORT_##FORM(op, Result __VA_OPT__(, ) __VA_ARGS__)
#include "kestrine_operations.def"
#undef KESTRINE_OP

KESTRINE_EXPORT wire_uint_8_list* new_uint_8_list_0(int32_t len) { return allocUint8List(len); }

KESTRINE_EXPORT wire_int_32_list* new_int_32_list_0(int32_t len) { return allocInt32List(len); }

// The interface hands every WireSyncReturn back here once it has read it.
KESTRINE_EXPORT void free_WireSyncReturn(WireSyncReturn ret) { freeValue(ret); }

KESTRINE_EXPORT void kestrine_set_post_message(kestrine_post_message_fn post) {
    Core::instance().setPostFunction(post);
}

KESTRINE_EXPORT const uint8_t* session_get_rgba(const char* sessionId, int32_t display) {
    if (!sessionId)
        return nullptr;
    // Session ids are lowercased, so any casing of an id finds the same session.
    return Core::instance().rgba(QString::fromUtf8(sessionId).toLower(), display);
}

KESTRINE_EXPORT char** kestrine_core_main_args(int32_t* count) {
    // Set first, so every early null return also reports zero arguments.
    if (count)
        *count = 0;
    const std::optional<QStringList> args = Core::instance().mainArgs();
    if (!args)
        return nullptr;
    // One slot more than there are arguments, left null by calloc, ends the list: three arguments
    // take four slots.
    auto** list = static_cast<char**>(std::calloc(size_t(args->size()) + 1, sizeof(char*)));
    if (!list)
        return nullptr;
    for (qsizetype i = 0; i < args->size(); ++i) {
        const QByteArray utf8 = args->at(i).toUtf8();
        list[i] = static_cast<char*>(std::malloc(size_t(utf8.size()) + 1));
        if (list[i])
            std::memcpy(list[i], utf8.constData(), size_t(utf8.size()) + 1);
    }
    if (count)
        *count = int32_t(args->size());
    return list;
}

// Releases both the strings and the array from kestrine_core_main_args, with count as returned
// there.
KESTRINE_EXPORT void free_c_args(char** args, int32_t count) {
    if (!args)
        return;
    for (int32_t i = 0; i < count; ++i)
        std::free(args[i]);
    std::free(args);
}

KESTRINE_EXPORT int32_t get_kestrine_app_name(uint16_t* buffer, int32_t capacity) {
    if (!buffer || capacity <= 0)
        return 1;
    const QString name = Core::instance().appName();
    // The name needs one unit more than its length for the terminator: an 8-unit name needs a
    // capacity of 9, and a smaller buffer gets 1 and is left unwritten.
    if (name.size() + 1 > capacity)
        return 1;
    std::memcpy(buffer, name.utf16(), size_t(name.size()) * sizeof(uint16_t));
    buffer[name.size()] = 0;
    return 0;
}

}  // extern "C"
