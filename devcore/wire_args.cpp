/*
 * Hands out list records whose storage is zeroed, and records every pointer it gives out in a
 * process-wide set. ArgReader later accepts a list only if it can remove that pointer from the
 * set, so each list is taken back once; it then copies the contents, frees the list, and appends a
 * JSON value. Every read appends exactly one name and one value, with null on failure, so names()
 * and values() stay index-aligned. Only the first failure message is kept.
 */
#include "wire_args.h"

#include <QStringDecoder>
#include <QUuid>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace devcore {

namespace {

// Lists handed out and not yet passed back; guards against foreign or twice-passed pointers.
struct ListRegistry {
    // Serializes add and take, so lists can be allocated and returned from different threads.
    std::mutex mutex;
    std::unordered_set<const void*> live;

    void add(const void* list) {
        std::lock_guard lock(mutex);
        live.insert(list);
    }
    bool take(const void* list) {
        std::lock_guard lock(mutex);
        // erase reports 1 only when the pointer was present, so passing the same list a second
        // time returns false.
        return live.erase(list) == 1;
    }
};

ListRegistry& registry() {
    static ListRegistry instance;
    return instance;
}

}  // namespace

namespace {

// A list record with zeroed storage for len elements (one spare, so an empty list still has a
// valid pointer), registered so the core later accepts it back; null when len is out of range.
template <typename List, typename Element>
List* allocList(int32_t len) {
    // The product is computed in 64 bits so it cannot overflow. The byte cap allows 268,435,456
    // uint8 elements but only 67,108,864 int32 elements.
    if (len < 0 || int64_t(len) * int64_t(sizeof(Element)) > kMaxListBytes)
        return nullptr;
    // nothrow new returns null instead of throwing, so an out-of-memory condition reaches the
    // caller as a null result.
    auto* list = new (std::nothrow) List;
    if (!list)
        return nullptr;
    // The trailing () zero-fills the storage. The extra element means len 0 still gets a non-null
    // ptr.
    list->ptr = new (std::nothrow) Element[size_t(len) + 1]();
    if (!list->ptr) {
        delete list;
        return nullptr;
    }
    list->len = len;
    // The list is registered only after both allocations succeed, so a partly built list is never
    // accepted back.
    registry().add(list);
    return list;
}

}  // namespace

wire_uint_8_list* allocUint8List(int32_t len) { return allocList<wire_uint_8_list, uint8_t>(len); }

wire_int_32_list* allocInt32List(int32_t len) { return allocList<wire_int_32_list, int32_t>(len); }

// Any size other than 16 gives a null QString. The bytes are read in RFC 4122 order and printed as
// 36 characters without braces.
QString sessionIdText(const QByteArray& bytes) {
    if (bytes.size() != 16)
        return QString();
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

void ArgReader::add(const char* name, const QJsonValue& value) {
    _names.append(QString::fromLatin1(name));
    _values.append(value);
}

// Later failures are ignored, so error() reports the earliest problem in argument order.
void ArgReader::fail(const QString& message) {
    if (_error.isEmpty())
        _error = message;
}

// A list the registry accepts is freed on every path, including when it is too long. A refused
// pointer is left untouched, and out is left unchanged when len is 0 or over the limit.
bool ArgReader::takeBytes(const char* name, wire_uint_8_list* list, QByteArray* out, int64_t limit) {
    if (!list) {
        fail(QStringLiteral("missing list for argument %1").arg(QLatin1String(name)));
        return false;
    }
    if (!registry().take(list)) {
        fail(QStringLiteral("argument %1 is not a list of this core").arg(QLatin1String(name)));
        return false;
    }
    bool ok = true;
    if (list->len < 0 || int64_t(list->len) > limit) {
        fail(QStringLiteral("argument %1 is too long (%2 bytes)").arg(QLatin1String(name)).arg(list->len));
        ok = false;
    } else if (list->len > 0) {
        *out = QByteArray(reinterpret_cast<const char*>(list->ptr), list->len);
    }
    // Matches the new[] in allocList.
    delete[] list->ptr;
    delete list;
    return ok;
}

void ArgReader::readString(const char* name, wire_uint_8_list* list) {
    QByteArray bytes;
    if (!takeBytes(name, list, &bytes, kMaxTextBytes)) {
        add(name, QJsonValue());
        return;
    }
    // Stateless keeps no partial sequence between calls. Any invalid byte, such as a lone 0xFF,
    // sets hasError.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        fail(QStringLiteral("argument %1 is not valid UTF-8").arg(QLatin1String(name)));
        add(name, QJsonValue());
        return;
    }
    add(name, text);
}

// A null pointer here means the argument was omitted and records null without an error, whereas
// readString treats null as a failure.
void ArgReader::readOptString(const char* name, wire_uint_8_list* list) {
    if (!list) {
        add(name, QJsonValue());
        return;
    }
    readString(name, list);
}

void ArgReader::readSessionId(const char* name, wire_uint_8_list* list) {
    QByteArray bytes;
    if (!takeBytes(name, list, &bytes, kMaxTextBytes)) {
        add(name, QJsonValue());
        return;
    }
    // The text limit is applied first, then the exact size, so an empty list fails here with "0
    // bytes".
    if (bytes.size() != 16) {
        fail(QStringLiteral("argument %1 is not a session id (%2 bytes)").arg(QLatin1String(name)).arg(bytes.size()));
        add(name, QJsonValue());
        return;
    }
    add(name, sessionIdText(bytes));
}

void ArgReader::readBytes(const char* name, wire_uint_8_list* list) {
    QByteArray bytes;
    if (!takeBytes(name, list, &bytes, kMaxListBytes)) {
        add(name, QJsonValue());
        return;
    }
    QJsonArray array;
    for (char c : bytes)
        array.append(int(uint8_t(c)));
    add(name, array);
}

// No size cap is applied to int32 lists here, and a negative len gives an empty array.
void ArgReader::readI32List(const char* name, wire_int_32_list* list) {
    if (!list) {
        fail(QStringLiteral("missing list for argument %1").arg(QLatin1String(name)));
        add(name, QJsonValue());
        return;
    }
    if (!registry().take(list)) {
        fail(QStringLiteral("argument %1 is not a list of this core").arg(QLatin1String(name)));
        add(name, QJsonValue());
        return;
    }
    QJsonArray array;
    for (int32_t i = 0; i < list->len; ++i)
        array.append(list->ptr[i]);
    delete[] list->ptr;
    delete list;
    add(name, array);
}

void ArgReader::readBool(const char* name, bool value) { add(name, value); }

void ArgReader::readI32(const char* name, int32_t value) { add(name, value); }

void ArgReader::readU64(const char* name, uint64_t value) {
    // Values beyond the signed range show as their signed form (-1 for the all-ones value).
    add(name, qint64(value));
}

// Follows the same signed conversion as readU64.
void ArgReader::readUsize(const char* name, uintptr_t value) { add(name, qint64(value)); }

}  // namespace devcore
