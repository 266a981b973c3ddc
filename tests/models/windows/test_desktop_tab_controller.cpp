/*
 * Tests DesktopTabController through a Fixture that fills it with one-letter tabs and logs each
 * onSelected and onRemoved call together with the tab keys at that moment. Because of that log,
 * tests can check both the order of the callbacks and the list each callback sees. Data-driven
 * tests pin down three things: the selection that follows a removal, the effect of adding an
 * existing key under different core build flags, and the scroll offset that brings a strip item
 * into view. A ManualClock in the WindowContext lets the page-switch test step time and watch the
 * settle delay before the page and scroll controllers emit.
 */
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "window_core_script.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a tab whose label falls back to its key, so tab("A") is labelled "A";
// addingAnExistingKeySelectsIt passes a different label to show that the stored one is kept.
TabInfo tab(const QString& key, const QString& label = QString()) {
    TabInfo t;
    t.key = key;
    t.label = label.isEmpty() ? key : label;
    return t;
}

// A session tab that shows `display`.
TabInfo displayTab(const QString& key, int display) {
    TabInfo t = tab(key);
    // The display is captured by value, so the tab keeps reporting the number it was built with.
    t.currentDisplay = [display] { return display; };
    return t;
}

// A controller with tabs named by the letters of `keys`, a manual clock and a call log.
struct Fixture {
    WindowContext context;
    ManualClock clock;
    std::shared_ptr<WindowCoreScript> core = std::make_shared<WindowCoreScript>();
    std::unique_ptr<DesktopTabController> controller;
    QStringList calls;

    explicit Fixture(const QString& keys = QString()) {
        // Clock and core go into the context before the controller is built on it, and the settle
        // test relies on the controller's delays following this manual clock.
        context.setClock(&clock);
        context.setCore(&core->kestrine);
        controller = std::make_unique<DesktopTabController>(DesktopTabType::remoteScreen, &context);
        // Tabs are added before the callbacks are set, so the adds leave the call log empty;
        // several tests rely on that empty start.
        for (QChar k : keys) controller->add(tab(QString(k)));
        // Each entry records the key list at the moment of the callback, which lets removalTable
        // see whether the list had already changed when a callback ran.
        controller->onSelected = [this](const QString& key) { calls << "selected " + key + " tabs=" + keysNow(); };
        controller->onRemoved = [this](int index, const QString& key) {
            calls << QStringLiteral("removed %1 %2 tabs=%3").arg(index).arg(key, keysNow());
        };
    }
    QString keysNow() const {
        QString s;
        // Each key is one letter, so the joined string reads like "ABC" and each position maps to
        // one index.
        for (const auto& t : controller->state().tabs) s += t.key;
        return s;
    }
    int selected() const { return controller->state().selected; }
};

}  // namespace

class TestDesktopTabController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows fit one rule on ABCD: removing the last tab, or one before the selection, moves the
    // selection back by one but not below 0, and any other removal selects index 0. For example,
    // with B selected and D removed, D is last, so 1 − 1 = 0. With C selected and C removed, C is
    // not last, so the result is also 0.
    void removalTable_data() {
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("tabsAfter");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("D selected, D removed") << 3 << 3 << "ABC" << 2;
        QTest::newRow("B selected, D removed") << 1 << 3 << "ABC" << 0;
        QTest::newRow("C selected, A removed") << 2 << 0 << "BCD" << 1;
        QTest::newRow("C selected, C removed") << 2 << 2 << "ABD" << 0;
        QTest::newRow("B selected, C removed") << 1 << 2 << "ABD" << 0;
        QTest::newRow("A selected, A removed") << 0 << 0 << "BCD" << 0;
    }
    void removalTable() {
        QFETCH(int, selectedBefore);
        QFETCH(int, removed);
        QFETCH(QString, tabsAfter);
        QFETCH(int, selectedAfter);
        Fixture f("ABCD");
        // With false as the second argument, jumpTo logs no onSelected call, since the expected
        // log holds only the two calls made by remove.
        QVERIFY(f.controller->jumpTo(selectedBefore, false));
        // Fixture keys are consecutive letters starting at A, so index 2 maps to "C".
        const QString removedKey = QString(QChar('A' + removed));
        f.controller->remove(removed);
        QCOMPARE(f.keysNow(), tabsAfter);
        QCOMPARE(f.selected(), selectedAfter);
        // The new selection is announced first, then the removal, which already sees the new list.
        QCOMPARE(f.calls, (QStringList{"selected " + tabsAfter.mid(selectedAfter, 1) + " tabs=" + tabsAfter,
                                      QStringLiteral("removed %1 %2 tabs=%3").arg(removed).arg(removedKey, tabsAfter)}));
        // The strip's item count follows the list: four tabs minus the removed one.
        QCOMPARE(f.controller->state().scrollController->itemCount(), 3);
    }

    // Removing the only tab announces no selection, since none is left, and selected stays at 0.
    void lastTabRemovedLeavesNothingSelected() {
        Fixture f("A");
        f.controller->remove(0);
        QCOMPARE(f.controller->length(), 0);
        QCOMPARE(f.selected(), 0);
        QCOMPARE(f.calls, QStringList{"removed 0 A tabs="});
    }

    void outOfRangeAndUnknownKeysChangeNothing() {
        Fixture f("ABC");
        f.controller->jumpTo(1, false);
        // Spying on the state's changed signal shows that the rejected calls do not notify
        // observers at all, not merely that the visible result is unchanged.
        QSignalSpy spy(&f.controller->state, &ObservableBase::changed);
        f.controller->remove(-1);
        // Index 3 is one past the end of three tabs, so it is rejected just like -1.
        f.controller->remove(3);
        f.controller->closeBy(QStringLiteral("Z"));
        QVERIFY(!f.controller->jumpToByKey("Z"));
        // Only this negative index is shown failing; jumpPastTheEnd shows that an index past the
        // end is accepted.
        QVERIFY(!f.controller->jumpTo(-1));
        QCOMPARE(f.keysNow(), QStringLiteral("ABC"));
        QCOMPARE(f.selected(), 1);
        QVERIFY(f.calls.isEmpty());
        QCOMPARE(spy.count(), 0);
    }

    // Adding an existing key selects it in every build, but only the incoming-only and
    // outgoing-only builds report that through onSelected.
    void addingAnExistingKeySelectsIt_data() {
        QTest::addColumn<bool>("incomingOnly");
        QTest::addColumn<bool>("outgoingOnly");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ordinary build") << false << false << QStringList{};
        QTest::newRow("incoming-only build") << true << false << QStringList{"selected A tabs=ABC"};
        QTest::newRow("outgoing-only build") << false << true << QStringList{"selected A tabs=ABC"};
    }
    void addingAnExistingKeySelectsIt() {
        QFETCH(bool, incomingOnly);
        QFETCH(bool, outgoingOnly);
        QFETCH(QStringList, calls);
        Fixture f("ABC");
        // The flags are set after the fixture's adds, so they only affect the add below.
        f.core->incomingOnly = incomingOnly;
        f.core->outgoingOnly = outgoingOnly;
        QCOMPARE(f.selected(), 2);  // each add selects the added tab
        f.controller->add(tab("A", "other"));
        QCOMPARE(f.keysNow(), QStringLiteral("ABC"));
        // The existing entry stays as it was, and the label "other" from the repeated add is
        // dropped.
        QCOMPARE(f.controller->state().tabs[0].label, QStringLiteral("A"));
        QCOMPARE(f.selected(), 0);
        QCOMPARE(f.calls, calls);
    }

    void closeByWithoutKeyAndClear() {
        Fixture f;
        f.controller->closeBy();  // empty: nothing
        QVERIFY(f.calls.isEmpty());

        Fixture g("ABC");
        QCOMPARE(g.selected(), 2);
        // Without a key, closeBy closes the selected tab, here C at index 2.
        g.controller->closeBy();
        QCOMPARE(g.keysNow(), QStringLiteral("AB"));

        Fixture h("ABC");
        h.controller->clear();
        QCOMPARE(h.controller->length(), 0);
        QCOMPARE(h.selected(), 2);  // left as it was
        h.controller->closeBy();
        QVERIFY(h.calls.isEmpty());  // clear calls no onRemoved, and closeBy finds nothing
        h.controller->add(tab("X"));
        // Adding to the cleared list selects the new tab, which brings the stale index 2 back to
        // 0.
        QCOMPARE(h.selected(), 0);
    }

    void jumpPastTheEnd() {
        Fixture f("ABC");
        // An index past the end is stored as it is; with no tab there, onSelected is not called.
        QVERIFY(f.controller->jumpTo(5));
        QCOMPARE(f.selected(), 5);
        QVERIFY(f.calls.isEmpty());
        QVERIFY(f.controller->jumpToByKey("B"));
        QCOMPARE(f.calls, QStringList{"selected B tabs=ABC"});
    }

    void pageSwitchesAfterTheSettleDelay() {
        Fixture f("AB");
        QObject view;
        f.controller->state().pageController->attach(&view);
        f.controller->state().scrollController->attach(&view);
        QSignalSpy pages(f.controller->state().pageController.get(), &TabPageController::pageChanged);
        QSignalSpy scrolls(f.controller->state().scrollController.get(), &TabStripScrollController::scrollToItemRequested);
        // Advancing 200 ms lets the work queued by the two adds run out, and clearing the spies
        // leaves only what the jump below causes.
        f.clock.advance(200);  // the adds settle
        pages.clear();
        scrolls.clear();

        f.controller->jumpTo(0);
        QCOMPARE(f.selected(), 0);  // the strip shows it at once
        // The page switch waits exactly 100 ms: nothing at 99, then one pageChanged at 100
        // carrying the new index.
        f.clock.advance(99);
        QCOMPARE(pages.count(), 0);
        f.clock.advance(1);
        QCOMPARE(pages.count(), 1);
        QCOMPARE(pages.at(0).at(0).toInt(), 0);
        QCOMPARE(scrolls.count(), 1);
        QCOMPARE(scrolls.at(0).at(1).toInt(), 300);

        // Past the end: the page view is moved, the strip is not scrolled.
        f.controller->jumpTo(7);
        f.clock.advance(100);
        QCOMPARE(pages.last().at(0).toInt(), 7);
        // The scroll count stays at the one request from the jump to 0.
        QCOMPARE(scrolls.count(), 1);
    }

    // Items are 100 wide, each starting at index × 100. Item 5 spans 500–600, so its right edge
    // meets the view's right edge at offset 600 − 300 = 300. Item 2 spans 200–300, and with the
    // view at 500 the offset drops to its left edge, 200. Item 9 ends at 1000, which gives 700.
    // Item 1 already lies within 0–300, so the offset stays at 0.
    void scrollOffsetShowsTheWholeItem_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("expected");
        // 10 items of 100 in a viewport of 300.
        QTest::newRow("visible already") << 1 << 0.0 << 0.0;
        QTest::newRow("right of the view") << 5 << 0.0 << 300.0;
        QTest::newRow("left of the view") << 2 << 500.0 << 200.0;
        QTest::newRow("last item") << 9 << 0.0 << 700.0;
    }
    void scrollOffsetShowsTheWholeItem() {
        QFETCH(int, index);
        QFETCH(double, current);
        QFETCH(double, expected);
        QCOMPARE(TabStripScrollController::offsetToShow(index, 10, 1000, 300, current), expected);
    }

    void findsTheTabOfAPeerShowingADisplay() {
        Fixture f;
        f.controller->add(displayTab("p1", 0));
        f.controller->add(displayTab("p2", 0));
        f.controller->add(displayTab("p1b", 1));
        f.controller->add(tab("plain"));
        // Both the key and the shown display must match: p2 shows display 0, so it is found at
        // index 1 with display 0 but not with display 1.
        QVERIFY(f.controller->jumpToByKeyAndDisplay("p2", 0));
        QCOMPARE(f.selected(), 1);
        QVERIFY(!f.controller->jumpToByKeyAndDisplay("p2", 1));
        QVERIFY(!f.controller->jumpToByKeyAndDisplay("plain", 0));  // a tab that shows no display
    }

    // Removed and cleared tabs are reported once each, so that their pages can go.
    void removedAndClearedTabsAreDisposed() {
        Fixture f("ABC");
        QSignalSpy disposed(f.controller.get(), &DesktopTabController::tabDisposed);
        f.controller->remove(0);
        // An unknown key disposes of nothing, so the count stays at one.
        f.controller->closeBy(QStringLiteral("nope"));
        QCOMPARE(disposed.count(), 1);
        QCOMPARE(disposed.at(0).at(0).toString(), QStringLiteral("A"));
        f.controller->clear();
        // Clearing disposes of B and then C, in list order, for three in all.
        QCOMPARE(disposed.count(), 3);
        QCOMPARE(disposed.at(2).at(0).toString(), QStringLiteral("C"));
    }
};

QTEST_MAIN(TestDesktopTabController)
#include "test_desktop_tab_controller.moc"
