// PlatformFFI over the fake core: the start-up order and its log lines, the global event stream
// and the handler registry, translation, frame access that always releases the frame, and a
// session bundle's first frame over a core that lacks the input operations.
#include "ui/window_context_builder.h"
#include "await_task.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "fake_core.h"
#include "log_capture.h"
#include "models/session/ffi_model.h"
#include "models/display/image_model.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "posted_values.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QTest>
#include <stdexcept>

namespace {

struct Window {
    WindowContext ctx;
    PlatformFFI* ffi = nullptr;
    int64_t eventPort = 0;

    Window(FakeCore& core, std::optional<DesktopType> type, std::optional<int> windowId = {},
           std::function<QString()> documents = [] { return QStringLiteral("/home/u/Documents"); }) {
        ctx.libraryDir = FakeCore::dir();
        ctx.desktopType = type;
        ctx.windowId = windowId;
        buildWindowContext(ctx);
        ffi = &ctx.platform();
        ffi->documentsDirProvider = std::move(documents);
        testawait::run(ffi->init(appTypeOf(type)));
        eventPort = core.lastPort("start_global_event_stream");
    }
};

QCoro::Task<> appendTo(QStringList* out, QString what) {
    *out << what;
    co_return;
}

}  // namespace

class TestPlatformFfi : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeCore> core;

    void postEvent(Window& w, const char* text) {
        PostedValues pv;
        QVERIFY(core->post(w.eventPort, pv.ok(pv.text(text))));
    }

private Q_SLOTS:
    void init() { core = std::make_unique<FakeCore>(); }

    void initRunsItsStepsInOrder_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("calls");
        const QString host = QSysInfo::machineHostName();
        const QString device = QStringLiteral("main_device_id %1:%2").arg(host.toUtf8().size()).arg(host);
        const QString name = QStringLiteral("main_device_name %1:%2").arg(host.toUtf8().size()).arg(host);
        const QStringList tail{device, name, "main_set_home_dir 0:", "main_init 17:/home/u/Documents 0:"};
        QTest::newRow("main") << int(DesktopType::main) << (QStringList{"start_global_event_stream 4:main"} + tail);
        QTest::newRow("cm awaits cm_init first") << int(DesktopType::cm)
                                                 << (QStringList{"start_global_event_stream 2:cm", "cm_init"} + tail);
        QTest::newRow("remote window 3") << int(DesktopType::remote) << (QStringList{"start_global_event_stream 8:remote,3"} + tail);
        QTest::newRow("file transfer") << int(DesktopType::fileTransfer)
                                       << (QStringList{"start_global_event_stream 13:file transfer"} + tail);
    }
    void initRunsItsStepsInOrder() {
        QFETCH(int, type);
        QFETCH(QStringList, calls);
        LogCapture log;
        Window w(*core, static_cast<DesktopType>(type), 3);
        QCOMPARE(core->logLines(), calls);
        const QString appType = appTypeOf(static_cast<DesktopType>(type));
        const QString host = QSysInfo::machineHostName();
        QCOMPARE(log.linesStartingWith("initializing FFI "), QStringList{"initializing FFI " + appType});
        QCOMPARE(log.linesStartingWith("_appType:"),
                 QStringList{QStringLiteral("_appType:%1,info1-id:%2,info2-name:%2,dir:/home/u/Documents").arg(appType, host)});
        QVERIFY(log.linesStartingWith("initialize failed").isEmpty());
        QCOMPARE(w.ffi->documentsDir(), QStringLiteral("/home/u/Documents"));
        QVERIFY(w.ffi->hasBind());
    }

    void documentsFolderFailureGivesTheEmptyText() {
        LogCapture log;
        Window w(*core, DesktopType::main, {}, []() -> QString { throw std::runtime_error("no folder"); });
        QCOMPARE(log.linesStartingWith("Failed to get documents directory: "), QStringList{"Failed to get documents directory: no folder"});
        QVERIFY(core->logLines().contains("main_init 0: 0:"));
    }

    void missingLibraryFailsInit() {
        WindowContext ctx;
        ctx.libraryDir = QStringLiteral("/nonexistent/folder");
        buildWindowContext(ctx);
        QVERIFY_THROWS_EXCEPTION(BridgeError, testawait::run(ctx.platform().init(QStringLiteral("main"))));
        QVERIFY_THROWS_EXCEPTION(BridgeError, ctx.platform().ffiBind());
        QVERIFY(!ctx.hasCore());
    }

    void secondInitOfAWindowIsRefusedAndLogged() {
        Window w(*core, DesktopType::main);
        LogCapture log;
        testawait::run(w.ffi->init(QStringLiteral("main")));
        QCOMPARE(log.linesStartingWith("initialize failed: "),
                 QStringList{"initialize failed: Bad state: the bridge of this window was already created"});
    }

    void handlerRegistry() {
        Window w(*core, DesktopType::main);
        QStringList ran;
        QVERIFY(w.ffi->registerEventHandler("theme", "theme", [&ran](QJsonObject) { return appendTo(&ran, "h1"); }));
        QVERIFY(!w.ffi->registerEventHandler("theme", "theme", [&ran](QJsonObject) { return appendTo(&ran, "h2"); }));
        QVERIFY(w.ffi->registerEventHandler("x", "a", [&ran](QJsonObject) { return appendTo(&ran, "a"); }));
        QVERIFY(w.ffi->registerEventHandler("x", "b", [&ran](QJsonObject e) { return appendTo(&ran, "b " + e["v"].toString()); }));

        QVERIFY(testawait::run(w.ffi->tryHandle(QJsonObject{{"name", "theme"}})));
        QCOMPARE(ran, QStringList{"h1"});
        ran.clear();
        QVERIFY(testawait::run(w.ffi->tryHandle(QJsonObject{{"name", "x"}, {"v", "1"}})));
        QCOMPARE(ran, QStringList({"a", "b 1"}));
        QVERIFY(!testawait::run(w.ffi->tryHandle(QJsonObject{{"name", "other"}})));
        QVERIFY(!testawait::run(w.ffi->tryHandle(QJsonObject{{"v", "no name"}})));
    }

    void globalEventsReachHandlersOrTheFallback() {
        Window w(*core, DesktopType::main);
        QStringList ran;
        w.ffi->registerEventHandler("theme", "t", [&ran](QJsonObject e) { return appendTo(&ran, "theme " + e["dark"].toString()); });
        LogCapture log;
        postEvent(w, R"({"name":"unheard"})");  // no handler, no fallback: dropped silently
        postEvent(w, "not json");
        postEvent(w, "[1,2]");
        postEvent(w, R"({"name":"theme","dark":"true"})");
        QTRY_COMPARE(ran, QStringList{"theme true"});
        const QStringList failures = log.linesStartingWith("json.decode fail(): ");
        QCOMPARE(failures.size(), 2);
        QVERIFY(failures[1].contains("not a JSON object"));
        QCOMPARE(log.lines().size(), 2);

        testawait::run(w.ffi->setEventCallback([&ran](QJsonObject e) {
            return appendTo(&ran, "fallback " + QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)));
        }));
        postEvent(w, R"({"name":"add_connection","client":"{}"})");
        QTRY_COMPARE(ran.size(), 2);
        QCOMPARE(ran[1], QStringLiteral(R"(fallback {"client":"{}","name":"add_connection"})"));
    }

    void failingHandlerIsLoggedAndTheNextEventGoesOn() {
        Window w(*core, DesktopType::main);
        QStringList ran;
        w.ffi->registerEventHandler("bad", "t", [](QJsonObject) -> QCoro::Task<> { throw std::runtime_error("handler broke"); });
        w.ffi->registerEventHandler("good", "t", [&ran](QJsonObject) { return appendTo(&ran, "good"); });
        LogCapture log;
        postEvent(w, R"({"name":"bad"})");
        postEvent(w, R"({"name":"good"})");
        QTRY_COMPARE(ran, QStringList{"good"});
        QCOMPARE(log.linesStartingWith("json.decode fail(): "), QStringList{"json.decode fail(): handler broke"});
    }

    void twoWindowsReceiveTheirOwnEvents() {
        Window main(*core, DesktopType::main);
        Window remote(*core, DesktopType::remote, 7);
        QVERIFY(main.eventPort != remote.eventPort);
        QStringList gotMain, gotRemote;
        main.ffi->registerEventHandler("e", "t", [&gotMain](QJsonObject o) { return appendTo(&gotMain, o["to"].toString()); });
        remote.ffi->registerEventHandler("e", "t", [&gotRemote](QJsonObject o) { return appendTo(&gotRemote, o["to"].toString()); });
        postEvent(remote, R"({"name":"e","to":"remote"})");
        postEvent(main, R"({"name":"e","to":"main"})");
        QTRY_COMPARE(gotMain, QStringList{"main"});
        QTRY_COMPARE(gotRemote, QStringList{"remote"});
        QVERIFY(core->logLines().contains("start_global_event_stream 8:remote,7"));
    }

    void translationGoesThroughTheCore() {
        Window w(*core, DesktopType::main);
        QCOMPARE(w.ffi->translate("Close", "pt_BR"), QStringLiteral("Close@pt_BR"));
        QCOMPARE(::translate(QStringLiteral("Failed to connect: timeout")),
                 QStringLiteral("Failed to connect@%1: timeout@%1").arg(localeName()));
    }

    void invokeMethodCompletesWithFalse() {
        Window w(*core, DesktopType::main);
        QCOMPARE(testawait::run(w.ffi->invokeMethod("anything")), false);
        QVERIFY(PlatformFFI::getWindowsTargetBuildNumber() >= 10240);  // the compatible mode stays off
    }

    void frameFetchAlwaysReleases_data() {
        QTest::addColumn<quint64>("size");
        QTest::addColumn<bool>("hasFrame");
        QTest::addColumn<bool>("decodeFails");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("decoded");
        const QString sizeCall = "session_get_rgba_size 16:HEX 1", rgbaCall = "session_get_rgba SID 1", next = "session_next_rgba 16:HEX 1";
        QTest::newRow("frame") << quint64(4) << true << false << QStringList{sizeCall, rgbaCall, next} << "abcd";
        QTest::newRow("zero size: no accessor call") << quint64(0) << true << false << QStringList{sizeCall, next} << "";
        QTest::newRow("no frame") << quint64(4) << false << false << QStringList{sizeCall, rgbaCall, next} << "";
        QTest::newRow("decoding fails") << quint64(4) << true << true << QStringList{sizeCall, rgbaCall, next} << "";
    }
    void frameFetchAlwaysReleases() {
        QFETCH(quint64, size);
        QFETCH(bool, hasFrame);
        QFETCH(bool, decodeFails);
        QFETCH(QStringList, calls);
        QFETCH(QString, decoded);
        Window w(*core, DesktopType::remote, 1);
        static const uint8_t frame[] = {'a', 'b', 'c', 'd'};
        const QUuid sid = QUuid::createUuid();
        const QString hex = QString::fromLatin1(sid.toRfc4122().toHex());
        for (QString& c : calls) c = c.replace("HEX", hex).replace("SID", sid.toString(QUuid::WithoutBraces));
        core->reset();
        core->setFrame(hasFrame ? frame : nullptr, size);
        QString got;
        bool threw = false;
        try {
            fetchRgbaFrame(*w.ffi, sid, 1, [&](QByteArrayView view) {
                QVERIFY(view.data() == reinterpret_cast<const char*>(frame));  // a view, not a copy
                if (decodeFails) throw std::runtime_error("bad frame");
                got = QString::fromLatin1(view);
            });
        } catch (const std::runtime_error&) {
            threw = true;
        }
        QCOMPARE(threw, decodeFails);
        QCOMPARE(core->logLines(), calls);
        QCOMPARE(got, decoded);
    }

    // The first image's steps move the pointer; a core that refuses that move at once (here: an
    // export it lacks) must not cost the image: it is stored, and its buffer takes the next frames.
    void firstFrameIsKeptWhenThePointerMoveIsRefused() {
        Window w(*core, DesktopType::remote, 1);
        QByteArray frame(2 * 2 * 4, '\x40');
        LogCapture log;
        {
            FFI ffi(w.ctx);
            ffi.id = QStringLiteral("123456789");
            PeerDisplay d;
            d.width = 2;
            d.height = 2;
            ffi.ffiModel->pi.displays.assign({d});
            ffi.ffiModel->pi.currentDisplay = 0;
            core->reset();
            core->setFrame(reinterpret_cast<const uint8_t*>(frame.constData()), uint64_t(frame.size()));
            for (int i = 0; i < 3; ++i) testawait::run(ffi.onRgbaNotice(0));
            QVERIFY(ffi.imageModel->image().has_value());
            QCOMPARE(ffi.imageModel->image()->size(), QSize(2, 2));
            QCOMPARE(ffi.imageModel->frameAllocations, quint64(1));  // the next frames go into the shown image
            QCOMPARE(core->logLines().filter(QStringLiteral("session_next_rgba")).size(), 3);
            ffi.imageModel->disposeImage();
        }
        QVERIFY(!log.linesStartingWith(QStringLiteral("Failed to send a mouse message")).isEmpty());
        QVERIFY(log.linesStartingWith(QStringLiteral("onRgba error")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPlatformFfi)
#include "test_platform_ffi.moc"
