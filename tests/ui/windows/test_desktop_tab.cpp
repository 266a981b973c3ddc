// The tab bar: which tabs the strip shows, the hidden bar rules, hover and close slots, labels,
// the double tap with the window's clock, frame saving, the maximised check, the page cache and
// the tabs scrolled out of sight.

#include "ui/builders.h"
#include "foundation/window_context.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/install_page.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/window_action_panel.h"
#include "models/windows/windows_target.h"
#include "models/windows/state_model.h"
#include "plain_text_check.h"
#include "tabbar_fixture.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMenu>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QtTest>
#include "ui/windows/tab_pages.h"
#include "ui/theme.h"

namespace {

// A tab whose label equals its key; closable unless told otherwise.
TabInfo pageTab(const QString& key, bool closable = true) {
    TabInfo t;
    t.key = key;
    t.label = key;
    t.closable = closable;
    return t;
}

// Adds the tab with a text field as its page.
void addPageTab(DesktopTabController& controller, const TabInfo& tab) {
    // A QLineEdit page lets tests check that a page keeps typed text, and find it by the object
    // name page_ plus the key.
    auto* page = new QLineEdit;
    page->setObjectName(QStringLiteral("page_") + tab.key);
    TabPages::add(controller, tab, page);
}

// Sends a synthetic enter or leave event; the enter event uses point (5,5) in local and global
// coordinates.
void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(w, &e);
    }
}

// A point of the bar that is neither a tab nor a button: just right of the application icon.
QPoint freeBarPoint(DesktopTab& tab) {
    // Uses the row named tabBarRow; x is fixed at 23 and y is half the row's height.
    QWidget* row = tab.bar()->findChild<QWidget*>(QStringLiteral("tabBarRow"));
    return QPoint(23, row->height() / 2);
}

}  // namespace

class TestDesktopTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the compatible UI override after each test, so hiddenBarRules rows cannot affect
    // other tests.
    void cleanup() { setCompatibleUiModeOverride(std::nullopt); }

    void mainWindowShowsTabsOnlyWithSettings() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        DesktopTab* tab = page->tabView();
        // With only Home open, the bar is shown but has no tab buttons; the icon, close button and
        // settings button are visible.
        QVERIFY(tab->bar()->isVisible());
        QVERIFY(tab->tabButtons().isEmpty());
        QVERIFY(tab->bar()->findChild<QLabel*>(QStringLiteral("appIcon"))->isVisible());
        QVERIFY(tab->actionPanel()->closeButton()->isVisible());
        QVERIFY(page->settingsButton()->isVisible());

        // The first click on settings adds a Settings tab and selects it, at index 1.
        QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
        QCOMPARE(tab->tabButtons().size(), 2);
        QCOMPARE(page->controller()->state().selected, 1);
        // The page registered for Settings is a DesktopSettingPage.
        QVERIFY(qobject_cast<DesktopSettingPage*>(TabPages::of(*page->controller()).page(QStringLiteral("Settings"))));

        // A second click selects the open Settings tab and adds none.
        page->controller()->jumpTo(0);
        QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
        QCOMPARE(page->controller()->length(), 2);
        QCOMPARE(page->controller()->state().selected, 1);
        // Home cannot be closed; Settings can.
        QVERIFY(!tab->tabButton(QStringLiteral("Home"))->isClosable());
        QVERIFY(tab->tabButton(QStringLiteral("Settings"))->isClosable());
    }

    // With no controller in the registry, onAddSetting leaves the registry without one.
    void addSettingWithoutControllerChangesNothing() {
        DevcoreWindow w;
        DesktopTabPage::onAddSetting(w.ctx());
        QVERIFY(!w.ctx().registry().contains(QStringLiteral("DesktopTabController")));
    }

    // The bar hides in full screen, and in compatible mode while only Home is open; in compatible
    // mode a second tab brings it back.
    void hiddenBarRules_data() {
        QTest::addColumn<bool>("fullscreen");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<bool>("withSettings");
        QTest::addColumn<bool>("barShown");
        QTest::newRow("normal") << false << false << false << true;
        QTest::newRow("full screen") << true << false << false << false;
        QTest::newRow("compatible, Home only") << false << true << false << false;
        QTest::newRow("compatible, two tabs") << false << true << true << true;
    }
    void hiddenBarRules() {
        QFETCH(bool, fullscreen);
        QFETCH(bool, compatible);
        QFETCH(bool, withSettings);
        QFETCH(bool, barShown);
        // Set before the fixture and page are built; cleanup() clears it again.
        setCompatibleUiModeOverride(compatible);
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        if (withSettings) DesktopTabPage::onAddSetting(f.mainCtx());
        // Full screen is expressed by clearing showTabBar.
        f.mainCtx().state().showTabBar.set(!fullscreen);
        QCOMPARE(page->tabView()->bar()->isVisible(), barShown);
        if (!barShown) {
            // With the bar hidden, the current page must start at the top of the tab view, checked
            // after forcing the layout.
            page->tabView()->layout()->activate();
            QCOMPARE(page->tabView()->currentPage()->mapTo(page->tabView(), QPoint(0, 0)).y(), 0);
        }
        // The compatible mode leaves the window buttons and the resize edges to the system.
        QCOMPARE(page->tabView()->actionPanel()->closeButton() == nullptr, compatible);
        QCOMPARE(page->resizeArea() == nullptr, compatible);
    }

    // The main window's and the connection manager's bars are dark whatever the theme: a divider
    // between their tabs is a dark line, not the light theme's near-white one.
    void darkBarsDrawDarkDividers_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("main") << int(DesktopTabType::main);
        QTest::newRow("cm") << int(DesktopTabType::cm);
    }
    void darkBarsDrawDarkDividers() {
        QFETCH(int, type);
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType(type), &f.mainCtx());
        for (const QString& key : QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            addPageTab(controller, pageTab(key));
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        int dividers = 0;
        for (const QString& key : QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            DesktopTabButton* b = tab->tabButton(key);
            QVERIFY(b);
            // Buttons without a divider are skipped, but at least one of the three must show one.
            if (!b->dividerShown()) continue;
            ++dividers;
            // Lightness below 0x60 counts as dark; the colour name is printed on failure.
            QVERIFY2(b->dividerColor().lightness() < 0x60, qPrintable(b->dividerColor().name()));
        }
        QVERIFY(dividers > 0);
    }

    // The connection manager's bar is dark in either theme: its selected tab is a dark block
    // under light text, its other labels light too, never the light theme's pale block with
    // black text.
    void theConnectionManagersTabsAreDarkInEitherTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light theme") << false;
        QTest::newRow("dark theme") << true;
    }
    void theConnectionManagersTabsAreDarkInEitherTheme() {
        QFETCH(bool, dark);
        TabbarFixture f;
        f.mainCtx().theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        DesktopTabController controller(DesktopTabType::cm, &f.mainCtx());
        for (const QString& key : QStringList{QStringLiteral("1"), QStringLiteral("2")}) addPageTab(controller, pageTab(key));
        controller.jumpTo(0);
        auto* bar = new QWidget;
        bar->setAutoFillBackground(true);
        QPalette pal = bar->palette();
        pal.setColor(QPalette::Window, QColor(0x11, 0x13, 0x18));  // the window's own dark page
        bar->setPalette(pal);
        auto* layout = new QVBoxLayout(bar);
        layout->setContentsMargins(0, 0, 0, 0);
        // The tab view is placed inside this dark bar, so the grab shows the bar's own background
        // behind the tabs.
        auto* tab = new DesktopTab(f.mainCtx(), &controller, DesktopTabOptions{}, bar);
        layout->addWidget(tab);
        TabbarFixture::place(f.mainWindow(), bar, QSize(400, 300));
        // Waits until the first button exists and is visible before grabbing.
        QTRY_VERIFY(tab->tabButton("1") && tab->tabButton("1")->isVisible());
        DesktopTabButton* selected = tab->tabButton("1");
        DesktopTabButton* other = tab->tabButton("2");
        QVERIFY(selected->isSelected() && !other->isSelected());
        // The selected tab's block, at its left edge (beside its label), as the bar shows it.
        const QImage shot = bar->grab().toImage();
        // Samples the pixel 2 px in from the selected button's left edge at half its height,
        // mapped to bar coordinates.
        const QColor block = shot.pixelColor(selected->mapTo(bar, QPoint(2, selected->height() / 2)));
        // Lightness below 0x40 counts as a dark block.
        QVERIFY2(block.lightness() < 0x40, qPrintable(block.name()));
        for (DesktopTabButton* b : {selected, other}) {
            const QColor text = b->labelWidget()->palette().color(QPalette::WindowText);
            // Both labels' text must be light, above 0xA0, whatever the theme.
            QVERIFY2(text.lightness() > 0xA0, qPrintable(text.name()));
        }
    }

    void hoverShowsCloseIconWithoutChangingWidth() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        addPageTab(controller, pageTab(QStringLiteral("closable")));
        addPageTab(controller, pageTab(QStringLiteral("fixed"), false));
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        for (const QString& key : QStringList{QStringLiteral("closable"), QStringLiteral("fixed")}) {
            DesktopTabButton* b = tab->tabButton(key);
            // The width is read before hovering and again after a forced layout, so showing the
            // close icon must not resize the button.
            const int width = b->width();
            QVERIFY(!b->closeIconShown());
            hover(b, true);
            // Only the closable tab shows a close icon on hover.
            QCOMPARE(b->closeIconShown(), key == QLatin1String("closable"));
            tab->layout()->activate();
            QCOMPARE(b->width(), width);
            hover(b, false);
            QVERIFY(!b->closeIconShown());
        }
        // The close slot removes the tab (no close action of its own).
        DesktopTabButton* b = tab->tabButton(QStringLiteral("closable"));
        hover(b, true);
        // Clicks the centre of the close slot while hovered; the tab is removed and fixed is left
        // alone.
        QTest::mouseClick(b, Qt::LeftButton, {}, b->closeSlot()->geometry().center());
        QCOMPARE(controller.length(), 1);
        QCOMPARE(controller.state().tabs[0].key, QStringLiteral("fixed"));
    }

    void clickSelectsAndRunsOnTap() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::fileTransfer, &f.mainCtx());
        QStringList selected;
        controller.onSelected = [&](const QString& k) { selected << k; };
        int taps = 0;
        TabInfo a = pageTab(QStringLiteral("a"));
        TabInfo b = pageTab(QStringLiteral("b"));
        b.onTap = [&] { ++taps; };
        addPageTab(controller, a);
        addPageTab(controller, b);
        controller.jumpTo(0, false);
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        // One click selects b, calls onSelected once with its key and runs its onTap once.
        QTest::mouseClick(tab->tabButton(QStringLiteral("b")), Qt::LeftButton);
        QCOMPARE(controller.state().selected, 1);
        QCOMPARE(selected, QStringList{QStringLiteral("b")});
        QCOMPARE(taps, 1);
        // The page switches with the controller's settle step.
        f.clock.advance(DesktopTabController::kSettleDelayMs);
        // The page switch happens only after kSettleDelayMs on the fixture clock.
        QCOMPARE(tab->currentPage()->objectName(), QStringLiteral("page_b"));
    }

    // The tabs and the window buttons are reached with Tab (a click leaves the focus where it
    // was); Space or Return selects a tab, Delete closes a closable one.
    void theKeyboardSelectsAndClosesTabs() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::fileTransfer, &f.mainCtx());
        addPageTab(controller, pageTab(QStringLiteral("a")));
        addPageTab(controller, pageTab(QStringLiteral("b")));
        controller.jumpTo(0, false);
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        QWidget* b = tab->tabButton(QStringLiteral("b"));
        // Tab buttons take focus only through Tab, so a mouse click leaves the focus where it was.
        QCOMPARE(b->focusPolicy(), Qt::TabFocus);
        // Every visible, enabled action icon must accept Tab focus as well.
        for (auto* icon : tab->findChildren<ActionIcon*>())
            if (icon->isVisible() && icon->isEnabledAction()) QVERIFY(icon->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(b, Qt::Key_Space);
        QCOMPARE(controller.state().selected, 1);
        QTest::keyClick(tab->tabButton(QStringLiteral("a")), Qt::Key_Return);
        QCOMPARE(controller.state().selected, 0);
        // Delete removes b; QTRY allows for a removal that is not immediate.
        QTest::keyClick(tab->tabButton(QStringLiteral("b")), Qt::Key_Delete);
        QTRY_COMPARE(controller.state().tabs.size(), 1);
    }

    void tabBuilderMakesTheContent() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        addPageTab(controller, pageTab(QStringLiteral("peer")));
        QStringList seen;
        DesktopTabOptions options;
        // tabBuilder receives the key, the default icon and label widgets and the theme config,
        // and returns the row placed in the button. It records the key and the icon size, which is
        // expected to be 18.
        options.tabBuilder = [&seen](const QString& key, QWidget* icon, QWidget* label, TabThemeConf conf) {
            seen << key << QString::number(conf.iconSize);
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("custom_") + key);
            auto* l = new QHBoxLayout(row);
            l->addWidget(icon);
            l->addWidget(label);
            l->addWidget(new QLabel(QStringLiteral("3")));
            return row;
        };
        // labelGetter supplies an observable label, so the button shows key@host instead of the
        // key.
        options.labelGetter = [](const QString& key) { return std::make_shared<Observable<QString>>(key + QStringLiteral("@host")); };
        auto* tab = new DesktopTab(f.mainCtx(), &controller, options);
        TabbarFixture::place(f.mainWindow(), tab);
        // The builder runs once, for the single tab.
        QCOMPARE(seen, (QStringList{"peer", "18"}));
        DesktopTabButton* b = tab->tabButton(QStringLiteral("peer"));
        QVERIFY(b->findChild<QWidget*>(QStringLiteral("custom_peer")));
        QCOMPARE(b->shownLabel(), QStringLiteral("peer@host"));
    }

    void labelsElideAtMaxWidth() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::cm, &f.mainCtx());
        TabInfo t = pageTab(QStringLiteral("a very long name of a client that does not fit into the tab"));
        addPageTab(controller, t);
        addPageTab(controller, pageTab(QStringLiteral("b")));
        DesktopTabOptions options;
        // Labels are limited to 100 px.
        options.maxLabelWidth = 100;
        auto* tab = new DesktopTab(f.mainCtx(), &controller, options);
        TabbarFixture::place(f.mainWindow(), tab);
        DesktopTabButton* b = tab->tabButton(t.key);
        QVERIFY(b->labelWidget()->width() <= 100);
        // An elided label ends with the ellipsis character U+2026.
        QVERIFY(b->shownLabel().endsWith(QChar(0x2026)));
        // The label's tooltip holds the full name, in the form plain_text::toolTip gives.
        QCOMPARE(b->labelWidget()->toolTip(), plain_text::toolTip(t.key));
        // The label lets the mouse through: the tab shows the whole name when hovered.
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(b, &help);
        // QTRY waits for the tooltip to appear; hideText removes it again for later tests.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), plain_text::toolTip(t.key));
        QToolTip::hideText();
    }

    // A peer's or a client's name is shown as written, in the label and in its tooltip.
    void labelsShowOutsideNamesAsWritten() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        addPageTab(controller, pageTab(plain_text_check::kHostile));
        auto* tab = new DesktopTab(f.mainCtx(), &controller, DesktopTabOptions{});
        TabbarFixture::place(f.mainWindow(), tab);
        QVERIFY_PLAIN_TEXT(tab, plain_text_check::kHostile, 1);  // the label; its tooltip is escaped
    }

    // gaps are the ms between taps on a free spot of the bar, with a 500 ms double-click time. Two
    // taps 100 ms apart maximize. A third 100 ms later pairs with the second and unmaximizes. Gaps
    // of exactly 500 ms do not count as double taps.
    void doubleTapWithTheCoreClickTime_data() {
        QTest::addColumn<QList<int>>("gaps");  // milliseconds before each tap after the first
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("single tap") << QList<int>{} << QStringList{};
        QTest::newRow("two quick taps") << QList<int>{100} << QStringList{"maximize"};
        QTest::newRow("three quick taps") << QList<int>{100, 100} << QStringList{"maximize", "unmaximize"};
        QTest::newRow("slow taps") << QList<int>{500, 500} << QStringList{};
    }
    void doubleTapWithTheCoreClickTime() {
        QFETCH(QList<int>, gaps);
        QFETCH(QStringList, calls);
        TabbarFixture f;  // the development core's double-click time is 500 ms
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        QWidget* row = page->tabView()->bar()->findChild<QWidget*>(QStringLiteral("tabBarRow"));
        QTest::mouseClick(row, Qt::LeftButton, {}, freeBarPoint(*page->tabView()));
        for (int gap : gaps) {
            f.clock.advance(gap);
            QTest::mouseClick(row, Qt::LeftButton, {}, freeBarPoint(*page->tabView()));
        }
        // Delivers queued events before the control's call log is read.
        QCoreApplication::processEvents();
        QStringList seen;
        for (const QString& c : f.mainControl->calls)
            if (c == QLatin1String("maximize") || c == QLatin1String("unmaximize")) seen << c;
        QCOMPARE(seen, calls);
        // An odd number of toggles leaves the window maximized: one maximize gives true, maximize
        // and then unmaximize gives false.
        QCOMPARE(f.mainCtx().state().maximized(), calls.size() % 2 == 1);
    }

    void tapsOnTabsOrWithoutMaximizeDoNothing() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::cm, &f.mainCtx());
        addPageTab(controller, pageTab(QStringLiteral("a")));
        addPageTab(controller, pageTab(QStringLiteral("b")));
        DesktopTabOptions options;
        // With showMaximize off there is no maximize button, and taps on free space must never
        // maximize.
        options.showMaximize = false;
        auto* tab = new DesktopTab(f.mainCtx(), &controller, options);
        TabbarFixture::place(f.mainWindow(), tab);
        QVERIFY(!tab->actionPanel()->maximizeButton());
        QWidget* row = tab->bar()->findChild<QWidget*>(QStringLiteral("tabBarRow"));
        // Three taps with no clock advance between them, which would count as double taps on a bar
        // with maximize.
        for (int i = 0; i < 3; ++i) QTest::mouseClick(row, Qt::LeftButton, {}, freeBarPoint(*tab));
        QCoreApplication::processEvents();
        QVERIFY(f.mainControl->callsOf(QStringLiteral("maximize")).isEmpty());
    }

    void dragOnBarMovesWindowButNotOnTab() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        addPageTab(controller, pageTab(QStringLiteral("a")));
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        // Presses, moves 30 px right with the left button held, then releases.
        auto drag = [](QWidget* w, QPoint from) {
            QTest::mousePress(w, Qt::LeftButton, {}, from);
            QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(30, 0)), w->mapToGlobal(QPointF(from + QPoint(30, 0))),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &move);
            QTest::mouseRelease(w, Qt::LeftButton, {}, from + QPoint(30, 0));
        };
        drag(tab->tabButton(QStringLiteral("a")), QPoint(5, 5));
        // A drag that starts on a tab does not move the window.
        QVERIFY(f.mainControl->callsOf(QStringLiteral("startDragging")).isEmpty());
        drag(tab->bar()->findChild<QWidget*>(QStringLiteral("tabBarRow")), freeBarPoint(*tab));
        // The same drag on free space of the bar starts exactly one window drag.
        QCOMPARE(f.mainControl->callsOf(QStringLiteral("startDragging")).size(), 1);
    }

    // Ten moves and resizes of the main window save its frame once; the install window (its own
    // process, also with a main tab bar) moved and resized saves none, so it never leaves its
    // 800 x 600 as the main window's frame.
    void tenMovesSaveTheFrameOnce_data() {
        QTest::addColumn<bool>("install");
        QTest::newRow("main window") << false;
        QTest::newRow("install window") << true;
    }
    void tenMovesSaveTheFrameOnce() {
        QFETCH(bool, install);
        TabbarFixture f;
        QWidget* page = nullptr;
        if (install) {
            f.mainCtx().desktopType.reset();  // as the entry starts the install window
            page = new InstallPage(f.mainCtx());
        } else {
            page = new DesktopTabPage(f.mainCtx());
        }
        TabbarFixture::place(f.mainWindow(), page);
        // Counts set_local_ui_option calls whose JSON mentions wm_Main.
        auto saves = [&] {
            int n = 0;
            for (const QJsonObject& call : DevcoreWindow::callLog())
                if (call.value("op").toString() == "set_local_ui_option" && QJsonDocument(call).toJson().contains("wm_Main")) ++n;
            return n;
        };
        // Ten events alternating resized and moved, 100 ms apart; the last one comes at 900 ms and
        // the clock stands at 1000 after the loop.
        for (int i = 0; i < 10; ++i) {
            Q_EMIT f.mainControl->windowEvent(i % 2 ? WindowEvent::moved : WindowEvent::resized);
            f.clock.advance(100);
        }
        // The last event was 100 ms ago, so this brings the wait since it to kFrameSaveDelayMs -
        // 1, one short of the save.
        f.clock.advance(DesktopTab::kFrameSaveDelayMs - 101);
        QCoreApplication::processEvents();
        QCOMPARE(saves(), 0);
        // The last millisecond reaches kFrameSaveDelayMs after the final event.
        f.clock.advance(1);
        if (install) {
            // The save would have been sent by now; the core, which answers in order, holds none.
            f.clock.advance(5000);
            QCOMPARE(f.mainCtx().core().getLocalUiOption("wm_Main"), QString());
            QCOMPARE(saves(), 0);
            return;
        }
        QTRY_COMPARE(saves(), 1);
        // No further save follows, even 5 s later.
        f.clock.advance(5000);
        QCoreApplication::processEvents();
        QCOMPARE(saves(), 1);
    }

    void windowEventsUpdateTheWindowState() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        StateGlobal& state = f.mainCtx().state();
        // Maximize sets the state and shows Restore on the button; minimize clears maximized and
        // shows Maximize again.
        Q_EMIT f.mainControl->windowEvent(WindowEvent::maximize);
        QVERIFY(state.maximized());
        QCOMPARE(page->tabView()->actionPanel()->maximizeButton()->message(), QStringLiteral("Restore"));
        Q_EMIT f.mainControl->windowEvent(WindowEvent::minimize);
        QVERIFY(state.isMinimized);
        QVERIFY(!state.maximized());
        QCOMPARE(page->tabView()->actionPanel()->maximizeButton()->message(), QStringLiteral("Maximize"));
        // Focus and blur set and clear isFocused.
        Q_EMIT f.mainControl->windowEvent(WindowEvent::focus);
        QVERIFY(state.isFocused());
        Q_EMIT f.mainControl->windowEvent(WindowEvent::blur);
        QVERIFY(!state.isFocused());
    }

    void maximizedStateCheckedAfterStart() {
        TabbarFixture f;
        // The control reports maximized, but the state takes it up only after
        // kMaximizedCheckDelayMs.
        f.mainControl->maximized = true;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        // One ms short of the delay, the state is still not maximized.
        f.clock.advance(DesktopTab::kMaximizedCheckDelayMs - 1);
        QCoreApplication::processEvents();
        QVERIFY(!f.mainCtx().state().maximized());
        f.clock.advance(1);
        QTRY_VERIFY(f.mainCtx().state().maximized());
    }

    void pageCacheKeepsPages() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::fileTransfer, &f.mainCtx());
        for (const char* k : {"a", "b", "c"}) addPageTab(controller, pageTab(QString::fromLatin1(k)));
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab);
        QPointer<QWidget> a = TabPages::of(controller).page(QStringLiteral("a"));
        QPointer<QWidget> c = TabPages::of(controller).page(QStringLiteral("c"));
        // Types into a so that its survival can be checked later.
        static_cast<QLineEdit*>(a.data())->setText(QStringLiteral("typed"));
        controller.remove(1);
        addPageTab(controller, pageTab(QStringLiteral("d")));
        // Runs pending deleteLater calls, so a page that was dropped would really be gone by the
        // next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a && c);
        QCOMPARE(static_cast<QLineEdit*>(a.data())->text(), QStringLiteral("typed"));
        QList<QWidget*> pages;
        for (const auto& p : tab->pageList()) pages << p.data();
        // The page list now holds a, c and d, in that order.
        QCOMPARE(pages, (QList<QWidget*>{a, c, TabPages::of(controller).page(QStringLiteral("d"))}));
        // After the settle delay the newly added d is the current page.
        f.clock.advance(DesktopTabController::kSettleDelayMs);
        QCOMPARE(tab->currentPage(), TabPages::of(controller).page(QStringLiteral("d")));
    }

    void tabsOutOfSightAreListed() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        // Twelve tabs with long keys overflow a 700 px wide window.
        for (int i = 1; i <= 12; ++i) addPageTab(controller, pageTab(QStringLiteral("peer-%1").arg(100000000 + i)));
        controller.jumpTo(0, false);
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab, QSize(700, 400));
        // At offset 0 the first tab is in view and the last is not.
        tab->strip()->setOffset(0);
        const QStringList hidden = tab->invisibleTabKeys().items();
        QVERIFY(!hidden.isEmpty());
        QVERIFY(!hidden.contains(QStringLiteral("peer-100000001")));
        QVERIFY(hidden.contains(QStringLiteral("peer-100000012")));
        WindowActionPanel* panel = tab->actionPanel();
        QVERIFY(panel->dropDownButton()->isVisible());
        const auto items = panel->hiddenTabItems();
        // Each item pairs the text index. key with the key; the last item is the 12th tab.
        QCOMPARE(items.last(), qMakePair(QStringLiteral("12. peer-100000012"), QStringLiteral("peer-100000012")));

        // Choosing an item from the list selects that tab.
        QMenu* menu = panel->openHiddenTabsMenu(QPoint(10, 10));
        QWidget* row = menu->findChild<QWidget*>(QStringLiteral("hiddenTab_peer-100000012"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        // Index 11 is peer-100000012.
        QCOMPARE(controller.state().selected, 11);

        // A closed tab's key leaves the list when visibilities change next.
        controller.remove(controller.indexOf(QStringLiteral("peer-100000012")));
        tab->strip()->setOffset(tab->strip()->maxOffset());
        QVERIFY(!tab->invisibleTabKeys().items().contains(QStringLiteral("peer-100000012")));

        // A strip without overflow: no list, the wheel does nothing.
        controller.clear();
        addPageTab(controller, pageTab(QStringLiteral("one")));
        addPageTab(controller, pageTab(QStringLiteral("two")));
        QVERIFY(!panel->dropDownButton()->isVisible());
        QCOMPARE(tab->strip()->maxOffset(), 0.0);
        QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(tab->strip(), &wheel);
        // Even after the debounce, the wheel leaves the offset at 0.
        f.clock.advance(DesktopTab::kScrollDebounceMs);
        QCOMPARE(tab->strip()->offset(), 0.0);
    }

    void wheelBurstScrollsOnceAfterTheLastSignal() {
        TabbarFixture f;
        DesktopTabController controller(DesktopTabType::remoteScreen, &f.mainCtx());
        for (int i = 1; i <= 12; ++i) addPageTab(controller, pageTab(QStringLiteral("peer-%1").arg(100000000 + i)));
        auto* tab = new DesktopTab(f.mainCtx(), &controller);
        TabbarFixture::place(f.mainWindow(), tab, QSize(700, 400));
        f.clock.advance(DesktopTabController::kSettleDelayMs);  // the last added tab scrolled into view
        QTRY_COMPARE(tab->strip()->offset(), tab->strip()->maxOffset());
        // Scrolls back to the start before the wheel burst.
        tab->strip()->setOffset(0);
        // Three notches 20 ms apart.
        for (int i = 0; i < 3; ++i) {
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(tab->strip(), &wheel);
            f.clock.advance(20);
        }
        // Nothing has scrolled while the burst lasted.
        QCOMPARE(tab->strip()->offset(), 0.0);
        f.clock.advance(DesktopTab::kScrollDebounceMs);
        // One step of the last signal's delta, animated.
        QTRY_COMPARE(tab->strip()->offset(), 120.0);
    }
};

QTEST_MAIN(TestDesktopTab)
#include "test_desktop_tab.moc"
