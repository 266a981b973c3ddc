// The core-backed common routines and the theme switch, through the real bridge over the
// development core; the core's call log shows what was stored and told.
#include "await_task.h"
#include "devcore_window.h"
#include "../../../devcore/devcore_control.h"
#include "test_env.h"

#include "bridge/kestrine.h"
#include "ui/builders.h"
#include "foundation/clock.h"
#include "models/windows/common_core.h"
#include "ui/theme.h"
#include "foundation/window_context.h"
#include "models/windows/native_model.h"
#include "models/cm/chat_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"

#include <QApplication>
#include <QEnterEvent>
#include <QJsonArray>
#include <QLibrary>
#include <QWidget>
#include <QtTest>

namespace {

// One window on the development core, with a clock the test drives and a window widget.
struct CoreWindow {
    // The window's clock, installed in the context by the constructor, so timed waits such as the
    // blocking test's move only when the test advances it.
    ManualClock clock;
    // Provides the context and the core bridge; declared after clock, so it is constructed after
    // it and destroyed before it.
    DevcoreWindow devcore;
    // Declared last, so it is destroyed first; the destructor body detaches the context while the
    // widget still exists.
    QWidget window;
    // Both arguments are optional: by default a main window with no explicit id.
    explicit CoreWindow(std::optional<DesktopType> type = DesktopType::main, std::optional<int> id = {})
        : devcore(type, id) {
        ctx().setClock(&clock);
        ctx().attachTo(&window);
    }
    // Runs before the members are destroyed, so the context is never left pointing at a destroyed
    // widget.
    ~CoreWindow() { ctx().attachTo(nullptr); }
    WindowContext& ctx() { return devcore.ctx(); }
    Kestrine& core() { return devcore.core(); }
};

// Resolves a symbol of the development core library by name and casts it to the requested function
// pointer type; QLibrary::resolve gives null for an absent symbol.
template <typename Fn>
Fn control(const char* name) {
    return reinterpret_cast<Fn>(DevcoreWindow::library().resolve(name));
}

// The logged calls of one operation, as their argument lists.
QList<QJsonArray> calls(const QString& op) {
    // Filters the core's whole call log by op and keeps each entry's args array in log order, so
    // tests can check both the count and the order of calls.
    QList<QJsonArray> out;
    for (const QJsonObject& line : DevcoreWindow::callLog()) {
        if (line.value("op").toString() == op) out << line.value("args").toArray();
    }
    return out;
}

// Builds the expected argument array to compare against entries returned by calls().
QJsonArray args(std::initializer_list<QJsonValue> values) { return QJsonArray(values); }

// Sets the mouse time the core will report, in epoch ms.
void setMouseTime(double ms) { control<devcore_set_mouse_time_fn>(DEVCORE_SET_MOUSE_TIME)(ms); }
void putPeer(const char* id, const char* json) { control<devcore_put_peer_fn>(DEVCORE_PUT_PEER)(id, json); }
// Scripts a failure of the given op with this message; a later test shows that the label code then
// falls back.
void scriptError(const char* op, const char* message) {
    control<devcore_script_error_fn>(DEVCORE_SCRIPT_ERROR)(op, "EXECUTE_SYNC", message, nullptr);
}
// Makes the core answer is_custom_client with true, which switches the wrappers to their
// custom-client values.
void customClient() { DevcoreWindow::scriptAnswer("is_custom_client", "true"); }

}  // namespace

class TestCommonCore : public QObject {
    Q_OBJECT

private Q_SLOTS:

    // stored is the string that reaches the core for each key. enable-audio on stores an empty
    // string, or Y on a custom client. allow-auto-record-incoming off stores empty, or N on a
    // custom client. use-texture-render off stores N even on a normal client.
    void writeBoolOptions_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("stored");
        QTest::newRow("enable on") << false << "enable-audio" << true << "";
        QTest::newRow("enable on, custom") << true << "enable-audio" << true << "Y";
        QTest::newRow("allow off") << false << "allow-auto-record-incoming" << false << "";
        QTest::newRow("allow off, custom") << true << "allow-auto-record-incoming" << false << "N";
        QTest::newRow("other off") << false << "use-texture-render" << false << "N";
    }
    // What the wrappers store, in the core and the local store, and read back.
    void writeBoolOptions() {
        QFETCH(bool, custom);
        QFETCH(QString, key);
        QFETCH(bool, on);
        QFETCH(QString, stored);
        CoreWindow w;
        if (custom) customClient();
        // Both the core option and the local option are written with the same key and value.
        testawait::run(mainSetBoolOption(&w.ctx(), key, on));
        testawait::run(mainSetLocalBoolOption(&w.ctx(), key, on));
        QCOMPARE(calls("main_set_option"), QList<QJsonArray>{args({key, stored})});
        QCOMPARE(calls("main_set_local_option"), QList<QJsonArray>{args({key, stored})});
        // The core's sync getter returns the raw stored string, for example empty for enable-audio
        // on.
        QCOMPARE(w.core().mainGetOptionSync(key), stored);
        // Whatever form was stored, all three bool readers map it back to the value that was set.
        QCOMPARE(testawait::run(mainGetBoolOption(&w.ctx(), key)), on);
        QCOMPARE(mainGetBoolOptionSync(w.ctx(), key), on);
        QCOMPARE(mainGetLocalBoolOptionSync(w.ctx(), key), on);
        // The build flag is asked once per window at most.
        QVERIFY(calls("is_custom_client").size() <= 1);
    }

    // stop-service is written inversely to start: starting stores empty, or N on a custom client,
    // and stopping stores Y.
    void serviceSwitch_data() {
        QTest::addColumn<bool>("custom");
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("stored");
        QTest::newRow("start") << false << true << "";
        QTest::newRow("start, custom") << true << true << "N";
        QTest::newRow("stop") << false << false << "Y";
    }
    void serviceSwitch() {
        QFETCH(bool, custom);
        QFETCH(bool, start);
        QFETCH(QString, stored);
        CoreWindow w;
        if (custom) customClient();
        // start_service returns without awaiting the write, hence the QTRY wait for exactly one
        // main_set_option call.
        start_service(&w.ctx(), start);
        QTRY_COMPARE(calls("main_set_option").size(), 1);
        QCOMPARE(calls("main_set_option").first(), args({"stop-service", stored}));
    }

    void whitelistAndHeaders() {
        CoreWindow w;
        QVERIFY(!whitelistNotEmpty(w.ctx()));
        // A whitelist holding only a comma still counts as empty; only an entry such as an address
        // makes it non-empty.
        testawait::run(w.core().mainSetOption("whitelist", ","));
        QVERIFY(!whitelistNotEmpty(w.ctx()));
        testawait::run(w.core().mainSetOption("whitelist", "10.0.0.1"));
        QVERIFY(whitelistNotEmpty(w.ctx()));

        // Without a stored access_token the header still carries the Bearer prefix, followed by an
        // empty token.
        QCOMPARE(getHttpHeaders(w.ctx()), (QMap<QString, QString>{{"Authorization", "Bearer "}}));
        testawait::run(w.core().mainSetLocalOption("access_token", "t0k"));
        QCOMPARE(getHttpHeaders(w.ctx()), (QMap<QString, QString>{{"Authorization", "Bearer t0k"}}));

        QVERIFY(!isOptionFixed(w.ctx(), "access-mode"));
        // isOptionFixed asks the core once, with the key as the only argument.
        QCOMPARE(calls("main_is_option_fixed"), QList<QJsonArray>{args({"access-mode"})});
        // Parts are compared as numbers: 1.2.3 is below 1.2.10, the opposite of a plain string
        // comparison.
        QVERIFY(versionCmp(w.ctx(), "1.2.3", "1.2.10") < 0);
        QCOMPARE(versionCmp(w.ctx(), "1.3.0", "1.3.0"), 0);
        QVERIFY(versionCmp(w.ctx(), "2.0.0", "1.9.9") > 0);
    }

    // can says whether the window may be blocked. view access allows it. full access or any other
    // mode text does not. An empty mode allows it only while remote config modification is not
    // allowed.
    void canBeBlocked_data() {
        QTest::addColumn<QString>("accessMode");
        QTest::addColumn<QString>("allowRemote");
        QTest::addColumn<bool>("can");
        QTest::newRow("view") << "view" << "Y" << true;
        QTest::newRow("full") << "full" << "" << false;
        QTest::newRow("custom text") << "custom" << "" << false;
        QTest::newRow("empty, remote not allowed") << "" << "" << true;
        QTest::newRow("empty, remote allowed") << "" << "Y" << false;
    }
    void canBeBlocked() {
        QFETCH(QString, accessMode);
        QFETCH(QString, allowRemote);
        QFETCH(bool, can);
        CoreWindow w;
        testawait::run(w.core().mainSetOption("access-mode", accessMode));
        testawait::run(w.core().mainSetOption("allow-remote-config-modification", allowRemote));
        // The leading :: selects the free function rather than this test slot of the same name.
        QCOMPARE(testawait::run(::canBeBlocked(&w.ctx())), can);
    }

    // The rows vary access mode, whether a test is passed and the mouse age. A mouse used 50 ms
    // ago blocks, and one used 500 ms ago does not. 120 ms is the edge and does not block, while a
    // mouse time 1000 ms in the future blocks. With full access and a test given, the core is
    // never asked and the flag ends false. Without a test, the check runs even under full access.
    void shouldBeBlocked_data() {
        QTest::addColumn<QString>("accessMode");
        QTest::addColumn<bool>("withTest");
        QTest::addColumn<qint64>("mouseAgoMs");
        QTest::addColumn<bool>("asksMouse");
        QTest::addColumn<bool>("blocked");
        QTest::newRow("recent mouse") << "" << true << qint64(50) << true << true;
        QTest::newRow("old mouse") << "" << true << qint64(500) << true << false;
        QTest::newRow("edge 120 is not recent") << "" << true << qint64(120) << true << false;
        QTest::newRow("mouse in the future") << "" << true << qint64(-1000) << true << true;
        QTest::newRow("full access, test given") << "full" << true << qint64(50) << false << false;
        QTest::newRow("full access, no test") << "full" << false << qint64(50) << true << true;
    }
    // The blocking test against the core's mouse time, 120 ms later on the window's clock.
    void shouldBeBlocked() {
        QFETCH(QString, accessMode);
        QFETCH(bool, withTest);
        QFETCH(qint64, mouseAgoMs);
        QFETCH(bool, asksMouse);
        QFETCH(bool, blocked);
        CoreWindow w;
        testawait::run(w.core().mainSetOption("access-mode", accessMode));
        // Places the core's mouse time mouseAgoMs before the window clock's current epoch ms.
        setMouseTime(static_cast<double>(w.clock.epochMs() - mouseAgoMs));
        // The flag starts opposite the expected result, so a pass proves it was written.
        Observable<bool> flag(!blocked);
        WindowContext* ctx = &w.ctx();
        BlockingTest test;
        if (withTest) test = [ctx] { return ::canBeBlocked(ctx); };
        // The first mouse-time check happens at once; the second query waits kBlockingTestMs on
        // the window clock.
        testawait::run(::shouldBeBlocked(&w.ctx(), &flag, test));
        QCOMPARE(calls("main_check_mouse_time").size(), asksMouse ? 1 : 0);
        if (asksMouse) {
            // One ms short of the wait, the second query has not run; the last ms releases it.
            w.clock.advance(kBlockingTestMs - 1);
            QCOMPARE(calls("main_get_mouse_time").size(), 0);
            w.clock.advance(1);
            QTRY_COMPARE(flag.value(), blocked);
            QCOMPARE(calls("main_get_mouse_time").size(), 1);
        } else {
            // When the test rules blocking out, the flag is cleared without asking the core at
            // all.
            QCOMPARE(flag.value(), false);
        }
    }

    // The blocking wrapper runs the test when the pointer enters and clears the flag when it leaves.
    void blockingWrapperFollowsPointer() {
        CoreWindow w;
        // The mouse was used 10 ms ago, well inside the recent range.
        setMouseTime(static_cast<double>(w.clock.epochMs() - 10));
        Observable<bool> flag(false);
        // Built with the mask on, so a mask layer becomes visible while the flag is set.
        auto* block = qobject_cast<RemoteBlock*>(buildRemoteBlock(&flag, new QWidget, /*mask=*/true));
        block->setParent(&w.window);
        w.window.resize(300, 200);
        block->resize(300, 200);
        w.window.show();
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(block, &enter);
        // The core answered; the 120 ms wait runs (showing the window may have entered it too).
        QTRY_VERIFY(w.clock.pending() >= 1);
        QVERIFY(!calls("main_check_mouse_time").isEmpty());
        // Advancing the full wait lets the second mouse-time query run and set the flag.
        w.clock.advance(kBlockingTestMs);
        QTRY_VERIFY(flag.value());
        QVERIFY(block->maskLayer()->isVisible());
        QEvent leave(QEvent::Leave);
        // Leaving clears the flag and hides the mask at once, without waiting for the core.
        QCoreApplication::sendEvent(block, &leave);
        QVERIFY(!flag.value());
        QVERIFY(!block->maskLayer()->isVisible());
    }

    // Recent means less than 120 ms. With now at 1000, 881 is 119 ms ago and recent, while 880 is
    // exactly 120 and not; a NaN mouse time counts as not recent.
    void mouseRecentlyUsedNotANumber() {
        QVERIFY(!mouseRecentlyUsed(1000, std::numeric_limits<double>::quiet_NaN()));
        QVERIFY(mouseRecentlyUsed(1000, 881));
        QVERIFY(!mouseRecentlyUsed(1000, 880));
    }

    // A currentDisplay of -1 refreshes every display index in order, 0, 1, 2; a valid index
    // refreshes only that display.
    void refreshVideo_data() {
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("refreshed");
        QTest::newRow("all displays") << -1 << QList<int>{0, 1, 2};
        QTest::newRow("current display") << 1 << QList<int>{1};
    }
    void refreshVideo() {
        QFETCH(int, current);
        QFETCH(QList<int>, refreshed);
        CoreWindow w;
        FFI ffi(w.ctx());
        ffi.ffiModel->pi.currentDisplay = current;
        ffi.ffiModel->pi.displays.assign({PeerDisplay{}, PeerDisplay{1920, 0, 1280, 1024}, PeerDisplay{}});
        // Each session_refresh call carries the session id text first and a display index second.
        testawait::run(sessionRefreshVideo(&w.ctx(), ffi.sessionId, ffi.ffiModel->pi));
        QList<int> got;
        for (const QJsonArray& a : calls("session_refresh")) {
            QCOMPARE(a.at(0).toString(), ffi.sessionIdText());
            got << a.at(1).toInt();
        }
        QCOMPARE(got, refreshed);
    }

    // With no alias, the label is the id, @, and the hostname from the core's peer record.
    void tabLabelThroughCore() {
        CoreWindow w;
        putPeer("123456789", R"({"info":{"hostname":"Office-PC"}})");
        QCOMPARE(getDesktopTabLabel(w.ctx(), "123456789", ""), QString("123456789@Office-PC"));
        // A non-empty alias is shown as given, even when it differs from the hostname only in case
        // and spacing.
        QCOMPARE(getDesktopTabLabel(w.ctx(), "123456789", "office-pc desk"), QString("office-pc desk"));
        // A peer the core does not know still shows its alias.
        QCOMPARE(getDesktopTabLabel(w.ctx(), "987654321", "Ana"), QString("Ana"));
        // Once main_get_peer_sync is scripted to fail, the label falls back to the bare id.
        scriptError("main_get_peer_sync", "no peer");
        QCOMPARE(getDesktopTabLabel(w.ctx(), "123456789", ""), QString("123456789"));
    }

    // stored is the local theme value written, told is what main_change_theme receives, and -
    // means neither call happens. The main window stores dark or light as given. For system it
    // stores empty on a normal client but system on a custom one, and tells system in both cases.
    // A sub-window stores and tells nothing.
    void changeDarkMode_data() {
        QTest::addColumn<bool>("mainWindow");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("stored");  // empty list of calls when "-"
        QTest::addColumn<QString>("told");
        QTest::newRow("main dark") << true << false << int(ThemeMode::dark) << "dark" << "dark";
        QTest::newRow("main light") << true << false << int(ThemeMode::light) << "light" << "light";
        QTest::newRow("main system") << true << false << int(ThemeMode::system) << "" << "system";
        QTest::newRow("main system, custom") << true << true << int(ThemeMode::system) << "system" << "system";
        QTest::newRow("sub-window dark") << false << false << int(ThemeMode::dark) << "-" << "-";
    }
    // What changeDarkMode stores and tells the core, in the main window and in a sub-window.
    void changeDarkMode() {
        QFETCH(bool, mainWindow);
        QFETCH(bool, custom);
        QFETCH(int, mode);
        QFETCH(QString, stored);
        QFETCH(QString, told);
        CoreWindow main(DesktopType::main);
        CoreWindow sub(DesktopType::remote, 1);
        if (custom) customClient();
        // Both windows start light, so any change spreading to the other window would show.
        main.ctx().theme().setMode(ThemeMode::light);
        sub.ctx().theme().setMode(ThemeMode::light);
        CoreWindow& w = mainWindow ? main : sub;
        CoreWindow& other = mainWindow ? sub : main;
        testawait::run(MyTheme::changeDarkMode(&w.ctx(), ThemeMode(mode)));
        QCOMPARE(int(w.ctx().theme().mode()), mode);
        // Only the chosen window changes; the other one stays light.
        QVERIFY(!other.ctx().theme().isDark());
        const auto setCalls = calls("main_set_local_option");
        const auto toldCalls = calls("main_change_theme");
        if (stored == "-") {
            QVERIFY(setCalls.isEmpty());
            QVERIFY(toldCalls.isEmpty());
            // A sub-window still applies dark to itself, including its window palette.
            QVERIFY(w.ctx().theme().isDark());
            QCOMPARE(w.window.palette().color(QPalette::Window), QColor::fromRgba(0xFF18191E));
            return;
        }
        QCOMPARE(setCalls, QList<QJsonArray>{args({"theme", stored})});
        QCOMPARE(toldCalls, QList<QJsonArray>{args({told})});
        // Stored first, told second.
        QStringList order;
        for (const QJsonObject& line : DevcoreWindow::callLog()) {
            const QString op = line.value("op").toString();
            if (op == "main_set_local_option" || op == "main_change_theme") order << op;
        }
        QCOMPARE(order, QStringList({"main_set_local_option", "main_change_theme"}));
        // The stored value reads back as the chosen mode.
        QCOMPARE(int(MyTheme::getThemeModePreference(w.ctx())), mode);
    }

    // The main window's choice reaches a sub-window through the core's "theme" event.
    void themeEventReachesSubWindow() {
        CoreWindow main(DesktopType::main);
        CoreWindow sub(DesktopType::remote, 2);
        WindowContext* subCtx = &sub.ctx();
        // Only the sub-window registers a theme handler, so its change can arrive only through the
        // core's event.
        sub.devcore.ffi().registerEventHandler("theme", "theme", [subCtx](QJsonObject e) { return handleThemeEvent(subCtx, e); });
        sub.ctx().theme().setMode(ThemeMode::light);
        testawait::run(MyTheme::changeDarkMode(&main.ctx(), ThemeMode::dark));
        QTRY_VERIFY(sub.ctx().theme().isDark());
        QCOMPARE(sub.window.palette().color(QPalette::Window), QColor::fromRgba(0xFF18191E));
        // The sub-window applies it without storing or telling anything itself.
        QCOMPARE(calls("main_set_local_option").size(), 1);
        QCOMPARE(calls("main_change_theme").size(), 1);
        // An event without "dark" changes nothing.
        testawait::run(handleThemeEvent(&sub.ctx(), QJsonObject{{"name", "theme"}}));
        QCOMPARE(sub.ctx().theme().mode(), ThemeMode::dark);
    }

    // While following the system, the main window tells the core the system's new brightness;
    // a sub-window follows it silently.
    void systemBrightnessToldByMainWindowOnly() {
        // Builds an application palette whose window and text colours read as either dark or
        // light.
        auto palette = [](bool dark) {
            QPalette p;
            p.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
            p.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
            return p;
        };
        QApplication::setPalette(palette(false));
        CoreWindow main(DesktopType::main);
        CoreWindow sub(DesktopType::fileTransfer, 3);
        // Both windows start following the system, which is light at this point.
        initWindowTheme(main.ctx());
        initWindowTheme(sub.ctx());
        // Switching the application palette to dark is the system change both windows react to.
        QApplication::setPalette(palette(true));
        QTRY_COMPARE(calls("main_change_theme"), QList<QJsonArray>{args({"dark"})});
        QVERIFY(main.ctx().theme().isDark());
        QVERIFY(sub.ctx().theme().isDark());
        // Following the system stores no theme value.
        QVERIFY(calls("main_set_local_option").isEmpty());
        QApplication::setPalette(palette(false));
        // Going back to light produces a second tell, this time with light.
        QTRY_COMPARE(calls("main_change_theme").size(), 2);
        QCOMPARE(calls("main_change_theme").last(), args({"light"}));
    }

    void themeAtStart() {
        CoreWindow w;
        testawait::run(w.core().mainSetLocalOption("theme", "dark"));
        // initWindowTheme reads the stored theme, so the value is written before the call.
        initWindowTheme(w.ctx());
        QVERIFY(w.ctx().theme().isDark());
        QCOMPARE(MyTheme::currentThemeMode(w.ctx()), ThemeMode::dark);
        // An unrecognised stored value reads as system, and currentThemeMode resolves system to a
        // concrete mode.
        testawait::run(w.core().mainSetLocalOption("theme", "anything"));
        QCOMPARE(MyTheme::getThemeModePreference(w.ctx()), ThemeMode::system);
        QVERIFY(MyTheme::currentThemeMode(w.ctx()) != ThemeMode::system);
    }

    void globalBundle() {
        CoreWindow w;
        // Before initGlobalFFI no global bundle exists; a second init returns the first one.
        QVERIFY(!globalFFI(w.ctx()));
        FFI* ffi = initGlobalFFI(w.ctx());
        QVERIFY(ffi);
        QCOMPARE(globalFFI(w.ctx()), ffi);
        QCOMPARE(initGlobalFFI(w.ctx()), ffi);  // never replaced
        w.ctx().registry().clear();            // permanent: survives the registry's clean-up
        QCOMPARE(globalFFI(w.ctx()), ffi);
    }

    // In the first row an image is shown and the session is closed, so the view state is saved and
    // the session closed. In the second there is no image and the close comes from a tab move, so
    // neither call happens.
    void closeBundle_data() {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<bool>("closeSession");
        QTest::newRow("image shown, session closed") << true << true;
        QTest::newRow("no image, tab moved") << false << false;
    }
    void closeBundle() {
        QFETCH(bool, withImage);
        QFETCH(bool, closeSession);
        CoreWindow w;
        FFI ffi(w.ctx());
        ffi.id = QStringLiteral("123456789");
        // The first image places the cursor and canvas itself: the state below comes after it.
        if (withImage) testawait::run(ffi.imageModel->update(QImage(4, 4, QImage::Format_ARGB32)));
        ffi.inputModel->shift = true;
        ffi.canvasModel->scale = 0.5;
        ffi.cursorModel->updateDisplayOrigin(100, 50);  // re-centres the canvas
        ffi.canvasModel->x = 10;
        // The cursor is at (130,70) and the display origin at (100,50).
        ffi.cursorModel->x = 130;
        ffi.cursorModel->y = 70;
        ffi.ffiModel->pi.currentDisplay = -1;
        // Whatever the argument, close resets the bundle: id cleared, chat closed, image dropped,
        // shift released and scale back to 1.
        testawait::run(ffi.close(closeSession));
        QVERIFY(ffi.closed);
        QVERIFY(ffi.id.isEmpty());
        QVERIFY(ffi.chatModel->isClosed());
        QVERIFY(!ffi.imageModel->image());
        QVERIFY(!ffi.inputModel->shift);
        QCOMPARE(ffi.canvasModel->scale, 1.0);
        const auto canvas = calls("session_set_ui_option");
        QCOMPARE(canvas.size(), withImage ? 1 : 0);
        if (withImage) {
            // The state is the call's last argument, a JSON string. The cursor is saved relative
            // to the display origin: 130-100 gives 30 and 70-50 gives 20. Canvas x and scale keep
            // the values they had before the close.
            const QJsonObject state = QJsonDocument::fromJson(canvas.first().last().toString().toUtf8()).object();
            QCOMPARE(state.value("xCursor").toDouble(), 30.0);
            QCOMPARE(state.value("yCursor").toDouble(), 20.0);
            QCOMPARE(state.value("xCanvas").toDouble(), 10.0);
            QCOMPARE(state.value("scale").toDouble(), 0.5);
            QCOMPARE(state.value("currentDisplay").toInt(), -1);
        }
        // session_close is called only when closeSession is true.
        QCOMPARE(calls("session_close").size(), closeSession ? 1 : 0);
    }
};

QTEST_MAIN(TestCommonCore)
#include "test_common_core.moc"
