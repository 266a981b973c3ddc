// Start-up of each window mode on the development core: the main window's start order and its
// show/hide rule for handled links, the refusal at start, the connection manager's "hide_cm", the
// install window, sub-windows of unknown type, the left-Shift listener and a failed core load.

#include "ui/window_context_builder.h"
#include "await_task.h"
#include "ui/theme.h"
#include "ui/windows/uri_link_handler.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "devcore_window.h"
#include "../../devcore/devcore_control.h"
#include "ui/cm/server_page.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "host_fakes.h"
#include "log_capture.h"
#include "entry/main_entry.h"
#include "models/cm/cm_window.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/addressbook/peer_tab_model.h"
#include "models/windows/state_model.h"
#include "models/windows/common_core.h"
#include "test_env.h"
#include "models/windows/multi_window_manager.h"

#include <QKeyEvent>
#include <QLayout>
#include <QtTest>

namespace {

// Prefix of the links the program handles. The rows append a peer id to it.
const QString kScheme = QStringLiteral("pallisantremote://");

// A process start on the development core, with a fresh window host.
struct Started {
    // The first member, so it is destroyed last, after the destructor has already reset `app`.
    DevcoreWindow anchor;  // keeps the core's fresh state folder for the test
    WindowHost host;
    // The host instance that was in force before. The destructor puts it back.
    WindowHost* previous = nullptr;
    std::shared_ptr<FakeAppLinks> links = std::make_shared<FakeAppLinks>();
    std::unique_ptr<AppInstance> app;

    Started() {
        // The host becomes the global instance and gets the fake links before any start, so
        // startInstance sees both.
        previous = WindowHost::setInstance(&host);
        host.setAppLinks(links);
    }
    ~Started() {
        // The app goes first, while this host is still the global instance, and only then is the
        // previous host restored.
        app.reset();
        WindowHost::setInstance(previous);
    }
    bool start(const QStringList& args, const QString& libraryDir = testenv::devcoreDir()) {
        // A null instance returns false at once. Otherwise the wait ends when WindowStart reports
        // done, and a start that failed also counts as done, as the last test shows.
        app = startInstance(args, libraryDir);
        if (!app) return false;
        return QTest::qWaitFor([this] { return state().done; });
    }
    WindowContext& ctx() { return app->context(); }
    WindowStart& state() { return WindowStart::of(ctx()); }
    // Dereferenced without a check, so it is only valid once the main window has been registered
    // with the host.
    WindowControl& control() { return *host.control(WindowHost::kMainWindowId); }
    void dropToasts() {
        // Removes every overlay entry, so that a later count starts from zero.
        if (OverlayHost* overlay = OverlayHost::of(app->window()))
            for (QWidget* e : overlay->entries()) overlay->remove(e);
    }
    int receiveOnlyToasts() {
        int n = 0;
        // Counts only toast entries whose text is exactly kReceiveOnlyToast; other overlay entries
        // are ignored.
        if (OverlayHost* overlay = OverlayHost::of(app->window()))
            for (QWidget* e : overlay->entries())
                if (auto* t = qobject_cast<ToastEntry*>(e); t && t->text() == QString::fromUtf8(kReceiveOnlyToast)) ++n;
        return n;
    }
};

// Whether `expected` occurs in `ops` in this order (other operations may lie between).
bool inOrder(const QStringList& ops, const QStringList& expected, QString* why) {
    // Each search starts just past the previous match, so repeated expected entries need separate
    // occurrences. For example, expected {"a", "b"} in {"b", "a", "b"} finds a at 1 and then b at
    // 2, so the result is true.
    qsizetype from = 0;
    for (const QString& op : expected) {
        const qsizetype at = ops.indexOf(op, from);
        if (at < 0) {
            *why = QStringLiteral("%1 missing after position %2 in %3").arg(op).arg(from).arg(ops.join(' '));
            return false;
        }
        from = at + 1;
    }
    return true;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindowStartOrder_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QStringList>("expected");
        // The rows differ in start order: without an account, the event stream and main_init come
        // first; signed in, the address book, groups and API server are loaded.
        QTest::newRow("no account") << false
                                    << QStringList{"start_global_event_stream", "main_init", "main_check_connect_status",
                                                   "main_start_service", "plugin_sync_ui", "plugin_list_reload",
                                                   "is_disable_account", "is_incoming_only"};
        QTest::newRow("signed in") << true
                                   << QStringList{"main_check_connect_status", "main_start_service", "plugin_sync_ui",
                                                  "plugin_list_reload", "main_load_ab", "main_load_group",
                                                  "is_disable_account", "main_get_api_server", "is_incoming_only"};
    }
    void mainWindowStartOrder() {
        QFETCH(bool, signedIn);
        QFETCH(QStringList, expected);
        Started s;
        // The token is stored before the call log is cleared, so setting it does not show up among
        // the start's calls.
        if (signedIn) testawait::run(s.anchor.core().mainSetLocalOption("access_token", "token"));
        DevcoreWindow::clearCallLog();
        QVERIFY(s.start({}));
        QVERIFY(s.state().failure.isEmpty());
        QString why;
        QVERIFY2(inOrder(DevcoreWindow::calledOperations(), expected, &why), qPrintable(why));
        QVERIFY(s.control().isVisible());
        // Index 0 is the main window.
        QVERIFY(s.ctx().windowManager().isActive(0));
        QCOMPARE(s.control().opacity(), 1.0);
        QCOMPARE(s.control().title(), QString("Pallisant Remote"));
        QVERIFY(s.control().isResizable());
        QVERIFY(s.control().isPreventClose());
        QCOMPARE(s.ctx().desktopType, std::optional<DesktopType>(DesktopType::main));
        QVERIFY(globalFFI(s.ctx()));
    }

    void handledLinkKeepsTheMainWindowHidden_data() {
        QTest::addColumn<QString>("initialLink");
        QTest::addColumn<QStringList>("args");
        // The same link arrives either as the initial link from the fake links or as --connect
        // with a password on the command line.
        QTest::newRow("initial link") << kScheme + "123456789" << QStringList();
        QTest::newRow("command line") << QString() << QStringList{"--connect", "123456789", "--password", "pw-secret"};
    }
    void handledLinkKeepsTheMainWindowHidden() {
        QFETCH(QString, initialLink);
        QFETCH(QStringList, args);
        Started s;
        LogCapture log;
        // The scripted app name shows up in both the main window's title and the session window's
        // title.
        DevcoreWindow::scriptAnswer("main_get_app_name_sync", "\"Test Remote\"");
        s.links->initial = initialLink;
        QVERIFY(s.start(args));
        // A link handled at start keeps the main window hidden but fully opaque.
        QVERIFY(!s.control().isVisible());
        QVERIFY(!s.ctx().windowManager().isActive(0));
        QCOMPARE(s.control().opacity(), 1.0);
        QCOMPARE(s.control().title(), QString("Test Remote"));
        QVERIFY(s.control().isResizable());
        // The session's own window opens and shows instead.
        QTRY_COMPARE(s.host.subWindowIds().size(), 1);
        const int id = s.host.subWindowIds().first();
        WindowContext* sub = s.host.context(id);
        QVERIFY(sub);
        QTRY_VERIFY(WindowStart::of(*sub).done);
        QCOMPARE(sub->windowType, std::optional<WindowType>(WindowType::RemoteDesktop));
        QCOMPARE(sub->state().windowId, id);
        QVERIFY(s.host.control(id)->isVisible());
        // The selected tab names the window after its peer.
        QTRY_COMPARE(s.host.control(id)->title(), QString("123456789 - Remote Desktop - Test Remote"));
        // The sub-window's own launch line carries the request, its password masked.
        QCOMPARE(log.linesStartingWith("launch args: [multi_window").size(), 1);
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));
        // Screenshots are taken only when PALLISANT_SCREENSHOT_DIR is set, in both themes.
        if (const QByteArray dir = qgetenv("PALLISANT_SCREENSHOT_DIR"); !dir.isEmpty()) {
            for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
                sub->theme().setMode(mode);
                qobject_cast<QWidget*>(s.host.window(id))->grab().save(QString::fromUtf8(dir) + "/startup-session-" + toShortString(mode) + ".png");
            }
        }
    }

    void refusedAtStartShowsTheMainWindowWithTheToast() {
        Started s;
        LogCapture log;
        QVERIFY(s.start({"--connect", "123456789", "--password", "pw-secret"}));
        // The front-bringing of the refusal comes after the start's hide.
        QTRY_VERIFY(s.control().isVisible());
        QTRY_VERIFY(s.ctx().windowManager().isActive(0));
        // Here the request is refused: exactly one toast, and no session window.
        QCOMPARE(s.receiveOnlyToasts(), 1);
        QVERIFY(s.host.subWindowIds().isEmpty());
        const QStringList launch = log.linesStartingWith("launch args: ");
        QCOMPARE(launch.size(), 1);
        // The single launch line shows the password masked as "***".
        QVERIFY(launch.first().contains("***"));
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));

        // The core's link event is refused the same way.
        s.dropToasts();
        // After the toasts are dropped, a link event sent on the "main" channel gives one new
        // toast and still no window.
        DevcoreWindow::injectEvent("main", "{\"name\":\"on_url_scheme_received\",\"url\":\"" + kScheme + "123456789\"}");
        QTRY_COMPARE(s.receiveOnlyToasts(), 1);
        QVERIFY(s.host.subWindowIds().isEmpty());
    }

    void connectionManagerHideCm_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("hidden");
        // The answer to cm_get_config decides: "true" starts the window hidden at opacity 0, while
        // an empty text shows it.
        QTest::newRow("hide_cm true") << "\"true\"" << true;
        QTest::newRow("hide_cm empty") << "\"\"" << false;
    }
    void connectionManagerHideCm() {
        QFETCH(QString, answer);
        QFETCH(bool, hidden);
        Started s;
        DevcoreWindow::scriptAnswer("cm_get_config", answer.toUtf8().constData());
        DevcoreWindow::clearCallLog();
        // "--cm" together with "--install" starts the connection manager, since "--cm" wins.
        QVERIFY(s.start({"--cm", "--install"}));
        QCOMPARE(s.ctx().desktopType, std::optional<DesktopType>(DesktopType::cm));
        QVERIFY(s.ctx().cmWindow().started());
        QCOMPARE(globalFFI(s.ctx())->serverModel->hideCm, hidden);
        QCOMPARE(s.control().isVisible(), !hidden);
        QCOMPARE(s.control().opacity(), hidden ? 0.0 : 1.0);
        QVERIFY(!s.control().isResizable());
        QCOMPARE(s.control().size(), std::optional<QSizeF>(QSizeF(CmWindow::kWidth, CmWindow::kHeight)));
        // Start hides the dock icon in both rows.
        QVERIFY(DevcoreWindow::calledOperations().contains("main_hide_dock"));

        // A later show brings a hidden window back; a shown one stays as it is.
        testawait::run(showCmWindow(&s.ctx()));
        QTRY_VERIFY(s.control().isVisible());
        QCOMPARE(s.control().opacity(), 1.0);
        // A later hide hides it again, and the dock icon with it; a second hide of the hidden
        // window does nothing.
        QCOMPARE(DevcoreWindow::calledOperations().count("main_hide_dock"), 1);
        testawait::run(hideCmWindow(&s.ctx()));
        QVERIFY(!s.control().isVisible());
        QCOMPARE(s.control().opacity(), 0.0);
        QCOMPARE(DevcoreWindow::calledOperations().count("main_hide_dock"), 2);
        testawait::run(hideCmWindow(&s.ctx()));
        QCOMPARE(DevcoreWindow::calledOperations().count("main_hide_dock"), 2);

        // The theme of the other windows follows the core's "theme" event.
        DevcoreWindow::injectEvent("cm", R"({"name":"theme","dark":"dark"})");
        QTRY_VERIFY(s.ctx().theme().isDark());
    }

    void connectionManagerListsClientsByName() {
        Started s;
        QVERIFY(s.start({"--cm"}));
        // The add-client entry point is taken from the loaded development core library.
        auto addClient = reinterpret_cast<devcore_add_client_fn>(DevcoreWindow::library().resolve(DEVCORE_ADD_CLIENT));
        QVERIFY(addClient);
        for (const char* name : {"Ana Souza", "Suporte TI"}) {
            // Static, so within this run the ids go 1 then 2, and the peer ids end in those
            // digits.
            static int id = 0;
            const QString client = QStringLiteral(
                R"({"id":%1,"authorized":true,"is_file_transfer":false,"port_forward":"","name":"%2","peer_id":"12345678%1",)"
                R"("keyboard":true,"clipboard":true,"audio":true,"file":true,"restart":true,"recording":false,)"
                R"("block_input":false,"disconnected":false,"from_switch":false,"in_voice_call":false,"incoming_voice_call":false})")
                                       .arg(++id).arg(QString::fromUtf8(name));
            QVERIFY(addClient(client.toUtf8().constData()) >= 1);
        }
        auto* page = s.app->window()->findChild<DesktopServerPage*>();
        QVERIFY(page);
        // The page lists the clients by name, in the order they were added.
        QTRY_COMPARE(page->clientNames(), QStringList({"Ana Souza", "Suporte TI"}));
        // The window is visible once it has clients.
        QTRY_VERIFY(s.control().isVisible());
        if (const QByteArray dir = qgetenv("PALLISANT_SCREENSHOT_DIR"); !dir.isEmpty())
            s.app->window()->grab().save(QString::fromUtf8(dir) + "/startup-cm.png");
    }

    void showAndHideBeforeTheStartDoNothing() {
        Started s;
        // A context that is built but never started: show leaves the hidden window hidden, and
        // hide leaves the shown window shown.
        WindowContext ctx;
        buildWindowContext(ctx);
        QWidget window;
        s.host.setMainWindow(&ctx, &window);
        testawait::run(showCmWindow(&ctx));
        QVERIFY(!window.isVisible());
        window.show();
        testawait::run(hideCmWindow(&ctx));
        QVERIFY(window.isVisible());
        // Cleared before the local context and widget are destroyed, so the host keeps no pointer
        // to them.
        s.host.setMainWindow(nullptr, nullptr);
    }

    void installWindow() {
        Started s;
        QVERIFY(s.start({"x", "--install"}));
        QVERIFY(s.state().failure.isEmpty());
        // The install window has no desktop type.
        QCOMPARE(s.ctx().desktopType, std::nullopt);
        QVERIFY(s.control().isVisible());
        QCOMPARE(s.control().size(), std::optional<QSizeF>(kInstallWindowSize));
        QCOMPARE(s.control().opacity(), 1.0);
    }

    void badSubWindowClosesOnlyItself_data() {
        QTest::addColumn<QString>("params");
        QTest::newRow("unknown type") << R"({"type":9})";
        QTest::newRow("missing type") << "";
        QTest::newRow("not a JSON object") << "[1]";
    }
    void badSubWindowClosesOnlyItself() {
        QFETCH(QString, params);
        Started s;
        QVERIFY(s.start({}));
        // The host creates a sub-window from params that cannot be used. It closes itself, while
        // the main window stays up and visible.
        const int id = s.host.createWindow(params);
        QTRY_VERIFY(!s.host.hasWindow(id));
        QVERIFY(s.app->window());
        QVERIFY(s.control().isVisible());
    }

    void leftShiftReachesThePeerTabModel_data() {
        QTest::addColumn<quint32>("nativeKey");
        QTest::addColumn<bool>("counts");
        // The rows use the native codes for left and right Shift. Only the left one sets the
        // model's shift-down state.
        QTest::newRow("left shift") << quint32(0xFFE1) << true;
        QTest::newRow("right shift") << quint32(0xFFE2) << false;
    }
    void leftShiftReachesThePeerTabModel() {
        QFETCH(quint32, nativeKey);
        QFETCH(bool, counts);
        Started s;
        QVERIFY(s.start({}));
        PeerTabModel& model = *globalFFI(s.ctx())->peerTabModel;
        // Key events go to the window's focus widget first (and travel up from there).
        QWidget* target = s.app->window()->focusWidget() ? s.app->window()->focusWidget() : s.app->window();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 0, nativeKey, 0);
        QCoreApplication::sendEvent(target, &press);
        QCOMPARE(model.isShiftDown(), counts);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, 0, nativeKey, 0);
        QCoreApplication::sendEvent(target, &release);
        // The release clears the state in both rows.
        QVERIFY(!model.isShiftDown());
    }

    void coreThatCannotBeOpenedEndsTheStart() {
        Started s;
        // A core folder that does not exist: the start still reaches done, but with a failure
        // text.
        QVERIFY(s.start({}, QStringLiteral("/nonexistent/core")));
        QVERIFY(!s.state().failure.isEmpty());
        QCOMPARE(s.app->window()->layout()->count(), 0);  // the root was never built
        // The main window is never shown.
        QVERIFY(!s.control().isVisible());
    }
};

// Widgets are built in this process, so a full GUI application is needed.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
