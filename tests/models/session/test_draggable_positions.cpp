/*
 * Tests for the stored screen positions of draggable items. They cover reading "x,y" text from the
 * core's local UI options, shortest round-trip formatting, and storing a burst of moves once after
 * it settles. They also cover the rule that a position never read is never stored, and clamping a
 * box into a view. init gives each test a fresh scripted core, manual clock and window context, so
 * stored options and the core's call log start empty. cleanup drops the context first because it
 * holds raw pointers to the core and the clock.
 */
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "log_capture.h"
#include "models/session/draggable_positions.h"
#include "window_core_script.h"

#include <QtTest>

class TestDraggablePositions : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowCoreScript> _core;
    // Time only moves when a test calls advance, so the store delay can be reached to the exact
    // millisecond.
    std::unique_ptr<ManualClock> _clock;
    std::unique_ptr<WindowContext> _ctx;

private Q_SLOTS:
    void init() {
        _core = std::make_unique<WindowCoreScript>();
        _clock = std::make_unique<ManualClock>();
        _ctx = std::make_unique<WindowContext>();
        // The context keeps these pointers without owning them, so the core and clock must outlive
        // it.
        _ctx->setCore(&_core->kestrine);
        _ctx->setClock(_clock.get());
    }
    void cleanup() {
        _ctx.reset();
        _clock.reset();
        _core.reset();
    }

    void loadsStoredText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QPointF>("expected");
        QTest::addColumn<bool>("logged");
        // Stands for "no usable position", both when nothing is stored and when the stored text is
        // refused.
        const QPointF invalid = DraggableKeyPosition::kInvalid;
        QTest::newRow("two numbers") << "15.5,300" << QPointF(15.5, 300) << false;
        QTest::newRow("negative and whole") << "-12.0,45.25" << QPointF(-12, 45.25) << false;
        // Empty text means nothing was stored: the position is invalid, but unlike the malformed
        // rows below, nothing is logged.
        QTest::newRow("nothing stored") << "" << invalid << false;
        QTest::newRow("no comma") << "15.5" << invalid << true;
        QTest::newRow("two commas") << "1,2,3" << invalid << true;
        QTest::newRow("not numbers") << "left,top" << invalid << true;
        QTest::newRow("one part empty") << "12," << invalid << true;
        // Both parts read as numbers but are not finite, so the pair is refused like malformed
        // text.
        QTest::newRow("not finite") << "inf,nan" << invalid << true;
    }
    void loadsStoredText() {
        QFETCH(QString, stored);
        QFETCH(QPointF, expected);
        QFETCH(bool, logged);
        // Seeds the option before the load so the load has something to read.
        _core->localUi.insert(QStringLiteral("draggablePositionChat"), stored);
        LogCapture log;
        DraggablePositions positions(*_ctx);
        positions.load();
        QCOMPARE(positions.chat.pos(), expected);
        QCOMPARE(positions.chat.isInvalid(), expected == DraggableKeyPosition::kInvalid);
        // Only the chat key was seeded, so the mobile position reads nothing and stays invalid.
        QCOMPARE(positions.mobileActions.pos(), DraggableKeyPosition::kInvalid);
        // Matched by prefix so that only the failure line naming this key counts.
        const QStringList lines = log.linesStartingWith(QStringLiteral("Failed to read the position \"draggablePositionChat\""));
        QCOMPARE(lines.size(), logged ? 1 : 0);
        // Nothing is written back by reading.
        QVERIFY(_core->log.isEmpty());
    }

    void formatsShortestRoundTrip() {
        // At least one decimal digit is always written, so whole numbers come out as "120.0" and
        // "-3.0".
        QCOMPARE(DraggableKeyPosition::format(QPointF(120, 45.5)), QStringLiteral("120.0,45.5"));
        QCOMPARE(DraggableKeyPosition::format(QPointF(0.1, -3)), QStringLiteral("0.1,-3.0"));
        // Neither 1/3 nor 2e-7 has a short exact decimal, so this checks that parse(format(p))
        // gives back exactly p.
        const QPointF odd(1.0 / 3, 2e-7);
        QCOMPARE(DraggableKeyPosition::parse(DraggableKeyPosition::format(odd)), std::optional<QPointF>(odd));
    }

    // Ten updates 100 ms apart store once, 500 ms after the last, with the last position; a
    // later read gives it back.
    void storesABurstOnceAfterItSettles() {
        DraggablePositions& positions = DraggablePositions::of(*_ctx);
        // of() hands back the same instance for the same context.
        QCOMPARE(&DraggablePositions::of(*_ctx), &positions);
        // Update i happens at t = 100·(i−1), so the last one (x = 100) is at 900 and the clock
        // stands at 1000 after the loop.
        for (int i = 1; i <= 10; ++i) {
            positions.mobileActions.update(QPointF(10 * i, 20.5));
            _clock->advance(100);
        }
        QVERIFY(_core->log.isEmpty());
        // 1399 is 499 ms after the last update: still nothing stored.
        _clock->advance(399);
        QVERIFY(_core->log.isEmpty());
        // 1400 is exactly 500 ms after the last update, which triggers the single store.
        _clock->advance(1);
        // QTRY lets the event loop run in case the store is delivered through it.
        QTRY_COMPARE(_core->log, QStringList({"setLocalUiOption draggablePositionMobile"}));
        QCOMPARE(_core->localUi.value(QStringLiteral("draggablePositionMobile")), QStringLiteral("100.0,20.5"));

        // A separate instance reading the same context shows that the stored text parses back to
        // the last point.
        DraggablePositions reread(*_ctx);
        reread.load();
        QCOMPARE(reread.mobileActions.pos(), QPointF(100, 20.5));
    }

    // An update before the position was read stores nothing: it would overwrite the stored one.
    void unreadPositionIsNotStored() {
        DraggableKeyPosition position(*_ctx, QStringLiteral("draggablePositionChat"));
        position.update(QPointF(5, 5));
        _clock->advance(1000);
        // Lets any pending store run, so the empty log below proves none was scheduled.
        QCoreApplication::processEvents();
        QVERIFY(_core->log.isEmpty());
    }

    void tryAdjustKeepsTheBoxInsideTheView_data() {
        QTest::addColumn<QPointF>("start");
        QTest::addColumn<QPointF>("expected");
        // A 200 × 45 box at scale 2 in a 1000 × 800 view (28 kept clear at the bottom).
        QTest::newRow("inside: unchanged") << QPointF(100, 100) << QPointF(100, 100);
        // The box is 400 × 90 once scaled. The limits are x ≤ 1000 − 400 = 600 and y ≤ 800 − 28 −
        // 90 = 682.
        QTest::newRow("past right and bottom") << QPointF(900, 760) << QPointF(600, 682);
        // Negative coordinates clamp to the view's top-left corner.
        QTest::newRow("before left and top") << QPointF(-40, -3) << QPointF(0, 0);
    }
    void tryAdjustKeepsTheBoxInsideTheView() {
        QFETCH(QPointF, start);
        QFETCH(QPointF, expected);
        DraggableKeyPosition position(*_ctx, QStringLiteral("draggablePositionMobile"));
        // Loaded first so the position counts as read before the update.
        position.load();
        position.update(start);
        // Created after the update so that it counts only a change made by tryAdjust.
        QSignalSpy changed(&position, &DraggableKeyPosition::changed);
        position.tryAdjust(200, 45, 2, QSizeF(1000, 800));
        QCOMPARE(position.pos(), expected);
        // changed fires once when the clamp moves the point, and not at all when the point already
        // fits.
        QCOMPARE(changed.count(), start == expected ? 0 : 1);
    }
};

QTEST_MAIN(TestDraggablePositions)
#include "test_draggable_positions.moc"
