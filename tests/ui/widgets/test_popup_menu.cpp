/*
 * Tests the in-window popup menu and the stock toolbar menu: where a menu is placed against an
 * anchor, window insets and text direction, how wide and tall it is, and that it stays inside its
 * window or screen when its entries need more room. The in-window menus are opened through
 * showMenu, whose task is watched by watchMenu so that each test can check, right after a click or
 * key, whether the menu finished and with which value. OverlayHost::of gives the window's stack of
 * open overlays, which shows when a menu has come and gone.
 */
#include "ui/dialogs/overlay_host.h"
#include "ui/widgets/popup_menu.h"
#include "ui/theme.h"
#include "ui/toolbar/toolbar_items.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>

#include <QLabel>
#include <QtTest>

namespace {

// The outcome of a task that no one awaits: done turns true only once the task has finished, and
// value then holds its result.
template <typename T>
struct Caught {
    bool done = false;
    T value;
};

// Stores the menu's result first and only then sets done, so a test that sees done also sees the
// final value.
QCoro::Task<> catchMenu(QCoro::Task<std::optional<QVariant>> task, std::shared_ptr<Caught<std::optional<QVariant>>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

// The result sits in a shared_ptr held by both the test and the coroutine, so the test can look at
// done and value without awaiting the menu.
std::shared_ptr<Caught<std::optional<QVariant>>> watchMenu(QCoro::Task<std::optional<QVariant>> task) {
    auto out = std::make_shared<Caught<std::optional<QVariant>>>();
    [[maybe_unused]] auto running = catchMenu(std::move(task), out);
    return out;
}

// A fixed-size entry.
QWidget* box(int w, int h) {
    // A plain widget of fixed size, so the menu's size hint can be checked against exact numbers.
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    return b;
}

}  // namespace

class TestPopupMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the window size, the anchor rectangle, the menu size, the window insets and
    // the text direction, together with the top-left corner popupMenuPosition must return.
    void position_data() {
        QTest::addColumn<QSize>("overlay");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QMargins>("insets");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QPoint>("expected");
        const QSize win(800, 600);
        QTest::newRow("fits at the anchor's top-left") << win << QRect(100, 50, 40, 20) << QSize(120, 90) << QMargins()
                                                       << false << QPoint(100, 50);
        // The right edge at 800 minus the menu's width of 120 gives x = 680; y stays at the
        // anchor's top.
        QTest::newRow("right edge: moved left until it touches")
            << win << QRect(760, 50, 30, 20) << QSize(120, 90) << QMargins() << false << QPoint(680, 50);
        // The bottom edge at 600 minus the menu's height of 90 gives y = 510.
        QTest::newRow("bottom edge: moved up") << win << QRect(10, 580, 30, 20) << QSize(120, 90) << QMargins()
                                               << false << QPoint(10, 510);
        // Insets are left 5, top 6, right 7, bottom 8: x = 800 - 7 - 120 = 673 and y = 600 - 8 -
        // 90 = 502.
        QTest::newRow("window insets are kept") << win << QRect(760, 580, 30, 20) << QSize(120, 90)
                                                << QMargins(5, 6, 7, 8) << false << QPoint(673, 502);
        // An anchor at (-20, -5) is clamped to the left and top insets, giving (4, 3).
        QTest::newRow("anchor before the left inset") << win << QRect(-20, -5, 30, 20) << QSize(120, 90)
                                                      << QMargins(4, 3, 0, 0) << false << QPoint(4, 3);
        // The menu's right side meets the anchor's right side at 300 + 50 = 350, so x = 350 - 120
        // = 230.
        QTest::newRow("right to left: right sides meet") << win << QRect(300, 40, 50, 20) << QSize(120, 90)
                                                         << QMargins() << true << QPoint(230, 40);
        // A menu of 900 in a window of 800 ends at the right edge, so x = 800 - 900 = -100.
        QTest::newRow("wider than the window, anchor inside: far side meets the edge")
            << win << QRect(100, 10, 10, 10) << QSize(900, 50) << QMargins() << false << QPoint(-100, 10);
        // With the anchor left of the window, the menu starts at the left inset of 2 and runs past
        // the right edge.
        QTest::newRow("wider than the window, anchor before it: starts at the edge")
            << win << QRect(-10, 10, 10, 10) << QSize(900, 50) << QMargins(2, 0, 0, 0) << false << QPoint(2, 10);
        // A menu of 700 in a window of 600 ends at the bottom edge, so y = -100.
        QTest::newRow("taller than the window") << win << QRect(10, 300, 10, 10) << QSize(100, 700) << QMargins()
                                                << false << QPoint(10, -100);
    }
    void position() {
        QFETCH(QSize, overlay);
        QFETCH(QRect, anchor);
        QFETCH(QSize, menu);
        QFETCH(QMargins, insets);
        QFETCH(bool, rtl);
        QFETCH(QPoint, expected);
        QCOMPARE(popupMenuPosition(overlay, anchor, menu, insets, rtl), expected);
    }

    void menuIsExactlyAsWideAsItsWidestEntry() {
        PopupMenu narrow({box(13, 20), box(7, 20)});
        // The width is that of the widest entry (13), and the height is both entries plus 8 above
        // and 8 below.
        QCOMPARE(narrow.sizeHint(), QSize(13, 8 + 20 + 20 + 8));
        PopupMenu text({PopupMenuItem::text("Open"), new PopupMenuDivider(12), PopupMenuItem::text("Delete forever")});
        auto* wide = text.items().at(2);
        // Entry 2 ("Delete forever") is the widest, so the menu's width must equal that entry's
        // width and nothing more.
        QCOMPARE(text.sizeHint().width(), wide->sizeHint().width());
        QCOMPARE(text.sizeHint().width(), static_cast<PopupMenuItem*>(wide)->sizeHint().width());
    }

    void opensAtTheAnchorCompleteAndClosesAtOnce() {
        QWidget window;
        window.resize(600, 400);
        auto* anchorWidget = new QLabel("anchor", &window);
        anchorWidget->setGeometry(550, 100, 40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int taps = 0;
        auto* item = PopupMenuItem::text("Refresh", [&] { ++taps; });
        auto out = watchMenu(showMenu(anchorWidget, {item, new PopupMenuDivider(12), PopupMenuItem::text("Sort")},
                                      QRect(QPoint(0, 0), anchorWidget->size())));
        OverlayHost* host = OverlayHost::of(&window);
        QVERIFY(host);
        QCOMPARE(host->entries().size(), 1);
        auto* menu = window.findChild<PopupMenu*>();
        // Complete in the first frame: shown, placed, full size, without any animation pending.
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->size(), menu->sizeHint());
        // The anchor runs from 550 to 590, so a menu placed at its left would pass the window's
        // edge at 600; QRect::right() is one less than the edge, hence the + 1.
        QCOMPARE(menu->geometry().right() + 1, 600);  // moved left to the window's edge
        QCOMPARE(menu->y(), 100);

        QTest::mouseClick(item, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(out->done);
        // A tap on an entry with a callback runs the callback and finishes the menu with no value.
        QVERIFY(!out->value.has_value());
        QVERIFY(host->entries().isEmpty());  // gone in the next frame
    }

    // Every entry stays reachable when the menu is taller than its room: the program's menu in a
    // window smaller than it, the stock menus (the toolbar's, any other) on a screen smaller than
    // them. Each is kept inside, and Down reaches the last entry and shows it.
    void aMenuTallerThanItsRoomReachesEveryEntry() {
        QWidget window;
        window.resize(300, 200);
        auto* anchorWidget = new QLabel("anchor", &window);
        anchorWidget->setGeometry(10, 10, 40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<QWidget*> entries;
        // Thirty entries need much more room than the 200 pixels of the window's height.
        for (int i = 0; i < 30; ++i) entries << PopupMenuItem::text(QStringLiteral("Entry %1").arg(i));
        auto out = watchMenu(showMenu(anchorWidget, entries, QRect(QPoint(0, 0), anchorWidget->size())));
        auto* menu = window.findChild<PopupMenu*>();
        QVERIFY(menu);
        // The menu must lie fully inside the window even though its entries do not fit.
        QVERIFY(QRect(QPoint(0, 0), window.size()).contains(menu->geometry()));
        QWidget* route = menu->parentWidget();
        // Keys go to the menu's parent, the overlay route; the first Down puts focus on the first
        // entry.
        QTest::keyClick(route, Qt::Key_Down);
        QTRY_VERIFY(entries.first()->hasFocus());
        // 39 more presses are more than the 29 needed; with 30 entries, wrapping would end on
        // entry 9, so this also shows that Down stops at the last entry.
        for (int i = 1; i < 40; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(entries.last()->hasFocus());
        const QRect shown(entries.last()->mapTo(menu, QPoint(0, 0)), entries.last()->size());
        // The last entry's area, mapped into the menu, must lie inside the menu, so the menu has
        // scrolled to show it.
        QVERIFY2(menu->rect().contains(shown), qPrintable(QStringLiteral("%1,%2 in %3").arg(shown.y()).arg(shown.bottom()).arg(menu->height())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(out->done);
    }

    // A stock menu (the session toolbar's) whose entries arrive after it opened: it grows to
    // hold them, moving up where it would pass the screen's bottom, and one taller than the
    // screen scrolls; either way Down reaches the last entry and shows it.
    void aStockMenuThatGrowsKeepsEveryEntryOnItsScreen_data() {
        QTest::addColumn<double>("share");  // of the screen's height the entries need at the end
        QTest::newRow("fits once moved up") << 0.8;
        QTest::newRow("taller than the screen") << 1.6;
    }
    void aStockMenuThatGrowsKeepsEveryEntryOnItsScreen() {
        QFETCH(double, share);
        QWidget window;
        window.setStyleSheet(MyTheme::styleSheet(MyTheme::darkTheme()));
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts with a single action; more are added below while the menu is open, the way
        // entries can arrive after a toolbar menu has opened.
        ToolbarMenu menu(nullptr, [](ToolbarMenu& m) { m.addAction(QStringLiteral("First")); }, &window);
        const QRect screen = window.screen()->availableGeometry();
        // Opens a third of the way down the screen, so that growing to 0.8 of the screen's height
        // would pass the bottom unless the menu moves up.
        menu.popup(QPoint(screen.left() + 20, screen.top() + screen.height() / 3));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Adds actions until the size hint reaches the row's share of the screen's height, for
        // example 0.8 x 1000 = 800 pixels on a screen 1000 high.
        for (int i = 0; menu.sizeHint().height() < share * screen.height(); ++i) menu.addAction(QStringLiteral("Entry %1").arg(i));
        refitOpenMenu(&menu);
        const QString where = QStringLiteral("%1,%2 %3x%4 on a screen of %5x%6").arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height()).arg(screen.width()).arg(screen.height());
        QVERIFY2(screen.contains(menu.geometry()), qPrintable(where));
        // Only a menu that fits is expected at its full height; one taller than the screen scrolls
        // instead.
        if (share < 1) QCOMPARE(menu.height(), menu.sizeHint().height());
        QAction* last = menu.actions().last();
        // The bound of the action count plus 5 keeps the loop from running forever if Down never
        // reaches the last action.
        for (int i = 0; i < menu.actions().size() + 5 && menu.activeAction() != last; ++i) QTest::keyClick(&menu, Qt::Key_Down);
        QCOMPARE(menu.activeAction(), last);
        QVERIFY2(menu.rect().contains(menu.actionGeometry(last)), qPrintable(where));
        menu.close();
    }

    void pressOutsideOrEscapeDismisses_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("press outside") << false;
        QTest::newRow("escape") << true;
    }
    void pressOutsideOrEscapeDismisses() {
        QFETCH(bool, escape);
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int taps = 0;
        auto out = watchMenu(showMenu(&window, {PopupMenuItem::text("A", [&] { ++taps; })}, QRect(10, 10, 1, 1)));
        // The first overlay entry is the route that takes both the key and the press.
        QWidget* route = OverlayHost::of(&window)->entries().value(0);
        QVERIFY(route);
        if (escape) QTest::keyClick(route, Qt::Key_Escape);
        else QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(390, 290));
        QVERIFY(out->done);
        QVERIFY(!out->value.has_value());
        // A dismissal finishes the menu with no value and runs no entry's callback.
        QCOMPARE(taps, 0);
    }

    void entryMayChooseAValue() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        auto* chooser = new PopupMenuItem(PopupMenuItem::Params{{}, true, 20, std::nullopt, new QLabel("Pick")});
        auto out = watchMenu(showMenu(&window, {chooser}, QRect(0, 0, 1, 1)));
        // Closing from an entry with a value finishes the menu's task with that value, here 42.
        closePopupMenu(chooser, QVariant(42));
        QVERIFY(out->done);
        QCOMPARE(out->value, std::optional<QVariant>(QVariant(42)));
    }
};

QTEST_MAIN(TestPopupMenu)
#include "test_popup_menu.moc"
