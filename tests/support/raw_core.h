#pragma once
// A tiny client of the development core through its C exports alone (no bridge): lists made by
// the core's allocators, calls of wire_ exports, the posted messages collected per port, and
// the control functions of devcore_control.h.

#include "../../devcore/devcore_control.h"
#include "bridge/kestrine_abi.h"

#include <QByteArray>
#include <QJsonValue>
#include <QLibrary>
#include <QList>
#include <QString>
#include <QUuid>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace rawcore {

// A posted value copied out of the core's memory, keeping its kind.
struct Value {
    int32_t kind = KESTRINE_KIND_NULL;
    bool b = false;
    qint64 i = 0;
    double d = 0;
    QString s;
    QList<Value> items;      // arrays
    int32_t typedType = -1;  // typed data
    QList<qint64> typed;

    static Value copy(const KestrinePostedValue* value);
    // JSON form for comparisons: numbers of either integer kind and doubles become numbers,
    // typed data a list of its elements.
    QJsonValue json() const;
    const Value& at(qsizetype index) const;
};

class RawCore {
public:
    // Loads libkestrine.so from the build, installs this client's post function (unless the
    // client only drives the control functions beside a real bridge) and starts the core over
    // with a fresh state folder (kept until the next reset).
    explicit RawCore(bool installPostFunction = true);
    ~RawCore();

    QFunctionPointer symbol(const char* name);

    // Argument lists allocated by the core.
    wire_uint_8_list* text(const QString& value);
    wire_uint_8_list* bytes(const QByteArray& value);
    wire_uint_8_list* session(const QUuid& id);
    wire_int_32_list* ints(const QList<int32_t>& values);

    // Calls wire_<op> with a fresh port and waits for its one reply.
    template <typename... Args>
    Value async(const QString& op, Args... args) {
        const int64_t port = start(op, args...);
        return next(port);
    }
    // Calls wire_<op> with a fresh port and returns the port (stream or unanswered call).
    template <typename... Args>
    int64_t start(const QString& op, Args... args) {
        using Fn = void (*)(int64_t, Args...);
        const int64_t port = newPort();
        reinterpret_cast<Fn>(symbol(("wire_" + op).toLatin1().constData()))(port, args...);
        return port;
    }
    // Calls a synchronous wire_<op>; returns [payload, ok] and frees the return.
    template <typename... Args>
    Value sync(const QString& op, Args... args) {
        using Fn = WireSyncReturn (*)(Args...);
        WireSyncReturn ret = reinterpret_cast<Fn>(symbol(("wire_" + op).toLatin1().constData()))(args...);
        Value value = Value::copy(ret);
        freeSync(ret);
        return value;
    }

    int64_t newPort();
    // The next message posted to the port (waits for it; fails the test after 10 s).
    Value next(int64_t port);
    // Every message posted so far to the port, after the core's queue has drained.
    QList<Value> drained(int64_t port);
    // Threads on which messages were posted.
    QList<std::thread::id> postingThreads();
    // While true the post function refuses messages (as for closed ports).
    void setRefusing(bool refusing);
    // While held, the post function waits inside the call (as a busy interface would);
    // waitForHeldPost returns once the core thread is waiting there.
    void holdPosts(bool hold);
    bool waitForHeldPost();
    // Ports of the messages not yet taken, in the order they arrived (after draining the queue).
    QList<int64_t> arrivalOrder();

    // Control functions.
    void reset(const QString& folder = QString());
    void reload();
    QString stateFolder();
    QList<QJsonObject> callLog();
    void clearCallLog();
    int injectEvent(const QString& appType, const QString& text);
    int injectSessionEvent(const QString& sessionId, const QString& text);
    bool scriptAnswer(const QString& op, const char* json);
    void scriptError(const QString& op, const QString& code, const QString& message, const char* details = nullptr);
    bool setFrame(const QString& sessionId, int32_t display, const QByteArray& bytes);
    void setMouseTime(double ms);
    bool putPeer(const QString& id, const QByteArray& json);
    int streamCount(const QString& appType);
    void flush();
    void freeSync(WireSyncReturn ret);

private:
    static bool post(int64_t port, KestrinePostedValue* message);

    QLibrary _library;
    QString _folder;
};

}  // namespace rawcore
