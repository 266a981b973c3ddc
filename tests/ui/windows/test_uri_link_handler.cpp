// The link handler on the development core: the receive-only refusal, requests opened on a later
// turn under another application name, links that ask for nothing, connect, and secrets kept out
// of the log.

#include "ui/widgets/id_field_binding.h"
#include "await_task.h"
#include "ui/windows/uri_link_handler.h"
#include "models/windows/uri_links.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "devcore_window.h"
#include "platform/window_host.h"
#include "host_fakes.h"
#include "log_capture.h"
#include "models/windows/multi_window_manager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The scheme that every link here starts with; the "link of another scheme" row uses https instead
// to show that such a link is not taken.
const QString kScheme = QStringLiteral("pallisantremote://");

// A main window on the development core, with a fresh window host whose sub-window entry only
// records the creation parameters.
struct LinkWindow {
    // Supplies the window context that the handler is given.
    DevcoreWindow core;
    WindowHost host;
    // The host that was installed before; the destructor puts it back, so each test leaves the
    // global host as it found it.
    WindowHost* previous = nullptr;
    QWidget window;
    // Records show, focus, visibility and close for the main window; broughtToFront and the focus
    // checks read it.
    std::shared_ptr<FakeWindowControl> control = std::make_shared<FakeWindowControl>();
    // Fake link source: send pushes a link to listeners, and initial is the link that is present
    // at start.
    std::shared_ptr<FakeAppLinks> links = std::make_shared<FakeAppLinks>();
    // One parsed JSON object for each sub-window that the handler asked to create.
    QList<QJsonObject> opened;

    LinkWindow() {
        // Installs this host as the global instance before the calls below, and keeps the old one
        // for the destructor.
        previous = WindowHost::setInstance(&host);
        ctx().desktopType = DesktopType::main;
        host.setMainWindow(&ctx(), &window);
        host.setControl(WindowHost::kMainWindowId, control);
        host.setAppLinks(links);
        host.setSubWindowEntry([this](WindowContext&, const QStringList& args) {
            // QStringList::value gives an empty string when there are fewer than three arguments,
            // so such a call records an empty object.
            opened << QJsonDocument::fromJson(args.value(2).toUtf8()).object();
        });
        window.resize(480, 320);
    }
    ~LinkWindow() { WindowHost::setInstance(previous); }

    WindowContext& ctx() { return core.ctx(); }
    // Counts only toasts whose text is the receive-only message, so other toasts do not change the
    // result; with no overlay the count is zero.
    int toastCount() const {
        int n = 0;
        if (OverlayHost* overlay = OverlayHost::of(&window))
            for (QWidget* e : overlay->entries())
                if (auto* t = qobject_cast<ToastEntry*>(e); t && t->text() == QString::fromUtf8(kReceiveOnlyToast)) ++n;
        return n;
    }
    // Front means the control is visible and window 0 is the manager's active window; const_cast
    // is needed because ctx() is not const.
    bool broughtToFront() const { return control->visible && (const_cast<LinkWindow*>(this)->ctx()).windowManager().isActive(0); }
};

// A method-handler result that finishes at once with an empty QVariant.
QCoro::Task<QVariant> noAnswer() { co_return QVariant(); }

// A file transfer with password "pw"; the sub-window test expects both values in the map that is
// forwarded.
ConnectOptions fileTransferWithPassword() {
    ConnectOptions o;
    o.isFileTransfer = true;
    o.password = QStringLiteral("pw");
    return o;
}

ConnectOptions rdp() {
    ConnectOptions o;
    o.isRDP = true;
    return o;
}

// The three ways a request reaches the handler: command-line arguments, a link pushed while
// listening, and the link present at start.
enum class Route { commandLine, link, initialLink };

// Hands a request to the handler by one of the routes; the answer of the handler (the link
// stream has none: true).
bool deliver(LinkWindow& w, Route route, const QStringList& cmdArgs, const QString& link) {
    switch (route) {
    case Route::commandLine: return handleUriLink(&w.ctx(), UriLinkSource::fromCmdArgs(cmdArgs));
    case Route::link: {
        // The subscription lives only in this block: the link is sent while it exists, and it ends
        // when the block exits.
        auto subscription = listenUniLinks(&w.ctx());
        w.links->send(link);
        return true;
    }
    case Route::initialLink:
        // initUniLinks picks up the link set as initial, and testawait::run drives the task to its
        // end and returns its result.
        w.links->initial = link;
        return testawait::run(initUniLinks(&w.ctx()));
    }
    // Reached only for a value outside the enum.
    return false;
}

}  // namespace

// Registers Route with the meta-type system so it can be a test data column.
Q_DECLARE_METATYPE(Route)

class TestUriLinkHandler : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each route carries a request with a password, and one command line holds a link instead of
    // options, so the log check below covers every form.
    void refusedUnderThisEditionsName_data() {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QStringList>("cmdArgs");
        QTest::addColumn<QString>("link");
        const QStringList args{"--connect", "123456789", "--password", "pw-secret", "--relay"};
        QTest::newRow("command line") << Route::commandLine << args << QString();
        QTest::newRow("command line holding a link")
            << Route::commandLine << QStringList{kScheme + "file-transfer/42?password=pw-secret"} << QString();
        QTest::newRow("incoming link") << Route::link << QStringList() << kScheme + "123456789?password=pw-secret";
        QTest::newRow("initial link") << Route::initialLink << QStringList() << kScheme + "rdp/42?password=pw-secret";
    }
    // Unlike the next test, no app-name answer is scripted here. Every route is refused with one
    // receive-only toast; the main window is shown, focused and active, no sub-window opens, and
    // the password never reaches the log.
    void refusedUnderThisEditionsName() {
        QFETCH(Route, route);
        QFETCH(QStringList, cmdArgs);
        QFETCH(QString, link);
        LinkWindow w;
        LogCapture log;
        // deliver returns true for the link route whatever happens, so only the other two routes
        // test the handler's own answer.
        QVERIFY(deliver(w, route, cmdArgs, link));
        QTRY_COMPARE(w.toastCount(), 1);
        QTRY_VERIFY(w.broughtToFront());
        QVERIFY(w.control->focused);
        // Lets a scheduled opening run, so that the empty checks below would catch a late one.
        QCoreApplication::processEvents();
        QVERIFY(w.opened.isEmpty());
        QVERIFY(w.host.subWindowIds().isEmpty());
        // The capture covers all log output of the test, and a secret in any line fails it.
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));
    }

    // Rows pair arguments with the expected creation parameters: type 1 for --connect and --play,
    // 2 for file transfer, 3 for port forward and RDP. Unset fields are expected as JSON null, the
    // RDP link keeps "?key=abc" in its id, and relay=0 still gives forceRelay true.
    void opensOnALaterTurnUnderAnotherName_data() {
        QTest::addColumn<QStringList>("cmdArgs");
        QTest::addColumn<QString>("expected");  // the creation parameters
        QTest::newRow("remote desktop with password and relay")
            << QStringList{"--connect", "123456789", "--password", "pw-secret", "--relay"}
            << R"({"type":1,"id":"123456789","password":"pw-secret","forceRelay":true})";
        QTest::newRow("remote desktop, side switch") << QStringList{"--play", "77", "--switch_uuid", "u-1"}
                                                     << R"({"type":1,"id":"77","password":null,"forceRelay":null,"switch_uuid":"u-1"})";
        QTest::newRow("file transfer link") << QStringList{kScheme + "file-transfer/42?relay=0"}
                                            << R"({"type":2,"id":"42","password":null,"forceRelay":true})";
        QTest::newRow("port forward") << QStringList{"--port-forward", "42"}
                                      << R"({"type":3,"id":"42","password":null,"forceRelay":null,"isRDP":false})";
        QTest::newRow("rdp link with key") << QStringList{kScheme + "rdp/42?key=abc"}
                                           << R"({"type":3,"id":"42?key=abc","password":null,"forceRelay":null,"isRDP":true})";
    }
    void opensOnALaterTurnUnderAnotherName() {
        QFETCH(QStringList, cmdArgs);
        QFETCH(QString, expected);
        LinkWindow w;
        // Scripting this app name lets the request through, where the previous test got the
        // receive-only toast.
        DevcoreWindow::scriptAnswer("main_get_app_name_sync", "\"Test Remote\"");
        QSignalSpy created(&w.host, &WindowHost::windowCreated);
        QVERIFY(handleUriLink(&w.ctx(), UriLinkSource::fromCmdArgs(cmdArgs)));
        QCOMPARE(created.count(), 0);  // scheduled, not opened inside the call
        QTRY_COMPARE(w.opened.size(), 1);
        QJsonObject params = w.opened.first();
        // windowId changes from run to run, so it is dropped before the comparison.
        params.remove("windowId");
        QCOMPARE(params, QJsonDocument::fromJson(expected.toUtf8()).object());
        QCOMPARE(w.toastCount(), 0);
        // An opened request leaves the main window hidden.
        QVERIFY(!w.control->visible);
    }

    // Each row holds a request, the answer expected from the handler, and whether the main window
    // must come to the front.
    void requestsWithoutKindAreNotTaken_data() {
        QTest::addColumn<QStringList>("cmdArgs");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("front");
        QTest::newRow("options without kind") << QStringList{"--password", "x", "--relay"} << QString() << false << false;
        // --connect with nothing after it carries no id.
        QTest::newRow("kind option standing last") << QStringList{"--connect"} << QString() << false << false;
        QTest::newRow("config link") << QStringList() << kScheme + "config/abc" << false << false;
        QTest::newRow("two-character id") << QStringList() << kScheme + "12" << false << false;
        QTest::newRow("link of another scheme") << QStringList() << "https://123456789" << false << false;
        // A link of only slashes is taken and brings the main window forward, yet it opens nothing
        // and shows no toast.
        QTest::newRow("only slashes: to the front") << QStringList() << kScheme + "///" << true << true;
    }
    void requestsWithoutKindAreNotTaken() {
        QFETCH(QStringList, cmdArgs);
        QFETCH(QString, link);
        QFETCH(bool, answer);
        QFETCH(bool, front);
        LinkWindow w;
        // An empty link column means that the row goes by the command line.
        const UriLinkSource source = link.isEmpty() ? UriLinkSource::fromCmdArgs(cmdArgs) : UriLinkSource::fromUri(link);
        QCOMPARE(handleUriLink(&w.ctx(), source), answer);
        // Waits only in rows where the window must come forward; for the others, the processEvents
        // call gives late effects a chance before front is checked as false.
        if (front) QTRY_VERIFY(w.broughtToFront());
        QCoreApplication::processEvents();
        QCOMPARE(w.broughtToFront(), front);
        QCOMPARE(w.toastCount(), 0);
        QVERIFY(w.opened.isEmpty());
    }

    // With this subscription, links go to the core as send_url_scheme calls; an empty link is
    // logged as an error, and no link puts its password in the log.
    void linksForTheCoreGoToTheCore() {
        LinkWindow w;
        DevcoreWindow::clearCallLog();
        auto subscription = listenUniLinks(&w.ctx(), false);
        LogCapture log;
        w.links->send(QString());
        w.links->send(kScheme + "123456789?password=pw-secret");
        // QTRY waits until the core call arrives.
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("send_url_scheme"));
        QVERIFY(log.lines().contains("uni listen error: uri is empty."));
        QCOMPARE(w.toastCount(), 0);
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));
        // Dropping the subscription ends it.
        subscription.reset();
        // Clearing after the reset means the check below sees only what the later link caused.
        DevcoreWindow::clearCallLog();
        w.links->send(kScheme + "42");
        // Gives a delivery time to happen if the subscription were still live.
        QCoreApplication::processEvents();
        QVERIFY(!DevcoreWindow::calledOperations().contains("send_url_scheme"));
    }

    // Rows give the typed id, the id that must reach the main window with its spaces removed, and
    // the relay flag: a trailing "/r" is cut off and sets forceRelay.
    void connectFromASubWindowAsksTheMainWindow_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("sentId");
        QTest::addColumn<bool>("forceRelay");
        QTest::newRow("marked for relay") << "123 456 789/r" << "123456789" << true;
        QTest::newRow("plain") << "123 456" << "123456" << false;
    }
    void connectFromASubWindowAsksTheMainWindow() {
        QFETCH(QString, id);
        QFETCH(QString, sentId);
        QFETCH(bool, forceRelay);
        LinkWindow w;
        // A second core for a remote window with id 3; connect called there is forwarded to window
        // 0 as a "connect" method call.
        DevcoreWindow remote(DesktopType::remote, 3);
        QVariantMap received;
        // Window 0's handler keeps the argument map only for a "connect" call from window 3.
        w.host.setMethodHandler(0, [&](const QString& method, const QVariant& arg, int from) -> QCoro::Task<QVariant> {
            if (method == "connect" && from == 3) received = arg.toMap();
            return noAnswer();
        });
        // With windowId 3, the forwarded call comes from 3, which the handler above requires.
        remote.ctx().windowId = 3;
        // The leading :: selects the global connect function, not QObject::connect.
        testawait::run(::connect(&remote.ctx(), nullptr, id, fileTransferWithPassword()));
        QCOMPARE(received.value("id").toString(), sentId);
        QCOMPARE(received.value("forceRelay").toBool(), forceRelay);
        QCOMPARE(received.value("isFileTransfer").toBool(), true);
        QCOMPARE(received.value("password").toString(), QString("pw"));
    }

    // In the main window, connect writes the id into the bound field grouped in threes and opens
    // an RDP sub-window of type 3.
    void connectInTheMainWindowOpensAndFormatsTheIdField() {
        LinkWindow w;
        QLineEdit field;
        // The controller is registered under an empty key; bindIdField ties it to the line edit
        // whose text is checked.
        auto* controller = w.ctx().registry().put(QString(), std::make_unique<IDTextEditingController>());
        bindIdField(*controller, &field);
        testawait::run(::connect(&w.ctx(), nullptr, "123456789", rdp()));
        QCOMPARE(field.text(), QString("123 456 789"));
        QTRY_COMPARE(w.opened.size(), 1);
        QCOMPARE(w.opened.first().value("type").toInt(), 3);
        QCOMPARE(w.opened.first().value("isRDP").toBool(), true);
        // An empty id does nothing at all.
        DevcoreWindow::clearCallLog();
        // An empty id must not make the main_handle_relay_id call to the core.
        testawait::run(::connect(&w.ctx(), nullptr, QString()));
        QVERIFY(!DevcoreWindow::calledOperations().contains("main_handle_relay_id"));
    }
};

QTEST_MAIN(TestUriLinkHandler)
#include "test_uri_link_handler.moc"
