// BaseEventLoop: batches in order, one clear hook per batch, events joining a running batch, and
// a close that arrives during a batch keeping the loop closed.
#include "foundation/clock.h"
#include "foundation/event_loop.h"

#include <QTest>
#include <stdexcept>

namespace {

struct Recorder {
    QStringList log;
    ManualClock* clock = nullptr;
};

class TestEvent : public BaseEvent<QString, int> {
public:
    TestEvent(QString type, int data, Recorder* rec) : BaseEvent(std::move(type), data), rec(rec) {}
    Recorder* rec;

    static QCoro::Task<> record(Recorder* rec, QString what) {
        rec->log << what;
        co_return;
    }
    static QCoro::Task<> slow(Recorder* rec, int data) {
        rec->log << QStringLiteral("start %1").arg(data);
        co_await rec->clock->sleepFor(50);
        rec->log << QStringLiteral("end %1").arg(data);
    }
    static QCoro::Task<> failing(int) {
        throw std::runtime_error("broken");
        co_return;
    }

    Callback findCallback(const QString& t) override {
        Recorder* r = rec;
        if (t == QLatin1String("plain")) return [r](int d) { return record(r, QStringLiteral("consume %1").arg(d)); };
        if (t == QLatin1String("slow")) return [r](int d) { return slow(r, d); };
        if (t == QLatin1String("fail")) return [](int d) { return failing(d); };
        return {};
    }
};

class TestLoop : public BaseEventLoop<QString, int> {
public:
    TestLoop(Recorder* rec) : BaseEventLoop(rec->clock), rec(rec) {}
    Recorder* rec;
    void push(const QString& type, int data) { pushEvent(std::make_shared<TestEvent>(type, data, rec)); }

protected:
    QCoro::Task<> onPreConsume(Event& e) override { return TestEvent::record(rec, QStringLiteral("pre %1").arg(e.data)); }
    QCoro::Task<> onEventsClear() override { return TestEvent::record(rec, QStringLiteral("clear")); }
};

}  // namespace

class TestEventLoop : public QObject {
    Q_OBJECT

    ManualClock clock;
    Recorder rec;
    std::unique_ptr<TestLoop> loop;

private Q_SLOTS:
    void init() {
        rec = Recorder{{}, &clock};
        loop = std::make_unique<TestLoop>(&rec);
    }

    void nothingIsConsumedBeforeReady() {
        loop->push("plain", 1);
        clock.advance(1000);
        QCOMPARE(rec.log, QStringList());
        QCOMPARE(loop->queued(), 1);
    }

    void eventsOfOneTickFormOneBatchInPushOrder() {
        loop->onReady();
        loop->push("plain", 1);
        loop->push("none", 2);  // no callback: done at once, the batch goes on
        loop->push("plain", 3);
        clock.advance(99);
        QCOMPARE(rec.log, QStringList());  // the next tick consumes, not the push
        clock.advance(1);
        QCOMPARE(rec.log, QStringList({"pre 1", "consume 1", "pre 2", "pre 3", "consume 3", "clear"}));
        QVERIFY(loop->isArmed());
        rec.log.clear();
        clock.advance(300);  // ticks with an empty queue call no hook
        QCOMPARE(rec.log, QStringList());
    }

    void eventPushedDuringABatchJoinsIt() {
        loop->onReady();
        loop->push("slow", 1);
        clock.advance(100);
        QCOMPARE(rec.log, QStringList({"pre 1", "start 1"}));
        QVERIFY(!loop->isArmed());  // no second batch while this one runs
        loop->push("plain", 2);
        clock.advance(50);  // the sleep's wake-up is delivered through the event loop
        QTRY_COMPARE(rec.log, QStringList({"pre 1", "start 1", "end 1", "pre 2", "consume 2", "clear"}));
        QVERIFY(loop->isArmed());
    }

    void closeDuringABatchKeepsTheLoopClosed() {
        loop->onReady();
        loop->push("slow", 1);
        clock.advance(100);
        loop->close();
        clock.advance(50);
        QTRY_COMPARE(rec.log.last(), QStringLiteral("clear"));
        QVERIFY(!loop->isArmed());
        loop->push("plain", 2);
        clock.advance(1000);
        QCOMPARE(loop->queued(), 1);
        loop->onReady();  // opened again
        clock.advance(100);
        QCOMPARE(loop->queued(), 0);
    }

    void failureStopsTheLoopWithTheRestQueued() {
        loop->onReady();
        loop->push("plain", 1);
        loop->push("fail", 2);
        loop->push("plain", 3);
        QTest::ignoreMessage(QtDebugMsg, "Failed to consume queued events: broken");
        clock.advance(100);
        QCOMPARE(rec.log, QStringList({"pre 1", "consume 1", "pre 2"}));
        QCOMPARE(loop->queued(), 1);
        QVERIFY(!loop->isArmed());
    }
};

QTEST_GUILESS_MAIN(TestEventLoop)
#include "test_event_loop.moc"
