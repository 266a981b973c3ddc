/*
 * Builds the value trees that the core hands to the interface and releases them again. Each
 * builder gets a zero-filled node from make, sets its kind and fills the matching union member;
 * texts and element storage get their own new[] buffers. fromJson turns a JSON value into such a
 * tree recursively, and freeValue walks a tree releasing each buffer by kind before its node. An
 * array owns the nodes it points to, so freeing the root frees the whole tree.
 */
#include "posted_value.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstring>

namespace devcore {

namespace {

KestrinePostedValue* make(int32_t kind) {
    auto* value = new KestrinePostedValue;
    // Zero-filling leaves every union member not set by the caller at zero or null, so a node of a
    // plain kind owns nothing beyond itself.
    std::memset(value, 0, sizeof(*value));
    value->kind = kind;
    return value;
}

}  // namespace

KestrinePostedValue* makeNull() { return make(KESTRINE_KIND_NULL); }

KestrinePostedValue* makeBool(bool b) {
    auto* value = make(KESTRINE_KIND_BOOL);
    value->value.as_bool = b;
    return value;
}

KestrinePostedValue* makeInt64(int64_t i) {
    auto* value = make(KESTRINE_KIND_INT64);
    value->value.as_int64 = i;
    return value;
}

KestrinePostedValue* makeDouble(double d) {
    auto* value = make(KESTRINE_KIND_DOUBLE);
    value->value.as_double = d;
    return value;
}

KestrinePostedValue* makeString(const QByteArray& utf8) {
    auto* value = make(KESTRINE_KIND_STRING);
    // One extra byte holds the terminating NUL; an empty text gets a one-byte buffer holding only
    // '\0'.
    char* text = new char[size_t(utf8.size()) + 1];
    std::memcpy(text, utf8.constData(), size_t(utf8.size()));
    text[utf8.size()] = '\0';
    value->value.as_string = text;
    return value;
}

KestrinePostedValue* makeArray(std::vector<KestrinePostedValue*> items) {
    auto* value = make(KESTRINE_KIND_ARRAY);
    value->value.as_array.length = intptr_t(items.size());
    // The block is one slot longer than length, so an empty list still gets a real allocation; the
    // array takes over ownership of the item pointers.
    value->value.as_array.values = new KestrinePostedValue*[items.size() + 1];
    for (size_t i = 0; i < items.size(); ++i)
        value->value.as_array.values[i] = items[i];
    return value;
}

KestrinePostedValue* makeInt32Data(const std::vector<int32_t>& items) {
    auto* value = make(KESTRINE_KIND_TYPED_DATA);
    value->value.as_typed_data.type = KESTRINE_TYPED_INT32;
    value->value.as_typed_data.length = intptr_t(items.size());
    // Stored as int32 and exposed as bytes; freeValue casts back to int32_t* so delete[] matches
    // this allocation.
    auto* storage = new int32_t[items.size() + 1];
    for (size_t i = 0; i < items.size(); ++i)
        storage[i] = items[i];
    value->value.as_typed_data.values = reinterpret_cast<uint8_t*>(storage);
    return value;
}

KestrinePostedValue* fromJson(const QJsonValue& json) {
    switch (json.type()) {
    case QJsonValue::Bool:
        return makeBool(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // Whole finite numbers below 9e18 in magnitude become int64, so 3.0 gives 3 while 2.5,
        // 1e19 or NaN stay double; the bound keeps the cast inside int64's range.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e18)
            return makeInt64(int64_t(d));
        return makeDouble(d);
    }
    case QJsonValue::String:
        return makeString(json.toString().toUtf8());
    case QJsonValue::Array: {
        std::vector<KestrinePostedValue*> items;
        for (const QJsonValue& item : json.toArray())
            items.push_back(fromJson(item));
        return makeArray(std::move(items));
    }
    case QJsonValue::Object:
        // Objects have no node kind of their own and travel as compact JSON text, e.g. {"a":1}.
        return makeString(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return makeNull();
}

void freeValue(KestrinePostedValue* value) {
    if (!value)
        return;
    switch (value->kind) {
    case KESTRINE_KIND_STRING:
        delete[] value->value.as_string;
        break;
    case KESTRINE_KIND_ARRAY:
        // Children are released first, recursively, then the block of pointers that held them.
        for (intptr_t i = 0; i < value->value.as_array.length; ++i)
            freeValue(value->value.as_array.values[i]);
        delete[] value->value.as_array.values;
        break;
    case KESTRINE_KIND_TYPED_DATA:
        delete[] reinterpret_cast<int32_t*>(value->value.as_typed_data.values);
        break;
    default:
        break;
    }
    delete value;
}

}  // namespace devcore
