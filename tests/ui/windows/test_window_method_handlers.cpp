// The inter-window method handlers, called through the window host as other windows call them.

#include "await_task.h"
#include "ui/dialogs/msgbox.h"
#include "foundation/window_context.h"
#include "ui/windows/window_method_handlers.h"
#include "models/windows/desktop_tab_controller.h"
#include "log_capture.h"
#include "models/session/model.h"
#include "multi_window_fixture.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/state_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

KestrineMultiWindowManager& managerOf(WindowContext& ctx) { return ctx.windowManager(); }

// Sends a method to the main window as if window `from` sent it (window 5 by default) and waits
// for the task to finish, returning its value.
QVariant callMain(MultiWindowFixture& f, const QString& method, const QVariant& arg, int from = 5) {
    return testawait::run(f.host.invokeMethod(WindowHost::kMainWindowId, method, arg, from));
}

// The answer names its window, so a test can read off which windows were asked.
QCoro::Task<QVariant> coordsOf(int id) { co_return QStringLiteral("coords of %1").arg(id); }

// Real coordinates whose window rectangle starts at x = id; window 5 answers a broken text.
QCoro::Task<QVariant> realCoordsOf(int id) {
    if (id == 5) co_return QStringLiteral("{\"canvas\":1}");
    RemoteWindowCoords coords;
    coords.windowRect = QRectF(id, 0, 800, 600);
    coords.remoteRect = QRectF(0, 0, 1920, 1080);
    // Compact JSON whose windowRect.left() reads back as the id, so the caller can tell which
    // windows were kept in the answer.
    co_return QString::fromUtf8(QJsonDocument(coords.toJson()).toJson(QJsonDocument::Compact));
}

}  // namespace

class TestWindowMethodHandlers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void connectOpensTheWindowOfItsKind_data();
    void connectOpensTheWindowOfItsKind();
    void connectLogLineMasksThePassword();
    void moveTabToNewWindow_data();
    void moveTabToNewWindow();
    void screensAndPlainAnswers_data();
    void screensAndPlainAnswers();
    void badArgumentsChangeNothing_data();
    void badArgumentsChangeNothing();
    void remoteWindowCoordsLeaveOutSenderAndHidden();
    void remoteWindowAsksForTheOthersCoords();
    void displayOpensThroughTheMainWindow();
    void showAndHideKeepTheActiveSet();
    void portForwardTabIsNotDoubled();
    void remoteDesktopEmptyWindowAnswers_data();
    void remoteDesktopEmptyWindowAnswers();
    void sessionRequestNumbersAreWholeAndInRange_data();
    void sessionRequestNumbersAreWholeAndInRange();
};

// Each row maps the connection flags to the boot params of the window that opens. File transfer
// wins over tcp and rdp (type 2). A tcp tunnel alone is type 3 with isRDP false. RDP without tcp
// is still type 3, with isRDP true. With no flag set the result is type 1.
void TestWindowMethodHandlers::connectOpensTheWindowOfItsKind_data() {
    QTest::addColumn<bool>("fileTransfer");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<bool>("rdp");
    QTest::addColumn<QString>("params");
    QTest::newRow("remote desktop") << false << false << false
                                    << R"({"type":1,"id":"42","password":"pw","forceRelay":true,"isSharedPassword":true})";
    QTest::newRow("file transfer wins") << true << true << true
                                        << R"({"type":2,"id":"42","password":"pw","forceRelay":true,"isSharedPassword":true})";
    QTest::newRow("tcp tunnel") << false << true << false
                                << R"({"type":3,"id":"42","password":"pw","forceRelay":true,"isRDP":false,"isSharedPassword":true})";
    QTest::newRow("rdp without tcp") << false << false << true
                                     << R"({"type":3,"id":"42","password":"pw","forceRelay":true,"isRDP":true,"isSharedPassword":true})";
}

void TestWindowMethodHandlers::connectOpensTheWindowOfItsKind() {
    QFETCH(bool, fileTransfer);
    QFETCH(bool, tcp);
    QFETCH(bool, rdp);
    QFETCH(QString, params);
    MultiWindowFixture f;
    const QVariantMap arg{{"id", "42"},          {"isFileTransfer", fileTransfer}, {"isTcpTunneling", tcp},
                          {"isRDP", rdp},        {"password", "pw"},               {"isSharedPassword", true},
                          {"forceRelay", true}};
    // connect answers with no value, opens exactly one sub-window (id 1), and puts the JSON params
    // at index 2 of that window's boot args.
    QVERIFY(!callMain(f, "connect", arg).isValid());
    QCOMPARE(f.host.subWindowIds(), QList<int>{1});
    QCOMPARE(f.host.context(1)->bootArgs.value(2), params);
}

void TestWindowMethodHandlers::connectLogLineMasksThePassword() {
    MultiWindowFixture f;
    LogCapture log;
    // Sent from window 3 with a null forceRelay; the logged call must show the id and mask the
    // password, and no captured line may hold the real one.
    callMain(f, "connect", QVariantMap{{"id", "42"}, {"password", "s3cr3t-word"}, {"forceRelay", QVariant()}}, 3);
    QVERIFY(f.waitShows(1));
    const QStringList lines = log.linesStartingWith("[Main] call connect");
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(R"("password":"***")"), qPrintable(lines.first()));
    QVERIFY(lines.first().contains(R"("id":"42")"));
    QVERIFY(lines.first().endsWith(" from window 3"));
    for (const QString& line : log.lines()) QVERIFY2(!line.contains("s3cr3t-word"), qPrintable(line));
}

// The argument has the form "window id,peer,session id". A first part that is not a number gives
// one failure log line and no new window.
void TestWindowMethodHandlers::moveTabToNewWindow_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("moved") << "1,peer,5c0d7c0e-0000-4000-8000-000000000001"
                           << R"({"type":1,"id":"peer","tab_window_id":1,"session_id":"5c0d7c0e-0000-4000-8000-000000000001"})"
                           << QString();
    QTest::newRow("bad window id") << "x1,peer,sid" << QString() << "Failed to parse window id 'x1,peer,sid': ";
}

void TestWindowMethodHandlers::moveTabToNewWindow() {
    QFETCH(QString, arg);
    QFETCH(QString, params);
    QFETCH(QString, logLine);
    MultiWindowFixture f;
    // One shown remote-desktop window with tabs on: a moved tab still gets a window of its own.
    testawait::run(managerOf(f.main()).newRemoteDesktop("other"));
    QVERIFY(f.waitShows(1));
    LogCapture log;
    // Sent from window 1. The checks below show that window 1 receives neither active_session nor
    // new_remote_desktop, so the moved tab does not land back in that window.
    callMain(f, "move_tab_to_new_window", arg, 1);
    QVERIFY(f.received(1, "active_session").isEmpty());
    QVERIFY(f.received(1, "new_remote_desktop").isEmpty());
    if (params.isEmpty()) {
        QCOMPARE(f.host.subWindowIds(), QList<int>{1});
        QCOMPARE(log.linesStartingWith(logLine).size(), 1);
        return;
    }
    // The new window 2 takes tab_window_id 1 and the session id from the argument.
    QCOMPARE(f.host.subWindowIds(), (QList<int>{1, 2}));
    QCOMPARE(f.host.context(2)->bootArgs.value(2), params);
}

// The main window's frame set in the test lies inside the left screen, and get_window_info must
// answer that screen. With no screens it answers empty text. A non-number coords argument and an
// unknown method give no value. "1" with no remote windows gives "[]".
void TestWindowMethodHandlers::screensAndPlainAnswers_data() {
    QTest::addColumn<bool>("withScreens");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arg");
    QTest::addColumn<QVariant>("answer");
    const QString left = R"({"frame":{"b":1080,"l":0,"r":1920,"t":0},"scaleFactor":1,"visibleFrame":{"b":1040,"l":0,"r":1920,"t":0}})";
    const QString right = R"({"frame":{"b":1440,"l":1920,"r":4480,"t":0},"scaleFactor":2,"visibleFrame":{"b":1440,"l":1920,"r":4480,"t":0}})";
    QTest::newRow("window info") << true << "get_window_info" << QVariant(QString()) << QVariant(left);
    QTest::newRow("window info without screens") << false << "get_window_info" << QVariant(QString()) << QVariant(QString());
    QTest::newRow("screen list") << true << "get_screen_list" << QVariant(QString()) << QVariant("[" + left + "," + right + "]");
    QTest::newRow("coords of a non-number") << true << "remote_window_coords" << QVariant("1a") << QVariant();
    QTest::newRow("coords without windows") << true << "remote_window_coords" << QVariant("1") << QVariant("[]");
    QTest::newRow("unknown method") << true << "no_such_method" << QVariant("x") << QVariant();
}

void TestWindowMethodHandlers::screensAndPlainAnswers() {
    QFETCH(bool, withScreens);
    QFETCH(QString, method);
    QFETCH(QVariant, arg);
    QFETCH(QVariant, answer);
    MultiWindowFixture f;
    if (withScreens) {
        // Each ScreenInfo is frame, visible frame and scale, matching the frame, visibleFrame and
        // scaleFactor keys of the expected text.
        f.screens->list = {ScreenInfo{QRectF(QPointF(0, 0), QPointF(1920, 1080)), QRectF(QPointF(0, 0), QPointF(1920, 1040)), 1.0},
                           ScreenInfo{QRectF(QPointF(1920, 0), QPointF(4480, 1440)), QRectF(QPointF(1920, 0), QPointF(4480, 1440)), 2.0}};
    }
    f.control(0).currentFrame = QRectF(100, 100, 800, 600);
    QCOMPARE(callMain(f, method, arg), answer);
}

// Every row carries an argument that is missing, of the wrong type, not whole, or out of range.
// 1e19 and 2147483648 both exceed the int maximum of 2147483647, and 1.5 has a fraction.
void TestWindowMethodHandlers::badArgumentsChangeNothing_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arg");
    QTest::newRow("show without id") << "show" << QVariant(QVariantMap{{"x", 1}});
    QTest::newRow("hide of a text") << "hide" << QVariant("1");
    QTest::newRow("show of a huge id") << "show" << QVariant(QVariantMap{{"id", 1e19}});
    QTest::newRow("hide of an id past int") << "hide" << QVariant(QVariantMap{{"id", 2147483648.0}});
    QTest::newRow("show of a fractional id") << "show" << QVariant(QVariantMap{{"id", 1.5}});
    QTest::newRow("connect without id") << "connect" << QVariant(QVariantMap{{"isFileTransfer", true}});
    QTest::newRow("move with two parts") << "move_tab_to_new_window" << QVariant("1,peer");
    QTest::newRow("monitor session not JSON") << "open_monitor_session" << QVariant("{window_id:1");
    QTest::newRow("monitor session without peer") << "open_monitor_session" << QVariant(R"({"window_id":1,"display":0,"display_count":1})");
}

void TestWindowMethodHandlers::badArgumentsChangeNothing() {
    QFETCH(QString, method);
    QFETCH(QVariant, arg);
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    LogCapture log;
    // A refused call answers with no value and leaves the active set at {0}, no sub-window and no
    // quit. It logs exactly one "Failed to handle" line naming the method and window 0.
    QVERIFY(!callMain(f, method, arg).isValid());
    QCOMPARE(m.activeWindows(), QList<int>{0});
    QVERIFY(f.host.subWindowIds().isEmpty());
    QCOMPARE(f.quitCount, 0);
    QCOMPARE(log.linesStartingWith(QStringLiteral("Failed to handle \"%1\" in window 0").arg(method)).size(), 1);
}

void TestWindowMethodHandlers::remoteWindowCoordsLeaveOutSenderAndHidden() {
    MultiWindowFixture f;
    // With tabs off, each newRemoteDesktop below opens its own window, numbered 1, 2 and 3.
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    testawait::run(m.registerActiveWindow(0));
    for (int id : {1, 2, 3}) {
        testawait::run(m.newRemoteDesktop(QString::number(100 + id)));
        QVERIFY(f.waitShows(id));
        SessionTabPageHooks::of(f.sub(id)).remoteWindowCoords = [id] { return coordsOf(id); };
    }
    // Window 3 reports itself hidden. Asking from window 1 then returns only window 2's coords:
    // the sender and the hidden window are left out and are never asked.
    testawait::run(notifyMainWindowHidden(&f.sub(3)));
    QCOMPARE(callMain(f, "remote_window_coords", "1", 1), QVariant(R"(["coords of 2"])"));
    QVERIFY(f.received(1, "remote_window_coords").isEmpty());
    QVERIFY(f.received(3, "remote_window_coords").isEmpty());
}

// Window 3 asks the main window, which receives "3" as the sender. Windows 1, 2 and 4 give
// readable coords. Window 5's text is dropped and window 3 is skipped as the sender, so the lefts
// are 1, 2, 4.
void TestWindowMethodHandlers::remoteWindowAsksForTheOthersCoords() {
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto& m = managerOf(f.main());
    for (int id : {1, 2, 3, 4, 5}) {
        testawait::run(m.newRemoteDesktop(QString::number(100 + id)));
        QVERIFY(f.waitShows(id));
        SessionTabPageHooks::of(f.sub(id)).remoteWindowCoords = [id] { return realCoordsOf(id); };
    }
    const QList<RemoteWindowCoords> list = testawait::run(managerOf(f.sub(3)).getOtherRemoteWindowCoordsFromMain());
    QList<double> lefts;
    for (const RemoteWindowCoords& c : list) lefts << c.windowRect.left();
    QCOMPARE(lefts, (QList<double>{1, 2, 4}));
    QCOMPARE(f.received(0, "remote_window_coords").first().arg, QVariant("3"));
}

void TestWindowMethodHandlers::displayOpensThroughTheMainWindow() {
    MultiWindowFixture f;
    testawait::run(managerOf(f.main()).newRemoteDesktop("p"));
    QVERIFY(f.waitShows(1));
    // Opens display -1 of two displays from window 1. The main window's request carries window_id
    // 1, and the new window 2 boots with displays [0,1] derived from the count of 2.
    openMonitorInNewTabOrWindow(f.sub(1), -1, "p", 2, QRectF(0, 0, 1280, 1024));
    QTRY_COMPARE(f.host.subWindowIds(), (QList<int>{1, 2}));
    QCOMPARE(f.received(0, "open_monitor_session").first().arg,
             QVariant(R"({"window_id":1,"peer_id":"p","display":-1,"display_count":2,"screen_rect":{"l":0,"t":0,"r":1280,"b":1024}})"));
    QCOMPARE(f.host.context(2)->bootArgs.value(2),
             R"({"type":1,"id":"p","tab_window_id":1,"display":-1,"displays":[0,1],"screen_rect":{"l":0,"t":0,"r":1280,"b":1024}})");
}

void TestWindowMethodHandlers::showAndHideKeepTheActiveSet() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    // Show 0, show 4, then hide 4 leave active {0} and inactive {4}. main_window_on_top then makes
    // window 0 visible and focused without quitting.
    callMain(f, "show", QVariantMap{{"id", 0}});
    callMain(f, "show", QVariantMap{{"id", 4}});
    callMain(f, "hide", QVariantMap{{"id", 4}});
    QCOMPARE(m.activeWindows(), QList<int>{0});
    QCOMPARE(m.inactiveWindows(), QList<int>{4});
    callMain(f, "main_window_on_top", QString());
    QVERIFY(f.control(0).visible);
    QVERIFY(f.control(0).focused);
    QCOMPARE(f.quitCount, 0);
}

void TestWindowMethodHandlers::portForwardTabIsNotDoubled() {
    MultiWindowFixture f;
    auto& m = managerOf(f.main());
    testawait::run(m.newPortForward("77", true));
    QVERIFY(f.waitShows(1));
    LogCapture log;
    // A second request for the same peer 77 only logs that it exists and leaves one tab.
    testawait::run(m.newPortForward("77", false));
    QCOMPARE(log.linesStartingWith("port forward 77 exists").size(), 1);
    auto* tabs = f.sub(1).tabController();
    QCOMPARE(tabs->length(), 1);
    // A request without "isRDP" is refused.
    testawait::run(f.host.invokeMethod(1, "new_port_forward", QString(R"({"type":3,"id":"78"})"), 0));
    QCOMPARE(tabs->length(), 1);
}

// The answers of a window without tabs; every method but the four that only read or select
// refreshes the window's remote count (here left stale on purpose).
void TestWindowMethodHandlers::remoteDesktopEmptyWindowAnswers_data() {
    // Empty windows answer "" for both list getters and false for both activation methods; the
    // others give no value.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("arg");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("session list") << "get_session_id_list" << QVariant() << QVariant("") << false;
    QTest::newRow("remote list") << "get_remote_list" << QVariant() << QVariant("") << false;
    QTest::newRow("cached data") << "get_cached_session_data" << QVariant(R"({"id":"1","close":true})") << QVariant() << true;
    QTest::newRow("coords") << "remote_window_coords" << QVariant(QString()) << QVariant() << true;
    QTest::newRow("display session") << "active_display_session" << QVariant(R"({"id":"1","display":0})") << QVariant(false)
                                     << false;
    QTest::newRow("session") << "active_session" << QVariant("1") << QVariant(false) << false;
    QTest::newRow("full screen") << "set_fullscreen" << QVariant("false") << QVariant() << true;
}

void TestWindowMethodHandlers::remoteDesktopEmptyWindowAnswers() {
    QFETCH(QString, method);
    QFETCH(QVariant, arg);
    QFETCH(QVariant, answer);
    QFETCH(bool, refreshes);
    MultiWindowFixture f;
    testawait::run(managerOf(f.main()).newRemoteDesktop("1"));
    QVERIFY(f.waitShows(1));
    // Tabs are cleared so the window has none, and the count is set to 99 so a refresh shows up as
    // a reset to 0.
    f.sub(1).tabController()->clear();
    Observable<int>& count = RemoteCountState::init(f.sub(1));
    count.set(99);
    QCOMPARE(testawait::run(f.host.invokeMethod(1, method, arg, 0)), answer);
    QCOMPARE(count.value(), refreshes ? 0 : 99);
}

// A number of another window's request that is no whole int refuses the request: it never
// quietly becomes display 0 (nor undefined behaviour).
void TestWindowMethodHandlers::sessionRequestNumbersAreWholeAndInRange_data() {
    // 1e300 is past int, 1.5 has a fraction, 4294967296 is 2^32 and so past int, and -1e300 sits
    // inside the list, so the list is checked item by item.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("read");
    QTest::newRow("plain") << R"({"id":"1","display":2,"displays":[0,1],"tab_window_id":3})" << true;
    QTest::newRow("huge display") << R"({"id":"1","display":1e300})" << false;
    QTest::newRow("display with a fraction") << R"({"id":"1","display":1.5})" << false;
    QTest::newRow("huge window id") << R"({"id":"1","tab_window_id":4294967296})" << false;
    QTest::newRow("huge in the list") << R"({"id":"1","displays":[0,-1e300]})" << false;
}

void TestWindowMethodHandlers::sessionRequestNumbersAreWholeAndInRange() {
    QFETCH(QString, json);
    QFETCH(bool, read);
    QString error;
    // A refusal gives nullopt and fills the error text; the plain row reads display 2, displays
    // [0,1] and tab window 3.
    const std::optional<SessionTabRequest> r = readSessionTabRequest(json, &error);
    QCOMPARE(r.has_value(), read);
    if (read) {
        QCOMPARE(r->display, std::optional<int>(2));
        QCOMPARE(r->displays, (QList<int>{0, 1}));
        QCOMPARE(r->tabWindowId, std::optional<int>(3));
    } else {
        QVERIFY(!error.isEmpty());
    }
}

QTEST_MAIN(TestWindowMethodHandlers)
#include "test_window_method_handlers.moc"
