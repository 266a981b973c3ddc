#pragma once
// Builds KestrinePostedValue trees in tests, the way a core lays them out. The builder owns every
// node, text and array it hands out; they live as long as the builder.

#include "bridge/kestrine_abi.h"

#include <QByteArray>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

class PostedValues {
public:
    KestrinePostedValue* null();
    KestrinePostedValue* boolean(bool b);
    KestrinePostedValue* int32(int32_t i);
    KestrinePostedValue* int64(int64_t i);
    KestrinePostedValue* real(double d);
    KestrinePostedValue* text(const char* s);  // null s: a text record with a null pointer
    KestrinePostedValue* list(std::initializer_list<KestrinePostedValue*> items);
    KestrinePostedValue* typed(int32_t type, const QByteArray& bytes, intptr_t length);
    KestrinePostedValue* external(int32_t type, const uint8_t* data, intptr_t length, void* peer, kestrine_release_fn release);
    KestrinePostedValue* kind(int32_t kind);  // a record of any kind code, value zeroed

    // [0, payload], [1, code, message, details], [payload, ok] ...
    KestrinePostedValue* ok(KestrinePostedValue* payload) { return list({int32(0), payload}); }
    KestrinePostedValue* error(const char* code, const char* message) { return list({int32(1), text(code), text(message), null()}); }
    KestrinePostedValue* end() { return list({int32(2)}); }
    KestrinePostedValue* syncReturn(KestrinePostedValue* payload, KestrinePostedValue* ok) { return list({payload, ok}); }

private:
    KestrinePostedValue* node();
    std::deque<KestrinePostedValue> _nodes;
    std::deque<std::string> _texts;
    std::deque<std::vector<KestrinePostedValue*>> _arrays;
    std::deque<QByteArray> _bytes;
};

// Counts release callbacks of kind 8 values made by tests (peer = the counter to bump).
void countingRelease(intptr_t length, void* peer);
struct ReleaseCounter {
    int calls = 0;
    intptr_t lastLength = -1;
};
