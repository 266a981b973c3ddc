#include "bridge/scripted_kestrine.h"

#include "bridge/kestrine_impl.h"
#include "bridge/kestrine_wire.h"

#include <QMetaType>
#include <QUuid>
#include <algorithm>
#include <deque>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <type_traits>

namespace {

// ---------------------------------------------------------------------------------------------
// Texts

QString describe(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("nothing (an invalid QVariant)");
    return QStringLiteral("a value of type %1").arg(QLatin1String(v.typeName()));
}

[[noreturn]] void wrongType(const char* op, const char* expected, const QVariant& got) {
    throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: %1 answers %2, the script gave %3")
                                    .arg(QLatin1String(op), QLatin1String(expected), describe(got)));
}

QString argText(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("none");
    switch (v.metaType().id()) {
        case QMetaType::QString: return QLatin1Char('"') + v.toString() + QLatin1Char('"');
        case QMetaType::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QMetaType::QByteArray: return QStringLiteral("bytes(%1)").arg(v.toByteArray().size());
        case QMetaType::QVariantList: {
            QStringList items;
            for (const QVariant& item : v.toList()) items << argText(item);
            return QLatin1Char('[') + items.join(QLatin1String(", ")) + QLatin1Char(']');
        }
        default: return v.toString();
    }
}

// ---------------------------------------------------------------------------------------------
// Arguments as recorded

QVariant intList(const QList<int>& values) {
    QVariantList out;
    out.reserve(values.size());
    for (int v : values) out << v;
    return out;
}

#define SK_VAR_String(v) QVariant(v)
#define SK_VAR_SessionId(v) QVariant((v).toString(QUuid::WithoutBraces))
#define SK_VAR_Bool(v) QVariant(static_cast<bool>(v))
#define SK_VAR_I32(v) QVariant(static_cast<int>(v))
#define SK_VAR_U64(v) QVariant::fromValue<quint64>(v)
#define SK_VAR_Usize(v) QVariant::fromValue<qint64>(v)
#define SK_VAR_OptString(v) ((v) ? QVariant(*(v)) : QVariant())
#define SK_VAR_I32List(v) intList(v)
#define SK_VAR_Bytes(v) QVariant(v)

#define SK_ARG_ARG(T, name) , SK_VAR_##T(name)
#define SK_ARG_FIXED(T, name, value)
#define SK_ARG(a) KESTRINE_DISPATCH(SK_ARG_, a)
#define SK_ARGS(...) QVariantList{KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(SK_ARG, __VA_ARGS__))}

// ---------------------------------------------------------------------------------------------
// Scripted values as results of an operation; each throws ScriptedKestrineError for a value of
// another type.

bool isInteger(const QVariant& v) {
    switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return true;
        default: return false;
    }
}

bool isUnsigned(const QVariant& v) {
    const int id = v.metaType().id();
    return id == QMetaType::UInt || id == QMetaType::ULong || id == QMetaType::ULongLong;
}

qint64 integerIn(const char* op, const char* expected, const QVariant& v, qint64 low, qint64 high) {
    if (!isInteger(v)) wrongType(op, expected, v);
    if (isUnsigned(v)) {
        const qulonglong u = v.toULongLong();
        if (u > static_cast<qulonglong>(high)) wrongType(op, expected, v);
        return static_cast<qint64>(u);
    }
    const qint64 i = v.toLongLong();
    if (i < low || i > high) wrongType(op, expected, v);
    return i;
}

QString asString(const char* op, const QVariant& v) {
    if (v.metaType().id() != QMetaType::QString) wrongType(op, "a QString", v);
    return v.toString();
}

QStringList asStringList(const char* op, const QVariant& v) {
    if (v.metaType().id() == QMetaType::QStringList) return v.toStringList();
    if (v.metaType().id() != QMetaType::QVariantList) wrongType(op, "a QStringList", v);
    QStringList out;
    for (const QVariant& item : v.toList()) {
        if (item.metaType().id() != QMetaType::QString) wrongType(op, "a list of QString", item);
        out << item.toString();
    }
    return out;
}

// Text lists come from the core as lists whose elements are checked when read.
CoreTextList asTextList(const char* op, const QVariant& v) { return CoreTextList(asStringList(op, v)); }

bool asBool(const char* op, const QVariant& v) {
    if (v.metaType().id() != QMetaType::Bool) wrongType(op, "a bool", v);
    return v.toBool();
}

int asI32(const char* op, const QVariant& v) {
    return static_cast<int>(integerIn(op, "a 32-bit integer", v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 asI64(const char* op, const QVariant& v) {
    return integerIn(op, "a 64-bit integer", v, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

double asF64(const char* op, const QVariant& v) {
    const int id = v.metaType().id();
    if (id == QMetaType::Double || id == QMetaType::Float || isInteger(v)) return v.toDouble();
    wrongType(op, "a double", v);
}

std::optional<QString> asOptString(const char* op, const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    if (v.metaType().id() != QMetaType::QString) wrongType(op, "a QString or none", v);
    return v.toString();
}

std::optional<bool> asOptBool(const char* op, const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    if (v.metaType().id() != QMetaType::Bool) wrongType(op, "a bool or none", v);
    return v.toBool();
}

std::optional<QList<int>> asOptI32List(const char* op, const QVariant& v) {
    if (!v.isValid()) return std::nullopt;
    if (v.metaType() == QMetaType::fromType<QList<int>>()) return v.value<QList<int>>();
    if (v.metaType().id() != QMetaType::QVariantList) wrongType(op, "a list of int or none", v);
    QList<int> out;
    for (const QVariant& item : v.toList()) {
        if (!isInteger(item)) wrongType(op, "a list of int or none", item);
        out << asI32(op, item);
    }
    return out;
}

void asUnit(const char* op, const QVariant& v) {
    if (v.isValid()) wrongType(op, "nothing (script an invalid QVariant)", v);
}

#define SK_AS_String asString
#define SK_AS_StringList asTextList
#define SK_AS_Bool asBool
#define SK_AS_I32 asI32
#define SK_AS_I64 asI64
#define SK_AS_F64 asF64
#define SK_AS_Usize asI64
#define SK_AS_OptString asOptString
#define SK_AS_OptBool asOptBool
#define SK_AS_OptI32List asOptI32List
#define SK_AS_Unit asUnit

// ---------------------------------------------------------------------------------------------
// Stream items: checked and laid out as the core posts them, so that the stream decodes them
// with the bridge's own decoders.

CoreValue itemString(const char* op, const QVariant& item) {
    if (item.metaType().id() != QMetaType::QString) wrongType(op, "QString items", item);
    return CoreValue(item.toString());
}

CoreValue itemEventToUI(const char* op, const QVariant& item) {
    if (item.metaType() != QMetaType::fromType<EventToUI>()) wrongType(op, "EventToUI items", item);
    const EventToUI e = item.value<EventToUI>();
    if (const auto* ev = e.event()) return CoreValue(CoreValue::List{CoreValue(0), CoreValue(ev->field0)});
    if (const auto* rgba = e.rgba()) return CoreValue(CoreValue::List{CoreValue(1), CoreValue(rgba->field0)});
    const auto* texture = e.texture();
    return CoreValue(CoreValue::List{CoreValue(2), CoreValue(texture->field0), CoreValue(texture->field1)});
}

#define SK_ITEM_String itemString
#define SK_ITEM_EventToUI itemEventToUI
#define SK_DECODE_String KestrineImpl::_wire2api_String
#define SK_DECODE_EventToUI KestrineImpl::_wire2api_event_to_ui

// The items of a stream's answer: a list, or none for a stream that ends at once.
QVariantList itemsOf(const char* op, const QVariant& answer) {
    if (!answer.isValid()) return {};
    if (answer.metaType().id() == QMetaType::QStringList) {
        QVariantList out;
        for (const QString& s : answer.toStringList()) out << s;
        return out;
    }
    if (answer.metaType().id() != QMetaType::QVariantList) wrongType(op, "a list of stream items (or nothing)", answer);
    return answer.toList();
}

// ---------------------------------------------------------------------------------------------
// The operation table: name, form and the check of a scripted value.

enum class Form { Async, Sync, Stream };

struct OpInfo {
    const char* name;
    Form form;
    void (*check)(const char* op, const QVariant& value);
};

template <auto convert>
void checkResult(const char* op, const QVariant& value) {
    convert(op, value);
}

template <auto item>
void checkItems(const char* op, const QVariant& value) {
    for (const QVariant& v : itemsOf(op, value)) item(op, v);
}

#define SK_INFO_ASYNC(op, R) {#op, Form::Async, &checkResult<&SK_AS_##R>}
#define SK_INFO_SYNC(op, R) {#op, Form::Sync, &checkResult<&SK_AS_##R>}
#define SK_INFO_STREAM(op, R) {#op, Form::Stream, &checkItems<&SK_ITEM_##R>}

const OpInfo kOperations[] = {
#define KESTRINE_OP(FORM, op, method, R, ...) SK_INFO_##FORM(op, R),
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
};
static_assert(std::size(kOperations) == kestrine::kOperationCount);
static_assert(std::size(kOperations) == 246, "the operation table holds 246 operations");

const OpInfo& operationNamed(const QString& op) {
    for (const OpInfo& info : kOperations) {
        if (op == QLatin1String(info.name)) return info;
    }
    throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: the operation table has no %1").arg(op));
}

// ---------------------------------------------------------------------------------------------
// Posting to a stream's port the way a core does: a posted value tree that lives for the post
// (the post copies it).

class PostedTree {
public:
    KestrinePostedValue* build(const CoreValue& v) {
        KestrinePostedValue& n = _nodes.emplace_back();
        switch (v.kind()) {
            case CoreValue::Kind::Null: n.kind = KESTRINE_KIND_NULL; break;
            case CoreValue::Kind::Bool:
                n.kind = KESTRINE_KIND_BOOL;
                n.value.as_bool = v.toBool();
                break;
            case CoreValue::Kind::Int:
                n.kind = KESTRINE_KIND_INT64;
                n.value.as_int64 = v.toInt();
                break;
            case CoreValue::Kind::Double:
                n.kind = KESTRINE_KIND_DOUBLE;
                n.value.as_double = v.toDouble();
                break;
            case CoreValue::Kind::Text:
                n.kind = KESTRINE_KIND_STRING;
                n.value.as_string = _texts.emplace_back(v.toText().toStdString()).data();
                break;
            case CoreValue::Kind::List: {
                std::vector<KestrinePostedValue*>& items = _arrays.emplace_back();
                for (const CoreValue& item : v.toList()) items.push_back(build(item));
                n.kind = KESTRINE_KIND_ARRAY;
                n.value.as_array.length = static_cast<intptr_t>(items.size());
                n.value.as_array.values = items.data();
                break;
            }
            case CoreValue::Kind::TypedData:
                throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: stream items hold no typed data"));
        }
        return &n;
    }

private:
    std::deque<KestrinePostedValue> _nodes;
    std::deque<std::string> _texts;
    std::deque<std::vector<KestrinePostedValue*>> _arrays;
};

void postTo(int64_t port, const CoreValue& message) {
    PostedTree tree;
    ports::post(port, tree.build(message));  // false when the listener went away: dropped
}

CoreValue failureMessage(const QString& code, const QString& message, const CoreValue& details) {
    return CoreValue(CoreValue::List{CoreValue(1), CoreValue(code), CoreValue(message), details});
}

// Tasks already settled: a value, or a failure thrown when awaited.
template <typename R>
QCoro::Task<R> settledTask(std::exception_ptr error, R value) {
    if (error) std::rethrow_exception(error);
    co_return value;
}

QCoro::Task<> settledTask(std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
    co_return;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Recorded calls

QString ScriptedCall::text() const {
    QStringList parts;
    for (const QVariant& a : args) parts << argText(a);
    return op + QLatin1Char('(') + parts.join(QLatin1String(", ")) + QLatin1Char(')');
}

// ---------------------------------------------------------------------------------------------
// Stream feeds

ScriptedStreamFeed::ScriptedStreamFeed(const char* op, ItemCheck check, PortReceiver* receiver)
    : _op(op), _check(check), _receiver(receiver) {}

void ScriptedStreamFeed::push(const QVariant& item) {
    queue(CoreValue(CoreValue::List{CoreValue(0), _check(_op, item)}));
}

void ScriptedStreamFeed::end() {
    queue(CoreValue(CoreValue::List{CoreValue(2)}));
    _ended = true;
}

void ScriptedStreamFeed::fail(const QString& code, const QString& message) {
    queue(failureMessage(code, message, CoreValue()));
    _ended = true;
}

bool ScriptedStreamFeed::isOpen() const {
    return _port != 0 && !_ended && _receiver && _receiver->isOpen(_port);
}

void ScriptedStreamFeed::queue(const CoreValue& message) {
    if (_ended) throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: the stream of %1 has already ended").arg(QLatin1String(_op)));
    if (_port) postTo(_port, message);
    else _pending.push_back(message);
}

void ScriptedStreamFeed::start(int64_t port) {
    _port = port;
    std::vector<CoreValue> pending = std::exchange(_pending, {});
    for (const CoreValue& message : pending) postTo(port, message);
}

// ---------------------------------------------------------------------------------------------
// Scripts

struct ScriptedKestrine::Script {
    enum class Kind { Value, Handler, Failure, Feed };
    Kind kind = Kind::Value;
    QVariant value;
    Handler handler;
    QString code;
    QString message;
};

ScriptedKestrine::ScriptedKestrine() : _receiver(std::make_unique<PortReceiver>()) {}

ScriptedKestrine::~ScriptedKestrine() = default;

void ScriptedKestrine::script(const QString& op, const QVariant& value) {
    const OpInfo& info = operationNamed(op);
    info.check(info.name, value);
    auto s = std::make_shared<Script>();
    s->value = value;
    _scripts.insert(op, std::move(s));
}

void ScriptedKestrine::script(const QString& op, Handler handler) {
    operationNamed(op);
    if (!handler) throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: an empty handler for %1").arg(op));
    auto s = std::make_shared<Script>();
    s->kind = Script::Kind::Handler;
    s->handler = std::move(handler);
    _scripts.insert(op, std::move(s));
}

void ScriptedKestrine::scriptFailure(const QString& op, const QString& code, const QString& message) {
    operationNamed(op);
    auto s = std::make_shared<Script>();
    s->kind = Script::Kind::Failure;
    s->code = code;
    s->message = message;
    _scripts.insert(op, std::move(s));
}

void ScriptedKestrine::scriptFeed(const QString& op) {
    if (operationNamed(op).form != Form::Stream)
        throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: %1 is not a stream, it cannot be fed").arg(op));
    auto s = std::make_shared<Script>();
    s->kind = Script::Kind::Feed;
    _scripts.insert(op, std::move(s));
}

void ScriptedKestrine::unscript(const QString& op) { _scripts.remove(op); }

void ScriptedKestrine::clearScripts() { _scripts.clear(); }

ScriptedStreamFeed& ScriptedKestrine::feed(const QString& op) {
    auto it = _feeds.constFind(op);
    if (it == _feeds.cend())
        throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: no stream of %1 was opened with scriptFeed").arg(op));
    return **it;
}

QList<ScriptedCall> ScriptedKestrine::calls(const QString& op) const {
    QList<ScriptedCall> out;
    for (const ScriptedCall& c : _calls) {
        if (c.op == op) out << c;
    }
    return out;
}

int ScriptedKestrine::callCount(const QString& op) const {
    return static_cast<int>(std::count_if(_calls.cbegin(), _calls.cend(), [&](const ScriptedCall& c) { return c.op == op; }));
}

QVariantList ScriptedKestrine::lastArgs(const QString& op) const {
    for (auto it = _calls.crbegin(); it != _calls.crend(); ++it) {
        if (it->op == op) return it->args;
    }
    throw ScriptedKestrineError(QStringLiteral("ScriptedKestrine: %1 was not called").arg(op));
}

QStringList ScriptedKestrine::callLines() const {
    QStringList lines;
    for (const ScriptedCall& c : _calls) lines << c.text();
    return lines;
}

void ScriptedKestrine::clearCalls() { _calls.clear(); }

QStringList ScriptedKestrine::operationNames() {
    QStringList names;
    for (const OpInfo& info : kOperations) names << QLatin1String(info.name);
    return names;
}

QVariant ScriptedKestrine::answer(const char* op, const QVariantList& args, bool* fed) {
    const QString name = QLatin1String(op);
    _calls.append(ScriptedCall{name, args});
    // Held by value: a handler may script again while it runs.
    const std::shared_ptr<Script> s = _scripts.value(name);
    if (!s) {
        throw CoreCallError(kUnscripted, QStringLiteral("ScriptedKestrine: no answer scripted for %1").arg(name), CoreValue(name));
    }
    switch (s->kind) {
        case Script::Kind::Value: return s->value;
        case Script::Kind::Handler: return s->handler(args);
        case Script::Kind::Failure: throw CoreCallError(s->code, s->message);
        case Script::Kind::Feed:
            if (fed) *fed = true;
            return {};
    }
    return {};
}

template <typename R>
QCoro::Task<R> ScriptedKestrine::answerAsync(const char* op, QVariantList args, R (*convert)(const char*, const QVariant&)) {
    QVariant value;
    try {
        value = answer(op, args);
    } catch (...) {
        if constexpr (std::is_void_v<R>) return settledTask(std::current_exception());
        else return settledTask<R>(std::current_exception(), R{});
    }
    // A handler's answer of the wrong type is the test's mistake: thrown from the call itself.
    if constexpr (std::is_void_v<R>) {
        convert(op, value);
        return settledTask(nullptr);
    } else {
        return settledTask<R>(nullptr, convert(op, value));
    }
}

template <typename T>
CoreStream<T> ScriptedKestrine::answerStream(const char* op, const QVariantList& args, T (*decode)(const CoreValue&),
                                             ScriptedStreamFeed::ItemCheck check) {
    std::shared_ptr<ScriptedStreamFeed> feed(new ScriptedStreamFeed(op, check, _receiver.get()));
    bool fed = false;
    try {
        const QVariant items = answer(op, args, &fed);
        if (fed) {
            _feeds.insert(QLatin1String(op), feed);
        } else {
            for (const QVariant& item : itemsOf(op, items)) feed->push(item);
            feed->end();
        }
    } catch (const CoreCallError& e) {
        feed->queue(failureMessage(e.code(), e.message(), e.details()));
        feed->_ended = true;
    }
    return CoreStream<T>(_receiver.get(), op, decode, [feed](int64_t port) { feed->start(port); });
}

// ---------------------------------------------------------------------------------------------
// The operation methods, one per line of the table.

#define SK_METHOD_ASYNC(op, method, R, ...)                                                        \
    KESTRINE_RET_ASYNC(R) ScriptedKestrine::method(KESTRINE_PARAMS(__VA_ARGS__)) {                \
        return this->answerAsync<KESTRINE_RTYPE_##R>(#op, SK_ARGS(__VA_ARGS__), &SK_AS_##R);       \
    }

#define SK_METHOD_SYNC(op, method, R, ...)                                                         \
    KESTRINE_RET_SYNC(R) ScriptedKestrine::method(KESTRINE_PARAMS(__VA_ARGS__)) {                 \
        return SK_AS_##R(#op, this->answer(#op, SK_ARGS(__VA_ARGS__)));                           \
    }

#define SK_METHOD_STREAM(op, method, R, ...)                                                       \
    KESTRINE_RET_STREAM(R) ScriptedKestrine::method(KESTRINE_PARAMS(__VA_ARGS__)) {               \
        return this->answerStream<KESTRINE_RTYPE_##R>(#op, SK_ARGS(__VA_ARGS__), &SK_DECODE_##R,  \
                                                      &SK_ITEM_##R);                               \
    }

#define KESTRINE_OP(FORM, op, method, R, ...) SK_METHOD_##FORM(op, method, R, __VA_ARGS__)
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP

static_assert(!std::is_abstract_v<ScriptedKestrine>, "ScriptedKestrine answers every operation of the table");
