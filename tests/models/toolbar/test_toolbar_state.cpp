// The toolbar's state: the stored pin record, show and collapse, the auto-hide on the window's
// clock, and the handle's stored place and drag bounds.
#include "await_task.h"
#include "log_capture.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/toolbar/toolbar_state.h"

#include <QtTest>

namespace {

// A core that keeps local UI options, local options, peer options and the collapse toggle.
struct ToolbarCore {
    // Scripted core whose handlers read and write the hashes and toggle below, so each test can
    // seed stored values and later inspect what the code wrote.
    ScriptedKestrine k;
    QHash<QString, QString> localUi;
    QHash<QString, QString> local;
    QHash<QString, QString> sessionOptions;
    // Stored collapse toggle; an empty optional means it was never set, and the getter then
    // answers with a null QVariant.
    std::optional<bool> collapse;

    ToolbarCore() {
        // Missing keys read as an empty QString through QHash::value, so an unset local UI option
        // looks the same as an empty one.
        k.script("get_local_ui_option", [this](const QVariantList& a) -> QVariant { return localUi.value(a[0].toString()); });
        k.script("set_local_ui_option", [this](const QVariantList& a) -> QVariant {
            localUi[a[0].toString()] = a[1].toString();
            return {};
        });
        k.script("main_get_local_option", [this](const QVariantList& a) -> QVariant { return local.value(a[0].toString()); });
        k.script("main_set_local_option", [this](const QVariantList& a) -> QVariant {
            local[a[0].toString()] = a[1].toString();
            return {};
        });
        // Session options are keyed by argument 1 and argument 0 plays no part, so every session
        // shares one map; an absent key answers with a null QVariant rather than an empty string.
        k.script("session_get_option", [this](const QVariantList& a) -> QVariant {
            return sessionOptions.contains(a[1].toString()) ? QVariant(sessionOptions.value(a[1].toString())) : QVariant();
        });
        k.script("session_peer_option", [this](const QVariantList& a) -> QVariant {
            sessionOptions[a[1].toString()] = a[2].toString();
            return {};
        });
        k.script("session_get_toggle_option", [this](const QVariantList&) -> QVariant { return collapse ? QVariant(*collapse) : QVariant(); });
        // Only the collapse option flips; an unset toggle counts as false, so the first toggle
        // stores true.
        k.script("session_toggle_option", [this](const QVariantList& a) -> QVariant {
            if (a[1].toString() == kCollapseToolbarOption) collapse = !collapse.value_or(false);
            return {};
        });
    }
};

}  // namespace

class TestToolbarState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows give the stored record, the expected pin and whether a decode failure is logged. Empty
    // text, a null pin and a missing pin read as unpinned without a log, while broken JSON, a
    // non-boolean pin and a non-object record also read as unpinned but log.
    void pinRecord_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("pin");
        QTest::addColumn<bool>("logged");
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("pin null") << R"({"pin":null})" << false << false;
        QTest::newRow("no pin") << R"({})" << false << false;
        QTest::newRow("pinned") << R"({"pin":true})" << true << false;
        QTest::newRow("unpinned") << R"({"pin":false})" << false << false;
        QTest::newRow("not JSON") << "{pin" << false << true;
        QTest::newRow("pin not a boolean") << R"({"pin":"yes"})" << false << true;
        QTest::newRow("not an object") << "[true]" << false << true;
    }
    void pinRecord() {
        QFETCH(QString, record);
        ToolbarCore core;
        // The record is stored before the ToolbarState is constructed, because the pin is read at
        // construction.
        core.localUi[kToolbarStateOption] = record;
        WindowContext ctx;
        ctx.setCore(&core.k);
        // The capture starts before the state is built, so log lines written during construction
        // are caught.
        LogCapture log;
        ToolbarState state(ctx);
        QTEST(state.pin(), "pin");
        QFETCH(bool, logged);
        QCOMPARE(!log.linesStartingWith("Failed to decode toolbar state ").isEmpty(), logged);
        QVERIFY(!state.show.value());  // the handle alone until the image is built
    }

    // The pin record is read once, when a ToolbarState is built: `second` existed before the
    // switch and stays unpinned, while `third`, built afterwards, reads the stored record and
    // starts pinned.
    void pinningReachesLaterTabsOnly() {
        ToolbarCore core;
        WindowContext ctx;
        ctx.setCore(&core.k);
        ToolbarState first(ctx), second(ctx);
        testawait::run(first.switchPin());
        QVERIFY(first.pin());
        // Switching the pin writes the whole record back as compact JSON under
        // kToolbarStateOption, so `{"pin":true}` here and `{"pin":false}` after `third` switches
        // back.
        QCOMPARE(core.localUi.value(kToolbarStateOption), QString(R"({"pin":true})"));
        QVERIFY(!second.pin());
        ToolbarState third(ctx);
        QVERIFY(third.pin());
        testawait::run(third.switchPin());
        QCOMPARE(core.localUi.value(kToolbarStateOption), QString(R"({"pin":false})"));
    }

    // An absent or false collapse toggle leaves the toolbar shown, and only a stored true starts
    // it collapsed.
    void initShowReadsTheCollapseOptionOnce_data() {
        QTest::addColumn<std::optional<bool>>("collapse");
        QTest::addColumn<bool>("show");
        QTest::newRow("absent") << std::optional<bool>() << true;
        QTest::newRow("off") << std::optional<bool>(false) << true;
        QTest::newRow("collapsed") << std::optional<bool>(true) << false;
    }
    void initShowReadsTheCollapseOptionOnce() {
        QFETCH(std::optional<bool>, collapse);
        ToolbarCore core;
        core.collapse = collapse;
        WindowContext ctx;
        ctx.setCore(&core.k);
        ToolbarState state(ctx);
        const QUuid sid = QUuid::createUuid();
        // Once this first initShow has finished, showRead() is true, and later calls for the same
        // session neither query the core again nor change `show`.
        testawait::run(state.initShow(sid));
        QTEST(state.show.value(), "show");
        QVERIFY(state.showRead());
        // The stored toggle is flipped, so a second read would give the opposite value; the
        // unchanged `show` and the single recorded call prove it was not read again.
        core.collapse = !collapse.value_or(false);
        testawait::run(state.initShow(sid));
        QTEST(state.show.value(), "show");
        QCOMPARE(core.k.calls("session_get_toggle_option").size(), 1);
    }

    // The auto-hide sequence: a shown, unpinned toolbar hides 5 s after the pointer entered the
    // image, unless the pointer left, a drag goes on, or it is pinned; after an automatic hide,
    // "Show Toolbar" shows it and stores the toolbar as collapsed.
    void autoHideSequence() {
        ToolbarCore core;
        ManualClock clock;
        WindowContext ctx;
        ctx.setCore(&core.k);
        ctx.setClock(&clock);
        ToolbarState state(ctx);
        const QUuid sid = QUuid::createUuid();
        testawait::run(state.initShow(sid));
        Observable<bool> dragging(false);
        // The auto-hide watches the window's manual clock, the state's show and pin, and the
        // dragging observable passed in here.
        ToolbarAutoHide hide(&clock, &state, &dragging);

        hide.onPointerOverImage(true);
        // 4999 ms is one short of the 5000 ms delay, so the toolbar must still be shown.
        clock.advance(4999);
        QVERIFY(state.show.value());
        // The delay is counted from this trigger and not from the pointer's entry: after 4999 +
        // 4999 ms it is still shown, and one more millisecond hides it.
        hide.triggerAutoHide();  // a rebuild restarts the delay
        clock.advance(4999);
        QVERIFY(state.show.value());
        clock.advance(1);
        QVERIFY(!state.show.value());
        QVERIFY(!core.collapse.value_or(false));  // the stored option is untouched

        // Showing again after an automatic hide toggles the stored collapse option, and QTRY waits
        // because that write may land after switchShow returns.
        state.switchShow(sid);
        QVERIFY(state.show.value());
        QTRY_VERIFY(core.collapse.value_or(false));

        // The pointer left the image before the delay ran out.
        hide.onPointerOverImage(true);
        hide.onPointerOverImage(false);
        // 6000 ms is past the 5000 ms delay, so the toolbar would have hidden had the pointer's
        // leaving not cancelled it.
        clock.advance(6000);
        QVERIFY(state.show.value());

        // A drag in progress.
        hide.onPointerOverImage(true);
        dragging.set(true);
        clock.advance(6000);
        QVERIFY(state.show.value());
        dragging.set(false);

        // Pinned: never hides by itself.
        testawait::run(state.switchPin());
        hide.onPointerOverImage(true);
        clock.advance(60000);
        QVERIFY(state.show.value());
    }

    void dragBoundsRewriteBadTexts_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<double>("expectLeft");
        QTest::addColumn<double>("expectRight");
        QTest::addColumn<QStringList>("written");
        // Empty or non-numeric bounds fall back to 0.0 and 1.0 and those defaults are written
        // back, left then right. A stored " 0.8" with a leading space is accepted, and nothing is
        // written.
        QTest::newRow("empty") << "" << "" << 0.0 << 1.0 << QStringList{"0.0", "1.0"};
        QTest::newRow("not numbers") << "left" << "nan" << 0.0 << 1.0 << QStringList{"0.0", "1.0"};
        QTest::newRow("stored") << "0.2" << " 0.8" << 0.2 << 0.8 << QStringList{};
    }
    void dragBoundsRewriteBadTexts() {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(QStringList, written);
        ToolbarCore core;
        core.local[kToolbarDragLeftOption] = left;
        core.local[kToolbarDragRightOption] = right;
        const ToolbarDragBounds b = readToolbarDragBounds(core.k);
        QTEST(b.left, "expectLeft");
        QTEST(b.right, "expectRight");
        QStringList values;
        // QTRY_COMPARE waits for writes that may arrive after readToolbarDragBounds returns; for
        // the "stored" row the expected count is zero.
        QTRY_COMPARE(core.k.calls("main_set_local_option").size(), written.size());
        for (const ScriptedCall& c : core.k.calls("main_set_local_option")) values << c.args[1].toString();
        QCOMPARE(values, written);
    }

    void dragEndPosition_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("expected");
        // handle 100 wide: a free width of 900 in a window of 1000
        QTest::newRow("moved right") << 0.5 << 90.0 << 1000.0 << 0.6;
        QTest::newRow("beyond the right bound") << 0.5 << 800.0 << 1000.0 << 0.8;
        QTest::newRow("beyond the left bound") << 0.5 << -800.0 << 1000.0 << 0.2;
        // A window of 100 leaves no free width beside the 100-wide handle, and a window of 60
        // leaves less than none; in both cases the position passed in is returned unchanged.
        QTest::newRow("no free width keeps the place") << 0.5 << 50.0 << 100.0 << 0.5;
        QTest::newRow("narrower than the handle") << 0.3 << 50.0 << 60.0 << 0.3;
    }
    void dragEndPosition() {
        QFETCH(double, position);
        QFETCH(double, dx);
        QFETCH(double, window);
        QFETCH(double, expected);
        // The drag bounds 0.2 and 0.8 are fixed for every row and the handle is 100 wide; the
        // comparison allows 1e-9 for floating-point rounding.
        const double p = toolbarDragEndPosition(position, dx, window, 100, ToolbarDragBounds{0.2, 0.8});
        QVERIFY2(qAbs(p - expected) < 1e-9, qPrintable(QString::number(p)));
    }

    void storedPosition_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<double>("expected");
        // A missing, non-numeric or infinite stored place falls back to the middle, 0.5.
        QTest::newRow("absent: middle") << std::optional<QString>() << 0.5;
        QTest::newRow("not a number") << std::optional<QString>("left") << 0.5;
        QTest::newRow("infinite") << std::optional<QString>("inf") << 0.5;
        QTest::newRow("stored") << std::optional<QString>("0.25") << 0.25;
    }
    void storedPosition() {
        QFETCH(std::optional<QString>, stored);
        ToolbarCore core;
        if (stored) core.sessionOptions[kToolbarDragXOption] = *stored;
        WindowContext ctx;
        ctx.setCore(&core.k);
        const QUuid sid = QUuid::createUuid();
        // Reading is a coroutine that takes the context by pointer and is awaited to completion
        // here.
        QTEST(testawait::run(readToolbarDragPosition(&ctx, sid)), "expected");
        // Storing writes the place as text into the session option; QTRY waits in case the write
        // lands later.
        storeToolbarDragPosition(ctx, sid, 0.2);
        QTRY_COMPARE(core.sessionOptions.value(kToolbarDragXOption), QString("0.2"));
    }
};

QTEST_GUILESS_MAIN(TestToolbarState)
#include "test_toolbar_state.moc"
