#include "bridge/core_value.h"

#include <QStringList>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

CoreTypedData::CoreTypedData(int32_t type, qint64 length, QByteArray copied)
    : _type(type), _length(length), _copied(std::move(copied)) {}

CoreTypedData::CoreTypedData(int32_t type, qint64 length, const uint8_t* external, void* peer,
                             kestrine_release_fn release)
    : _type(type), _length(length), _external(external), _peer(peer), _release(release) {}

CoreTypedData::~CoreTypedData() {
    if (_release) _release(static_cast<intptr_t>(_length), _peer);
}

int CoreTypedData::elementSize(int32_t type) {
    switch (type) {
        case KESTRINE_TYPED_BYTE_DATA:
        case KESTRINE_TYPED_INT8:
        case KESTRINE_TYPED_UINT8: return 1;
        case KESTRINE_TYPED_INT16:
        case KESTRINE_TYPED_UINT16: return 2;
        case KESTRINE_TYPED_INT32:
        case KESTRINE_TYPED_UINT32:
        case KESTRINE_TYPED_FLOAT32: return 4;
        case KESTRINE_TYPED_INT64:
        case KESTRINE_TYPED_UINT64:
        case KESTRINE_TYPED_FLOAT64: return 8;
        default: return 0;
    }
}

CoreValue CoreValue::at(size_t i) const {
    if (!isList()) return {};
    const List& list = toList();
    return i < list.size() ? list[i] : CoreValue();
}

QString CoreValue::kindName(Kind kind) {
    switch (kind) {
        case Kind::Null: return QStringLiteral("null");
        case Kind::Bool: return QStringLiteral("bool");
        case Kind::Int: return QStringLiteral("int");
        case Kind::Double: return QStringLiteral("double");
        case Kind::Text: return QStringLiteral("text");
        case Kind::List: return QStringLiteral("list");
        case Kind::TypedData: return QStringLiteral("typed data");
    }
    return QString();
}

namespace {

// A list posted under several parents is one list reached many times: written out in full, a
// value of a few hundred nodes could be a text of billions of characters. The text stops at
// kDebugTextMax characters.
constexpr qsizetype kDebugTextMax = 4096;

void appendDebugText(const CoreValue& value, QString& out) {
    switch (value.kind()) {
        case CoreValue::Kind::Null: out += QStringLiteral("null"); return;
        case CoreValue::Kind::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); return;
        case CoreValue::Kind::Int: out += QString::number(value.toInt()); return;
        case CoreValue::Kind::Double: out += QString::number(value.toDouble()); return;
        case CoreValue::Kind::Text: out += value.toText(); return;
        case CoreValue::Kind::List: {
            out += QLatin1Char('[');
            bool first = true;
            for (const CoreValue& v : value.toList()) {
                if (out.size() > kDebugTextMax) return;
                if (!first) out += QStringLiteral(", ");
                first = false;
                appendDebugText(v, out);
            }
            out += QLatin1Char(']');
            return;
        }
        case CoreValue::Kind::TypedData: {
            const CoreTypedData& d = value.toTypedData();
            out += QStringLiteral("TypedData(type: %1, length: %2)").arg(d.type()).arg(d.length());
            return;
        }
    }
}

}  // namespace

QString CoreValue::debugText() const {
    QString out;
    appendDebugText(*this, out);
    if (out.size() > kDebugTextMax) {
        out.truncate(kDebugTextMax);
        out += QStringLiteral("...");
    }
    return out;
}

QString CoreValue::shapeText() const {
    switch (kind()) {
        case Kind::Null: return QStringLiteral("null");
        case Kind::Bool: return QStringLiteral("a bool");
        case Kind::Int: return QStringLiteral("an integer");
        case Kind::Double: return QStringLiteral("a double");
        case Kind::Text: return QStringLiteral("a text of %1 bytes").arg(toText().toUtf8().size());
        case Kind::List: return QStringLiteral("a list of %1 elements").arg(size());
        case Kind::TypedData: {
            const CoreTypedData& d = toTypedData();
            return QStringLiteral("typed data of type %1 and length %2").arg(d.type()).arg(d.length());
        }
    }
    return QString();
}

CoreTextList::CoreTextList(const CoreValue& list) : _items(list) {
    if (!list.isList()) throw BridgeError(QStringLiteral("Expected a list, got %1").arg(list.shapeText()));
}

CoreTextList::CoreTextList(const QStringList& texts) {
    CoreValue::List items;
    items.reserve(static_cast<size_t>(texts.size()));
    for (const QString& t : texts) items.emplace_back(t);
    _items = CoreValue(std::move(items));
}

QString CoreTextList::at(qsizetype i) const {
    if (i < 0 || i >= size()) throw BridgeError(QStringLiteral("No element %1 in a list of %2 texts").arg(i).arg(size()));
    const CoreValue& item = _items.toList()[static_cast<size_t>(i)];
    if (!item.isText()) throw BridgeError(QStringLiteral("Expected a text at %1, got %2").arg(i).arg(item.shapeText()));
    return item.toText();
}

QStringList CoreTextList::toStringList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) out << at(i);
    return out;
}

bool CoreTextList::operator==(const CoreTextList& other) const {
    if (size() != other.size()) return false;
    for (qsizetype i = 0; i < size(); ++i) {
        const CoreValue& a = _items.toList()[static_cast<size_t>(i)];
        const CoreValue& b = other._items.toList()[static_cast<size_t>(i)];
        if (a.isText() != b.isText() || (a.isText() && a.toText() != b.toText())) return false;
        if (!a.isText() && a.kind() != b.kind()) return false;
    }
    return true;
}

namespace {

constexpr int kMaxDepth = 200;

// Reads the whole tree even past a damaged node, so that every kind 8 block is taken over (and
// thus released exactly once); the first damage is remembered and reported at the end.
class Reader {
public:
    QString firstError;
    CoreValue::List taken;  // every kind 8 block met, valid or not

    CoreValue read(const KestrinePostedValue* v, int depth) {
        if (!v) return fail(QStringLiteral("Can't read a null value"));
        switch (v->kind) {
            case KESTRINE_KIND_NULL: return {};
            case KESTRINE_KIND_BOOL: {
                // One byte, any non-zero value is true. Read as a byte: loading a C++ bool that
                // holds anything but 0 or 1 is undefined.
                unsigned char byte = 0;
                std::memcpy(&byte, &v->value, 1);
                return CoreValue(byte != 0);
            }
            case KESTRINE_KIND_INT32: return CoreValue(qint64(v->value.as_int32));
            case KESTRINE_KIND_INT64: return CoreValue(qint64(v->value.as_int64));
            case KESTRINE_KIND_DOUBLE: return CoreValue(v->value.as_double);
            case KESTRINE_KIND_STRING:
                if (!v->value.as_string) return fail(QStringLiteral("Can't read a null text"));
                return CoreValue(QString::fromUtf8(v->value.as_string));
            case KESTRINE_KIND_ARRAY: return readArray(v, depth);
            case KESTRINE_KIND_TYPED_DATA: return readTyped(v);
            case KESTRINE_KIND_EXTERNAL_TYPED_DATA: return readExternal(v);
            default: return fail(QStringLiteral("Can't read invalid data type %1").arg(v->kind));
        }
    }

private:
    CoreValue fail(const QString& text) {
        if (firstError.isEmpty()) firstError = text;
        return {};
    }

    // A node that occurs several times in the tree (the core may post one value under several
    // parents) is read once and shared: reading it again at each occurrence would take time
    // exponential in the depth, and would take a kind 8 block over more than once. A node met
    // again inside itself is a cycle and refused.
    CoreValue readArray(const KestrinePostedValue* v, int depth) {
        if (const auto known = _done.find(v); known != _done.end()) return known->second;
        const intptr_t length = v->value.as_array.length;
        if (length < 0) return fail(QStringLiteral("Can't read an array of length %1").arg(length));
        if (length > 0 && !v->value.as_array.values) return fail(QStringLiteral("Can't read an array without elements"));
        if (depth >= kMaxDepth) return fail(QStringLiteral("Can't read values nested deeper than %1").arg(kMaxDepth));
        if (!_open.insert(v).second) return fail(QStringLiteral("Can't read an array that contains itself"));
        CoreValue::List list;
        list.reserve(static_cast<size_t>(length));
        for (intptr_t i = 0; i < length; ++i) list.push_back(read(v->value.as_array.values[i], depth + 1));
        _open.erase(v);
        CoreValue result(std::move(list));
        _done.emplace(v, result);
        return result;
    }

    CoreValue readTyped(const KestrinePostedValue* v) {
        const auto& t = v->value.as_typed_data;
        const int width = CoreTypedData::elementSize(t.type);
        if (width == 0) return fail(QStringLiteral("Can't read invalid typed data type %1").arg(t.type));
        if (t.length < 0 || t.length > std::numeric_limits<int>::max() / width)
            return fail(QStringLiteral("Can't read typed data of length %1").arg(t.length));
        if (t.length > 0 && !t.values) return fail(QStringLiteral("Can't read typed data without elements"));
        QByteArray bytes(reinterpret_cast<const char*>(t.values), static_cast<qsizetype>(t.length * width));
        return CoreValue(std::make_shared<const CoreTypedData>(t.type, t.length, std::move(bytes)));
    }

    CoreValue readExternal(const KestrinePostedValue* v) {
        if (const auto known = _done.find(v); known != _done.end()) return known->second;
        const auto& t = v->value.as_external_typed_data;
        // Taken over first: whatever is wrong with it, its storage goes back to the core once.
        auto data = std::make_shared<const CoreTypedData>(t.type, t.length, t.data, t.peer, t.callback);
        taken.push_back(CoreValue(data));
        // A damaged block reads as null; each branch builds its value of one known kind.
        if (!checkExternal(t)) {
            _done.emplace(v, CoreValue());
            return {};
        }
        CoreValue result(std::move(data));
        _done.emplace(v, result);
        return result;
    }

    template <typename External>
    bool checkExternal(const External& t) {
        const int width = CoreTypedData::elementSize(t.type);
        QString damage;
        if (width == 0) damage = QStringLiteral("Can't read invalid typed data type %1").arg(t.type);
        else if (t.length < 0 || t.length > std::numeric_limits<qint64>::max() / width)
            damage = QStringLiteral("Can't read typed data of length %1").arg(t.length);
        else if (t.length > 0 && !t.data) damage = QStringLiteral("Can't read typed data without elements");
        if (damage.isEmpty()) return true;
        fail(damage);
        return false;
    }

    std::unordered_map<const KestrinePostedValue*, CoreValue> _done;  // arrays and kind 8 blocks read
    std::unordered_set<const KestrinePostedValue*> _open;             // arrays being read
};

}  // namespace

CoreValue readPostedValue(const KestrinePostedValue* value, QString* error) {
    Reader reader;
    CoreValue result = reader.read(value, 0);
    if (reader.firstError.isEmpty()) return result;
    *error = reader.firstError;
    return CoreValue(std::move(reader.taken));
}

CoreValue readPostedValue(const KestrinePostedValue* value) {
    QString error;
    CoreValue result = readPostedValue(value, &error);
    if (!error.isEmpty()) throw BridgeError(error);
    return result;
}

namespace {

// Each list once: a list posted under several parents is reached many times, and walking it at
// every occurrence takes time exponential in the depth. A list met again held no kind 8 data,
// or the walk would have ended there.
bool holdsExternal(const CoreValue& value, std::unordered_set<const CoreValue::List*>& seen) {
    if (value.isTypedData()) return value.toTypedData().isExternal();
    if (!value.isList()) return false;
    const CoreValue::List& list = value.toList();
    if (!seen.insert(&list).second) return false;
    for (const CoreValue& v : list)
        if (holdsExternal(v, seen)) return true;
    return false;
}

}  // namespace

bool holdsExternalData(const CoreValue& value) {
    std::unordered_set<const CoreValue::List*> seen;
    return holdsExternal(value, seen);
}

CoreCallError::CoreCallError(QString code, QString message, CoreValue details)
    : _code(std::move(code)), _message(std::move(message)), _details(std::move(details)) {
    _what = QStringLiteral("%1: %2").arg(_code, _message).toUtf8();
}
