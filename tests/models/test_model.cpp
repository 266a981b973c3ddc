/*
 * Checks the per-session bundle FFI that is built over a WindowContext: its session id, its
 * starting state, the sub-models it creates, and its dialog manager, which is made on first use.
 * It also checks that a display switch updates the current display. The JSON forms of
 * CachedPeerData and RemoteWindowCoords are round-tripped, and malformed inputs must be refused.
 * Each test builds its own context, so no state carries from one test to the next.
 */
#include "ui/widgets/overlay_dialog_manager.h"
#include "foundation/window_context.h"
#include "models/cached_peer_data.h"
#include "models/chat_model.h"
#include "models/input_model.h"
#include "models/model.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

class TestModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sessionIds() {
        WindowContext ctx;
        FFI a(ctx), b(ctx);
        // A new bundle gets a random (version 4) UUID that differs from every other bundle's, and
        // its ffiModel carries the same id as text.
        QCOMPARE(a.sessionId.version(), QUuid::Random);
        QVERIFY(a.sessionId != b.sessionId);
        QCOMPARE(a.ffiModel->sessionId, a.sessionIdText());
        const QUuid given = QUuid::fromString(QStringLiteral("6f1a3c2e-0d4b-4f7e-9a51-2b8c7d6e5f40"));
        // A given UUID is kept as it is, and sessionIdText() writes it without braces.
        FFI moved(ctx, given);
        QCOMPARE(moved.sessionId, given);
        QCOMPARE(moved.sessionIdText(), QString("6f1a3c2e-0d4b-4f7e-9a51-2b8c7d6e5f40"));
        // A null id given counts as none.
        FFI fresh(ctx, QUuid());
        QVERIFY(!fresh.sessionId.isNull());
    }

    void bundleStartsEmpty() {
        WindowContext ctx;
        FFI ffi(ctx);
        QVERIFY(ffi.id.isEmpty());
        QCOMPARE(ffi.connType, ConnType::defaultConn);
        QVERIFY(!ffi.closed);
        QCOMPARE(ffi.canvasModel->scale, 1.0);
        QVERIFY(!ffi.imageModel->image().has_value());
        // No dialog manager exists until dialogsOf is first called. That call makes one for this
        // context, and later calls return the same object.
        QVERIFY(!ffi.hasDialogManager());
        OverlayDialogManager& dm = dialogsOf(ffi);
        QCOMPARE(&dialogsOf(ffi), &dm);  // made once, kept
        QCOMPARE(dm.context(), &ctx);
        QVERIFY(ffi.serverModel && ffi.chatModel && ffi.fileModel && ffi.userModel && ffi.peerTabModel &&
                ffi.abModel && ffi.groupModel && ffi.qualityMonitorModel && ffi.recordingModel && ffi.inputModel &&
                ffi.elevationModel && ffi.cmFileModel && ffi.textureModel && ffi.cursorModel);
    }

    void switchToNewDisplay() {
        WindowContext ctx;
        FFI ffi(ctx);
        // Three displays with none current (-1). Switching to index 2 makes display 2 current.
        ffi.ffiModel->pi.displays.assign({PeerDisplay{}, PeerDisplay{}, PeerDisplay{}});
        ffi.ffiModel->pi.currentDisplay = -1;
        ffi.ffiModel->switchToNewDisplay(2, ffi.sessionIdText(), QStringLiteral("peer"));
        QCOMPARE(ffi.ffiModel->pi.currentDisplay, 2);
    }

    void cachedPeerDataFreshForm() {
        const QString text = CachedPeerData().toString();
        // The fresh form is fixed down to its member order, and fromString accepts it.
        QCOMPARE(text, QString(R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},)"
                               R"("permissions":{},"secure":false,"direct":false})"));
        QVERIFY(CachedPeerData::fromString(text));
    }

    void cachedPeerDataRoundTrip() {
        CachedPeerData d;
        // peerInfo and the cursor entries are kept as free JSON, whatever their shape.
        d.peerInfo = QJsonObject{{"version", "1.3.0"}, {"displays", "[]"}};
        d.cursorDataList = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
        d.lastCursorId = QJsonObject{{"id", 2}};
        d.permissions = {{"keyboard", true}, {"clipboard", false}};
        d.secure = true;
        const auto back = CachedPeerData::fromString(d.toString());
        QVERIFY(back);
        // Comparing the whole text makes every field count in the round trip.
        QCOMPARE(back->toString(), d.toString());
        QCOMPARE(back->cursorDataList.size(), 2);
        // The default of true means a missing key would fail the check, so false must really have
        // been read back.
        QCOMPARE(back->permissions.value("clipboard", true), false);
        QVERIFY(back->secure && !back->direct);
    }

    void cachedPeerDataRejects_data() {
        QTest::addColumn<QString>("text");
        const QString ok = CachedPeerData().toString();
        QTest::newRow("not json") << "{";
        QTest::newRow("a list") << "[]";
        // Each row removes or retypes exactly one member of the fresh form. Any one such change is
        // enough for a refusal.
        QTest::newRow("no updatePrivacyMode") << QString(ok).replace(R"("updatePrivacyMode":{},)", "");
        QTest::newRow("secure not a boolean") << QString(ok).replace(R"("secure":false)", R"("secure":"no")");
        QTest::newRow("cursor not an object") << QString(ok).replace(R"("cursorDataList":[])", R"("cursorDataList":[1])");
        QTest::newRow("permission not a boolean") << QString(ok).replace(R"("permissions":{})", R"("permissions":{"a":1})");
    }
    void cachedPeerDataRejects() {
        QFETCH(QString, text);
        // Each refusal must log a debug line with this prefix. ignoreMessage makes the test fail
        // if no such line appears.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to parse CachedPeerData: "));
        QVERIFY(!CachedPeerData::fromString(text));
    }

    void remoteWindowCoords() {
        const QByteArray text = R"({"canvas":{"x":1.5,"y":2,"scale":0.75,"scrollX":0,"scrollY":10,
            "scrollStyle":"scrollbar","size":{"w":1280,"h":720}},"cursor":{"offset_x":3,"offset_y":4},
            "windowRect":{"l":10,"t":20,"w":800,"h":600},"remoteRect":{"l":0,"t":0,"w":1920,"h":1080}})";
        const auto coords = RemoteWindowCoords::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(coords);
        QCOMPARE(coords->canvas.scale, 0.75);
        QCOMPARE(coords->canvas.scrollStyle, QString("scrollbar"));
        QCOMPARE(coords->windowRect, QRectF(10, 20, 800, 600));
        QCOMPARE(coords->remoteRect.width(), 1920.0);
        // relativeOffset is absent from the input and reads as (0, 0).
        QCOMPARE(coords->relativeOffset, QPointF(0, 0));
        // The written form reads back the same.
        const auto again = RemoteWindowCoords::fromJson(coords->toJson());
        QVERIFY(again);
        QCOMPARE(again->toJson(), coords->toJson());

        // Removing the cursor object, or giving an unknown scrollStyle, makes fromJson refuse the
        // whole object.
        QJsonObject broken = coords->toJson();
        broken.remove(QStringLiteral("cursor"));
        QVERIFY(!RemoteWindowCoords::fromJson(broken));
        QJsonObject badStyle = coords->toJson();
        QJsonObject canvas = badStyle.value("canvas").toObject();
        canvas["scrollStyle"] = QStringLiteral("sideways");
        badStyle["canvas"] = canvas;
        QVERIFY(!RemoteWindowCoords::fromJson(badStyle));
    }
};

QTEST_MAIN(TestModel)
#include "test_model.moc"
