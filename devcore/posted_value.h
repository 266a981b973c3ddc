#pragma once
// Building and releasing the value trees that the core hands to the interface (replies, stream
// items, sync returns). Every tree is allocated here and released with freeValue.

#include "kestrine_abi.h"

#include <QByteArray>
#include <QJsonValue>
#include <memory>
#include <vector>

namespace devcore {

KestrinePostedValue* makeNull();
KestrinePostedValue* makeBool(bool value);
KestrinePostedValue* makeInt64(int64_t value);
KestrinePostedValue* makeDouble(double value);
KestrinePostedValue* makeString(const QByteArray& utf8);
KestrinePostedValue* makeArray(std::vector<KestrinePostedValue*> items);
KestrinePostedValue* makeInt32Data(const std::vector<int32_t>& items);

// JSON to a value tree: null, bool, integral numbers as int64, other numbers as double, texts,
// arrays; an object becomes its compact JSON text.
KestrinePostedValue* fromJson(const QJsonValue& value);

// Releases a tree built here (and its texts and element storage); null is a no-op.
void freeValue(KestrinePostedValue* value);

struct ValueDeleter {
    void operator()(KestrinePostedValue* value) const { freeValue(value); }
};
using ValuePtr = std::unique_ptr<KestrinePostedValue, ValueDeleter>;

}  // namespace devcore
