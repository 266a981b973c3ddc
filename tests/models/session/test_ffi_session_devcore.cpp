// The session road on the development core: a bundle starts, the simulated peer tells who it is
// and sends frames, each frame is released once, and closing in the middle of a batch is safe.
#include "await_task.h"
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/display/cursor_model.h"
#include "models/session/shared_states.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonDocument>
#include <QLibrary>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The peer id used by every slot. The shared states and the connection-type state are registered
// under it, and the first-image callback must receive it.
const QString kPeer = QStringLiteral("123456789");

// Each slot calls this right after building its DevcoreWindow and before any session starts. The
// keys given (fps, displays, version, password and so on) shape what the simulated peer then
// sends.
void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

// Counts the entries in the static call log whose operation is op and whose first argument is this
// session's id text. Calls made for other sessions are skipped, so closing two sessions still
// gives 1 for each of them.
int callsOf(const QString& op, const QString& sessionId) {
    int n = 0;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op && call.value("args").toArray().at(0).toString() == sessionId) ++n;
    return n;
}

}  // namespace

// Each slot builds its own DevcoreWindow. The call log is read through the static
// DevcoreWindow::callLog(), so every count here filters by session id text.
class TestFfiSessionDevcore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bundleReceivesPeerInfoAndFrames() {
        DevcoreWindow w(DesktopType::remote, 1);
        // Display 0 is 640x360 and display 1 is 320x200. The shown image must have display 0's
        // size, so frames of the shown display are what get decoded.
        configure(QJsonObject{{"fps", 30}, {"platform", "Windows"},
                              {"displays", QJsonArray{QJsonObject{{"x", 0}, {"y", 0}, {"width", 640}, {"height", 360}},
                                                      QJsonObject{{"x", 640}, {"y", 0}, {"width", 320}, {"height", 200}}}}});
        // The shared states and the connection-type state are registered for kPeer before start,
        // so find() later has an entry to check. The token is removed from the same registry at
        // the end.
        SharedStatesToken states = openPeerSharedStates(w.ctx(), kPeer);
        ConnectionTypeState::init(w.ctx().registry(), kPeer);
        auto ffi = std::make_unique<FFI>(w.ctx());
        int firstImages = 0;
        // The callback must run once in total even though at least three frames get decoded, so it
        // fires only for the first image.
        ffi->imageModel->callbacksOnFirstImage.append([&](const QString& peer) {
            QCOMPARE(peer, kPeer);
            ++firstImages;
        });
        ffi->start(kPeer);
        // Streaming is already true when start() returns, while the peer info and frames arrive
        // later, which is why the following checks poll with QTRY.
        QVERIFY(ffi->isStreaming());
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        QCOMPARE(ffi->ffiModel->pi.displays.size(), 2);
        QCOMPARE(ffi->ffiModel->pi.platform, QString("Windows"));
        QTRY_VERIFY(ConnectionTypeState::find(w.ctx().registry(), kPeer)->isValid());
        // The explicit 15 s timeout is longer than the default QTRY timeout, leaving room for
        // three frames from the core.
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->framesDecoded >= 3, 15000);
        QCOMPARE(firstImages, 1);
        QCOMPARE(ffi->imageModel->image()->size(), QSize(640, 360));

        // testawait::run drives the close task to its end. After that the bundle is marked closed
        // and its id is empty.
        testawait::run(ffi->close());
        QVERIFY(ffi->closed);
        QCOMPARE(ffi->id, QString());
        // Pending events are processed so that work posted during close has run before the log is
        // counted.
        QCoreApplication::processEvents();
        // Every frame shown was handed back once.
        int released = 0, released0 = 0;
        // The second argument of each session_next_rgba call is the display index. With 5 frames
        // decoded, the log must hold 5 calls for display 0 and no others.
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            if (call.value("op").toString() != "session_next_rgba") continue;
            if (call.value("args").toArray().at(0).toString() != ffi->sessionIdText()) continue;
            ++released;
            if (call.value("args").toArray().at(1).toInteger() == 0) ++released0;
        }
        // Only the shown display (0) is captured, and each of its frames was shown.
        QCOMPARE(released0, ffi->imageModel->framesDecoded);
        QCOMPARE(released, released0);
        // The core must see exactly one close for this session.
        QCOMPARE(callsOf("session_close", ffi->sessionIdText()), 1);
        // A frame was shown: the canvas state was stored.
        QCOMPARE(callsOf("session_set_ui_option", ffi->sessionIdText()), 1);
        states.removeFrom(w.ctx().registry());
    }

    // A peer without multi-session support (below 1.2.4) sends the display it captures as display
    // 0: while display 2 is current, those frames are shown all the same, at display 2's size.
    void framesOfAnotherDisplayAreShown() {
        DevcoreWindow w(DesktopType::remote, 1);
        QJsonArray displays;
        // Display i starts at x = 400 * i and is 320 + 40 * i wide: 320, 360 and 400. So display 2
        // is 400x200, the size the shown image must take.
        for (int i = 0; i < 3; ++i) displays.append(QJsonObject{{"x", i * 400}, {"y", 0}, {"width", 320 + 40 * i}, {"height", 200}});
        // Version 1.2.3 must leave isSupportMultiUiSession false, and current_display selects
        // display 2 as current.
        configure(QJsonObject{{"fps", 30}, {"version", "1.2.3"}, {"current_display", 2}, {"displays", displays}});
        auto ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        QVERIFY(!ffi->ffiModel->pi.isSupportMultiUiSession);
        QCOMPARE(ffi->ffiModel->pi.currentDisplay, 2);
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->framesDecoded >= 2, 15000);
        QCOMPARE(ffi->imageModel->image()->size(), QSize(400, 200));
        // Although display 2 is current, every frame released for this session was delivered as
        // display 0.
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            if (call.value("op").toString() == "session_next_rgba" && call.value("args").toArray().at(0).toString() == ffi->sessionIdText())
                QCOMPARE(call.value("args").toArray().at(1).toInteger(), 0);
        }
        testawait::run(ffi->close());
    }

    // The simulated peer behaves as a real one: its cursor is an image the interface reads, it
    // does not echo the interface's own pointer moves, and a file-transfer session gets the peer's
    // information but neither the waiting box, a cursor nor frames.
    void peerActsAsARealPeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", 64}, {"height", 32}}}}});
        // Per-session record: the parsed JSON of each event item, and the number of rgba items
        // received.
        struct Seen {
            QList<QJsonObject> events;
            int frames = 0;
        };
        // Adds the session synchronously, starts it and subscribes to its stream. Each rgba item
        // is counted and released at once through nextRgba with that item's field0. The Seen
        // passed in is captured by reference, so it must outlive the stream; screen and files are
        // declared before the streams for this reason.
        auto listen = [&w](const QUuid& sid, bool fileTransfer, Seen& seen) {
            w.core().sessionAddSync(sid, kPeer, fileTransfer, false, false, "", false, "", false);
            CoreStream<EventToUI> stream = w.core().sessionStart(sid, kPeer);
            stream.listen([&seen, &w, sid](const EventToUI& item) {
                if (const EventToUI_Event* e = item.event()) seen.events << QJsonDocument::fromJson(e->field0.toUtf8()).object();
                if (const EventToUI_Rgba* r = item.rgba()) {
                    ++seen.frames;
                    w.ffi().nextRgba(sid, r->field0);
                }
            });
            return stream;
        };
        // Returns the events whose "name" equals the given text, in arrival order.
        auto named = [](const Seen& seen, const QString& name) {
            QList<QJsonObject> out;
            for (const QJsonObject& e : seen.events)
                if (e.value("name").toString() == name) out << e;
            return out;
        };
        const QUuid screenSid = QUuid::createUuid();
        const QUuid filesSid = QUuid::createUuid();
        Seen screen, files;
        auto screenStream = listen(screenSid, false, screen);
        auto filesStream = listen(filesSid, true, files);
        QTRY_VERIFY(screen.frames >= 1);
        // Five pointer moves with x from 10 to 14 and y 7, sent as JSON text. The test then waits
        // for at least three more frames, so an echoed cursor_position would have had time to
        // arrive.
        for (int i = 0; i < 5; ++i)
            testawait::run(w.core().sessionSendMouse(screenSid, QStringLiteral(R"({"x":"%1","y":"7"})").arg(10 + i)));
        const int seenFrames = screen.frames;
        QTRY_VERIFY_WITH_TIMEOUT(screen.frames >= seenFrames + 3, 15000);

        QCOMPARE(named(screen, "cursor_data").size(), 1);
        QString error;
        // The single cursor_data event must parse as a cursor image with a positive size. On
        // failure, the error text becomes the test message.
        const std::optional<CursorImage> cursor = readCursorImage(named(screen, "cursor_data").first(), &error);
        QVERIFY2(cursor, qPrintable(error));
        QVERIFY(cursor->width > 0 && cursor->height > 0);
        QVERIFY(named(screen, "cursor_position").isEmpty());

        // The file-transfer session gets exactly one peer_info, but no message box, no cursor and
        // no frames.
        QCOMPARE(named(files, "peer_info").size(), 1);
        QVERIFY(named(files, "msgbox").isEmpty());
        QVERIFY(named(files, "cursor_data").isEmpty());
        QCOMPARE(files.frames, 0);
        testawait::run(w.core().sessionClose(screenSid));
        testawait::run(w.core().sessionClose(filesSid));
    }

    void releasedFrameIsPoisoned() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", 64}, {"height", 32}}}}});
        const QUuid sid = QUuid::createUuid();
        w.core().sessionAddSync(sid, kPeer, false, false, false, "", false, "", false);
        CoreStream<EventToUI> stream = w.core().sessionStart(sid, kPeer);
        stream.listen([](const EventToUI&) {});
        // Polls until the core holds a frame for display 0. At 64x32 with four bytes per pixel,
        // its size must be 8192 bytes.
        QTRY_VERIFY(w.ffi().getRgbaSize(sid, 0) > 0);
        const qint64 size = w.ffi().getRgbaSize(sid, 0);
        QCOMPARE(size, 64 * 32 * 4);
        // The view is taken before the release. After nextRgba, the same view must read as 0xDB in
        // every byte, while before it did not.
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
        // Each signal's second argument is a JSON object whose "type" names the kind of box
        // requested.
        QSignalSpy boxes(ffi->ffiModel.get(), &FfiModel::messageBoxRequested);
        ffi->start(kPeer);
        QTRY_COMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).at(1).toJsonObject().value("type").toString(), QString("input-password"));
        // A wrong password must bring a second box of type re-input-password and leave the peer
        // info unset. Only the configured password then brings peer info and frames.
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
        // The injection entry point is looked up in the core library by name. QVERIFY stops the
        // slot if it is missing.
        auto inject = reinterpret_cast<devcore_inject_session_event_fn>(
            DevcoreWindow::library().resolve(DEVCORE_INJECT_SESSION_EVENT));
        QVERIFY(inject);
        auto ffi = std::make_unique<FFI>(w.ctx());
        ffi->start(kPeer);
        QTRY_VERIFY(ffi->ffiModel->pi.isSet.value());
        const QByteArray sid = ffi->sessionIdText().toUtf8();
        // The displays list is sent as JSON text inside the event and current_display as a string,
        // both as strings in the event object.
        const QByteArray peerInfo = QJsonDocument(QJsonObject{{"name", "peer_info"}, {"platform", "Linux"},
                                                              {"current_display", "0"},
                                                              {"displays", "[{\"width\": 640, \"height\": 360}]"}})
                                        .toJson(QJsonDocument::Compact);
        // Queues 60 events, three per round over 20 rounds. Each injection must return 1.
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(inject(sid.constData(), peerInfo.constData()), 1);
            QCOMPARE(inject(sid.constData(), R"({"name":"permission","keyboard":"false"})"), 1);
            QCOMPARE(inject(sid.constData(), R"({"name":"update_privacy_mode"})"), 1);
        }
        auto flush = reinterpret_cast<devcore_flush_fn>(DevcoreWindow::library().resolve(DEVCORE_FLUSH));
        // The batch is flushed once here, and again after the bundle is dropped, so delivery also
        // happens with no bundle present.
        flush();
        // Let part of the batch start, then close and drop the bundle while the rest runs.
        const int before = ffi->handledItems();
        QTRY_VERIFY(ffi->handledItems() > before);
        auto closing = ffi->close();
        QVERIFY(ffi->closed);
        // This is the count right after close() returns and before its task is awaited, so any
        // item handled while awaiting would raise it.
        const int handledAtClose = ffi->handledItems();
        testawait::run(std::move(closing));
        QCOMPARE(ffi->handledItems(), handledAtClose);  // nothing after close is handled
        // The id text is copied before reset destroys the bundle, because it is still needed to
        // count the close call.
        const QString sessionText = ffi->sessionIdText();
        ffi.reset();
        flush();
        // Dropping the bundle must not add a second close call for the session.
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
        // A plain "close" text ends the session and marks the bundle closed.
        inject(ffi->sessionIdText().toUtf8().constData(), "close");
        QTRY_VERIFY(ffi->closed);
        const int handled = ffi->handledItems();
        // A valid event and a text that is not JSON arrive after the close event. Once flushed and
        // processed, neither may raise the handled count.
        inject(ffi->sessionIdText().toUtf8().constData(), R"({"name":"fingerprint","fingerprint":"x"})");
        inject(ffi->sessionIdText().toUtf8().constData(), "not json");
        reinterpret_cast<devcore_flush_fn>(DevcoreWindow::library().resolve(DEVCORE_FLUSH))();
        QCoreApplication::processEvents();
        QCOMPARE(ffi->handledItems(), handled);
        // close() is still awaited on the bundle that the event already closed.
        testawait::run(ffi->close());
    }
};

QTEST_MAIN(TestFfiSessionDevcore)
#include "test_ffi_session_devcore.moc"
