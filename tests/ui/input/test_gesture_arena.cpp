// The gesture competition and the recognisers of a touch region, driven by scripted pointer streams
// (down, move, up with times) on a manual clock and checked against the gestures reported.
#include "foundation/clock.h"
#include "ui/input/custom_gestures.h"
#include "ui/input/gesture_arena.h"

#include <QtTest>
#include <cmath>

namespace {

// A member that records what the arena decided for it.
struct Member : GestureArenaMember {
    // Used in the log lines, so the expected strings in arenaRules identify each member by this
    // name.
    QString name;
    // Shared with the other members of a test, so a single list shows the order in which the arena
    // settled them.
    QStringList* log;
    Member(QString n, QStringList* l) : name(std::move(n)), log(l) {}
    // Writes "<name> won <pointer>", for example "c won 1"; rejectGesture below writes "lost" in
    // the same form.
    void acceptGesture(int pointer) override { *log << QStringLiteral("%1 won %2").arg(name).arg(pointer); }
    void rejectGesture(int pointer) override { *log << QStringLiteral("%1 lost %2").arg(name).arg(pointer); }
};

// Rounds each coordinate to the nearest whole number, so a delta of (19.6, 0.4) reads "20,0" and
// the expected strings stay free of fractions.
QString point(QPointF p) { return QStringLiteral("%1,%2").arg(std::lround(p.x())).arg(std::lround(p.y())); }

// The six recognisers of a touch region, in their competition order, each handler logging
// "<time> <gesture>".
struct Region {
    // Members are built in declaration order, so the clock exists before the host takes its
    // address, and the host exists before any recogniser is given it.
    ManualClock clock;
    GestureHost host{&clock};
    TapGestureRecognizer tap{&host};
    DoubleTapGestureRecognizer doubleTap{&host};
    LongPressGestureRecognizer longPress{&host};
    HoldTapMoveGestureRecognizer holdTapMove{&host};
    DoubleFinerTapGestureRecognizer doubleFinerTap{&host};
    CustomTouchGestureRecognizer customTouch{&host};
    QStringList log;

    // Stamps each entry with the manual clock's time, so an expected line such as "350 tap" checks
    // when a gesture fired as well as which gesture it was.
    void add(const QString& what) { log << QStringLiteral("%1 %2").arg(clock.nowMs()).arg(what); }

    // Installs a logging handler for every callback, so by default every recogniser takes part and
    // reports.
    Region() {
        tap.onTapDown = [this](const TapDownDetails&) { add("tapDown"); };
        tap.onTapUp = [this](const TapUpDetails&) { add("tapUp"); };
        tap.onTap = [this] { add("tap"); };
        doubleTap.onDoubleTapDown = [this](const TapDownDetails&) { add("doubleTapDown"); };
        doubleTap.onDoubleTap = [this] { add("doubleTap"); };
        longPress.onLongPressDown = [this](const LongPressDownDetails&) { add("longPressDown"); };
        longPress.onLongPress = [this] { add("longPress"); };
        longPress.onLongPressUp = [this] { add("longPressUp"); };
        holdTapMove.onHoldDragStart = [this](const DragStartDetails& d) {
            // The drag may carry no pointer kind; the log then shows "-" instead.
            add(QStringLiteral("holdDragStart %1").arg(d.kind ? pointerKindName(*d.kind) : "-"));
        };
        holdTapMove.onHoldDragUpdate = [this](const DragUpdateDetails& d) { add("holdDragUpdate " + point(d.delta)); };
        holdTapMove.onHoldDragEnd = [this](const DragEndDetails&) { add("holdDragEnd"); };
        doubleFinerTap.onDoubleFinerTapDown = [this](const TapDownDetails&) { add("doubleFinerTapDown"); };
        doubleFinerTap.onDoubleFinerTap = [this](const TapDownDetails& d) {
            add("doubleFinerTap " + pointerKindName(d.kind));
        };
        customTouch.onOneFingerPanStart = [this](const DragStartDetails&) { add("oneFingerPanStart"); };
        customTouch.onOneFingerPanUpdate = [this](const DragUpdateDetails& d) { add("oneFingerPanUpdate " + point(d.delta)); };
        customTouch.onOneFingerPanEnd = [this](const DragEndDetails&) { add("oneFingerPanEnd"); };
        customTouch.onTwoFingerScaleStart = [this](const ScaleStartDetails&) { add("twoFingerScaleStart"); };
        customTouch.onTwoFingerScaleUpdate = [this](const ScaleUpdateDetails& d) {
            // Logs the scale with two decimals, so a factor of 1.4 reads "1.40".
            add(QStringLiteral("twoFingerScaleUpdate %1").arg(d.scale, 0, 'f', 2));
        };
        customTouch.onTwoFingerScaleEnd = [this](const ScaleEndDetails&) { add("twoFingerScaleEnd"); };
        customTouch.onThreeFingerVerticalDragUpdate = [this](const DragUpdateDetails& d) {
            add("threeFingerUpdate " + point(d.delta));
        };
    }

    // Leaves only one of this system's recognisers with handlers (the scale base always competes).
    void keepOnly(const QString& which) {
        // An empty name leaves every handler in place.
        if (which.isEmpty()) return;
        // The tap, double-tap and long-press handlers are always cleared, whichever recogniser is
        // kept.
        tap.onTapDown = nullptr;
        tap.onTapUp = nullptr;
        tap.onTap = nullptr;
        doubleTap.onDoubleTapDown = nullptr;
        doubleTap.onDoubleTap = nullptr;
        longPress.onLongPressDown = nullptr;
        longPress.onLongPress = nullptr;
        longPress.onLongPressUp = nullptr;
        // The hold-drag handlers stay only for "hold", and the two-finger-tap handlers only for
        // "two"; the customTouch handlers are never cleared.
        if (which != "hold") {
            holdTapMove.onHoldDragStart = nullptr;
            holdTapMove.onHoldDragUpdate = nullptr;
            holdTapMove.onHoldDragEnd = nullptr;
        }
        if (which != "two") {
            doubleFinerTap.onDoubleFinerTapDown = nullptr;
            doubleFinerTap.onDoubleFinerTap = nullptr;
        }
    }

    // Steps "<ms> <down|move|up|cancel> <pointer> <x> <y> [mouse]", times absolute and rising.
    void run(const QStringList& steps, qint64 endMs) {
        // The fields are split on single spaces, so each step needs exactly one space between
        // fields.
        for (const QString& step : steps) {
            const QStringList p = step.split(' ');
            // Times are absolute, so the clock is moved by the difference (at 50, a step at 150
            // advances it 100). Timers that fall due in between fire during the advance, which is
            // why expected logs carry times such as 350 that no step has.
            clock.advance(p.at(0).toLongLong() - clock.nowMs());
            GesturePointerEvent e;
            const QString& type = p.at(1);
            // Any type word other than down, move or up is treated as cancel.
            e.type = type == "down" ? GesturePointerEvent::Type::down
                     : type == "move" ? GesturePointerEvent::Type::move
                     : type == "up"   ? GesturePointerEvent::Type::up
                                      : GesturePointerEvent::Type::cancel;
            e.pointer = p.at(2).toInt();
            e.position = e.localPosition = QPointF(p.at(3).toDouble(), p.at(4).toDouble());
            // A missing sixth field gives an empty value, so a step is a touch unless it ends in
            // "mouse".
            e.kind = p.value(5) == "mouse" ? PointerKind::mouse : PointerKind::touch;
            // Releases carry no pressed button; every other event reports the primary button as
            // held.
            e.buttons = e.type == GesturePointerEvent::Type::up ? 0 : PointerButtons::primary;
            host.dispatch(e);
        }
        // Runs the clock on to endMs, so timers started by the last steps get the chance to fire
        // before the log is checked.
        clock.advance(endMs - clock.nowMs());
    }
};

}  // namespace

class TestGestureArena : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Drives the arena directly with three logging members, one pointer number per scenario, so
    // the scenarios share the arena but not their pointers.
    void arenaRules() {
        QStringList log;
        Member a("a", &log), b("b", &log), c("c", &log);
        GestureArenaManager arena;

        // The first to accept wins; later resolutions are ignored.
        arena.add(1, &a);
        const GestureArenaEntry eb = arena.add(1, &b);
        const GestureArenaEntry ec = arena.add(1, &c);
        // The arena is closed before any member accepts; the case of accepting while the arena is
        // still open comes last.
        arena.close(1);
        // c accepts first, so it wins and a and b are rejected in the order they joined. b's later
        // acceptance then changes nothing.
        ec.resolve(true);
        eb.resolve(true);
        QCOMPARE(log, (QStringList{"a lost 1", "b lost 1", "c won 1"}));

        // When all but one have left, the last one wins.
        log.clear();
        const GestureArenaEntry a2 = arena.add(2, &a);
        arena.add(2, &b);
        arena.close(2);
        // With a gone, b is the only member left and wins without ever accepting.
        a2.resolve(false);
        QCOMPARE(log, (QStringList{"a lost 2", "b won 2"}));

        // The sweep at the release picks the first member, unless held; the first release decides.
        log.clear();
        arena.add(3, &a);
        arena.add(3, &b);
        arena.close(3);
        // Held twice, yet the single release below is enough to settle the arena.
        arena.hold(3);
        arena.hold(3);
        arena.sweep(3);
        QVERIFY(log.isEmpty());
        arena.release(3);
        QCOMPARE(log, (QStringList{"a won 3", "b lost 3"}));

        // An acceptance while the arena is open waits for its closing.
        log.clear();
        arena.add(4, &a);
        const GestureArenaEntry b4 = arena.add(4, &b);
        // b's acceptance is recorded while pointer 4's arena is still open; the outcome is only
        // logged once close runs.
        b4.resolve(true);
        QVERIFY(log.isEmpty());
        arena.close(4);
        QCOMPARE(log, (QStringList{"a lost 4", "b won 4"}));
    }

    // Each row gives the timed steps, the end time, a filter and the expected log lines. The
    // filter is a regular expression, optionally preceded by "<recogniser>:" to run that
    // recogniser alone.
    void streams_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<qint64>("endMs");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // "." matches any non-empty line, so such rows compare the whole log.
        const QString all = ".";

        // The tap comes at 350, 300 ms after the release at 50, while no double-tap or hold-drag
        // handler has been logged.
        QTest::newRow("single tap waits for a second one")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10"} << qint64(1000) << all
            << QStringList{"0 longPressDown", "350 tapDown", "350 tapUp", "350 tap"};
        // Held for 600 ms, the tap-down still shows at 100, the long press at 500 and its release
        // at 600, with no tap at all.
        QTest::newRow("held still: tap down early, then long press")
            << QStringList{"0 down 1 10 10", "600 up 1 10 10"} << qint64(1000) << all
            << QStringList{"0 longPressDown", "100 tapDown", "500 longPress", "600 longPressUp"};
        // The second touch lands at 150, 100 ms after the first release. The double tap fires at
        // its release at 200, and the single tap is never reported.
        QTest::newRow("double tap")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "150 down 2 20 12", "200 up 2 20 12"} << qint64(1000)
            << all
            << QStringList{"0 longPressDown", "150 doubleTapDown", "150 doubleFinerTapDown", "150 longPressDown",
                           "200 doubleTap"};
        // The filter is case-sensitive, so "tap" picks only the plain tap lines, not "doubleTap"
        // or "doubleFinerTap". A 20-pixel slide leaves none of them.
        QTest::newRow("a tap that slides is nobody's tap")
            << QStringList{"0 down 1 10 10", "20 move 1 30 10", "50 up 1 30 10"} << qint64(1000) << "tap"
            << QStringList{};

        const QString hold = "hold:holdDrag";
        // Without a colon every recogniser runs. The 10-pixel slide still ends in doubleTap, and
        // the pattern shows no hold-drag line.
        QTest::newRow("a second touch that slides a little is a double tap")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 12 12", "150 move 2 22 12", "200 up 2 22 12"}
            << qint64(1000) << "doubleTap|holdDrag" << QStringList{"100 doubleTapDown", "200 doubleTap"};
        // The start at 400 is 300 ms after the second down at 100.
        QTest::newRow("hold-drag: second touch held still starts after 300 ms")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 12 12", "550 up 2 12 12"} << qint64(1000)
            << hold << QStringList{"400 holdDragStart touch", "550 holdDragEnd"};
        // The first move covers 20 pixels, from (12,12) to (32,12), and starts the drag at once
        // with that delta. The next move adds (8,3).
        QTest::newRow("hold-drag: second touch moved 20 starts at once")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 12 12", "150 move 2 32 12", "170 move 2 40 15",
                           "200 up 2 40 15"}
            << qint64(1000) << hold
            << QStringList{"150 holdDragStart touch", "150 holdDragUpdate 20,0", "170 holdDragUpdate 8,3",
                           "200 holdDragEnd"};
        // A 10-pixel move released at 200, before 300 ms have passed, yields only the end.
        QTest::newRow("hold-drag: moved 10 and released early ends without update or start")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 12 12", "150 move 2 22 12", "200 up 2 22 12"}
            << qint64(1000) << hold << QStringList{"200 holdDragEnd"};
        // The second touch lands 120 pixels from the first, and no hold-drag handler fires.
        QTest::newRow("hold-drag: second touch 120 away is ignored")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 130 10", "450 up 2 130 10"} << qint64(1000)
            << hold << QStringList{};
        // The touch at 30 becomes the new first tap, so the held third touch at 100 starts at 400,
        // 300 ms later.
        QTest::newRow("hold-drag: a touch 30 ms after the first down starts afresh")
            << QStringList{"0 down 1 10 10", "10 up 1 10 10", "30 down 2 12 12", "60 up 2 12 12", "100 down 3 14 14",
                           "450 up 3 14 14"}
            << qint64(1000) << hold << QStringList{"400 holdDragStart touch", "450 holdDragEnd"};
        // The first touch slid 30 pixels, yet the held second touch still starts a hold-drag at
        // 400.
        QTest::newRow("hold-drag: a first touch that slid still counts as the first tap")
            << QStringList{"0 down 1 10 10", "20 move 1 40 10", "50 up 1 40 10", "100 down 2 12 10", "450 up 2 12 10"}
            << qint64(1000) << hold << QStringList{"400 holdDragStart touch", "450 holdDragEnd"};

        // No colon, so all recognisers run and only the lines naming doubleFiner are compared.
        const QString two = "doubleFiner";
        // Both fingers lift at 200; the tap is reported at 300.
        QTest::newRow("two-finger tap")
            << QStringList{"0 down 1 10 10", "50 down 2 60 10", "200 up 1 10 10", "200 up 2 60 10"} << qint64(1000) << two
            << QStringList{"50 doubleFinerTapDown", "300 doubleFinerTap touch"};
        // The second finger lifts 200 ms after the first, and the tap never comes.
        QTest::newRow("two-finger tap with a finger still down")
            << QStringList{"0 down 1 10 10", "50 down 2 60 10", "200 up 1 10 10", "400 up 2 60 10"} << qint64(1000) << two
            << QStringList{"50 doubleFinerTapDown"};
        // Each new finger logs its own down, but no tap follows the three-finger touch.
        QTest::newRow("three fingers are no two-finger tap")
            << QStringList{"0 down 1 10 10", "30 down 2 60 10", "60 down 3 90 10", "200 up 1 10 10", "200 up 2 60 10",
                           "200 up 3 90 10"}
            << qint64(1000) << two << QStringList{"30 doubleFinerTapDown", "60 doubleFinerTapDown"};
        // Finger 2 slides from 60 to 80, and no tap is reported.
        QTest::newRow("a finger sliding 20 drops the two-finger tap")
            << QStringList{"0 down 1 10 10", "50 down 2 60 10", "100 move 2 80 10", "200 up 1 10 10", "200 up 2 80 10"}
            << qint64(1000) << two << QStringList{"50 doubleFinerTapDown"};

        // Matches the one-, two- and three-finger callback names, but not "doubleFinerTap", which
        // lacks the g.
        const QString touch = "Finger";
        // Deltas are per move: 140-100 gives 40,0, then 150-140 gives 10,0.
        QTest::newRow("one finger pans")
            << QStringList{"0 down 1 100 100", "20 move 1 140 100", "40 move 1 150 100", "60 up 1 150 100"}
            << qint64(1000) << touch
            << QStringList{"20 oneFingerPanStart", "20 oneFingerPanUpdate 40,0", "40 oneFingerPanUpdate 10,0",
                           "60 oneFingerPanEnd"};
        // The finger spacing grows from 140 (140 to 240) to 140 (140 to 280)... more precisely
        // from 100 to 140, so the scale reads 1.40. After finger 2 lifts, moves still report scale
        // 1.00. The pan returns at 350, 200 ms after the move at 150.
        QTest::newRow("second finger: scale at once, back to one finger only after 200 ms")
            << QStringList{"0 down 1 100 100", "20 move 1 140 100", "40 down 2 240 100", "60 move 2 280 100",
                           "80 up 2 280 100", "100 move 1 150 100", "150 move 1 160 100", "400 move 1 170 100"}
            << qint64(1000) << touch
            << QStringList{"20 oneFingerPanStart", "20 oneFingerPanUpdate 40,0", "40 oneFingerPanEnd",
                           "60 twoFingerScaleStart", "60 twoFingerScaleUpdate 1.40", "80 twoFingerScaleEnd",
                           "100 twoFingerScaleUpdate 1.00", "150 twoFingerScaleUpdate 1.00", "350 oneFingerPanStart",
                           "400 oneFingerPanUpdate 10,0"};
        // The new touch at 100 comes 60 ms after the release at 40. It logs updates without a new
        // oneFingerPanStart.
        QTest::newRow("a new drag within 200 ms continues the pan")
            << QStringList{"0 down 1 100 100", "20 move 1 140 100", "40 up 1 140 100", "100 down 2 100 100",
                           "120 move 2 140 100", "140 move 2 150 100"}
            << qint64(1000) << touch
            << QStringList{"20 oneFingerPanStart", "20 oneFingerPanUpdate 40,0", "40 oneFingerPanEnd",
                           "120 oneFingerPanUpdate 40,0", "140 oneFingerPanUpdate 10,0"};
        // With every recogniser running, the held second touch shows tapDown at 200 and the
        // hold-drag at 400, and no doubleTap.
        QTest::newRow("a tap then a held touch is a hold-drag")
            << QStringList{"0 down 1 10 10", "50 up 1 10 10", "100 down 2 12 12", "550 up 2 12 12"} << qint64(1000)
            << all
            << QStringList{"0 longPressDown", "100 doubleTapDown", "100 doubleFinerTapDown", "100 longPressDown",
                           "200 tapDown", "400 holdDragStart touch", "550 holdDragEnd"};
        // After finger 3 lifts at 40, finger 1 moving 10 with two fingers down logs 0,5. The scale
        // starts at 260, 200 ms after that move at 60.
        QTest::newRow("three fingers, then two after 200 ms")
            << QStringList{"0 down 1 100 100", "0 down 2 200 100", "0 down 3 300 100", "20 move 1 100 150",
                           "20 move 2 200 150", "20 move 3 300 150", "40 up 3 300 150", "60 move 1 100 160",
                           "300 move 1 100 170"}
            << qint64(1000) << touch
            << QStringList{"20 threeFingerUpdate 0,17", "60 threeFingerUpdate 0,5", "260 twoFingerScaleStart",
                           "300 twoFingerScaleUpdate 1.02"};
    }
    void streams() {
        QFETCH(QStringList, steps);
        QFETCH(qint64, endMs);
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        // A fresh region per row, so no clock time, handler or gesture state carries over between
        // rows.
        Region r;
        // "<recogniser>:<pattern>" runs that recogniser alone.
        const qsizetype colon = filter.indexOf(':');
        // With no colon, indexOf gives -1, so keepOnly is skipped and mid(0) keeps the whole
        // filter. "hold:holdDrag" gives keepOnly("hold") and the pattern "holdDrag".
        if (colon > 0) r.keepOnly(filter.left(colon));
        r.run(steps, endMs);
        const QStringList seen = r.log.filter(QRegularExpression(filter.mid(colon + 1)));
        // On a mismatch the full unfiltered log is printed, to show which gestures fired at which
        // times.
        if (seen != expected) qDebug().noquote() << "all gestures:" << r.log.join(" | ");
        QCOMPARE(seen, expected);
        // No timer may still be scheduled at endMs.
        QCOMPARE(r.clock.pending(), 0);
    }

    void customTouchStateText() {
        // The text has the form "GestureState.<name>".
        QCOMPARE(toString(GestureState::twoFingerScale), QString("GestureState.twoFingerScale"));
    }
};

QTEST_MAIN(TestGestureArena)
#include "test_gesture_arena.moc"
