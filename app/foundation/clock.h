#pragma once
// The injectable clock. Code whose timing tests must control takes a Clock (usually the one of
// its WindowContext) instead of using QTimer or QDateTime directly. SystemClock is the real one;
// ManualClock runs due callbacks only when a test advances it.

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <functional>
#include <map>
#include <qcoro/qcorotask.h>

class Clock {
public:
    using TimerId = quint64;
    virtual ~Clock() = default;

    // Milliseconds since an arbitrary, fixed origin; never goes backwards.
    virtual qint64 nowMs() const = 0;
    // Wall-clock time, milliseconds since the Unix epoch.
    virtual qint64 epochMs() const = 0;

    // Runs fn once after ms milliseconds on the calling thread, unless cancelled or the context
    // object was destroyed first. Returns an id for cancel().
    virtual TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) = 0;
    virtual void cancel(TimerId id) = 0;

    // Completes after ms milliseconds (or when context is destroyed, if given).
    QCoro::Task<> sleepFor(qint64 ms, QObject* context = nullptr);

    // The process's real clock.
    static Clock* system();
};

class SystemClock final : public Clock {
public:
    qint64 nowMs() const override;
    qint64 epochMs() const override;
    TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

private:
    TimerId _next = 1;
    std::map<TimerId, QPointer<QObject>> _timers;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 0, qint64 epochStartMs = 1'700'000'000'000) : _now(startMs), _epoch(epochStartMs) {}
    qint64 nowMs() const override { return _now; }
    qint64 epochMs() const override { return _epoch + _now; }
    TimerId schedule(qint64 ms, QObject* context, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    // Moves time forward, running every callback that falls due, in due order.
    void advance(qint64 ms);
    int pending() const { return static_cast<int>(_queue.size()); }

private:
    struct Entry {
        qint64 due;
        QPointer<QObject> context;
        bool hasContext;
        std::function<void()> fn;
    };
    qint64 _now;
    qint64 _epoch;
    TimerId _next = 1;
    std::map<TimerId, Entry> _queue;
};

// A periodic timer on a Clock, owned by the object that uses it. The callback runs every
// interval until stop() or destruction.
class ClockTimer : public QObject {
    Q_OBJECT
public:
    ClockTimer(Clock* clock, QObject* parent = nullptr);
    ~ClockTimer() override;
    void start(qint64 intervalMs, std::function<void()> fn, bool periodic = true);
    void stop();
    bool isActive() const { return _id != 0; }

private:
    void arm();
    Clock* _clock;
    Clock::TimerId _id = 0;
    qint64 _interval = 0;
    bool _periodic = true;
    std::function<void()> _fn;
};
