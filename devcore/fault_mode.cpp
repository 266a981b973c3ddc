/*
 * Injects faults into replies and events from a seeded std::mt19937. configure reads the share,
 * kinds, delay and skip list. pick decides per reply whether a fault happens and which one, and
 * shapeEvent may put a malformed text before an event or hold the event back. later files held
 * messages by due time in a multimap that the worker thread drains, handing each to
 * CoreThread::queue when due, and clear drops whatever is still waiting.
 */
#include "fault_mode.h"

#include "posted_value.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

namespace devcore {

namespace {
// Event texts that are not what a stream item should be.
const char* const kMalformedEvents[] = {
    "{\"name\":", "[]", "null", "{\"name\":42}", "{\"no_name\":true}", "\xff\xfe{", "{\"name\":\"add_connection\"}",
    "{\"name\":\"add_connection\",\"client\":\"{\\\"id\\\":\\\"x\\\"}\"}", "{\"name\":\"on_client_remove\",\"id\":\"99999999999999999999\"}",
};
}  // namespace

// _worker is the last member declared, so the mutex, multimap and _stop exist before run reads
// them.
FaultMode::FaultMode(CoreThread& thread) : _thread(thread), _worker([this] { run(); }) {}

FaultMode::~FaultMode() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
    }
    _wake.notify_all();
    _worker.join();
}

QString FaultMode::name(Fault fault) {
    switch (fault) {
    case Fault::None: return QStringLiteral("none");
    case Fault::Error: return QStringLiteral("error");
    case Fault::Malformed: return QStringLiteral("malformed");
    case Fault::Empty: return QStringLiteral("empty");
    case Fault::Delay: return QStringLiteral("delay");
    case Fault::Drop: return QStringLiteral("drop");
    }
    return QString();
}

void FaultMode::configure(const QJsonValue& config) {
    // The shares are reset first, so a missing, null or non-object value turns the mode off.
    // _delayMs, the seed and _startAt then keep their earlier values.
    _share = 0;
    _eventShare = 0;
    _kinds.clear();
    _skip.clear();
    if (config.isUndefined() || config.isNull())
        return;
    if (!config.isObject()) {
        qDebug().noquote() << "[devcore] Failed to use config key fault : not an object";
        return;
    }
    const QJsonObject o = config.toObject();
    // A missing share reads as 0, and one outside 0..1 is clamped, so 1.5 becomes 1.0.
    _share = std::clamp(o.value(QStringLiteral("share")).toDouble(0), 0.0, 1.0);
    _eventShare = std::clamp(o.value(QStringLiteral("event_share")).toDouble(0), 0.0, 1.0);
    _delayMs = std::clamp(o.value(QStringLiteral("delay_ms")).toInt(40), 1, 10000);
    _random.seed(std::mt19937::result_type(o.value(QStringLiteral("seed")).toInt(7)));
    _startAt = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(std::clamp(o.value(QStringLiteral("start_after_ms")).toInt(0), 0, 3600000));
    // A missing or non-array "kinds" means all five. Unknown names add nothing, and a name listed
    // twice is added twice, doubling its odds in pick.
    const QJsonArray kinds = o.value(QStringLiteral("kinds")).toArray(
        QJsonArray{"error", "malformed", "empty", "delay", "drop"});
    for (const QJsonValue& k : kinds) {
        for (Fault f : {Fault::Error, Fault::Malformed, Fault::Empty, Fault::Delay, Fault::Drop})
            if (k.toString() == name(f))
                _kinds.append(f);
    }
    for (const QJsonValue& op : o.value(QStringLiteral("skip")).toArray())
        _skip.insert(op.toString());
    // With no usable kind, no reply fault is rolled at all.
    if (_kinds.isEmpty())
        _share = 0;
}

double FaultMode::roll() { return std::uniform_real_distribution<double>(0.0, 1.0)(_random); }

Fault FaultMode::pick(const QString& op, bool synchronous) {
    // The roll comes last, so a skipped operation or the start-up window leaves the generator's
    // sequence untouched.
    if (_share <= 0 || _skip.contains(op) || std::chrono::steady_clock::now() < _startAt || roll() >= _share)
        return Fault::None;
    QList<Fault> kinds = _kinds;
    if (synchronous)
        kinds.removeAll(Fault::Delay);
    if (kinds.isEmpty())
        return Fault::None;
    const Fault f = kinds.at(int(std::uniform_int_distribution<int>(0, int(kinds.size()) - 1)(_random)));
    qDebug().noquote() << "[devcore] fault" << name(f) << op;
    return f;
}

bool FaultMode::shapeEvent(int64_t port, const QString& text, QStringList* before) {
    if (_eventShare <= 0 || std::chrono::steady_clock::now() < _startAt)
        return true;
    // The two rolls are independent, so one event may get both a malformed text before it and a
    // late delivery.
    if (roll() < _eventShare) {
        const auto n = std::size(kMalformedEvents);
        before->append(QString::fromUtf8(kMalformedEvents[std::uniform_int_distribution<size_t>(0, n - 1)(_random)]));
    }
    if (roll() < _eventShare) {
        // The held-back event goes out later as [0, text], asking to be told if refused, and false
        // tells the caller not to post it now.
        later(port, ValuePtr(makeArray({makeInt64(0), makeString(text.toUtf8())})), true);
        return false;
    }
    return true;
}

void FaultMode::later(int64_t port, ValuePtr message, bool tellRefusal) {
    // Late answers are due on a coarse grid, so that those due together arrive as one burst.
    const int grid = std::max(1, _delayMs / 2);
    // With _delayMs 40 the grid is 20 and the random part 0..40 rounds down to 0, 20 or 40, so the
    // message is due after 20, 40 or 60 ms.
    const int ms = _delayMs / 2 + int(std::uniform_int_distribution<int>(0, _delayMs)(_random)) / grid * grid;
    {
        std::lock_guard lock(_mutex);
        // The multimap keeps messages with equal due times in the order they were added.
        _late.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                      Late{port, std::move(message), tellRefusal});
    }
    _wake.notify_all();
}

void FaultMode::clear() {
    std::lock_guard lock(_mutex);
    _late.clear();
}

void FaultMode::run() {
    std::unique_lock lock(_mutex);
    while (!_stop) {
        if (_late.empty()) {
            // The loop rechecks after each wake, so a spurious wakeup only repeats the checks.
            _wake.wait(lock);
            continue;
        }
        const auto due = _late.begin()->first;
        if (std::chrono::steady_clock::now() < due) {
            // The front item is checked again after waking, since later may have added an earlier
            // one meanwhile.
            _wake.wait_until(lock, due);
            continue;
        }
        Late item = std::move(_late.begin()->second);
        _late.erase(_late.begin());
        // The core thread posts it; it has its own lock, so none of ours is held meanwhile.
        lock.unlock();
        _thread.queue(item.port, std::move(item.message), item.tellRefusal);
        lock.lock();
    }
}

}  // namespace devcore
