// The session road on the development core: a bundle starts, the simulated peer tells who it is
// and sends frames, each frame is released once, and closing in the middle of a batch is safe.
#include "await_task.h"
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/session/shared_states.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonDocument>
#include <QLibrary>
#include <QSignalSpy>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("123456789");

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

int callsOf(const QString& op, const QString& sessionId) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op && call.value("args").toArray().at(0).toString() == sessionId) ++n;
    return n;
}

}  // namespace

class TestFfiSessionDevcore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleReceivesPeerInfoAndFrames() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"platform", "Windows"},
                              {"displays", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}},
                                                      QJsonObject{{"x", 640}, {"y", 0}, {"width", 320}, {"height", 200}}}}});
        SharedStatesToken states = openPeerSharedStates(w.ctx(), kPeer);
        ConnectionTypeState::init(w.ctx().registry(), kPeer);
        auto ffi = std::make_unique<FFI>(w.ctx());
        int firstImages = 0;
        ffi->imageModel->callbacksOnFirstImage.append([&](const QString& peer) {
            QCOMPARE(peer, kPeer);
            ++firstImages;
        });
        ffi->start(kPeer);
        QVERIFY(ffi->isStreaming());
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        QCOMPARE(ffi->ffiModel->pi.displays.size(), 2);
        QCOMPARE(ffi->ffiModel->pi.platform, QString("Windows"));
        QTRY_VERIFY(ConnectionTypeState::find(w.ctx().registry(), kPeer)->isValid());
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->framesDecoded >= 3, 15000);
        QCOMPARE(firstImages, 1);
        QCOMPARE(ffi->imageModel->image()->size(), QSize(640, 360));

        testawait::run(ffi->close());
        QVERIFY(ffi->closed);
        QCOMPARE(ffi->id, QString());
        QCoreApplication::processEvents();
        // Every frame shown was handed back once; display 1 is not the current one and is
        // released without being kept.
        int released = 0, released0 = 0;
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            if (call.value("op").toString() != "session_next_rgba") continue;
            if (call.value("args").toArray().at(0).toString() != ffi->sessionIdText()) continue;
            ++released;
            if (call.value("args").toArray().at(1).toInteger() == 0) ++released0;
        }
        QCOMPARE(released0, ffi->imageModel->framesDecoded);
        QVERIFY(released >= released0);
        QCOMPARE(callsOf("session_close", ffi->sessionIdText()), 1);
        // A frame was shown: the canvas state was stored.
        QCOMPARE(callsOf("session_set_ui_option", ffi->sessionIdText()), 1);
        states.removeFrom(w.ctx().registry());
    }

    void releasedFrameIsPoisoned() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", 64}, {"height", 32}}}}});
        const QUuid sid = QUuid::createUuid();
        w.core().sessionAddSync(sid, kPeer, false, false, false, "", false, "", false);
        CoreStream<EventToUI> stream = w.core().sessionStart(sid, kPeer);
        stream.listen([](const EventToUI&) {});
        QTRY_VERIFY(w.ffi().getRgbaSize(sid, 0) > 0);
        const qint64 size = w.ffi().getRgbaSize(sid, 0);
        QCOMPARE(size, 64 * 32 * 4);
        const std::optional<QByteArrayView> view = w.ffi().getRgba(sid, 0, size);
        QVERIFY(view);
        QVERIFY(view->toByteArray() != QByteArray(size, char(0xDB)));
        w.ffi().nextRgba(sid, 0);
        QCOMPARE(view->toByteArray(), QByteArray(size, char(0xDB)));
        testawait::run(w.core().sessionClose(sid));
    }

    void passwordIsAskedAndChecked() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"password", "s3cret"}, {"fps", 30}});
        auto ffi = std::make_unique<FFI>(w.ctx());
        QSignalSpy boxes(ffi->ffiModel.get(), &FfiModel::messageBoxRequested);
        ffi->start(kPeer);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).at(1).toJsonObject().value("type").toString(), QString("input-password"));
        ffi->login("", "", ffi->sessionId, "wrong", false);
        QTRY_COMPARE(boxes.size(), 2);
        QCOMPARE(boxes.at(1).at(1).toJsonObject().value("type").toString(), QString("re-input-password"));
        QVERIFY(!ffi->ffiModel->pi.isSet.value());
        ffi->login("", "", ffi->sessionId, "s3cret", false);
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->framesDecoded >= 1, 15000);
        // The password never reaches the call log in the clear.
        for (const QJsonObject& call : DevcoreWindow::callLog())
            QVERIFY(!QJsonDocument(call).toJson().contains("s3cret"));
        testawait::run(ffi->close());
    }

    // Items already being handled run to their end after close and after the bundle is gone.
    void closeInTheMiddleOfABatch() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 60}});
        auto inject = reinterpret_cast<devcore_inject_session_event_fn>(
            DevcoreWindow::library().resolve(DEVCORE_INJECT_SESSION_EVENT));
        QVERIFY(inject);
        auto ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        const QByteArray sid = ffi->sessionIdText().toUtf8();
        const QByteArray peerInfo = QJsonDocument(QJsonObject{{"name", "peer_info"}, {"platform", "Linux"},
                                                              {"current_display", "0"},
                                                              {"displays", "[{\"width\": 640, \"height\": 360}]"}})
                                        .toJson(QJsonDocument::Compact);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(inject(sid.constData(), peerInfo.constData()), 1);
            QCOMPARE(inject(sid.constData(), R"({"name":"permission","keyboard":"false"})"), 1);
            QCOMPARE(inject(sid.constData(), R"({"name":"update_privacy_mode"})"), 1);
        }
        auto flush = reinterpret_cast<devcore_flush_fn>(DevcoreWindow::library().resolve(DEVCORE_FLUSH));
        flush();
        // Let part of the batch start, then close and drop the bundle while the rest runs.
        const int before = ffi->handledItems();
        QTRY_VERIFY(ffi->handledItems() > before);
        auto closing = ffi->close();
        QVERIFY(ffi->closed);
        const int handledAtClose = ffi->handledItems();
        testawait::run(std::move(closing));
        QCOMPARE(ffi->handledItems(), handledAtClose);  // nothing after close is handled
        const QString sessionText = ffi->sessionIdText();
        ffi.reset();
        flush();
        QTRY_VERIFY(callsOf("session_close", sessionText) == 1);
        // The frames and events still on their way find no bundle and leave quietly.
        QCoreApplication::processEvents();
    }

    void closeEventStopsTheStream() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        auto inject = reinterpret_cast<devcore_inject_session_event_fn>(
            DevcoreWindow::library().resolve(DEVCORE_INJECT_SESSION_EVENT));
        auto ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        inject(ffi->sessionIdText().toUtf8().constData(), "close");
        QTRY_VERIFY(ffi->closed);
        const int handled = ffi->handledItems();
        inject(ffi->sessionIdText().toUtf8().constData(), R"({"name":"fingerprint","fingerprint":"x"})");
        inject(ffi->sessionIdText().toUtf8().constData(), "not json");
        reinterpret_cast<devcore_flush_fn>(DevcoreWindow::library().resolve(DEVCORE_FLUSH))();
        QCoreApplication::processEvents();
        QCOMPARE(ffi->handledItems(), handled);
        testawait::run(ffi->close());
    }
};

QTEST_MAIN(TestFfiSessionDevcore)
#include "test_ffi_session_devcore.moc"
