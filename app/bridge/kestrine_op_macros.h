/*
 * Preprocessor helpers for the operation table (kestrine_operations.def).
 *
 * The table lists each core operation once:
 *
 *   KESTRINE_OP(FORM, operation_name, methodName, Result, args...)
 *
 *   FORM    ASYNC, SYNC or STREAM
 *   Result  String, StringList, Bool, I32, I64, F64, Usize, OptString, OptBool, OptI32List, Unit;
 *           for STREAM the item type: String or EventToUI
 *   args    zero or more of
 *             ARG(Type, name)            an argument the method takes
 *             FIXED(Type, name, value)   an argument the method always sends with `value`
 *           Type: String, SessionId, Bool, I32, U64, Usize, OptString, I32List, Bytes
 *
 * Users define KESTRINE_OP (and whatever per-argument macros they need), include the .def,
 * and undefine it again. KESTRINE_FOR_EACH(m, args...) applies m to each argument;
 * KESTRINE_SKIP_FIRST(x , a, b ...) drops x, which turns a list with a leading comma into a
 * plain list: KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(m_with_leading_comma, args...)).
 * KESTRINE_DISPATCH(prefix, ARG(...)) becomes prefix##ARG(...), so per-argument macros can tell
 * ARG from FIXED.
 */
#ifndef KESTRINE_OP_MACROS_H
#define KESTRINE_OP_MACROS_H

#define KESTRINE_PARENS ()
#define KESTRINE_EXPAND(...) KESTRINE_EXPAND4(KESTRINE_EXPAND4(KESTRINE_EXPAND4(KESTRINE_EXPAND4(__VA_ARGS__))))
#define KESTRINE_EXPAND4(...) KESTRINE_EXPAND3(KESTRINE_EXPAND3(KESTRINE_EXPAND3(KESTRINE_EXPAND3(__VA_ARGS__))))
#define KESTRINE_EXPAND3(...) KESTRINE_EXPAND2(KESTRINE_EXPAND2(KESTRINE_EXPAND2(KESTRINE_EXPAND2(__VA_ARGS__))))
#define KESTRINE_EXPAND2(...) KESTRINE_EXPAND1(KESTRINE_EXPAND1(KESTRINE_EXPAND1(KESTRINE_EXPAND1(__VA_ARGS__))))
#define KESTRINE_EXPAND1(...) __VA_ARGS__

#define KESTRINE_FOR_EACH(macro, ...) __VA_OPT__(KESTRINE_EXPAND(KESTRINE_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define KESTRINE_FOR_EACH_HELPER(macro, a1, ...) \
    macro(a1) __VA_OPT__(KESTRINE_FOR_EACH_AGAIN KESTRINE_PARENS(macro, __VA_ARGS__))
#define KESTRINE_FOR_EACH_AGAIN() KESTRINE_FOR_EACH_HELPER

#define KESTRINE_SKIP_FIRST_(x, ...) __VA_ARGS__
#define KESTRINE_SKIP_FIRST(...) KESTRINE_SKIP_FIRST_(__VA_ARGS__)

#define KESTRINE_CAT_(a, b) a##b
#define KESTRINE_DISPATCH(prefix, arg) KESTRINE_CAT_(prefix, arg)

#endif
