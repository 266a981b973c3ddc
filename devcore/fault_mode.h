#pragma once
// The fault mode of the development core (key "fault" of devcore.json): a set share of the
// replies becomes an error, a value of the wrong kind, an empty list, a late answer or no answer
// at all; global and session events come late (so in bursts and out of order) and malformed
// event texts are mixed in. Choices come from a seeded generator, so a run can be repeated.
//
//   "fault": {"share": 0.2, "seed": 7, "kinds": ["error", "malformed", "empty", "delay", "drop"],
//             "delay_ms": 40, "event_share": 0.2, "skip": ["main_get_app_name"], "start_after_ms": 0}
//
// "start_after_ms" leaves the first moments after the configuration was read alone (a window's
// start-up waits for every answer it asks for).
//
// Every fault is written to the debug log once: "[devcore] fault <kind> <operation>".

#include "core_thread.h"

#include <QJsonValue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace devcore {

enum class Fault { None, Error, Malformed, Empty, Delay, Drop };

class FaultMode {
public:
    explicit FaultMode(CoreThread& thread);
    ~FaultMode();

    // Reads the "fault" value of the configuration; anything but an object turns the mode off.
    void configure(const QJsonValue& config);
    bool active() const { return _share > 0 || _eventShare > 0; }

    // The fault for one reply (None for most). Synchronous calls are never delayed.
    Fault pick(const QString& op, bool synchronous);
    // Texts to post for one event text now (a malformed one may come first); false when the
    // event itself is held back and posted later through the core thread.
    bool shapeEvent(int64_t port, const QString& text, QStringList* before);
    // Posts the message after the delay (through the core thread, so still off the UI thread).
    void later(int64_t port, ValuePtr message, bool tellRefusal = false);
    // Drops everything not yet posted.
    void clear();

    static QString name(Fault fault);

private:
    void run();
    double roll();

    CoreThread& _thread;
    double _share = 0;
    double _eventShare = 0;
    int _delayMs = 40;
    std::chrono::steady_clock::time_point _startAt;
    QList<Fault> _kinds;
    QSet<QString> _skip;
    std::mt19937 _random{7};

    struct Late {
        int64_t port;
        ValuePtr message;
        bool tellRefusal;
    };
    std::mutex _mutex;
    std::condition_variable _wake;
    std::multimap<std::chrono::steady_clock::time_point, Late> _late;
    bool _stop = false;
    std::thread _worker;
};

}  // namespace devcore
