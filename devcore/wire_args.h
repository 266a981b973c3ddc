#pragma once
// Argument lists handed to the core: their allocation (the core owns every list), and the
// checked decoding of each export's arguments into JSON values for the operation handlers
// and the call log.

#include "kestrine_abi.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

namespace devcore {

// Largest list the allocators hand out, in bytes of element storage.
constexpr int64_t kMaxListBytes = 256LL * 1024 * 1024;
// Largest text argument accepted by an operation, in bytes.
constexpr int32_t kMaxTextBytes = 16 * 1024 * 1024;

wire_uint_8_list* allocUint8List(int32_t len);
wire_int_32_list* allocInt32List(int32_t len);

// Decodes the arguments of one call in order. Every list passed in is released here, once;
// a pointer that this core never handed out is refused and left alone. The first problem
// found is kept as the call's error; later arguments are still read (and released).
class ArgReader {
public:
    void readString(const char* name, wire_uint_8_list* list);
    void readOptString(const char* name, wire_uint_8_list* list);
    void readSessionId(const char* name, wire_uint_8_list* list);
    void readBytes(const char* name, wire_uint_8_list* list);
    void readI32List(const char* name, wire_int_32_list* list);
    void readBool(const char* name, bool value);
    void readI32(const char* name, int32_t value);
    void readU64(const char* name, uint64_t value);
    void readUsize(const char* name, uintptr_t value);

    const QJsonArray& values() const { return _values; }
    const QStringList& names() const { return _names; }
    const QString& error() const { return _error; }

private:
    void add(const char* name, const QJsonValue& value);
    void fail(const QString& message);
    bool takeBytes(const char* name, wire_uint_8_list* list, QByteArray* out, int64_t limit);

    QJsonArray _values;
    QStringList _names;
    QString _error;
};

// The text form of a 16-byte session id ("xxxxxxxx-xxxx-..."), lower case.
QString sessionIdText(const QByteArray& bytes);

}  // namespace devcore
