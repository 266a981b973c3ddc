// The multi-window manager over real sub-windows of a fresh window host, with the main window on
// the development core.

#include "await_task.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/dialogs/msgbox.h"
#include "log_capture.h"
#include "models/session/model.h"
#include "multi_window_fixture.h"
#include "models/windows/multi_window_manager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Shortcut to the window manager held by a context; the tests call it on f.main(), the main
// window's context.
KestrineMultiWindowManager& managerOf(WindowContext& ctx) { return ctx.windowManager(); }

// Keeps only the method names, in the order received, so a test can compare the whole sequence of
// calls a window got.
QStringList methods(const QList<ReceivedCall>& calls) {
    QStringList out;
    for (const ReceivedCall& c : calls) out << c.method;
    return out;
}

}  // namespace

class TestMultiWindowManager : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestParamsKeepTheirKeyOrder_data();
    void requestParamsKeepTheirKeyOrder();
    void tabsOnWithOneWindowJoinsWithoutAsking();
    void tabsOffCreatesGrowingWindows();
    void fileTransferAndPortForwardAlwaysJoin_data();
    void fileTransferAndPortForwardAlwaysJoin();
    void mainWindowIsNeverInactive();
    void hiddenWindowIsReused();
    void hiddenWindowOfAnotherKindIsNotReused();
    void hiddenWindowGoesToOneRequestOnly();
    void openMonitorSessionParams_data();
    void openMonitorSessionParams();
    void callReachesHiddenWindowWhenNoneIsShown();
    void listenersRunOverACopy();
    void lastWindowHiddenEndsTheProcess_data();
    void lastWindowHiddenEndsTheProcess();
    void failedCloseKeepsItsList();
    void sameTabSwitchesTheSessionDisplay_data();
    void sameTabSwitchesTheSessionDisplay();
    void remoteWindowTravelsThroughTheWholeRound();
};

// The expected strings fix the key order: type, id, password and forceRelay, then the optional
// extras. An unset password or forceRelay appears as null, while unset extras are left out.
void TestMultiWindowManager::requestParamsKeepTheirKeyOrder_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("withExtras");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare remote desktop") << 1 << QString() << false << R"({"type":1,"id":"123","password":null,"forceRelay":null})";
    QTest::newRow("all options") << 3 << "pw" << true
                                 << R"({"type":3,"id":"123","password":"pw","forceRelay":true,"switch_uuid":"u","isRDP":true,"isSharedPassword":false})";
}

void TestMultiWindowManager::requestParamsKeepTheirKeyOrder() {
    QFETCH(int, type);
    QFETCH(QString, password);
    QFETCH(bool, withExtras);
    QFETCH(QString, expected);
    SessionRequestOptions options;
    // An empty password in the row stays unset, which yields "password":null.
    if (!password.isEmpty()) options.password = password;
    std::optional<bool> isRDP;
    if (withExtras) {
        options.forceRelay = true;
        options.switchUuid = "u";
        options.isSharedPassword = false;
        // isRDP is passed as its own argument rather than in options, yet it lands after
        // switch_uuid in the output.
        isRDP = true;
    }
    // Comparing the serialized string rather than parsed JSON is what makes key order part of the
    // check.
    QCOMPARE(sessionRequestParams(windowTypeFromIndex(type), "123", options, isRDP), expected);
}

// With tabs on by default and one window open, the second peer goes to window 1 as a single
// new_remote_desktop call, with no active_session question first.
void TestMultiWindowManager::tabsOnWithOneWindowJoinsWithoutAsking() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.newRemoteDesktop("111"));
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    // The second request is sent only after window 1 has started.
    QVERIFY(f.waitStarted(1));

    testawait::run(m.newRemoteDesktop("222"));
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    QCOMPARE(methods(f.received(1)), QStringList{"new_remote_desktop"});
    // The call's argument is a JSON string, parsed here to read the peer id.
    QCOMPARE(QJsonDocument::fromJson(f.received(1).first().arg.toString().toUtf8()).object().value("id").toString(), "222");
    // The window's tab list now holds both peers.
    QCOMPARE(testawait::run(f.host.invokeMethod(1, "get_remote_list", {}, 0)).toString(), "111,222");
}

// With tabs off, each peer gets its own window, and each frame is 20 wider and 20 taller than the
// one before: 1300×740, 1320×760, 1340×780.
void TestMultiWindowManager::tabsOffCreatesGrowingWindows() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    int id = 0;
    for (const char* peer : {"a", "b", "c"}) {
        testawait::run(m.newRemoteDesktop(peer));
        // Window ids are handed out from 1 in order, so ++id matches the window just made.
        QVERIFY(f.waitStarted(++id));
    }
    QCOMPARE(f.host.subWindowIds(), (QList<int>{1, 2, 3}));
    QCOMPARE(f.control(1).callsOf("setFrame"), QStringList{"setFrame 0,0 1300x740"});
    QCOMPARE(f.control(2).callsOf("setFrame"), QStringList{"setFrame 0,0 1320x760"});
    QCOMPARE(f.control(3).callsOf("setFrame"), QStringList{"setFrame 0,0 1340x780"});
    QVERIFY(f.control(1).calls.contains("center"));
    // The window title starts with the peer key.
    QVERIFY(f.control(3).currentTitle.startsWith("c - "));
    QCOMPARE(m.activeWindows(), (QList<int>{1, 2, 3}));
    QCOMPARE(m._findWindowsByType(WindowType::RemoteDesktop), (QList<int>{1, 2, 3}));
    // With tabs off every existing window was asked first.
    QCOMPARE(f.received(1, "active_session").size(), 2);
    QCOMPARE(f.received(2, "active_session").size(), 1);
}

void TestMultiWindowManager::fileTransferAndPortForwardAlwaysJoin_data() {
    QTest::addColumn<bool>("portForward");
    QTest::newRow("file transfer") << false;
    QTest::newRow("port forward") << true;
}

// File transfer and port forward share one window whatever the tabs option says: the first peer
// boots window 1, and the next two arrive there as calls.
void TestMultiWindowManager::fileTransferAndPortForwardAlwaysJoin() {
    QFETCH(bool, portForward);
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");  // concerns remote desktop only
    auto& m = managerOf(f.main());
    auto open = [&](const QString& peer) {
        if (portForward) testawait::run(m.newPortForward(peer, false));
        else testawait::run(m.newFileTransfer(peer));
    };
    open("a");
    QVERIFY(f.waitStarted(1));
    open("b");
    open("c");
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    QCOMPARE(methods(f.received(1)), (QStringList{portForward ? "new_port_forward" : "new_file_transfer",
                                                   portForward ? "new_port_forward" : "new_file_transfer"}));
    // params(1) are window 1's boot parameters: type 2 for file transfer and 3 for port forward,
    // and only port forward carries isRDP.
    QCOMPARE(f.params(1).value("type").toInt(), portForward ? 3 : 2);
    QCOMPARE(f.params(1).contains("isRDP"), portForward);
}

// Window 0 is the main window, and unregistering it leaves it out of the inactive list. Window 4
// moves there instead, and registering 4 again takes it back out.
void TestMultiWindowManager::mainWindowIsNeverInactive() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    testawait::run(m.registerActiveWindow(4));
    testawait::run(m.unregisterActiveWindow(0));
    testawait::run(m.unregisterActiveWindow(4));
    QCOMPARE(m.inactiveWindows(), QList<int>{4});
    QVERIFY(m.activeWindows().isEmpty());
    testawait::run(m.registerActiveWindow(4));
    QVERIFY(m.inactiveWindows().isEmpty());
}

// With tabs off, the main window shown and window 1 hidden, the next remote desktop reuses window
// 1. It is still asked active_session first, then gets new_remote_desktop for b.
void TestMultiWindowManager::hiddenWindowIsReused() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    testawait::run(m.newRemoteDesktop("a"));
    QVERIFY(f.waitShows(1));
    // Reporting the hide from window 1's context moves it to the inactive list and hides it.
    testawait::run(notifyMainWindowHidden(&f.sub(1)));
    QCOMPARE(m.inactiveWindows(), QList<int>{1});
    QVERIFY(!f.control(1).visible);

    testawait::run(m.newRemoteDesktop("b"));
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    QCOMPARE(methods(f.received(1)), (QStringList{"active_session", "new_remote_desktop"}));
    QCOMPARE(QJsonDocument::fromJson(f.received(1).last().arg.toString().toUtf8()).object().value("id").toString(), "b");
    // QTRY waits until window 1 is counted as active again.
    QTRY_VERIFY(m.isActive(1));
    QVERIFY(m.inactiveWindows().isEmpty());
}

// A hidden window is only reused for its own type: the hidden file-transfer window stays idle, and
// remote desktop b boots a new window 2 of type 1.
void TestMultiWindowManager::hiddenWindowOfAnotherKindIsNotReused() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    testawait::run(m.newFileTransfer("a"));
    QVERIFY(f.waitShows(1));
    testawait::run(notifyMainWindowHidden(&f.sub(1)));
    QCOMPARE(m.inactiveWindows(), QList<int>{1});

    testawait::run(m.newRemoteDesktop("b"));
    QCOMPARE(f.host.subWindowIds(), (QList<int>{1, 2}));
    QCOMPARE(f.params(2).value("type").toInt(), 1);
    QVERIFY(f.received(1, "new_remote_desktop").isEmpty());
}

// Both tasks are created before either is awaited, yet only b lands in hidden window 1 and c gets
// a new window 2, so one hidden window serves one request.
void TestMultiWindowManager::hiddenWindowGoesToOneRequestOnly() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    testawait::run(m.newRemoteDesktop("a"));
    QVERIFY(f.waitShows(1));
    testawait::run(notifyMainWindowHidden(&f.sub(1)));

    auto first = m.newRemoteDesktop("b");
    auto second = m.newRemoteDesktop("c");
    testawait::run(std::move(first));
    testawait::run(std::move(second));
    QCOMPARE(f.host.subWindowIds(), (QList<int>{1, 2}));
    QCOMPARE(f.received(1, "new_remote_desktop").size(), 1);
    QCOMPARE(f.params(2).value("id").toString(), "c");
}

// A display of -1 lists every display from 0 to count − 1, while a single display lists only
// itself. The rect becomes l, t, r, b, with r = x + width = 1920 and b = y + height = 1080.
void TestMultiWindowManager::openMonitorSessionParams_data() {
    QTest::addColumn<int>("display");
    QTest::addColumn<bool>("withRect");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all of three displays") << -1 << false << R"({"type":1,"id":"p","tab_window_id":7,"display":-1,"displays":[0,1,2]})";
    QTest::newRow("one display on a screen")
        << 2 << true << R"({"type":1,"id":"p","tab_window_id":7,"display":2,"displays":[2],"screen_rect":{"l":0,"t":0,"r":1920,"b":1080}})";
}

void TestMultiWindowManager::openMonitorSessionParams() {
    QFETCH(int, display);
    QFETCH(bool, withRect);
    QFETCH(QString, expected);
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    std::optional<QRectF> rect;
    if (withRect) rect = QRectF(0, 0, 1920, 1080);
    // Arguments: tab window id 7, peer p, the display, display count 3 and the optional screen
    // rect.
    testawait::run(m.openMonitorSession(7, "p", display, 3, rect));
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    // The request JSON is the window's third boot argument.
    QCOMPARE(f.host.context(1)->bootArgs.value(2), expected);
    // A window that is to fill a screen gets no default frame.
    QCOMPARE(f.control(1).callsOf("setFrame").isEmpty(), withRect);
}

// With file transfer and no shown window of that kind, the request goes to hidden window 1 as a
// call instead of opening a new window.
void TestMultiWindowManager::callReachesHiddenWindowWhenNoneIsShown() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    testawait::run(m.newFileTransfer("a"));
    QVERIFY(f.waitShows(1));
    testawait::run(notifyMainWindowHidden(&f.sub(1)));
    QVERIFY(!m.isActive(1));

    testawait::run(m.newFileTransfer("b"));
    QCOMPARE(f.received(1, "new_file_transfer").size(), 1);
    // The hidden window brought itself to the front and told the main window.
    QTRY_VERIFY(f.control(1).visible);
    QTRY_VERIFY(m.isActive(1));
}

// A listener added while the listeners run is not called in that run, only in the next one, which
// shows that the run walks a copy of the list.
void TestMultiWindowManager::listenersRunOverACopy() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    int first = 0, added = 0;
    m.registerActiveWindowListener([&]() -> QCoro::Task<> {
        ++first;
        m.registerActiveWindowListener([&]() -> QCoro::Task<> {
            ++added;
            co_return;
        });
        co_return;
    });
    testawait::run(m.registerActiveWindow(0));
    QCOMPARE(first, 1);
    QCOMPARE(added, 0);
    testawait::run(m.registerActiveWindow(0));
    QCOMPARE(first, 2);
    QCOMPARE(added, 1);
}

void TestMultiWindowManager::lastWindowHiddenEndsTheProcess_data() {
    QTest::addColumn<bool>("mainShown");
    QTest::newRow("main window hidden") << false;
    QTest::newRow("main window shown") << true;
}

void TestMultiWindowManager::lastWindowHiddenEndsTheProcess() {
    QFETCH(bool, mainShown);
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    // The main window refuses to close until the manager lifts preventClose, as the final checks
    // show.
    f.control(0).preventClose = true;
    if (mainShown) testawait::run(m.registerActiveWindow(0));
    testawait::run(m.newRemoteDesktop("a"));
    testawait::run(m.newFileTransfer("b"));
    QVERIFY(f.waitShows(1));
    QVERIFY(f.waitShows(2));
    // Window 2 is hidden first, so hiding window 1 below is what leaves no sub window shown.
    testawait::run(notifyMainWindowHidden(&f.sub(2)));

    // The log is captured from here on, so it holds only what follows the last hide.
    LogCapture log;
    testawait::run(notifyMainWindowHidden(&f.sub(1)));
    // The main window hears a hide from each of the two windows.
    QTRY_COMPARE(f.received(0, "hide").size(), 2);
    // When the main window is shown, the process stays and window 1 is only hidden, not closed.
    if (mainShown) {
        QCOMPARE(f.quitCount, 0);
        QVERIFY(!f.control(1).calls.contains("close"));
        QCOMPARE(m.activeWindows(), QList<int>{0});
        return;
    }
    // Otherwise the process quits once: each sub window has preventClose lifted and is closed, the
    // type lists are emptied, and the main window is closed last.
    QTRY_COMPARE(f.quitCount, 1);
    for (int id : {1, 2}) {
        QCOMPARE(f.control(id).callsOf("setPreventClose"), QStringList{"setPreventClose false"});
        QVERIFY(f.control(id).calls.contains("close"));
    }
    QVERIFY(m._findWindowsByType(WindowType::RemoteDesktop).isEmpty());
    QVERIFY(m._findWindowsByType(WindowType::FileTransfer).isEmpty());
    QCOMPARE(f.control(0).callsOf("setPreventClose").last(), "setPreventClose false");
    QCOMPARE(f.control(0).calls.last(), "close");
    QVERIFY(log.lines().contains("[MultiWindowHandler] active window changed: {}"));
    QVERIFY(log.lines().contains("closing multi window, type: WindowType.RemoteDesktop id: 1"));
    const qsizetype closing = log.lines().indexOf("Start closing Kestrine...");
    // The sub windows are closed before the shutdown message is logged.
    QVERIFY(closing > log.lines().indexOf("closing multi window, type: WindowType.FileTransfer id: 2"));
}

void TestMultiWindowManager::failedCloseKeepsItsList() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    testawait::run(m.newRemoteDesktop("a"));
    testawait::run(m.newRemoteDesktop("b"));
    testawait::run(m.newFileTransfer("c"));
    QVERIFY(f.waitShows(1) && f.waitShows(2) && f.waitShows(3));
    // With window 2's control gone, closing that window fails.
    f.host.setControl(2, nullptr);  // window 2 can no longer be reached

    LogCapture log;
    testawait::run(m.closeAllSubWindows());
    // A failed close keeps the whole list for that type, including window 1, which did close, and
    // one failure line is logged for the type.
    QCOMPARE(m._findWindowsByType(WindowType::RemoteDesktop), (QList<int>{1, 2}));
    QVERIFY(f.control(1).calls.contains("close"));
    QCOMPARE(log.linesStartingWith("Failed to close WindowType.RemoteDesktop windows").size(), 1);
    // The other kinds close all the same.
    QVERIFY(m._findWindowsByType(WindowType::FileTransfer).isEmpty());
    QVERIFY(f.control(3).calls.contains("close"));
    // Only the unreachable window 2 stays active.
    QCOMPARE(m.activeWindows(), QList<int>{2});
}

void TestMultiWindowManager::sameTabSwitchesTheSessionDisplay_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("display");
    QTest::addColumn<QString>("displays");
    QTest::addColumn<bool>("imageDropped");
    QTest::newRow("from all to one") << -1 << 1 << "[1]" << true;
    QTest::newRow("from one to all") << 0 << -1 << "[0,1,2]" << false;
    QTest::newRow("from one to another") << 0 << 2 << "[2]" << false;
}

void TestMultiWindowManager::sameTabSwitchesTheSessionDisplay() {
    QFETCH(int, current);
    QFETCH(int, display);
    QFETCH(QString, displays);
    QFETCH(bool, imageDropped);
    MultiWindowFixture f;
    FFI ffi(f.main());
    ffi.id = "peer";
    // Three 1920×1080 displays sit side by side at x = 0, 1920 and 3840.
    for (int i = 0; i < 3; ++i) ffi.ffiModel->pi.displays.append(PeerDisplay{i * 1920.0, 0, 1920, 1080});
    ffi.ffiModel->pi.currentDisplay = current;
    // An image is loaded so the test can see whether the switch drops it.
    testawait::run(ffi.imageModel->update(QImage(4, 4, QImage::Format_ARGB32)));
    // Clearing the call log leaves only the calls made by the switch.
    DevcoreWindow::clearCallLog();

    testawait::run(openMonitorInTheSameTab(display, &ffi));
    QCOMPARE(ffi.ffiModel->pi.currentDisplay, display);
    // Only the switch from all displays (-1) to one display drops the image.
    QCOMPARE(!ffi.imageModel->image().has_value(), imageDropped);
    QJsonArray sent;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == "session_switch_display") sent = call.value("args").toArray();
    QVERIFY(!sent.isEmpty());
    QCOMPARE(QString::fromUtf8(QJsonDocument(sent.last().toArray()).toJson(QJsonDocument::Compact)), displays);
}

// One process: the main window opens a remote-desktop window through newSession, asks it for the
// peer's session, the window closes, and the main window hears "hide".
void TestMultiWindowManager::remoteWindowTravelsThroughTheWholeRound() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    // newSession is called directly with the remote-desktop method name, the peer id and empty
    // options.
    testawait::run(m.newSession(WindowType::RemoteDesktop, "new_remote_desktop", "123456789", {}));
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    QVERIFY(f.waitStarted(1));
    // The peer arrives asynchronously, so QTRY waits for window 1's tab list to hold it.
    QTRY_VERIFY(f.host.context(1)->tabController()->length() == 1);

    // active_session answers true only for the peer the window shows.
    const QVariant answer = testawait::run(f.host.invokeMethod(1, "active_session", QString("123456789"), 0));
    QCOMPARE(answer, QVariant(true));
    QCOMPARE(testawait::run(f.host.invokeMethod(1, "active_session", QString("other"), 0)), QVariant(false));
    // Once from the window's start, once from the answer.
    QVERIFY(f.waitShows(1, 2));

    // The close of the window: no tabs left, hidden, and the main window told.
    f.host.context(1)->tabController()->clear();
    // The hide reaches the main window once, from window 1 with id 1. Window 1 moves to the
    // inactive list, and with the main window still active nothing quits.
    testawait::run(notifyMainWindowHidden(f.host.context(1)));
    const QList<ReceivedCall> hides = f.received(0, "hide");
    QCOMPARE(hides.size(), 1);
    QCOMPARE(hides.first().from, 1);
    QCOMPARE(hides.first().arg.toMap().value("id").toInt(), 1);
    QVERIFY(!f.control(1).visible);
    QCOMPARE(m.activeWindows(), QList<int>{0});
    QCOMPARE(m.inactiveWindows(), QList<int>{1});
    QCOMPARE(f.quitCount, 0);
}

QTEST_MAIN(TestMultiWindowManager)
#include "test_multi_window_manager.moc"
