// Closing windows: the Close button and the close request of sub-windows (clear, hide, "hide" to
// the main window), the confirmation for several tabs and its stored choice, the main window that
// only hides and leaves the active windows, and the window buttons' look.

#include "bridge/kestrine.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "foundation/window_context.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/tabbar_glyphs.h"
#include "ui/windows/window_action_panel.h"
#include "dialog_test_util.h"
#include "log_capture.h"
#include "ui/theme.h"
#include "models/windows/native_model.h"
#include "models/windows/state_model.h"
#include "tabbar_fixture.h"
#include "models/windows/multi_window_manager.h"
#include "await_task.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>
#include "ui/windows/tab_pages.h"

namespace {

// Adds a tab whose key and label are both the peer key, with a label page registered through
// TabPages.
void addPeerTab(DesktopTabController& controller, const QString& key) {
    TabInfo t;
    t.key = key;
    t.label = key;
    TabPages::add(controller, t, new QLabel(key));
}

// A session window as its tab page sets it up: tabs, the close rule of its kind.
struct SessionWindow {
    // The sub-window id from the fixture; hideCalls and subControl look it up.
    int id;
    // Created with the sub-window as its parent, so the window owns it.
    DesktopTabController* controller;
    DesktopTab* tab;
};

// Opens a sub-window of the given type holding `tabs` tabs keyed "100000000", "100000001" and so
// on. Port-forward windows close through closePortForwardTabs and every other type through
// closeSessionTabs.
SessionWindow openSessionWindow(TabbarFixture& f, int tabs, WindowType type = WindowType::RemoteDesktop) {
    const int id = f.addSubWindow(type);
    WindowContext& ctx = f.sub(id);
    const auto tabType = type == WindowType::PortForward ? DesktopTabType::portForward : DesktopTabType::remoteScreen;
    auto* controller = new DesktopTabController(tabType, &ctx, &f.subWindow(id));
    for (int i = 0; i < tabs; ++i) addPeerTab(*controller, QStringLiteral("10000000%1").arg(i));
    DesktopTabOptions options;
    // The QPointer lets the close handler see that the controller was destroyed instead of using a
    // dangling pointer.
    QPointer<DesktopTabController> c(controller);
    WindowContext* ctxp = &ctx;
    if (type == WindowType::PortForward) options.onWindowCloseButton = [c] { return closePortForwardTabs(c); };
    else options.onWindowCloseButton = [ctxp, c] { return closeSessionTabs(ctxp, c); };
    options.tail = makeAddButton(ctx);
    options.selectedBorderColor = QColor::fromRgba(0xFF0071FF);
    auto* tab = new DesktopTab(ctx, controller, options);
    // Without a size, the fixture's default size is used.
    TabbarFixture::place(f.subWindow(id), tab);
    return {id, controller, tab};
}

// Counts "hide" calls to the main window whose argument id and sender are both this sub-window, so
// a hide sent for another window does not count.
int hideCalls(const TabbarFixture& f, int id) {
    int n = 0;
    for (const auto& [method, arg, from] : f.mainCalls)
        if (method == QLatin1String("hide") && arg.toMap().value(QStringLiteral("id")).toInt() == id && from == id) ++n;
    return n;
}

// Searches the shown overlay entries of the window for the close confirmation, and returns null
// when none is shown.
QWidget* confirmDialog(QWidget& window) {
    for (QWidget* e : dialogtest::shownEntries(&window))
        if (auto* d = e->findChild<CustomAlertDialog*>(QStringLiteral("closeConfirmDialog"))) return d;
    return nullptr;
}

}  // namespace

class TestWindowClosing : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With one tab, Close clears the tab, hides the window and sends one hide to the main window,
    // all without a dialog.
    void oneTabClosesWithoutDialog() {
        TabbarFixture f;
        SessionWindow w = openSessionWindow(f, 1);
        QTest::mouseClick(w.tab->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(hideCalls(f, w.id), 1);
        QCOMPARE(w.controller->length(), 0);
        QVERIFY(!f.subControl(w.id).visible);
        QVERIFY(f.subControl(w.id).calls.contains(QStringLiteral("hide")));
        QVERIFY(!confirmDialog(f.subWindow(w.id)));
    }

    // With three tabs, Close asks first: Cancel keeps everything, and OK with the box unchecked
    // closes all tabs and stores "N", after which Close no longer asks.
    void threeTabsAskFirst() {
        TabbarFixture f;
        SessionWindow w = openSessionWindow(f, 3);
        QWidget& window = f.subWindow(w.id);

        // Cancel keeps the tabs and the window.
        QTest::mouseClick(w.tab->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(confirmDialog(window));
        QVERIFY(window.findChild<QLabel*>(QStringLiteral("confirmCloseQuestion")));
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("confirmCloseCancel")), Qt::LeftButton);
        QTRY_VERIFY(!confirmDialog(window));
        QCoreApplication::processEvents();
        QCOMPARE(w.controller->length(), 3);
        QCOMPARE(hideCalls(f, w.id), 0);
        QVERIFY(!f.subControl(w.id).calls.contains(QStringLiteral("close")));
        // Cancel leaves the option unset, which reads back as an empty string.
        QCOMPARE(f.sub(w.id).core().mainGetLocalOption(kOptionEnableConfirmClosingTabs), QString());

        // OK with the box unchecked closes everything and stores "N".
        QTest::mouseClick(w.tab->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(confirmDialog(window));
        auto* box = window.findChild<QCheckBox*>(QStringLiteral("confirmCloseCheckBox"));
        // The box starts checked, so it has to be unchecked to store "N".
        QVERIFY(box->isChecked());
        box->setChecked(false);
        QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("confirmCloseOk")), Qt::LeftButton);
        QTRY_COMPARE(hideCalls(f, w.id), 1);
        QCOMPARE(w.controller->length(), 0);
        QCOMPARE(f.sub(w.id).core().mainGetLocalOption(kOptionEnableConfirmClosingTabs),
                 QStringLiteral("N"));

        // The next close with several tabs asks nothing.
        for (int i = 0; i < 2; ++i) addPeerTab(*w.controller, QStringLiteral("2000000%1").arg(i));
        QTest::mouseClick(w.tab->actionPanel()->closeButton(), Qt::LeftButton);
        // hideCalls counts from the start of the test, so 2 means one more hide.
        QTRY_COMPARE(hideCalls(f, w.id), 2);
        QVERIFY(!confirmDialog(window));
        QCOMPARE(w.controller->length(), 0);
    }

    // A close request from outside the window first shows and focuses it, then asks; Escape acts
    // like Cancel.
    void taskbarCloseShowsAndAsks() {
        TabbarFixture f;
        SessionWindow w = openSessionWindow(f, 2);
        LogCapture log;
        f.subControl(w.id).close();  // the close request, as the taskbar sends it
        QTRY_VERIFY(confirmDialog(f.subWindow(w.id)));
        QVERIFY(log.lines().contains(QStringLiteral("close not empty multiwindow from taskbar")));
        // Entries 1 and 2 of the recorded calls must be show and then focus, in that order.
        QCOMPARE(f.subControl(w.id).calls.mid(1, 2), (QStringList{"show", "focus"}));
        QTest::keyClick(confirmDialog(f.subWindow(w.id)), Qt::Key_Escape);
        QTRY_VERIFY(!confirmDialog(f.subWindow(w.id)));
        QCoreApplication::processEvents();
        QCOMPARE(w.controller->length(), 2);
        QCOMPARE(hideCalls(f, w.id), 0);
    }

    // Three port-forward tabs close without a dialog.
    void portForwardNeverAsks() {
        TabbarFixture f;
        SessionWindow w = openSessionWindow(f, 3, WindowType::PortForward);
        QTest::mouseClick(w.tab->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(hideCalls(f, w.id), 1);
        QCOMPARE(w.controller->length(), 0);
    }

    void mainWindowOnlyHides_data() {
        QTest::addColumn<bool>("active");
        QTest::newRow("main window active") << true;
        QTest::newRow("main window not active") << false;
    }
    void mainWindowOnlyHides() {
        QFETCH(bool, active);
        TabbarFixture f;
        // preventClose keeps the window from closing, so Close must hide it instead.
        f.mainControl->preventClose = true;
        KestrineMultiWindowManager& manager = f.mainCtx().windowManager();
        int changes = 0;
        // The listener only counts changes of the active window and returns a task that is already
        // finished.
        manager.registerActiveWindowListener([&changes]() -> QCoro::Task<> {
            ++changes;
            return []() -> QCoro::Task<> { co_return; }();
        });
        if (active) {
            testawait::run(manager.registerActiveWindow(0));
            // Resets after the registration, so that only the change caused by Close is counted.
            changes = 0;
        }
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        f.mainControl->visible = true;
        QTest::mouseClick(page->tabView()->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.mainControl->visible);
        QVERIFY(!manager.isActive(0));
        // A change is counted only when the main window was active and then left the active
        // windows.
        QCOMPARE(changes, active ? 1 : 0);
        // No method call is sent to the main window, and its Home tab stays.
        QVERIFY(f.mainCalls.isEmpty());
        QCOMPARE(page->controller()->length(), 1);
    }

    void minimizeAndMaximizeButtons() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        WindowActionPanel* panel = page->tabView()->actionPanel();
        QTest::mouseClick(panel->minimizeButton(), Qt::LeftButton);
        QVERIFY(f.mainControl->minimized);
        QTest::mouseClick(panel->maximizeButton(), Qt::LeftButton);
        // QTRY because the maximized state changes after the click returns.
        QTRY_VERIFY(f.mainCtx().state().maximized());
        // While the window is maximized, the button shows the restore glyph, and it goes back to
        // the maximize glyph afterwards.
        QCOMPARE(panel->maximizeButton()->glyph(), tabbar_glyph::kRestore);
        QTest::mouseClick(panel->maximizeButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.mainCtx().state().maximized());
        QCOMPARE(panel->maximizeButton()->glyph(), tabbar_glyph::kMaximize);
    }

    void incomingOnlyHomeMaximizeIsInert() {
        TabbarFixture f;
        // When the core answers that the app is incoming-only, the maximize button has no action,
        // its glyph is grey and the settings button is hidden.
        DevcoreWindow::scriptAnswer("is_incoming_only", "true");
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        WindowActionPanel* panel = page->tabView()->actionPanel();
        QVERIFY(!panel->maximizeButton()->isEnabledAction());
        QCOMPARE(panel->maximizeButton()->glyphColor(), QColor(Qt::gray));
        QVERIFY(!page->settingsButton()->isVisible());
    }

    void actionIconColours_data() {
        QTest::addColumn<bool>("isClose");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("colour");
        // A button with an action keeps one fixed colour whether hovered or not. Close uses the
        // theme's unselected colour until hovered, then white, and an icon without an action is
        // grey even when hovered.
        const QColor unselected = TabbarTheme::light().unselectedIconColor;
        QTest::newRow("button") << false << true << false << QColor::fromRgba(0xFFF4C430);
        QTest::newRow("button, hovered") << false << true << true << QColor::fromRgba(0xFFF4C430);
        QTest::newRow("close") << true << true << false << unselected;
        QTest::newRow("close, hovered") << true << true << true << QColor(Qt::white);
        QTest::newRow("no action") << false << false << true << QColor(Qt::gray);
    }
    void actionIconColours() {
        QFETCH(bool, isClose);
        QFETCH(bool, withAction);
        QFETCH(bool, hovered);
        QFETCH(QColor, colour);
        std::function<void()> action;
        if (withAction) action = [] {};
        ActionIcon icon(QStringLiteral("Close"), tabbar_glyph::kClose, action, isClose);
        // Sets the hover flag directly, without any mouse event.
        icon.hoverFlag().set(hovered);
        QCOMPARE(icon.glyphColor(), colour);
        // The icon is 27 by 27 in every row.
        QCOMPARE(icon.size(), QSize(27, 27));
    }

    // The add button carries the "New Connection" message and the add glyph; a click sends one
    // main_window_on_top call to the main window from the sub-window.
    void addButtonBringsTheMainWindowToTheFront() {
        TabbarFixture f;
        const int id = f.addSubWindow();
        ActionIcon* add = makeAddButton(f.sub(id));
        QCOMPARE(add->message(), QStringLiteral("New Connection"));
        QCOMPARE(add->glyph(), tabbar_glyph::kAdd);
        TabbarFixture::place(f.subWindow(id), add);
        QTest::mouseClick(add, Qt::LeftButton);
        QTRY_COMPARE(f.mainCalls.size(), 1);
        // In each tuple, element 0 is the method and element 2 is the id of the sending window.
        QCOMPARE(std::get<0>(f.mainCalls[0]), QStringLiteral("main_window_on_top"));
        QCOMPARE(std::get<2>(f.mainCalls[0]), id);
    }
};

QTEST_MAIN(TestWindowClosing)
#include "test_window_closing.moc"
