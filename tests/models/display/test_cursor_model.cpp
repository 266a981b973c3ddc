// The remote cursor: the strict reader of peer cursor images, the two caches and the current
// cursor, scaled pointer variants and their keys, peer-control protection and display origin.
#include "await_task.h"
#include "host_fakes.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/display/cursor_model.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds the compact JSON text of a list holding `count` copies of `value`; for example,
// colorsText(3) gives "[7,7,7]". The cursor events carry their colours as this text inside a
// string field, not as a JSON array.
QString colorsText(int count, int value = 7) {
    QJsonArray a;
    for (int i = 0; i < count; ++i) a.append(value);
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Builds a "cursor_data" event with every number written as text. The colour list has w * h * 4
// entries, one per RGBA byte, so a 2 x 2 event carries 16 values.
QJsonObject cursorEvent(const QString& id, int w, int h, double hotx = 3, double hoty = 4) {
    return QJsonObject{{"name", "cursor_data"}, {"id", id},     {"hotx", QString::number(hotx)},
                       {"hoty", QString::number(hoty)},         {"width", QString::number(w)},
                       {"height", QString::number(h)},          {"colors", colorsText(w * h * 4)}};
}

// Gives each test its own context, scripted core, manual clock and fake system cursors. The core
// and clock are set on the context before the FFI is built from it, and "session_send_mouse" is
// scripted to answer with an empty QVariant. The peer id "123456789" becomes the first part of
// every cursor key checked below.
struct Bundle {
    WindowContext ctx;
    ScriptedKestrine core;
    ManualClock clock;
    FakeSystemCursors cursors;
    std::unique_ptr<FFI> ffi;
    Bundle() {
        ctx.setCore(&core);
        ctx.setClock(&clock);
        core.script("session_send_mouse", QVariant());
        ffi = std::make_unique<FFI>(ctx);
        ffi->cursorModel->systemCursors = &cursors;
        ffi->cursorModel->peerId = QStringLiteral("123456789");
    }
    CursorModel& m() { return *ffi->cursorModel; }
    // The point of the last pointer move sent, if any.
    std::optional<QPointF> lastMove() const {
        // Without a single pointer send there is no point to report, so a test can tell "nothing
        // sent" apart from a move to the origin.
        if (core.callCount("session_send_mouse") == 0) return std::nullopt;
        // The second argument of the last send is JSON text whose "x" and "y" are strings, so each
        // one is read as a string and then converted to a double.
        const QJsonObject msg =
            QJsonDocument::fromJson(core.lastArgs("session_send_mouse").at(1).toString().toUtf8()).object();
        return QPointF(msg.value("x").toString().toDouble(), msg.value("y").toString().toDouble());
    }
};

// A coroutine that hands back its list at once, so a fetch of the other windows finishes without
// waiting on anything.
QCoro::Task<QList<RemoteWindowCoords>> readyCoords(QList<RemoteWindowCoords> list) { co_return list; }

// Another remote-desktop window to the right of a 1600 x 900 (physical) window at the screen's
// origin, at canvas scale `scale`, its cursor at (10, 20).
RemoteWindowCoords rightNeighbour(double scale = 2) {
    // The neighbour's window starts at the right edge of the 1600-wide window, and its
    // relativeOffset gives that same distance.
    RemoteWindowCoords c;
    c.windowRect = QRectF(1600, 0, 800, 600);
    c.relativeOffset = QPointF(1600, 0);
    c.canvas.scale = scale;
    c.cursor.offset = QPointF(10, 20);
    c.remoteRect = QRectF(0, 0, 1920, 1080);
    return c;
}

}  // namespace

class TestCursorModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row starts from a valid 2 x 2 event and changes or drops one key; `reason` only has to
    // be the start of the error text. A 2 x 2 image needs 16 colour values, so both 15 and 17 are
    // refused.
    void readerRefuses_data() {
        QTest::addColumn<QJsonObject>("evt");
        QTest::addColumn<QString>("reason");
        const QJsonObject good = cursorEvent("1", 2, 2);
        // Both lambdas copy `good`, so no row's change reaches another row.
        auto with = [&](const char* key, const QJsonValue& v) {
            QJsonObject o = good;
            o.insert(QLatin1String(key), v);
            return o;
        };
        auto without = [&](const char* key) {
            QJsonObject o = good;
            o.remove(QLatin1String(key));
            return o;
        };
        QTest::newRow("no width") << without("width") << "\"width\" is not a number";
        QTest::newRow("zero width") << with("width", "0") << "\"width\" is not a size";
        QTest::newRow("absurd height") << with("height", "100000") << "\"height\" is not a size";
        QTest::newRow("fractional size") << with("width", "1.5") << "\"width\" is not a size";
        QTest::newRow("hotspot text") << with("hotx", "left") << "\"hotx\" is not a number";
        QTest::newRow("short colours") << with("colors", colorsText(15)) << "15 colour values for 2x2";
        QTest::newRow("long colours") << with("colors", colorsText(17)) << "17 colour values for 2x2";
        QTest::newRow("colours not a list") << with("colors", "{\"a\":1}") << "\"colors\" is not a JSON array";
        QTest::newRow("colours missing") << without("colors") << "\"colors\" is missing";
        // The "x" is at index 3 counting from zero, so the error names colour value 3.
        QTest::newRow("colour not a number") << with("colors", "[1,2,3,\"x\",5,6,7,8,9,10,11,12,13,14,15,16]")
                                             << "colour value 3 is not an integer";
        // This text holds only 2000 spaces and no list at all, yet it is refused for its length.
        QTest::newRow("text far too long") << with("colors", QString(2000, QLatin1Char(' '))) << "\"colors\" is too long";
    }
    void readerRefuses() {
        QFETCH(QJsonObject, evt);
        QFETCH(QString, reason);
        QString error;
        // A refusal gives a falsy result and fills `error`; QVERIFY2 prints the whole message if
        // its start does not match.
        QVERIFY(!readCursorImage(evt, &error));
        QVERIFY2(error.startsWith(reason), qPrintable(error));
    }

    // Colour values outside 0..255 are kept as their low byte: 256 becomes 0x00, -1 becomes 0xff,
    // 511 becomes 0xff and 128 stays 0x80.
    void readerKeepsLowBytes() {
        QJsonObject evt = cursorEvent("9", 1, 1);
        evt["colors"] = "[256, -1, 511, 128]";
        const auto image = readCursorImage(evt);
        QVERIFY(image);
        QCOMPARE(image->rgba, QByteArray("\x00\xff\xff\x80", 4));
        QCOMPARE(image->id, QString("9"));
        // Numbers are taken where texts are expected.
        evt["width"] = 1;
        evt["hotx"] = 0.5;
        QVERIFY(readCursorImage(evt));
    }

    // Follows a cursor id through both caches and the current cursor, counting the `changed`
    // signals as it goes.
    void cachesAndCurrentCursor() {
        Bundle b;
        QSignalSpy changed(&b.m(), &CursorModel::changed);
        b.m().id = "5";
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Failed to decode the cursor image"));
        // The id matches the current id "5", but one colour value cannot decode. The failure is
        // only logged: there is no image and no signal.
        QJsonObject bad = cursorEvent("5", 2, 2);
        bad["colors"] = "[1]";
        testawait::run(b.m().updateCursorData(bad));
        QVERIFY(!b.m().image);
        QCOMPARE(changed.size(), 0);

        // A valid 32 x 32 event for the current id sets the image, the hotspot and 4096 cursor
        // bytes, and emits `changed` once.
        testawait::run(b.m().updateCursorData(cursorEvent("5", 32, 32, 3, 4)));
        QVERIFY(b.m().image);
        QCOMPARE(b.m().image->size(), QSize(32, 32));
        QCOMPARE(b.m().hotx, 3.0);
        QCOMPARE(b.m().hoty, 4.0);
        QVERIFY(b.m().cursorData);
        QCOMPARE(b.m().cursorData->data.size(), 32 * 32 * 4);
        QCOMPARE(changed.size(), 1);

        // The same id again replaces both entries.
        testawait::run(b.m().updateCursorData(cursorEvent("5", 16, 16, 1, 1)));
        QCOMPARE(b.m().imageCache.size(), 1);
        QCOMPARE(b.m().image->size(), QSize(16, 16));
        QCOMPARE(b.m().dataCache.value("5")->width, 16);

        // An id never sent changes nothing and says so.
        b.m().id = "77";
        // For an id with no cached data the old image stays, yet `changed` still fires, which
        // makes a second emission.
        QTest::ignoreMessage(QtDebugMsg, "WARNING: updateCursorId 77, cursorData is null");
        b.m().updateCursorId();
        QCOMPARE(b.m().image->size(), QSize(16, 16));
        QCOMPARE(changed.size(), 2);
    }

    // Each row gives an image size, the scale asked for, the scale applied and the size of the
    // registered cursor. For 32 x 32 at 0.3 the width would be 9.6, so the scale is raised to
    // 12/32 = 0.375, giving 12 x 12. For 16 x 48 at 0.5 the width would be 8, so the scale is
    // raised to 12/16 = 0.75, giving 12 x 36. For 48 x 16 at 0.5 the width is 24, so the scale is
    // not raised even though the height is 8.
    void scaleAndKey_data() {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("applied");
        QTest::addColumn<QSize>("registered");
        QTest::newRow("raised to 12 pixels") << 32 << 32 << 0.3 << 0.375 << QSize(12, 12);
        QTest::newRow("narrow: the larger ratio") << 16 << 48 << 0.5 << 0.75 << QSize(12, 36);
        QTest::newRow("only the width is tested") << 48 << 16 << 0.5 << 0.5 << QSize(24, 8);
        QTest::newRow("scale 1 never raised") << 8 << 8 << 1.0 << 1.0 << QSize(8, 8);
        QTest::newRow("enlarged") << 32 << 32 << 1.5 << 1.5 << QSize(48, 48);
    }
    // The key is the peer id, the cursor id and each side times the applied scale times 1e7,
    // rounded. For example, 32 * 0.375 * 1e7 gives 120000000. The registered pixels are BGRA, four
    // bytes per pixel, and the hotspot x of 3 is scaled with the image.
    void scaleAndKey() {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(double, asked);
        QFETCH(double, applied);
        QFETCH(QSize, registered);
        Bundle b;
        b.m().id = "5";
        testawait::run(b.m().updateCursorData(cursorEvent("5", w, h)));
        const CursorRef ref = buildCursorOfCache(b.m(), asked, b.m().cursorData.get());
        QCOMPARE(b.m().cursorData->scale, applied);
        const QString expected = QStringLiteral("123456789_5_%1_%2")
                                     .arg(qRound64(w * applied * 1e7))
                                     .arg(qRound64(h * applied * 1e7));
        QCOMPARE(ref.key, expected);
        const auto& r = b.cursors.cursors.value(ref.key);
        QCOMPARE(QSize(r.width, r.height), registered);
        QCOMPARE(r.bgra.size(), registered.width() * registered.height() * 4);
        QCOMPARE(r.hotx, 3 * applied);
    }

    void keyExampleAndOneRegistration() {
        Bundle b;
        b.m().id = "5";
        testawait::run(b.m().updateCursorData(cursorEvent("5", 32, 32)));
        // At scale 1, 32 * 1 * 1e7 gives 320000000 for each side.
        QCOMPARE(b.m().cursorData->updateGetKey(1), QString("123456789_5_320000000_320000000"));
        // At scale 1.5 the hotspot (3, 4) becomes (4.5, 6), and the key sides become 480000000.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^Register custom cursor with key 123456789_5_480000000_480000000 \\(4.5,6\\)$"));
        buildCursorOfCache(b.m(), 1.5, b.m().cursorData.get());
        const QByteArray data = b.m().cursorData->data;
        buildCursorOfCache(b.m(), 1.5, b.m().cursorData.get());
        // The second build at the same scale reuses the key, so the log holds one registration
        // only.
        QCOMPARE(b.cursors.log, QStringList{"register 123456789_5_480000000_480000000"});
        // A scale of the same key value keeps the pixels as they are.
        b.m().cursorData->checkUpdateScale(1.5 + 1e-9);
        QCOMPARE(b.m().cursorData->data.constData(), data.constData());
        // No data: the pointer beneath.
        QVERIFY(buildCursorOfCache(b.m(), 1, nullptr).defers());
        // Clearing deletes every registered key.
        b.m().clear();
        // Clearing deletes each registered key in the system cursors, empties both caches and the
        // key list, and moves x to -10000.
        QCOMPARE(b.cursors.log.last(), QString("delete 123456789_5_480000000_480000000"));
        QVERIFY(b.m().cachedKeys.isEmpty());
        QCOMPARE(b.m().x, -10000.0);
        QVERIFY(!b.m().cursorData && b.m().dataCache.isEmpty() && b.m().imageCache.isEmpty());
    }

    // Each position comes from the peer's own id. Control is dropped by the update 2000 ms after
    // the first one, whatever came between: the update at 1999 ms does not restart the count.
    // Protection then lasts 1000 ms from that drop.
    void peerControlProtection() {
        Bundle b;
        auto position = [&](int x) {
            testawait::run(b.m().updateCursorPosition(QJsonObject{{"x", QString::number(x)}, {"y", "2"}}, "123456789"));
        };
        position(1);
        QVERIFY(b.m().gotMouseControl);
        b.clock.advance(1999);
        position(2);
        QVERIFY(b.m().gotMouseControl);
        QVERIFY(!b.m().isPeerControlProtected());
        b.clock.advance(1);
        position(3);
        QVERIFY(!b.m().gotMouseControl);
        // The update that drops control still takes its point.
        QCOMPARE(b.m().x, 3.0);
        QVERIFY(b.m().isPeerControlProtected());
        b.clock.advance(999);
        QVERIFY(b.m().isPeerControlProtected());
        b.clock.advance(1);
        QVERIFY(!b.m().isPeerControlProtected());
    }

    // The canvas is 200 x 100 and shows no display yet.
    void displayOrigin() {
        Bundle b;
        b.ffi->canvasModel->size = QSizeF(200, 100);
        b.m().updateDisplayOrigin(100, 50);
        // The cursor lands one past the origin on each axis, while the mouse send carries the
        // origin itself.
        QCOMPARE(b.m().offset(), QPointF(101, 51));
        const QJsonObject msg = QJsonDocument::fromJson(b.core.lastArgs("session_send_mouse").at(1).toString().toUtf8()).object();
        QCOMPARE(msg.value("x").toString(), QString("100"));
        QCOMPARE(msg.value("y").toString(), QString("50"));
        // The canvas re-centred on the (fallback) 1080 x 720 display.
        QCOMPARE(b.ffi->canvasModel->x, (200 - 1080) / 2.0);
        b.core.clearCalls();
        // With false, only the origin is recorded: the cursor stays where it was and nothing is
        // sent.
        b.m().updateDisplayOrigin(7, 8, false);
        QCOMPARE(b.m().offset(), QPointF(101, 51));
        QCOMPARE(b.m().displayOriginX, 7.0);
        QCOMPARE(b.core.callCount("session_send_mouse"), 0);
    }

    void localMovesAndWindowTest() {
        Bundle b;
        b.ffi->canvasModel->x = 10;
        b.ffi->canvasModel->y = 20;
        b.ffi->canvasModel->scale = 0.5;
        b.m().displayOriginX = 100;
        // (30 - 10) / 0.5 + 100 gives 140 for x, and (40 - 20) / 0.5 + 0 gives 40 for y. One
        // pointer send follows.
        QVERIFY(b.m().move(30, 40));
        QCOMPARE(b.m().offset(), QPointF(140, 40));
        QCOMPARE(b.core.callCount("session_send_mouse"), 1);

        b.ffi->canvasModel->devicePixelRatio = 2;
        b.m().currentFrame = QRectF(0, 0, 1600, 900);
        // A 1600 x 900 frame at device pixel ratio 2 spans 800 x 450 logical, so y 400 is inside,
        // while y 500 and x -1 are outside.
        QVERIFY(b.m().isInCurrentWindow(700, 400));
        QVERIFY(!b.m().isInCurrentWindow(700, 500));
        QVERIFY(!b.m().isInCurrentWindow(-1, 10));
    }

    // A one-finger pan step, as the gesture region hands it over. This window: canvas scale 0.5,
    // device pixel ratio 2, a 1600 x 900 frame (800 x 450 logical), the cursor at (100, 100).
    void touchPanStep_data() {
        QTest::addColumn<bool>("others");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<double>("otherScale");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPointF>("sent");
        QTest::addColumn<QPointF>("cursor");
        // Each step moves by (4, -6): this window's cursor by (8, -12).
        QTest::newRow("inside this window: follows the finger")
            << true << true << 2.0 << QPointF(200, 200) << QPointF(108, 88) << QPointF(108, 88);
        // (900, 100) logical is (1800, 200) physical, which lies inside the neighbour's 1600..2400
        // by 0..600 rectangle. The expected (60, 70) equals ((900 - 1600 / 2) / 2 + 10, (100 - 0)
        // / 2 + 20).
        QTest::newRow("over the other window: its remote point, own cursor kept")
            << true << true << 2.0 << QPointF(900, 100) << QPointF(60, 70) << QPointF(100, 100);
        // (900, 500) is 1000 physical in y, below the neighbour's height of 600.
        QTest::newRow("outside every window: follows the finger")
            << true << true << 2.0 << QPointF(900, 500) << QPointF(108, 88) << QPointF(108, 88);
        QTest::newRow("no other windows read") << false << true << 2.0 << QPointF(900, 100) << QPointF(108, 88)
                                                << QPointF(108, 88);
        QTest::newRow("this window hidden (no frame)")
            << true << false << 2.0 << QPointF(900, 100) << QPointF(108, 88) << QPointF(108, 88);
        // A scale of 0 disables the neighbour lookup, so the step falls back to this window's own
        // cursor.
        QTest::newRow("other window without a usable scale: follows the finger")
            << true << true << 0.0 << QPointF(900, 100) << QPointF(108, 88) << QPointF(108, 88);
    }
    void touchPanStep() {
        QFETCH(bool, others);
        QFETCH(bool, frame);
        QFETCH(double, otherScale);
        QFETCH(QPointF, position);
        QFETCH(QPointF, sent);
        QFETCH(QPointF, cursor);
        Bundle b;
        b.ffi->canvasModel->scale = 0.5;
        b.ffi->canvasModel->devicePixelRatio = 2;
        b.m().x = 100;
        b.m().y = 100;
        if (others) b.m().remoteWindowCoords = {rightNeighbour(otherScale)};
        if (frame) b.m().currentFrame = QRectF(0, 0, 1600, 900);
        QSignalSpy changed(&b.m(), &CursorModel::changed);
        // At canvas scale 0.5 the pan of (4, -6) moves this window's cursor by (8, -12), from
        // (100, 100) to (108, 88).
        b.m().touchCursor().handleTouchMode(QPointF(4, -6), position);
        QCOMPARE(b.lastMove(), std::optional<QPointF>(sent));
        QCOMPARE(b.m().offset(), cursor);
        QCOMPARE(changed.count(), 1);
    }

    // A pan start reads the other windows on the next turn; the pan's end forgets them, also
    // when the reading lands after it.
    void panReadsAndForgetsOtherWindows() {
        // The fetch counter shows when the other windows are read. The frame of this window is
        // placed at (100, 50).
        Bundle b;
        int fetched = 0;
        b.ffi->inputModel->fetchOtherWindowCoords = [&] {
            ++fetched;
            RemoteWindowCoords c = rightNeighbour();
            c.relativeOffset = QPointF();
            return readyCoords({c});
        };
        b.ffi->inputModel->readWindowFrame = [] { return std::optional<QRectF>(QRectF(100, 50, 1600, 900)); };
        TouchCursor& touch = b.m().touchCursor();
        touch.trySetRemoteWindowCoords();
        // The start only schedules the reading, so nothing has been fetched yet.
        QCOMPARE(fetched, 0);
        QTRY_VERIFY(b.m().currentFrame.has_value());
        QCOMPARE(*b.m().currentFrame, QRectF(100, 50, 1600, 900));
        QCOMPARE(b.m().remoteWindowCoords.size(), 1);
        // The neighbour's window at (1600, 0), minus this frame's origin (100, 50), gives (1500,
        // -50).
        QCOMPARE(b.m().remoteWindowCoords.first().relativeOffset, QPointF(1500, -50));
        // A second start replaces the list rather than adding to it.
        touch.trySetRemoteWindowCoords();
        QTRY_COMPARE(fetched, 2);
        QCOMPARE(b.m().remoteWindowCoords.size(), 1);

        touch.clearRemoteWindowCoords();
        QVERIFY(!b.m().currentFrame);
        QVERIFY(b.m().remoteWindowCoords.isEmpty());

        // The pan ends before its reading lands, so the late result must leave the frame and the
        // list empty.
        touch.trySetRemoteWindowCoords();
        touch.clearRemoteWindowCoords();
        QTRY_COMPARE(fetched, 3);
        // One more turn of the event loop lets the late result be handled before the checks.
        QCoreApplication::processEvents();
        QVERIFY(!b.m().currentFrame);
        QVERIFY(b.m().remoteWindowCoords.isEmpty());
    }

    // In touch mode a point inside the block area is refused and reported blocked; the next
    // point outside it moves again.
    void blockAreaRefusesTouchMoves() {
        // The block area is 50 x 50 at the origin, so (10, 10) is inside it and (60, 10) is
        // outside.
        Bundle b;
        b.m().blockRect = QRectF(0, 0, 50, 50);
        TouchCursor& touch = b.m().touchCursor();
        QVERIFY2(touch.move(10, 10), "outside touch mode the area blocks nothing");
        b.ffi->ffiModel->touch = true;
        b.core.clearCalls();
        QVERIFY(touch.shouldBlock(10, 10));
        QVERIFY(!touch.move(10, 10));
        QVERIFY(touch.blocked());
        QCOMPARE(b.core.callCount("session_send_mouse"), 0);
        // The first point outside the area both moves and clears the blocked state.
        QVERIFY(touch.move(60, 10));
        QVERIFY(!touch.blocked());
        QCOMPARE(b.core.callCount("session_send_mouse"), 1);
    }

    // Checks the two built-in pointers.
    void builtInPointers() {
        const PredefinedCursor& d = preDefaultCursor();
        QCOMPARE(d.id, QString("-1"));
        QVERIFY(d.cursorData);
        QCOMPARE(d.cursorData->hotx, 16.0);
        QCOMPARE(d.cursorData->data.size(), 32 * 32 * 4);
        // The centre dot is opaque-ish blue, the corners transparent (B, G, R, A bytes).
        const QByteArray& px = d.cursorData->data;
        // Pixel (16, 16) of a 32-wide image starts at byte (16 * 32 + 16) * 4 = 2112, whose first
        // byte is blue.
        const int centre = (16 * 32 + 16) * 4;
        QCOMPARE(uchar(px[centre]), uchar(255));
        QVERIFY(uchar(px[centre + 3]) > 150);
        // Byte 3 is the alpha of the top-left corner pixel.
        QCOMPARE(uchar(px[3]), uchar(0));
        const PredefinedCursor& f = preForbiddenCursor();
        QCOMPARE(f.id, QString("-2"));
        QVERIFY(f.cursorData);
        QCOMPARE(f.cursorData->hotx, 0.0);
    }
};

// Creates the application object needed by QSignalSpy and the QTRY_ macros, then runs every slot.
QTEST_MAIN(TestCursorModel)
#include "test_cursor_model.moc"
