/*
 * Implements the clocks declared in clock.h. SystemClock backs each schedule() with its own
 * one-shot QTimer recorded by id in _timers; ManualClock keeps entries with an absolute due time
 * and runs them only inside advance(); ClockTimer repeats by scheduling itself again on whichever
 * Clock it holds. In SystemClock a firing timer runs its callback only while its id is still in
 * _timers, so cancel() and the destruction of the context both work by erasing the id. sleepFor
 * turns any Clock's schedule() into something a coroutine can await.
 */
#include "foundation/clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <vector>

namespace {
class SleepSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void fired();
};
}  // namespace

QCoro::Task<> Clock::sleepFor(qint64 ms, QObject* context) {
    // The signal lives in the coroutine frame and is the timer's context, so destroying the frame
    // drops the pending call; whichever emission comes first, the timer or the context's
    // destruction, resumes the await.
    SleepSignal signal;
    const bool hasContext = context != nullptr;
    QPointer<QObject> guard(context);
    schedule(ms, &signal, [&signal] { Q_EMIT signal.fired(); });
    if (hasContext) {
        QObject::connect(context, &QObject::destroyed, &signal, [&signal] { Q_EMIT signal.fired(); });
    }
    co_await qCoro(&signal, &SleepSignal::fired);
}

Clock* Clock::system() {
    // A single SystemClock for the whole process, built on the first call.
    static SystemClock clock;
    return &clock;
}

qint64 SystemClock::nowMs() const {
    // Started on the first nowMs() call, so that call is the origin.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

qint64 SystemClock::epochMs() const { return QDateTime::currentMSecsSinceEpoch(); }

Clock::TimerId SystemClock::schedule(qint64 ms, QObject* context, std::function<void()> fn) {
    // Ids start at 1 and only grow, so 0 is never handed out; ClockTimer relies on 0 meaning no
    // pending run.
    const TimerId id = _next++;
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    if (context) {
        QObject::connect(context, &QObject::destroyed, timer, [this, id, timer] {
            // Stopped at once: the deferred delete may wait behind a nested event loop, and the
            // timer must not fire for a context that is gone meanwhile.
            _timers.erase(id);
            timer->stop();
            timer->disconnect();
            timer->deleteLater();
        });
    }
    // The timer is the receiver, so this connection ends when the timer is deleted.
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, fn = std::move(fn)] {
        // Deleted first, so a timer whose id was already erased is still released.
        timer->deleteLater();
        if (_timers.erase(id) == 0) return;  // cancelled, or its context is gone
        fn();
    });
    _timers[id] = timer;
    // A negative delay becomes 0.
    timer->start(static_cast<int>(qMax<qint64>(0, ms)));
    return id;
}

void SystemClock::cancel(TimerId id) {
    auto it = _timers.find(id);
    if (it == _timers.end()) return;
    // The map holds a QPointer, so a timer that is already gone reads null and is only dropped
    // from the map.
    if (auto* timer = qobject_cast<QTimer*>(it->second.data())) {
        timer->stop();
        timer->disconnect();
        timer->deleteLater();
    }
    _timers.erase(it);
}

Clock::TimerId ManualClock::schedule(qint64 ms, QObject* context, std::function<void()> fn) {
    const TimerId id = _next++;
    // Both the QPointer and the flag are kept so that a context destroyed later can be told apart
    // from no context at all.
    _queue[id] = Entry{_now + qMax<qint64>(0, ms), context, context != nullptr, std::move(fn)};
    return id;
}

void ManualClock::cancel(TimerId id) { _queue.erase(id); }

void ManualClock::advance(qint64 ms) {
    // Example: _now 100, advance(50) gives target 150; entries due 120 and 150 run, in that order,
    // and one due 151 waits. The loop searches again after each callback, so an entry that
    // callback schedules with ms 0 runs in the same advance.
    const qint64 target = _now + qMax<qint64>(0, ms);
    for (;;) {
        // The earliest due entry; ties run in scheduling order (ids grow).
        auto best = _queue.end();
        for (auto it = _queue.begin(); it != _queue.end(); ++it) {
            if (it->second.due <= target && (best == _queue.end() || it->second.due < best->second.due)) best = it;
        }
        if (best == _queue.end()) break;
        Entry entry = std::move(best->second);
        _queue.erase(best);
        _now = qMax(_now, entry.due);
        // The entry is dropped because its context was destroyed.
        if (entry.hasContext && !entry.context) continue;
        entry.fn();
    }
    _now = target;
}

// A null clock falls back to the process clock.
ClockTimer::ClockTimer(Clock* clock, QObject* parent) : QObject(parent), _clock(clock ? clock : Clock::system()) {}

ClockTimer::~ClockTimer() { stop(); }

void ClockTimer::start(qint64 intervalMs, std::function<void()> fn, bool periodic) {
    stop();
    _interval = intervalMs;
    _periodic = periodic;
    _fn = std::move(fn);
    arm();
}

void ClockTimer::stop() {
    if (_id != 0) _clock->cancel(_id);
    _id = 0;
}

void ClockTimer::arm() {
    // The timer itself is the context, so a pending run is dropped once it is destroyed.
    _id = _clock->schedule(_interval, this, [this] {
        // Cleared first, so isActive() is false inside a one-shot callback; a periodic timer
        // re-arms before the callback, so a stop() there cancels the next run.
        _id = 0;
        if (_periodic) arm();
        // The callback may stop or restart the timer.
        if (_fn) {
            // Run from a copy, so that a start() inside the callback can replace _fn without
            // destroying the function that is running.
            auto fn = _fn;
            fn();
        }
    });
}

#include "clock.moc"
