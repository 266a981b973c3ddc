// The development core through the real bridge: each result type and calling form, fixed
// arguments as the core receives them, every store written and read back across a reload, and
// the theme and language relay between two windows.
#include "bridge/core_library.h"
#include "bridge/core_value.h"
#include "bridge/kestrine_impl.h"
#include "raw_core.h"
#include "test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace {

// Drives a dynamically loaded core library through the KestrineImpl bridge from Qt Test slots,
// while a second handle, rawcore::RawCore, scripts answers and errors, injects events, reads the
// call log and resets or reloads stored state. Each asynchronous bridge call returns a QCoro task,
// which await runs to completion on the current thread, rethrowing any exception the task raised.
// failure captures the CoreCallError a call raises. The stores table pairs a setter with a getter
// for each kind of persisted setting, so one data-driven test covers them all. kSession is the
// session id passed to every session call, and kSessionText is the same id as text for control
// functions that take strings.
const QUuid kSession = QUuid::fromString(QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8"));
const QString kSessionText = QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

// QJsonDocument::fromJson yields a null document on invalid input, and object() then returns an
// empty object, so bad JSON compares unequal instead of throwing.
QJsonObject parseObject(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }

// The resolver looks up each exported symbol by name and captures the library by reference, so the
// QLibrary returned by corelib::open must outlive the bridge. The instance is the address of an
// int owned by the caller.
std::unique_ptr<KestrineImpl> makeBridge(const void* instance) {
    QLibrary& library = corelib::open(testenv::devcoreDir());
    return KestrineImpl::create([&library](const char* name) { return reinterpret_cast<void*>(library.resolve(name)); },
                                instance);
}

// QCoro::waitFor never returns when the task throws; these wrappers catch inside the coroutine
// and rethrow after the wait.
template <typename T>
QCoro::Task<std::optional<T>> catching(QCoro::Task<T> task, std::exception_ptr* error) {
    // On success the value is wrapped in an optional. On failure the exception is stored and
    // nullopt is returned, so waitFor always sees a finished task.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

// The void overload returns bool because std::optional<void> is not allowed. await never reads the
// value.
QCoro::Task<bool> catching(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

// Rethrowing the stored exception_ptr keeps its dynamic type, which lets failure catch a
// CoreCallError thrown inside a coroutine.
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    auto result = QCoro::waitFor(catching(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    // if constexpr is required because *result would not compile when T is void and the result is
    // a plain bool.
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// The error a call fails with.
template <typename Call>
CoreCallError failure(Call&& call) {
    // Only CoreCallError is caught here, so any other exception propagates and fails the test.
    try {
        call();
    } catch (const CoreCallError& error) {
        return error;
    }
    return CoreCallError(QStringLiteral("<none>"), QStringLiteral("the call did not fail"));
}

// unset is what get must return before anything is written. Every entry uses an empty string
// except input source, which expects "Input source 2". The keyboard layout, voice-call input and
// input source entries ignore the key.
struct Store {
    QString unset;
    std::function<void(KestrineImpl&, const QString& key, const QString& value)> set;
    std::function<QString(KestrineImpl&, const QString& key)> get;
};

// The map is built once, on first use. QMap keeps its keys sorted, so the data rows appear in
// alphabetical order.
const QMap<QString, Store>& stores() {
    static const QMap<QString, Store> all = {
        {"core options",
         {QString(), [](KestrineImpl& k, const QString& key, const QString& v) { await(k.mainSetOption(key, v)); },
          [](KestrineImpl& k, const QString& key) {
              // The option is read three ways: asynchronously, synchronously, and from the full
              // options JSON. Any mismatch returns a marker string that can never equal the
              // expected value. A key missing from the full list counts as agreement, so an unset
              // option may be absent there.
              const QString value = await(k.mainGetOption(key));
              const QJsonValue inAll = parseObject(k.mainGetOptionsSync()).value(key);
              if (k.mainGetOptionSync(key) != value || (!inAll.isUndefined() && inAll.toString() != value))
                  return QStringLiteral("<stores disagree>");
              return value;
          }}},
        {"local options",
         {QString(), [](KestrineImpl& k, const QString& key, const QString& v) { await(k.mainSetLocalOption(key, v)); },
          [](KestrineImpl& k, const QString& key) { return k.mainGetLocalOption(key); }}},
        {"user-default options",
         {QString(),
          [](KestrineImpl& k, const QString& key, const QString& v) { await(k.mainSetUserDefaultOption(key, v)); },
          [](KestrineImpl& k, const QString& key) { return k.mainGetUserDefaultOption(key); }}},
        {"local UI options",
         {QString(), [](KestrineImpl& k, const QString& key, const QString& v) { await(k.setLocalUiOption(key, v)); },
          [](KestrineImpl& k, const QString& key) { return k.getLocalUiOption(key); }}},
        {"peer UI options",
         {QString(),
          [](KestrineImpl& k, const QString& key, const QString& v) { k.mainSetPeerUiOptionSync("123456789", key, v); },
          [](KestrineImpl& k, const QString& key) { return k.mainGetPeerUiOptionSync("123456789", key); }}},
        {"keyboard layout type",
         {QString(), [](KestrineImpl& k, const QString&, const QString& v) { await(k.setLocalKbLayoutType(v)); },
          [](KestrineImpl& k, const QString&) { return k.getLocalKbLayoutType(); }}},
        {"voice-call input device",
         {QString(),
          [](KestrineImpl& k, const QString&, const QString& v) { await(k.setVoiceCallInputDevice(true, v)); },
          [](KestrineImpl& k, const QString&) { return await(k.getVoiceCallInputDevice(true)); }}},
        {"input source",
         {QStringLiteral("Input source 2"),
          [](KestrineImpl& k, const QString&, const QString& v) { await(k.mainSetInputSource(kSession, v)); },
          [](KestrineImpl& k, const QString&) { return k.mainGetInputSource(); }}},
    };
    return all;
}

}  // namespace

// One instance serves every slot, so the bridge and the control handle persist across tests, and
// per-test isolation comes only from init.
class TestDevcoreBridge : public QObject {
    Q_OBJECT

    std::unique_ptr<rawcore::RawCore> control;  // the control functions only; the bridge posts
    // Bridge for the main window. themeAndLanguageReachTheOtherWindow creates a second bridge
    // locally.
    std::unique_ptr<KestrineImpl> core;
    // Only its address is used, as the instance handed to the main bridge.
    int mainWindow = 0;

private Q_SLOTS:
    void initTestCase() {
        // The control handle is created before the bridge.
        control = std::make_unique<rawcore::RawCore>(false);
        core = makeBridge(&mainWindow);
    }
    // Every test starts from a reset core. The checks that expect empty or unset values rely on
    // this, such as the first mainGetSocks and the first read in storesKeepValues.
    void init() { control->reset(); }
    void cleanupTestCase() {
        // Pending work is flushed first. The bridge is destroyed before the control handle it was
        // created alongside.
        control->flush();
        core.reset();
        control.reset();
    }

    // Unscripted calls give empty defaults: an empty list, false, or nullopt. Once an answer is
    // scripted, its JSON text is decoded into the typed result, for example "[50, 30]" becomes
    // QList<int>{50, 30}.
    void asyncResults() {
        await(core->mainSetOption("direct-server", "Y"));
        QCOMPARE(await(core->mainGetOption("direct-server")), QString("Y"));
        QCOMPARE(await(core->mainGetSocks()).toStringList(), QStringList());
        QVERIFY(control->scriptAnswer("main_get_socks", R"(["socks.example:1080", "bob", "pw"])"));
        QCOMPARE(await(core->mainGetSocks()).toStringList(), (QStringList{"socks.example:1080", "bob", "pw"}));
        QCOMPARE(await(core->mainVerify2Fa("123456")), false);
        control->setMouseTime(12.5);
        QCOMPARE(await(core->mainGetMouseTime()), 12.5);
        QVERIFY(control->scriptAnswer("cm_get_clients_length", "3"));
        QCOMPARE(await(core->cmGetClientsLength()), 3);
        QCOMPARE(await(core->sessionGetViewStyle(kSession)), std::nullopt);
        QVERIFY(control->scriptAnswer("session_get_view_style", "\"adaptive\""));
        QCOMPARE(await(core->sessionGetViewStyle(kSession)), std::optional<QString>("adaptive"));
        QCOMPARE(await(core->sessionGetRemember(kSession)), std::nullopt);
        QVERIFY(control->scriptAnswer("session_get_remember", "true"));
        QCOMPARE(await(core->sessionGetRemember(kSession)), std::optional<bool>(true));
        QCOMPARE(await(core->sessionGetCustomImageQuality(kSession)), std::nullopt);
        QVERIFY(control->scriptAnswer("session_get_custom_image_quality", "[50, 30]"));
        QCOMPARE(await(core->sessionGetCustomImageQuality(kSession)), std::optional<QList<int>>(QList<int>{50, 30}));

        // For an asynchronous call, the scripted error's code and message both reach the caller
        // unchanged.
        control->scriptError("main_get_uuid", "NO_UUID", "no identifier yet");
        const CoreCallError error = failure([&] { await(core->mainGetUuid()); });
        QCOMPARE(error.code(), QString("NO_UUID"));
        QCOMPARE(error.message(), QString("no identifier yet"));
    }

    void syncResults() {
        // The version string "1.2.3" is expected to map to 1002003000.
        QCOMPARE(core->versionToNumber("1.2.3"), qint64(1002003000));
        QCOMPARE(core->getDoubleClickTime(), 500);
        QCOMPARE(core->isCustomClient(), false);
        QCOMPARE(core->sessionGetDisplaysAsIndividualWindows(kSession), std::nullopt);
        // Display 0 gets a 16-byte frame, so its size reads 16. Display -1 has no frame and reads
        // 0. After sessionNextRgba the frame is gone and display 0 also reads 0.
        QVERIFY(control->setFrame(kSessionText, 0, QByteArray(16, 'x')));
        QCOMPARE(core->sessionGetRgbaSize(kSession, 0), 16);
        QCOMPARE(core->sessionGetRgbaSize(kSession, -1), 0);
        core->sessionNextRgba(kSession, 0);
        QCOMPARE(core->sessionGetRgbaSize(kSession, 0), 0);
        core->mainSetPeerUiOptionSync("123456789", "wm_RemoteDesktop", "frame");
        QCOMPARE(core->mainGetPeerUiOptionSync("123456789", "wm_RemoteDesktop"), QString("frame"));

        // A failing synchronous call reports code "EXECUTE_SYNC" whatever code was scripted. Only
        // the message survives.
        control->scriptError("main_get_local_option", "IGNORED", "store unavailable");
        const CoreCallError error = failure([&] { core->mainGetLocalOption("lang"); });
        QCOMPARE(error.code(), QString("EXECUTE_SYNC"));
        QCOMPARE(error.message(), QString("store unavailable"));
    }

    // injectEvent returns how many streams received the event, here 1. Delivery is posted, so QTRY
    // waits for it.
    void streams() {
        QStringList events;
        CoreStream<QString> global = core->startGlobalEventStream("main");
        global.listen([&](const QString& item) { events.append(item); });
        QCOMPARE(control->streamCount("main"), 1);
        QCOMPARE(control->injectEvent("main", R"({"name":"native_ui"})"), 1);
        QTRY_COMPARE(events, QStringList{R"({"name":"native_ui"})"});

        QList<EventToUI> items;
        bool ended = false;
        // The frame set on display 1 arrives as an Rgba item before the injected event. Closing
        // the session ends the stream and runs the second callback.
        CoreStream<EventToUI> session = core->sessionStart(kSession, "123456789");
        session.listen([&](const EventToUI& item) { items.append(item); }, [&](std::exception_ptr) { ended = true; });
        QVERIFY(control->setFrame(kSessionText, 1, QByteArray(4, 'x')));
        QCOMPARE(control->injectSessionEvent(kSessionText, R"({"name":"peer_info"})"), 1);
        QTRY_COMPARE(items.size(), 2);
        QCOMPARE(items[0], EventToUI(EventToUI_Rgba{1}));
        QCOMPARE(items[1], EventToUI(EventToUI_Event{R"({"name":"peer_info"})"}));
        await(core->sessionClose(kSession));
        QTRY_VERIFY(ended);
    }

    // Each row's integer indexes the calls list in fixedArgumentsReachTheCore, so the two lists
    // must stay in the same order. The expected text is the one JSON log line the core records.
    void fixedArgumentsReachTheCore_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expected");  // the call log line
        const QString s = kSessionText;
        QTest::newRow("show option") << 0 << R"({"op":"main_show_option","args":["allow-linux-headless"]})";
        QTest::newRow("env") << 1 << R"({"op":"main_get_env","args":["DISABLE_KESTRINE_RESTORE_WINDOW_POSITION"]})";
        QTest::newRow("account auth") << 2 << R"({"op":"main_account_auth","args":["github",true]})";
        // The bridge passes an empty string when mainSetHomeDir is called without arguments.
        QTest::newRow("home dir") << 3 << R"({"op":"main_set_home_dir","args":[""]})";
        QTest::newRow("init") << 4 << R"({"op":"main_init","args":["/docs",""]})";
        QTest::newRow("wallpaper") << 5 << R"({"op":"main_test_wallpaper","args":[5]})";
        QTest::newRow("restore token") << 6
                                       << R"({"op":"main_handle_wayland_screencast_restore_token","args":["wayland-restore-token","***"]})";
        QTest::newRow("alias") << 7 << R"({"op":"main_get_peer_option_sync","args":["123456789","alias"]})";
        QTest::newRow("switch display") << 8 << QString(R"({"op":"session_switch_display","args":[true,"%1",[0,2]]})").arg(s);
        QTest::newRow("canvas") << 9 << QString(R"({"op":"session_set_ui_option","args":["%1","canvas","{}"]})").arg(s);
        QTest::newRow("recursive dir") << 10
                                       << QString(R"({"op":"session_read_dir_recursive","args":["%1",7,"/tmp",true,true]})").arg(s);
        QTest::newRow("send files") << 11
                                    << QString(R"({"op":"session_send_files","args":["%1",7,"/a","/b",0,false,true]})").arg(s);
        QTest::newRow("audit server") << 12 << QString(R"({"op":"session_get_audit_server_sync","args":["%1","conn"]})").arg(s);
        QTest::newRow("cm config") << 13 << R"({"op":"cm_get_config","args":["hide_cm"]})";
        QTest::newRow("existed session") << 14
                                         << QString(R"({"op":"session_add_existed_sync","args":["123456789","%1",[1]]})").arg(s);
        QTest::newRow("display -1") << 15
                                    << QString(R"({"op":"session_request_new_display_init_msgs","args":["%1",-1]})").arg(s);
    }
    // The bridge fills in the arguments the caller leaves out. For example, mainInit("/docs") is
    // logged with a second argument "", and sessionSendFiles inserts 0 after "/b".
    void fixedArgumentsReachTheCore() {
        QFETCH(int, row);
        QFETCH(QString, expected);
        KestrineImpl& k = *core;
        const QList<std::function<void()>> calls = {
            [&] { k.mainShowOption(); },
            [&] { k.mainGetEnv(); },
            [&] { await(k.mainAccountAuth("github")); },
            [&] { await(k.mainSetHomeDir()); },
            [&] { await(k.mainInit("/docs")); },
            [&] { await(k.mainTestWallpaper()); },
            [&] { await(k.mainHandleWaylandScreencastRestoreToken("clear")); },
            [&] { k.mainGetPeerOptionSync("123456789"); },
            [&] { await(k.sessionSwitchDisplay(kSession, {0, 2})); },
            [&] { await(k.sessionSetUiOption(kSession, "{}")); },
            [&] { await(k.sessionReadDirRecursive(kSession, 7, "/tmp", true)); },
            [&] { await(k.sessionSendFiles(kSession, 7, "/a", "/b", false, true)); },
            [&] { k.sessionGetAuditServerSync(kSession); },
            [&] { await(k.cmGetConfig()); },
            [&] { k.sessionAddExistedSync("123456789", kSession, {1}); },
            [&] { await(k.sessionRequestNewDisplayInitMsgs(kSession, -1)); },
        };
        // The log is cleared so that only entries from this call are counted. Each bridge call
        // must produce exactly one core call.
        control->clearCallLog();
        calls.at(row)();
        const QList<QJsonObject> log = control->callLog();
        QCOMPARE(log.size(), 1);
        // The lines are compared as QJsonObject, so key order and whitespace in the expected text
        // do not matter.
        QCOMPARE(log.first(), parseObject(expected));
    }

    void storesKeepValues_data() {
        QTest::addColumn<QString>("store");
        for (const QString& name : stores().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    // The sequence is: unset, write, read back, reload from disk, switch to an empty folder (value
    // unset), switch back (value restored). The value mixes JSON-like text with a non-ASCII check
    // mark to test an exact text round trip.
    void storesKeepValues() {
        QFETCH(QString, store);
        const Store& access = stores().value(store);
        const QString key = QStringLiteral("remoteMenubarState");
        const QString value = QStringLiteral(R"({"pin": true} ✓)");
        QCOMPARE(access.get(*core, key), access.unset);
        access.set(*core, key, value);
        QCOMPARE(access.get(*core, key), value);
        control->reload();
        QCOMPARE(access.get(*core, key), value);
        // The original folder is saved so it can be restored. The temporary directory lives until
        // the end of the test, after the switch back.
        const QString folder = control->stateFolder();
        QTemporaryDir other;
        control->reset(other.path());
        QCOMPARE(access.get(*core, key), access.unset);
        control->reset(folder);
        QCOMPARE(access.get(*core, key), value);
    }

    // A second bridge with its own instance listens on "remote,3". Theme and language changes made
    // through the main bridge must arrive there in call order and with the shown JSON shapes.
    void themeAndLanguageReachTheOtherWindow() {
        int remoteWindow = 0;
        std::unique_ptr<KestrineImpl> remote = makeBridge(&remoteWindow);
        QStringList mainEvents, remoteEvents;
        CoreStream<QString> mainStream = core->startGlobalEventStream("main");
        mainStream.listen([&](const QString& item) { mainEvents.append(item); });
        CoreStream<QString> remoteStream = remote->startGlobalEventStream("remote,3");
        remoteStream.listen([&](const QString& item) { remoteEvents.append(item); });

        await(core->mainChangeTheme("dark"));
        await(core->mainChangeLanguage("de"));
        QTRY_COMPARE(remoteEvents.size(), 2);
        QCOMPARE(parseObject(remoteEvents[0]), (QJsonObject{{"name", "theme"}, {"dark", "dark"}}));
        QCOMPARE(parseObject(remoteEvents[1]), (QJsonObject{{"name", "language"}, {"lang", "de"}}));
        // Flushing and processing events delivers anything still queued, so the empty check on the
        // main window proves nothing was sent to it, not merely that nothing had arrived yet.
        control->flush();
        QCoreApplication::processEvents();
        QVERIFY(mainEvents.isEmpty());
    }
};

// A QCoreApplication is created without a GUI, which is enough for posted events and QCoro waits.
QTEST_GUILESS_MAIN(TestDevcoreBridge)
#include "test_devcore_bridge.moc"
