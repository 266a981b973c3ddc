/*
 * Tests the session bundle (FFI) and its data types without a running core: how session ids are
 * made and kept, the state of a new bundle, switching displays, and the JSON text forms of
 * CachedPeerData and RemoteWindowCoords. Each bundle test builds its own WindowContext, so nothing
 * is shared between slots. The parse tests are data-driven: each row makes one valid text invalid
 * in a single place, and the test slot requires both the refusal and the matching debug message.
 */
#include "ui/dialogs/overlay_dialog_manager.h"
#include "foundation/window_context.h"
#include "models/session/cached_peer_data.h"
#include "models/cm/chat_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

class TestModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh bundle draws a random (version 4) id, so two bundles never share one, and the
    // model's sessionId string is the same text as sessionIdText().
    void sessionIds() {
        WindowContext ctx;
        FFI a(ctx), b(ctx);
        QCOMPARE(a.sessionId.version(), QUuid::Random);
        QVERIFY(a.sessionId != b.sessionId);
        QCOMPARE(a.ffiModel->sessionId, a.sessionIdText());
        const QUuid given = QUuid::fromString(QStringLiteral("6f1a3c2e-0d4b-4f7e-9a51-2b8c7d6e5f40"));
        // A given id is kept as is, and sessionIdText() writes it without braces, as the compared
        // text shows.
        FFI moved(ctx, given);
        QCOMPARE(moved.sessionId, given);
        QCOMPARE(moved.sessionIdText(), QString("6f1a3c2e-0d4b-4f7e-9a51-2b8c7d6e5f40"));
        // A null id given counts as none.
        FFI fresh(ctx, QUuid());
        QVERIFY(!fresh.sessionId.isNull());
    }

    // Only dialogsOf() creates the dialog manager, so hasDialogManager() is false beforehand. The
    // manager it creates is bound to the bundle's WindowContext, and later calls return that same
    // instance.
    void bundleStartsEmpty() {
        WindowContext ctx;
        FFI ffi(ctx);
        QVERIFY(ffi.id.isEmpty());
        QCOMPARE(ffi.connType, ConnType::defaultConn);
        QVERIFY(!ffi.closed);
        QCOMPARE(ffi.canvasModel->scale, 1.0);
        QVERIFY(!ffi.imageModel->image().has_value());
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
        // With three displays and no current one (-1), switching to index 2 must set
        // currentDisplay to 2.
        ffi.ffiModel->pi.displays.assign({PeerDisplay{}, PeerDisplay{}, PeerDisplay{}});
        ffi.ffiModel->pi.currentDisplay = -1;
        ffi.ffiModel->switchToNewDisplay(2, ffi.sessionIdText(), QStringLiteral("peer"));
        QCOMPARE(ffi.ffiModel->pi.currentDisplay, 2);
    }

    void cachedPeerDataFreshForm() {
        // The fresh text fixes both the key order and the empty forms ({} for objects, [] for the
        // cursor list, false for the flags). The reject rows below are built from this exact text.
        const QString text = CachedPeerData().toString();
        QCOMPARE(text, QString(R"({"updatePrivacyMode":{},"peerInfo":{},"cursorDataList":[],"lastCursorId":{},)"
                               R"("permissions":{},"secure":false,"direct":false})"));
        QVERIFY(CachedPeerData::fromString(text));
    }

    void cachedPeerDataRoundTrip() {
        CachedPeerData d;
        d.peerInfo = QJsonObject{{"version", "1.3.0"}, {"displays", "[]"}};
        d.cursorDataList = {QJsonObject{{"id", 1}}, QJsonObject{{"id", 2}}};
        d.lastCursorId = QJsonObject{{"id", 2}};
        d.permissions = {{"keyboard", true}, {"clipboard", false}};
        d.secure = true;
        const auto back = CachedPeerData::fromString(d.toString());
        QVERIFY(back);
        QCOMPARE(back->toString(), d.toString());
        QCOMPARE(back->cursorDataList.size(), 2);
        // The default of true in value() would show if the key were lost, so reading false proves
        // that "clipboard" came back from the text.
        QCOMPARE(back->permissions.value("clipboard", true), false);
        QVERIFY(back->secure && !back->direct);
    }

    void cachedPeerDataRejects_data() {
        QTest::addColumn<QString>("text");
        // Each row edits this valid text in one place. For example, dropping
        // "updatePrivacyMode":{}, shows that the key is required even when empty.
        const QString ok = CachedPeerData().toString();
        QTest::newRow("not json") << "{";
        QTest::newRow("a list") << "[]";
        QTest::newRow("no updatePrivacyMode") << QString(ok).replace(R"("updatePrivacyMode":{},)", "");
        QTest::newRow("secure not a boolean") << QString(ok).replace(R"("secure":false)", R"("secure":"no")");
        QTest::newRow("cursor not an object") << QString(ok).replace(R"("cursorDataList":[])", R"("cursorDataList":[1])");
        QTest::newRow("permission not a boolean") << QString(ok).replace(R"("permissions":{})", R"("permissions":{"a":1})");
    }
    void cachedPeerDataRejects() {
        QFETCH(QString, text);
        // QTest::ignoreMessage also makes the test fail if no debug line starting with this prefix
        // is logged, so every rejection must report itself.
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
        QCOMPARE(coords->canvas.scrollStyle, ScrollStyle::scrollbar);
        QCOMPARE(coords->windowRect, QRectF(10, 20, 800, 600));
        QCOMPARE(coords->remoteRect.width(), 1920.0);
        QCOMPARE(coords->cursor.offset, QPointF(3, 4));
        // relativeOffset is absent from the input and reads as (0, 0).
        QCOMPARE(coords->relativeOffset, QPointF(0, 0));
        // Written in the fixed key order, numbers as doubles; relativeOffset never written.
        RemoteWindowCoords r = *coords;
        r.relativeOffset = QPointF(5, 5);
        // Built from corners, this rect has l 100, t 50, w 900-100 = 800 and h 650-50 = 600, which
        // are the values the expected text holds.
        r.windowRect = QRectF(QPointF(100, 50), QPointF(900, 650));
        QCOMPARE(r.toJsonText(),
                 QString(R"({"canvas":{"x":1.5,"y":2.0,"scale":0.75,"scrollX":0.0,"scrollY":10.0,"scrollStyle":"scrollbar",)"
                         R"("size":{"w":1280.0,"h":720.0}},"cursor":{"offset_x":3.0,"offset_y":4.0},)"
                         R"("windowRect":{"l":100.0,"t":50.0,"w":800.0,"h":600.0},"remoteRect":{"l":0.0,"t":0.0,"w":1920.0,"h":1080.0}})"));
        const auto again = RemoteWindowCoords::fromJson(r.toJson());
        QVERIFY(again);
        QCOMPARE(again->toJsonText(), r.toJsonText());
        // relativeOffset was set to (5, 5) but is never written, so reading the text back gives
        // (0, 0) again.
        QCOMPARE(again->relativeOffset, QPointF(0, 0));
        // Any scroll style text but "scrollauto" reads as the scroll-bar style.
        QJsonObject other = coords->toJson();
        QJsonObject canvas = other.value("canvas").toObject();
        canvas["scrollStyle"] = QStringLiteral("sideways");
        other["canvas"] = canvas;
        QCOMPARE(RemoteWindowCoords::fromJson(other)->canvas.scrollStyle, ScrollStyle::scrollbar);
    }

    void remoteWindowCoordsRefused_data() {
        QTest::addColumn<QString>("path");
        // Each path is a slash-separated key path into the default RemoteWindowCoords::toJson(),
        // so every row breaks exactly one field.
        QTest::addColumn<QJsonValue>("value");  // undefined: the key is removed
        QTest::addColumn<QString>("log");
        QTest::newRow("no cursor") << "cursor" << QJsonValue(QJsonValue::Undefined) << R"("cursor" is missing)";
        QTest::newRow("canvas not an object") << "canvas" << QJsonValue(3) << R"("canvas" is not an object)";
        QTest::newRow("scale as text") << "canvas/scale" << QJsonValue("1") << R"("scale" is not a number)";
        QTest::newRow("no size height") << "canvas/size/h" << QJsonValue(QJsonValue::Undefined) << R"("h" is missing)";
        QTest::newRow("offset null") << "cursor/offset_y" << QJsonValue(QJsonValue::Null) << R"("offset_y" is not a number)";
        QTest::newRow("rect width text") << "remoteRect/w" << QJsonValue("800") << R"("w" is not a number)";
        QTest::newRow("style not a text") << "canvas/scrollStyle" << QJsonValue(1) << R"("scrollStyle" is not a text)";
    }
    void remoteWindowCoordsRefused() {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QString, log);
        RemoteWindowCoords r;
        // QJsonObject is a value type, so a nested edit must rebuild each level on the way back
        // up. For "canvas/size/h", h is removed from a copy of size, the new size is stored in a
        // copy of canvas, and that canvas is stored in the top object.
        std::function<QJsonObject(QJsonObject, QStringList)> edit = [&](QJsonObject o, QStringList keys) {
            const QString k = keys.takeFirst();
            if (keys.isEmpty()) {
                if (value.isUndefined()) o.remove(k);
                else o[k] = value;
            } else {
                o[k] = edit(o.value(k).toObject(), keys);
            }
            return o;
        };
        const QJsonObject broken = edit(r.toJson(), path.split('/'));
        // The expected log contains quotes, so it is escaped and matched as literal text anywhere
        // in the debug message.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(log)));
        QVERIFY(!RemoteWindowCoords::fromJson(broken));
    }
};

QTEST_MAIN(TestModel)
#include "test_model.moc"
