#pragma once
// A small queue that consumes events one at a time, strictly in order, each fully finished
// before the next starts, checked by a 100 ms periodic timer on the window's Clock.
//
// A tick that finds events disarms the timer and consumes the whole batch (events pushed
// meanwhile join it), then runs onEventsClear and arms the timer again, unless close() came
// while the batch ran: a closed loop stays closed. A failure in a hook or a callback ends the
// batch where it happened: the rest stays queued, the clear hook does not run and the loop stays
// stopped.

#include "foundation/clock.h"
#include "foundation/spawn.h"

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

template <typename EventType, typename DataType>
class BaseEvent {
public:
    using Callback = std::function<QCoro::Task<>(DataType)>;

    BaseEvent(EventType type, DataType data) : type(std::move(type)), data(std::move(data)) {}
    virtual ~BaseEvent() = default;

    EventType type;
    DataType data;

    // The callback that consumes this type's data, or an empty function for none.
    virtual Callback findCallback(const EventType& type) = 0;

    // Runs the callback with the data and waits for it; with none it completes at once.
    QCoro::Task<> consume() {
        Callback callback = findCallback(type);
        if (!callback) co_return;
        co_await callback(data);
    }
};

template <typename EventType, typename DataType>
class BaseEventLoop : public QObject {
public:
    using Event = BaseEvent<EventType, DataType>;
    static constexpr qint64 kTickMs = 100;

    explicit BaseEventLoop(Clock* clock = nullptr, QObject* parent = nullptr)
        : QObject(parent), _timer(clock, this) {}

    // Arms the timer; events queued before are consumed from the next tick on.
    QCoro::Task<> onReady() {
        _closed = false;
        arm();
        co_return;
    }

    // Cancels the timer. A batch that is running finishes its events but does not re-arm.
    QCoro::Task<> close() {
        _closed = true;
        disarm();
        co_return;
    }

    // Queues an event; the next tick consumes it.
    void pushEvent(std::shared_ptr<Event> event) { _queue.push_back(std::move(event)); }

    bool isArmed() const { return _timer.isActive(); }
    int queued() const { return static_cast<int>(_queue.size()); }

protected:
    virtual QCoro::Task<> onPreConsume(Event& event) {
        Q_UNUSED(event);
        co_return;
    }
    virtual QCoro::Task<> onEventsClear() { co_return; }

    QCoro::Task<> _handleTimer() {
        if (_queue.empty()) co_return;
        disarm();  // no tick can start a second batch while this one runs
        QPointer<QObject> self(this);
        while (!_queue.empty()) {
            std::shared_ptr<Event> event = _queue.front();
            _queue.pop_front();
            co_await onPreConsume(*event);
            if (!self) co_return;
            co_await event->consume();
            if (!self) co_return;
        }
        co_await onEventsClear();
        if (!self) co_return;
        if (!_closed) arm();
    }

private:
    void arm() {
        _timer.start(kTickMs, [this]() { spawn(_handleTimer(), QStringLiteral("consume queued events")); });
    }
    void disarm() { _timer.stop(); }

    ClockTimer _timer;
    std::deque<std::shared_ptr<Event>> _queue;
    bool _closed = false;
};
