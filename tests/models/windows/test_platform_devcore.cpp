// PlatformFFI on the development core: the start-up calls as the core sees them, global events
// of two windows in one process, and a frame fetched and released through the real accessor.
#include "await_task.h"
#include "devcore_window.h"
#include "models/windows/native_model.h"

#include "../../../devcore/devcore_control.h"

#include <QJsonArray>
#include <QLibrary>
#include <QTest>

namespace {
QCoro::Task<> appendTo(QStringList* out, QString what) {
    *out << what;
    co_return;
}
}  // namespace

class TestPlatformDevcore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startUpCallsReachTheCore_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("streamType");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("main") << int(DesktopType::main) << "main"
                              << QStringList{"start_global_event_stream", "main_device_id", "main_device_name"};
        QTest::newRow("cm: cm_init before main_device_id")
            << int(DesktopType::cm) << "cm" << QStringList{"start_global_event_stream", "cm_init", "main_device_id"};
        QTest::newRow("remote,3") << int(DesktopType::remote) << "remote,3"
                                  << QStringList{"start_global_event_stream", "main_device_id", "main_device_name"};
    }
    void startUpCallsReachTheCore() {
        QFETCH(int, type);
        QFETCH(QString, streamType);
        QFETCH(QStringList, first);
        DevcoreWindow w(static_cast<DesktopType>(type), 3);
        const QList<QJsonObject> log = DevcoreWindow::callLog();
        QStringList ops;
        for (const QJsonObject& c : log) ops << c["op"].toString();
        QCOMPARE(ops.mid(0, 3), first);
        QCOMPARE(log[0]["args"].toArray().at(0).toString(), streamType);
        QVERIFY(ops.contains("main_set_home_dir"));
        QCOMPARE(ops.last(), QStringLiteral("main_init"));
        QCOMPARE(log.last()["args"].toArray().at(0).toString(), w.ffi().documentsDir());
    }

    void twoWindowsEachReceiveTheirOwnGlobalEvents() {
        DevcoreWindow main;
        DevcoreWindow remote(DesktopType::remote, 3);
        QStringList gotMain, gotRemote;
        main.ffi().registerEventHandler("e", "t", [&gotMain](QJsonObject o) { return appendTo(&gotMain, o["v"].toString()); });
        remote.ffi().registerEventHandler("e", "t", [&gotRemote](QJsonObject o) { return appendTo(&gotRemote, o["v"].toString()); });
        QCOMPARE(DevcoreWindow::injectEvent("remote,3", R"({"name":"e","v":"r1"})"), 1);
        QCOMPARE(DevcoreWindow::injectEvent("main", R"({"name":"e","v":"m1"})"), 1);
        DevcoreWindow::injectEvent("main", "not json");
        DevcoreWindow::injectEvent("main", R"({"name":"e","v":"m2"})");
        QTRY_COMPARE(gotMain, QStringList({"m1", "m2"}));
        QTRY_COMPARE(gotRemote, QStringList{"r1"});
    }

    void frameIsReadInPlaceAndReleased() {
        DevcoreWindow w(DesktopType::remote, 1);
        const QUuid sid = QUuid::createUuid();
        try {
            w.core().sessionAddSync(sid, "peer", false, false, false, "", false, "", false);
        } catch (...) {
            QSKIP("the development core has no sessions yet");
        }
        auto setFrame = reinterpret_cast<devcore_set_frame_fn>(DevcoreWindow::library().resolve(DEVCORE_SET_FRAME));
        QVERIFY(setFrame);
        const QByteArray pixels("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        const QByteArray id = sid.toString(QUuid::WithoutBraces).toUtf8();
        QCOMPARE(setFrame(id.constData(), 0, reinterpret_cast<const uint8_t*>(pixels.constData()), pixels.size()), 0);
        QByteArray seen;
        fetchRgbaFrame(w.ffi(), sid, 0, [&](QByteArrayView frame) { seen = frame.toByteArray(); });
        QCOMPARE(seen, pixels);
        QVERIFY(DevcoreWindow::calledOperations().contains("session_next_rgba"));
        QCOMPARE(w.ffi().getRgbaSize(sid, 0), qint64(0));  // released: no current frame
    }
};

QTEST_GUILESS_MAIN(TestPlatformDevcore)
#include "test_platform_devcore.moc"
