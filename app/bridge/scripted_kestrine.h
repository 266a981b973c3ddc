#pragma once
// ScriptedKestrine: a Kestrine for tests, made from the operation table like the real bridge.
//
// Every call is recorded: the operation name as in the table (snake_case) and the arguments the
// method takes, in order. FIXED arguments of the table are not recorded: the caller does not
// choose them, they are the same on every call. Arguments become QVariants:
//
//   String -> QString          Bool -> bool             I32 -> int
//   SessionId -> QString (QUuid without braces)          U64 -> quint64     Usize -> qint64
//   OptString -> QString, or an invalid QVariant for none
//   I32List -> QVariantList of int                       Bytes -> QByteArray
//
// Each operation answers only what a test scripted for it; anything unscripted fails with a
// CoreCallError (code kUnscripted) naming the operation. There are no silent defaults.
//
//   script(op, value)         a fixed answer, converted to the operation's result type
//   script(op, handler)       handler(args) gives the answer; it may keep state or throw
//   scriptFailure(op, c, m)   the call fails with CoreCallError(c, m)
//   scriptFeed(op)            stream operations only: the stream stays open for feed(op)
//
// How an answer arrives, by the operation's form:
//   SYNC    returned, or thrown from the call.
//   ASYNC   the task is complete when returned (it does not wait for an event loop turn); a
//           failure is thrown when it is awaited.
//   STREAM  a real CoreStream. When it is listened to, it delivers its items and ends, on later
//           event loop turns as the core's posts would. A scripted value is the list of items
//           (QVariantList, or QStringList for text streams); an invalid QVariant ends the stream
//           at once with no item. A failure or an unscripted call ends it with the error. With
//           scriptFeed the stream stays open and the test pushes items and ends it through
//           feed(op).
//
// Result values: String QString; StringList QStringList or a QVariantList of QString; Bool bool;
// I32, I64, Usize any integer type within range; F64 a floating or integer number; OptString,
// OptBool, OptI32List an invalid QVariant for none, else the value (QList<int> or a QVariantList
// of int for the list); Unit only an invalid QVariant ("answer nothing, succeed"); stream items
// QString, or an EventToUI (QVariant::fromValue) for session streams.
//
// A script that cannot be an answer of its operation (wrong type, unknown operation name, a feed
// for an operation that is not a stream) is a mistake in the test, not a core failure: it throws
// ScriptedKestrineError, never CoreCallError, so that the code under test cannot mistake it for
// a refusal of the core. A fixed value is checked when it is scripted, a handler's answer when it
// is given (the call throws).

#include "bridge/kestrine.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

// A mistake in a test's use of ScriptedKestrine.
class ScriptedKestrineError : public std::logic_error {
public:
    explicit ScriptedKestrineError(const QString& text) : std::logic_error(text.toStdString()), _text(text) {}
    QString text() const { return _text; }

private:
    QString _text;
};

// One recorded call.
struct ScriptedCall {
    QString op;
    QVariantList args;
    // "main_set_option("theme", "dark")": texts quoted, none as none, lists in brackets, byte
    // arrays as bytes(<size>).
    QString text() const;
    bool operator==(const ScriptedCall&) const = default;
};

// The test's end of one listened stream of an operation scripted with scriptFeed. Items pushed
// before the stream is listened to are delivered once it is.
class ScriptedStreamFeed {
public:
    // Delivers an item (checked against the operation's item type).
    void push(const QVariant& item);
    void push(const EventToUI& item) { push(QVariant::fromValue(item)); }
    // Ends the stream normally.
    void end();
    // Ends the stream with CoreCallError(code, message).
    void fail(const QString& code, const QString& message);

    // True once the code under test listened to the stream.
    bool isListened() const { return _port != 0; }
    // True while the listener still receives: listened, not ended by the test, not cancelled.
    bool isOpen() const;

private:
    friend class ScriptedKestrine;
    using ItemCheck = CoreValue (*)(const char* op, const QVariant& item);
    ScriptedStreamFeed(const char* op, ItemCheck check, PortReceiver* receiver);
    void queue(const CoreValue& message);
    void start(int64_t port);

    const char* _op;
    ItemCheck _check;
    QPointer<PortReceiver> _receiver;
    int64_t _port = 0;
    bool _ended = false;
    std::vector<CoreValue> _pending;
};

class ScriptedKestrine : public Kestrine {
public:
    using Handler = std::function<QVariant(const QVariantList& args)>;

    // Code of the CoreCallError of an unscripted call.
    static inline const QString kUnscripted = QStringLiteral("UNSCRIPTED");

    ScriptedKestrine();
    ~ScriptedKestrine() override;
    ScriptedKestrine(const ScriptedKestrine&) = delete;
    ScriptedKestrine& operator=(const ScriptedKestrine&) = delete;

    // Scripting; each replaces what `op` answered before.
    void script(const QString& op, const QVariant& value);
    void script(const QString& op, Handler handler);
    void scriptFailure(const QString& op, const QString& code, const QString& message);
    void scriptFeed(const QString& op);
    void unscript(const QString& op);
    void clearScripts();

    // The feed of the latest call of a stream operation scripted with scriptFeed.
    ScriptedStreamFeed& feed(const QString& op);

    // Recorded calls, oldest first.
    const QList<ScriptedCall>& calls() const { return _calls; }
    QList<ScriptedCall> calls(const QString& op) const;
    int callCount(const QString& op) const;
    // The arguments of the latest call of `op`; throws ScriptedKestrineError when there was none.
    QVariantList lastArgs(const QString& op) const;
    // One text line per call (ScriptedCall::text), for asserting a sequence.
    QStringList callLines() const;
    void clearCalls();

    // The operations this double implements, in table order.
    static QStringList operationNames();

#define KESTRINE_OP(FORM, op, method, R, ...) \
    KESTRINE_RET_##FORM(R) method(KESTRINE_PARAMS(__VA_ARGS__)) override;
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP

private:
    struct Script;
    // Records the call and gives the scripted answer; throws CoreCallError for a scripted failure
    // or an unscripted call, and whatever a handler throws.
    // For a stream scripted with scriptFeed it sets *fed and answers nothing.
    QVariant answer(const char* op, const QVariantList& args, bool* fed = nullptr);
    template <typename R>
    QCoro::Task<R> answerAsync(const char* op, QVariantList args, R (*convert)(const char*, const QVariant&));
    template <typename T>
    CoreStream<T> answerStream(const char* op, const QVariantList& args, T (*decode)(const CoreValue&),
                               ScriptedStreamFeed::ItemCheck check);

    std::unique_ptr<PortReceiver> _receiver;
    QHash<QString, std::shared_ptr<Script>> _scripts;
    QHash<QString, std::shared_ptr<ScriptedStreamFeed>> _feeds;
    QList<ScriptedCall> _calls;
};
