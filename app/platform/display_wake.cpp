/*
 * Switches the display's sleep off and on for the whole process and counts the requests, so that
 * the platform service is called only when the first holder arrives and when the last one leaves.
 * On Windows the switch sets the calling thread's execution state. Elsewhere it asks the session
 * bus's screen-saver service for an inhibit cookie and later gives the cookie back, with every bus
 * call asynchronous. KeepAwakeCounter makes the platform backend on first use unless setBackend
 * supplied one.
 */
#include "platform/display_wake.h"

#include <QCoreApplication>
#include <QDebug>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <optional>
#endif

namespace {

#ifdef Q_OS_WIN

// The thread's execution state: the display and the system stay on while it is set. Requests
// always come from the UI thread, so one thread holds the state for the process.
class ExecutionStateWake final : public DisplayWake {
public:
    void setKeepAwake(bool on) override {
        // ES_CONTINUOUS with the two required flags keeps them in force until the next call;
        // ES_CONTINUOUS alone clears them, and that is how off is expressed.
        const EXECUTION_STATE state = on ? (ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED) : ES_CONTINUOUS;
        // A zero return means the call failed: the error is logged and the previous state is left
        // standing.
        if (SetThreadExecutionState(state) == 0) {
            qDebug().noquote() << QStringLiteral("Failed to switch keeping the display awake %1: error %2")
                                      .arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                                      .arg(GetLastError());
            return;
        }
        qDebug().noquote() << (on ? "Keep the display awake: on" : "Keep the display awake: off");
    }
};

#else

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QString errorText(const QDBusError& error) { return error.name() + QStringLiteral(": ") + error.message(); }

// The desktop's screen-saver inhibit service. Inhibit answers a cookie that UnInhibit gives back.
// Calls never block the UI thread: a release that comes while the Inhibit answer is on its way
// gives the cookie back as soon as it arrives.
class ScreenSaverInhibit final : public DisplayWake {
public:
    void setKeepAwake(bool on) override {
        // Holds the latest request so that an Inhibit answer arriving later can tell whether it is
        // still wanted.
        _wanted = on;
        if (on) {
            // No second Inhibit is sent while a cookie is held or one is already on its way, so
            // repeated on calls hold at most one cookie.
            if (!_cookie && !_asking) inhibit();
            return;
        }
        // With no cookie yet, because the answer is still pending, nothing is sent now; the
        // finished handler sees _wanted false and gives the cookie back.
        if (_cookie) {
            const uint cookie = *_cookie;
            // Cleared before the call, so an on request right after this off asks for a fresh
            // cookie instead of counting on the one being returned.
            _cookie.reset();
            uninhibit(cookie);
        }
    }

private:
    void inhibit() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus nothing is asked and _asking stays false, so the next on request
        // tries again.
        if (!bus.isConnected()) {
            qDebug().noquote() << QStringLiteral("Failed to keep the display awake: no session bus (%1)").arg(errorText(bus.lastError()));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        // The service is told the application's name, or a fixed name when none is set.
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Pallisant Remote")
                                                                          : QCoreApplication::applicationName();
        call << app << QStringLiteral("A remote session or file transfer is running");
        _asking = true;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &_context);
        // The connection's context is _context, so this lambda, which captures this, does not run
        // once the object and its _context are gone.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &_context, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // Cleared on every answer, error or not, so a failed Inhibit lets a later on request
            // try again.
            _asking = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                qDebug().noquote() << QStringLiteral("Failed to keep the display awake: no screen-saver service answered on the session bus (%1)")
                                          .arg(errorText(reply.error()));
                return;
            }
            // A release came while the answer was on its way, so the cookie is handed straight
            // back instead of being kept.
            if (!_wanted) {
                uninhibit(reply.value());
                return;
            }
            _cookie = reply.value();
            qDebug().noquote() << "Keep the display awake: on";
        });
    }

    void uninhibit(uint cookie) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << cookie;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), &_context);
        // The result only produces a log line, and the lambda captures nothing of this object.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &_context, [](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            if (w->isError()) {
                qDebug().noquote() << QStringLiteral("Failed to let the display sleep again: %1").arg(errorText(w->error()));
                return;
            }
            qDebug().noquote() << "Keep the display awake: off";
        });
    }

    QObject _context;  // owns the calls on their way; their answers go with it
    bool _wanted = false;
    bool _asking = false;
    std::optional<uint> _cookie;
};

#endif

}  // namespace

// The backend type is chosen at compile time, so each build has exactly one.
std::shared_ptr<DisplayWake> makeSystemDisplayWake() {
#ifdef Q_OS_WIN
    return std::make_shared<ExecutionStateWake>();
#else
    return std::make_shared<ScreenSaverInhibit>();
#endif
}

KeepAwakeCounter::KeepAwakeCounter() = default;

KeepAwakeCounter& KeepAwakeCounter::instance() {
    // A function-local static, made on the first call and kept until the process ends.
    static KeepAwakeCounter counter;
    return counter;
}

DisplayWake& KeepAwakeCounter::backend() {
    // Made lazily, so a test's setBackend before the first acquire means the platform backend is
    // never made; a null passed to setBackend brings the platform backend back on the next use.
    if (!_backend) _backend = makeSystemDisplayWake();
    return *_backend;
}

void KeepAwakeCounter::setBackend(std::shared_ptr<DisplayWake> backend) { _backend = std::move(backend); }

void KeepAwakeCounter::acquire() {
    // The post-increment compares the old count, so only the step from 0 to 1 switches on: going
    // from 0 to 1 calls setKeepAwake(true), going from 1 to 2 calls nothing.
    if (_holders++ == 0) backend().setKeepAwake(true);
}

void KeepAwakeCounter::release() {
    // Keeps the count from going negative, so an extra release cannot make a later acquire miss
    // its switch-on.
    if (_holders == 0) return;
    // Only the step from 1 to 0 switches the display's sleep back on.
    if (--_holders == 0) backend().setKeepAwake(false);
}
