// Closing with the real multi-window manager: the Close buttons of a remote-desktop window and
// of the main window, and when the program ends.

#include "await_task.h"
#include "ui/dialogs/msgbox.h"
#include "foundation/window_context.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/window_action_panel.h"
#include "multi_window_fixture.h"
#include "models/windows/multi_window_manager.h"

#include <QLayout>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A vertical layout is created only when the window has none, so later content is added to the
// existing layout. The window is resized and shown so its close button has a real place on screen
// for the click.
void place(QWidget* window, QWidget* content) {
    if (!window->layout()) new QVBoxLayout(window);
    window->layout()->addWidget(content);
    window->resize(900, 560);
    window->show();
}

// The remote-desktop window's bar over the controller its start registered.
DesktopTab* sessionBar(MultiWindowFixture& f, int id) {
    // The close handler holds the context as a raw pointer and the controller through a QPointer,
    // which reads null once the controller is deleted. The bar is then placed in the host window
    // for the same id.
    WindowContext* ctx = &f.sub(id);
    QPointer<DesktopTabController> controller = ctx->tabController();
    DesktopTabOptions options;
    options.onWindowCloseButton = [ctx, controller] { return closeSessionTabs(ctx, controller); };
    options.tail = makeAddButton(*ctx);
    auto* tab = new DesktopTab(*ctx, controller, options);
    place(qobject_cast<QWidget*>(f.host.window(id)), tab);
    return tab;
}

}  // namespace

class TestWindowClosingRound : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One row runs with window 0 registered as active and one without it; only the quit count and
    // the active list differ between the two rows.
    void remoteWindowCloseButton_data() {
        QTest::addColumn<bool>("mainShown");
        QTest::newRow("main window shown") << true;
        QTest::newRow("main window hidden") << false;
    }
    void remoteWindowCloseButton() {
        QFETCH(bool, mainShown);
        MultiWindowFixture f;
        KestrineMultiWindowManager& m = f.main().windowManager();
        if (mainShown) testawait::run(m.registerActiveWindow(0));
        testawait::run(m.newRemoteDesktop(QStringLiteral("123456789")));
        QVERIFY(f.waitShows(1));
        f.control(1).preventClose = true;
        DesktopTab* bar = sessionBar(f, 1);
        // Waits until the session that newRemoteDesktop opened appears as the controller's single
        // tab.
        QTRY_COMPARE(bar->controller()->length(), 1);

        // A click on the remote window's Close must send the main window one "hide" call naming id
        // 1, empty the tabs, hide window 1 and move it to the inactive list.
        QTest::mouseClick(bar->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.received(0, QStringLiteral("hide")).size(), 1);
        QCOMPARE(f.received(0, QStringLiteral("hide")).first().arg.toMap().value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(bar->controller()->length(), 0);
        QVERIFY(!f.control(1).visible);
        QTRY_COMPARE(m.inactiveWindows(), QList<int>{1});
        QCOMPARE(m.activeWindows(), mainShown ? QList<int>{0} : QList<int>{});
        // With window 0 active the active list stays {0} and nothing quits; with it hidden the
        // list becomes empty and exactly one quit follows.
        QTRY_COMPARE(f.quitCount, mainShown ? 0 : 1);
    }

    void mainWindowHidesWhileARemoteWindowIsOpen() {
        MultiWindowFixture f;
        KestrineMultiWindowManager& m = f.main().windowManager();
        // Main window close is held back, so the Close click below hides the window and keeps its
        // tab page alive.
        f.control(0).preventClose = true;
        testawait::run(m.registerActiveWindow(0));
        auto* page = new DesktopTabPage(f.main());
        place(qobject_cast<QWidget*>(f.host.window(0)), page);
        testawait::run(m.newRemoteDesktop(QStringLiteral("123456789")));
        QVERIFY(f.waitShows(1));
        f.control(1).preventClose = true;
        DesktopTab* bar = sessionBar(f, 1);

        // Marked visible by hand so the later check that it is no longer visible proves the click
        // hid it.
        f.control(0).visible = true;
        QTest::mouseClick(page->tabView()->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.control(0).visible);
        QCOMPARE(m.activeWindows(), QList<int>{1});
        QCOMPARE(f.quitCount, 0);
        QCOMPARE(page->controller()->length(), 1);

        // Once the main window is hidden, closing the last remote window is what ends the program.
        QTest::mouseClick(bar->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.quitCount, 1);
    }
};

QTEST_MAIN(TestWindowClosingRound)
#include "test_window_closing_round.moc"
