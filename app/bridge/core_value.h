#pragma once
// The value tree of everything the core posts to the interface (replies, stream items, sync
// returns), read from a KestrinePostedValue, and the errors of core calls.
//
// Values are immutable once read and cheap to copy (lists and typed data are shared). Typed data
// of kind 7 is copied; kind 8 data is used in place and its release callback runs exactly once,
// when the last copy of the value is dropped.

#include "bridge/kestrine_abi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

// A failure inside the bridge itself: a value that cannot be read or decoded, a missing export,
// an unsupported reply. Its text is the whole message.
class BridgeError : public std::runtime_error {
public:
    explicit BridgeError(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    QString text() const { return _text; }

private:
    QString _text;
};

// Typed data (kinds 7 and 8): element type, element count and the bytes.
class CoreTypedData {
public:
    CoreTypedData(int32_t type, qint64 length, QByteArray copied);
    CoreTypedData(int32_t type, qint64 length, const uint8_t* external, void* peer, kestrine_release_fn release);
    ~CoreTypedData();
    CoreTypedData(const CoreTypedData&) = delete;
    CoreTypedData& operator=(const CoreTypedData&) = delete;

    int32_t type() const { return _type; }
    qint64 length() const { return _length; }  // in elements
    qint64 byteSize() const { return _length * elementSize(_type); }
    const uint8_t* data() const { return _external ? _external : reinterpret_cast<const uint8_t*>(_copied.constData()); }
    bool isExternal() const { return _external != nullptr || _release != nullptr; }

    // Byte width of an element type; 0 for a type that is not valid.
    static int elementSize(int32_t type);

private:
    int32_t _type;
    qint64 _length;
    QByteArray _copied;
    const uint8_t* _external = nullptr;
    void* _peer = nullptr;
    kestrine_release_fn _release = nullptr;
};

class CoreValue {
public:
    enum class Kind { Null, Bool, Int, Double, Text, List, TypedData };
    using List = std::vector<CoreValue>;

    CoreValue() = default;
    CoreValue(std::nullptr_t) {}
    CoreValue(bool b) : _v(b) {}
    CoreValue(int i) : _v(qint64(i)) {}
    CoreValue(qint64 i) : _v(i) {}
    CoreValue(double d) : _v(d) {}
    CoreValue(const QString& s) : _v(s) {}
    CoreValue(const char* s) : _v(QString::fromUtf8(s)) {}
    CoreValue(List list) : _v(std::make_shared<const List>(std::move(list))) {}
    CoreValue(std::shared_ptr<const CoreTypedData> data) : _v(std::move(data)) {}

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isTypedData() const { return kind() == Kind::TypedData; }

    // Accessors; each is valid only for its kind (checked by the caller through kind()).
    bool toBool() const { return std::get<bool>(_v); }
    qint64 toInt() const { return std::get<qint64>(_v); }
    double toDouble() const { return std::get<double>(_v); }
    const QString& toText() const { return std::get<QString>(_v); }
    const List& toList() const { return *std::get<std::shared_ptr<const List>>(_v); }
    const CoreTypedData& toTypedData() const { return *std::get<std::shared_ptr<const CoreTypedData>>(_v); }

    // Element i of a list, or null when this is no list or i is out of range.
    CoreValue at(size_t i) const;
    size_t size() const { return isList() ? toList().size() : 0; }

    // The whole value as text, for tests and debugging only: [1, code, message, null], cut at
    // 4096 characters. Never put it in an error or a log line, it may hold a secret (a password
    // the core answered).
    QString debugText() const;
    // The value's kind and size without its contents, for errors and logs: "a text of 8 bytes",
    // "a list of 3 elements", "an integer".
    QString shapeText() const;
    static QString kindName(Kind kind);

private:
    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<const List>,
                 std::shared_ptr<const CoreTypedData>>
        _v;
};

// A list of texts from the core. Its elements are checked when they are read: an element that is
// not a text fails that read only (BridgeError), the others stay readable.
class CoreTextList {
public:
    CoreTextList() = default;
    // The elements of a list value; throws BridgeError when the value is no list.
    explicit CoreTextList(const CoreValue& list);
    CoreTextList(const QStringList& texts);

    qsizetype size() const { return static_cast<qsizetype>(_items.size()); }
    bool isEmpty() const { return _items.size() == 0; }
    // Element i; throws BridgeError when it is not a text or i is out of range.
    QString at(qsizetype i) const;
    // Every element; throws at the first that is not a text.
    QStringList toStringList() const;

    bool operator==(const CoreTextList& other) const;

private:
    CoreValue _items;  // a list value, or null for an empty list
};

// Reads a posted value into an owned tree. Fails with "Can't read invalid data type N" or
// "Can't read invalid typed data type N" (or a text naming other damage: null pointers, negative
// lengths, nesting too deep). Kind 8 data met while reading is taken over even when the read
// fails, so its release callback still runs exactly once.
CoreValue readPostedValue(const KestrinePostedValue* value);

// The same without throwing: on damage sets *error and gives a list of the kind 8 blocks taken
// over, so that the caller decides where they are released.
CoreValue readPostedValue(const KestrinePostedValue* value, QString* error);

// True when the tree holds kind 8 data (its release must run on the UI thread).
bool holdsExternalData(const CoreValue& value);

// The failure of a core call: code, message and details (null when there are none).
class CoreCallError : public std::exception {
public:
    CoreCallError(QString code, QString message, CoreValue details = {});
    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const CoreValue& details() const { return _details; }
    const char* what() const noexcept override { return _what.constData(); }

    static inline const QString kExecuteSync = QStringLiteral("EXECUTE_SYNC");
    static inline const QString kExecuteSyncAbort = QStringLiteral("EXECUTE_SYNC_ABORT");

private:
    QString _code;
    QString _message;
    CoreValue _details;
    QByteArray _what;
};

// The end of a stream reached where one value was expected (an action-2 reply to a one-shot call).
class CoreStreamEnded : public BridgeError {
public:
    CoreStreamEnded() : BridgeError(QStringLiteral("Bad state: stream ended before a reply arrived")) {}
};
