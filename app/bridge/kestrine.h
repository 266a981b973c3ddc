#pragma once
// The abstract interface of the core: one method per core operation, produced from the operation
// table. Asynchronous operations return QCoro::Task<R>, synchronous ones return R and throw
// CoreCallError, streams return a CoreStream<R>. KestrineImpl implements it over the library.

#include "bridge/kestrine_types.h"

class Kestrine {
public:
    virtual ~Kestrine() = default;

#define KESTRINE_OP(FORM, op, method, R, ...) \
    virtual KESTRINE_RET_##FORM(R) method(KESTRINE_PARAMS(__VA_ARGS__)) = 0;
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
};
