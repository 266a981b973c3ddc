#pragma once
// Every operation of the table as a callable with neutral arguments (empty texts and lists, a
// fixed session id, false and 0; fixed arguments with their values), for sweeps over all
// exports through the raw client.

#include "raw_core.h"

#include <functional>

namespace rawcore {

// The session id the neutral calls carry.
QUuid neutralSession();

struct OpCall {
    const char* name;
    const char* form;    // "ASYNC", "SYNC" or "STREAM"
    const char* result;  // result type word of the table
    // ASYNC and STREAM: calls the export with the port and returns an empty value;
    // SYNC: returns the copied sync return (and releases it).
    std::function<Value(int64_t port)> call;
};

// The 246 operations in table order, calling through the given client.
QList<OpCall> allOperations(RawCore& core);

}  // namespace rawcore
