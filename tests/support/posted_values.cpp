/*
 * Hands out KestrinePostedValue records whose storage stays put: each node, text copy, item array
 * and byte buffer goes into its own deque, and appending to a deque never moves the elements
 * already in it, so pointers handed out earlier stay valid as a tree grows.
 */
#include "posted_values.h"

#include <atomic>

KestrinePostedValue* PostedValues::node() {
    _nodes.emplace_back();
    KestrinePostedValue* v = &_nodes.back();
    *v = KestrinePostedValue{};
    return v;
}

KestrinePostedValue* PostedValues::null() { return kind(KESTRINE_KIND_NULL); }

KestrinePostedValue* PostedValues::kind(int32_t k) {
    KestrinePostedValue* v = node();
    v->kind = k;
    return v;
}

KestrinePostedValue* PostedValues::boolean(bool b) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_BOOL);
    v->value.as_bool = b;
    return v;
}

KestrinePostedValue* PostedValues::int32(int32_t i) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_INT32);
    v->value.as_int32 = i;
    return v;
}

KestrinePostedValue* PostedValues::int64(int64_t i) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_INT64);
    v->value.as_int64 = i;
    return v;
}

KestrinePostedValue* PostedValues::real(double d) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_DOUBLE);
    v->value.as_double = d;
    return v;
}

KestrinePostedValue* PostedValues::text(const char* s) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_STRING);
    // A null text leaves the string pointer zeroed.
    if (s) {
        _texts.emplace_back(s);
        v->value.as_string = _texts.back().data();
    }
    return v;
}

KestrinePostedValue* PostedValues::list(std::initializer_list<KestrinePostedValue*> items) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_ARRAY);
    // The item pointers are copied into an owned vector that the record's array points at.
    _arrays.emplace_back(items);
    v->value.as_array.length = static_cast<intptr_t>(items.size());
    v->value.as_array.values = _arrays.back().data();
    return v;
}

KestrinePostedValue* PostedValues::typed(int32_t type, const QByteArray& bytes, intptr_t length) {
    KestrinePostedValue* v = kind(KESTRINE_KIND_TYPED_DATA);
    _bytes.push_back(bytes);
    v->value.as_typed_data.type = type;
    // The length is stored as given, not taken from the byte count, so it can count elements: two
    // int32 items in 8 bytes use length 2.
    v->value.as_typed_data.length = length;
    v->value.as_typed_data.values = reinterpret_cast<uint8_t*>(_bytes.back().data());
    return v;
}

KestrinePostedValue* PostedValues::external(int32_t type, const uint8_t* data, intptr_t length, void* peer,
                                            kestrine_release_fn release) {
    // The data is not copied; the caller keeps it alive, and the release callback is only stored
    // here.
    KestrinePostedValue* v = kind(KESTRINE_KIND_EXTERNAL_TYPED_DATA);
    v->value.as_external_typed_data.type = type;
    v->value.as_external_typed_data.length = length;
    v->value.as_external_typed_data.data = const_cast<uint8_t*>(data);
    v->value.as_external_typed_data.peer = peer;
    v->value.as_external_typed_data.callback = release;
    return v;
}

void countingRelease(intptr_t length, void* peer) {
    // The peer must be a ReleaseCounter; each release bumps its call count and keeps the last
    // length.
    auto* counter = static_cast<ReleaseCounter*>(peer);
    ++counter->calls;
    counter->lastLength = length;
}
