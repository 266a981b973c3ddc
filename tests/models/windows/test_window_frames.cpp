/*
 * Tests how window frames are saved and restored: a LastWindowPosition record is written as JSON
 * text, its size and offset are checked against the screens, its storage key depends on the build
 * type, and it is rescaled between screen scale factors for the main window, sub-windows and
 * per-peer remote-desktop windows. Other tests cover screen-list parsing, window names, Windows
 * build classes and incoming-only sizes. Most tests use WindowFixture: its fake controls log calls
 * as text such as "setFrame x,y wxh", and its clock is advanced by hand to fire delayed steps.
 * Saving writes to the fixture's localUi or peerUi maps and restoring reads them, so tests fill
 * those maps first. Two tests drive a real QWidget on the offscreen platform that main configures.
 */
#include "ui/window_context_builder.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"
#include "models/windows/window_name.h"
#include "models/windows/incoming_only_size.h"
#include "models/windows/resize_edges.h"
#include "models/windows/windows_target.h"
#include "platform/window_host.h"
#include "models/windows/state_model.h"
#include "window_fixture.h"

#include <QApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Builds the exact text a stored record should have, so one string comparison checks both the
// field values and their serialisation. l and t become offsetWidth and offsetHeight. Leaving scale
// empty gives a record with no scale factor, like the one aFrameWithoutItsScaleStaysAsStored
// restores.
QString frameText(double w, double h, double l, double t, bool max = false, bool full = false,
                  std::optional<double> scale = std::nullopt) {
    LastWindowPosition p;
    p.width = w;
    p.height = h;
    p.offsetWidth = l;
    p.offsetHeight = t;
    p.isMaximized = max;
    p.isFullscreen = full;
    p.scaleFactor = scale;
    return p.toString();
}

// Stub for WindowHost method handlers: it answers "get_remote_list" with the given text and any
// other method with an invalid QVariant. screenRectangles reuses it by renaming "get_screen_list"
// to that method.
QCoro::Task<QVariant> answerRemoteList(QString method, QString peers) {
    if (method == QLatin1String("get_remote_list")) co_return peers;
    co_return QVariant();
}

}  // namespace

class TestWindowFrames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected text fixes the key order: width, height, offsetWidth, offsetHeight,
    // isMaximized, isFullscreen. Fields never set are written as null, and an unset scaleFactor is
    // left out entirely.
    void recordTextKeepsItsOrderAndReadsBack() {
        LastWindowPosition p;
        p.width = 800;
        p.offsetHeight = -20.5;
        p.isMaximized = true;
        QCOMPARE(p.toString(),
                 QStringLiteral(R"({"width":800,"height":null,"offsetWidth":null,"offsetHeight":-20.5,"isMaximized":true,"isFullscreen":null})"));
        // Reading the written text back must give an equal record, nulls included, so null reads
        // as an absent value rather than zero.
        QCOMPARE(LastWindowPosition::loadFromString(p.toString()), std::optional<LastWindowPosition>(p));
        // An empty string, a JSON array instead of an object, malformed JSON and a width of the
        // wrong type each give no record at all.
        QVERIFY(!LastWindowPosition::loadFromString(QString()));
        QVERIFY(!LastWindowPosition::loadFromString("[1,2]"));
        QVERIFY(!LastWindowPosition::loadFromString("{not json"));
        QVERIFY(!LastWindowPosition::loadFromString(R"({"width":"wide"})"));
    }

    // Width 0 and width 7000 both fall back to 1280 while the valid height 600 is kept, so each
    // dimension is checked on its own. A missing height becomes 720, and 1 and 6480 still pass
    // unchanged.
    void restoredSize_data() {
        QTest::addColumn<QVariant>("width");
        QTest::addColumn<QVariant>("height");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("kept") << QVariant(800.0) << QVariant(600.0) << QSizeF(800, 600);
        QTest::newRow("width 0") << QVariant(0.0) << QVariant(600.0) << QSizeF(1280, 600);
        QTest::newRow("width 7000") << QVariant(7000.0) << QVariant(600.0) << QSizeF(1280, 600);
        QTest::newRow("height missing") << QVariant(800.0) << QVariant() << QSizeF(800, 720);
        QTest::newRow("limits kept") << QVariant(1.0) << QVariant(6480.0) << QSizeF(1, 6480);
    }
    void restoredSize() {
        QFETCH(QVariant, width);
        QFETCH(QVariant, height);
        QFETCH(QSizeF, size);
        // Turns an invalid QVariant into nullopt, so the "height missing" row reaches the function
        // as an absent value instead of 0.
        auto opt = [](const QVariant& v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
        QCOMPARE(adjustRestoreMainWindowSize(opt(width), opt(height)), size);
    }

    // Rows without screens fit a 3840-wide area in which part of the window must stay visible.
    // 3835 plus 10 passes 3840 and is rejected. A y of -1 is rejected. -795 + 800 leaves only 5
    // pixels and is rejected, while -789 + 800 leaves 11 and is accepted.
    void restoredOffset_data() {
        QTest::addColumn<bool>("withScreens");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("ratio");
        QTest::newRow("no screens, inside") << false << QPointF(100, 100) << 800.0 << true << 1.0;
        QTest::newRow("no screens, 3835 + 10 beyond 3840") << false << QPointF(3835, 100) << 800.0 << false << 0.0;
        QTest::newRow("no screens, above the top") << false << QPointF(100, -1) << 800.0 << false << 0.0;
        QTest::newRow("no screens, wholly left") << false << QPointF(-795, 100) << 800.0 << false << 0.0;
        QTest::newRow("no screens, partly left") << false << QPointF(-789, 100) << 800.0 << true << 1.0;
        // x 2000 lies on the second screen (1920 to 3200), so the ratio reported is that screen's
        // 2.0. At x 1920, which is on both screens' edge, the later screen in the list wins.
        QTest::newRow("second screen's ratio") << true << QPointF(2000, 100) << 800.0 << true << 2.0;
        QTest::newRow("shared edge takes the later screen") << true << QPointF(1920, 0) << 800.0 << true << 2.0;
        // 3195 plus 10 passes the right end of the union at 3200. y 1036 plus 10 passes the first
        // screen's visible bottom at 1040, since the task bar takes the last 40 pixels of 1080.
        QTest::newRow("beyond the union") << true << QPointF(3195, 100) << 800.0 << false << 0.0;
        QTest::newRow("below the task bar") << true << QPointF(100, 1036) << 800.0 << false << 0.0;
    }
    void restoredOffset() {
        QFETCH(bool, withScreens);
        QFETCH(QPointF, offset);
        QFETCH(double, width);
        QFETCH(bool, accepted);
        QFETCH(double, ratio);
        WindowFixture f;
        if (withScreens) {
            f.screens->list = {ScreenInfo{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040), 1.0},
                               ScreenInfo{QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 1024), 2.0}};
        }
        const auto result = adjustRestoreMainWindowOffset(offset.x(), offset.y(), width);
        QCOMPARE(result.has_value(), accepted);
        if (accepted) {
            QCOMPARE(result->offset, offset);
            QCOMPARE(result->devicePixelRatio, ratio);
        }
        // A missing x is rejected whatever the row, so this check does not depend on the table.
        QVERIFY(!adjustRestoreMainWindowOffset(std::nullopt, 10.0, width));
    }

    // The key is "wm_", then "incoming_" or "outgoing_" if that build flag is set, then the type
    // name. When both flags are set, incoming takes precedence.
    void framePrefixFollowsTheBuild_data() {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << false << false << "wm_RemoteDesktop";
        QTest::newRow("incoming-only") << true << false << "wm_incoming_RemoteDesktop";
        QTest::newRow("outgoing-only") << false << true << "wm_outgoing_RemoteDesktop";
        QTest::newRow("both") << true << true << "wm_incoming_RemoteDesktop";
    }
    void framePrefixFollowsTheBuild() {
        QFETCH(bool, incoming);
        QFETCH(bool, outgoing);
        QFETCH(QString, key);
        WindowFixture f;
        f.core->incomingOnly = incoming;
        f.core->outgoingOnly = outgoing;
        QCOMPARE(windowFrameKey(f.mainContext, WindowType::RemoteDesktop), key);
    }

    void mainWindowSaving() {
        WindowFixture f;
        // The first save stores the current normal frame as it is: 900 x 700 at 40, 50.
        f.mainControl->currentFrame = QRectF(40, 50, 900, 700);
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::Main));
        QCOMPARE(f.core->localUi.value("wm_Main"), frameText(900, 700, 40, 50));

        // Maximised: the previous normal frame is kept and the flag set.
        f.mainControl->maximized = true;
        f.mainControl->currentFrame = QRectF(0, 0, 1920, 1040);
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::Main));
        // The maximised 1920 x 1040 frame is not stored. The earlier 900 x 700 at 40, 50 stays and
        // only isMaximized becomes true, so a later restore can un-maximise to a usable size.
        QCOMPARE(f.core->localUi.value("wm_Main"), frameText(900, 700, 40, 50, true));

        // Incoming-only builds never save the maximised state.
        f.core->incomingOnly = true;
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::Main));
        // The incoming-only save goes to its own key, so it does not overwrite wm_Main. It stores
        // the current 1920 x 1040 frame with the maximised flag false.
        QCOMPARE(f.core->localUi.value("wm_incoming_Main"), frameText(1920, 1040, 0, 0));
    }

    // A position past -10000 or 10000 on either axis is refused. A maximised window with no
    // earlier normal frame is refused too, because there is no normal frame to keep. Every row
    // expects localUi to stay empty.
    void savingIsRefused_data() {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("position beyond -10000") << QRectF(-12000, 0, 800, 600) << false;
        QTest::newRow("position beyond 10000") << QRectF(0, 10001, 800, 600) << false;
        QTest::newRow("maximised without a stored frame") << QRectF(0, 0, 800, 600) << true;
    }
    void savingIsRefused() {
        QFETCH(QRectF, frame);
        QFETCH(bool, maximized);
        WindowFixture f;
        f.mainControl->currentFrame = frame;
        f.mainControl->maximized = maximized;
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::Main));
        QVERIFY(f.core->localUi.isEmpty());
    }

    void subWindowSaving() {
        WindowFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        // A sub-window type without an id saves nothing.
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::FileTransfer));
        QVERIFY(f.core->localUi.isEmpty());
        // A hidden window whose frame cannot be read saves nothing.
        f.subControl(id).frameReadable = false;
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::FileTransfer, id));
        QVERIFY(f.core->localUi.isEmpty());

        f.subControl(id).frameReadable = true;
        f.subControl(id).currentFrame = QRectF(10, 20, 1000, 800);
        // Saved from the sub-window's own context, the frame goes to the shared key
        // wm_FileTransfer. The id is not part of the key.
        QCoro::waitFor(saveWindowPosition(f.sub(id), WindowType::FileTransfer, id));
        QCOMPARE(f.core->localUi.value("wm_FileTransfer"), frameText(1000, 800, 10, 20));
    }

    // The main window closing a full-screen sub-window saves that window's full-screen state.
    void mainWindowSavesTheSubWindowsOwnFullScreenState() {
        WindowFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        f.core->localUi.insert("wm_FileTransfer", frameText(1000, 800, 10, 20));
        f.subControl(id).fullScreen = true;
        f.subControl(id).currentFrame = QRectF(0, 0, 1920, 1080);
        // The main context is not full screen, so the isFullscreen flag stored below can only come
        // from the sub-window's own control.
        QVERIFY(!f.mainContext.state().fullscreen());
        QCoro::waitFor(saveWindowPosition(f.mainContext, WindowType::FileTransfer, id));
        // The stored 1000 x 800 at 10, 20 is kept and only isFullscreen turns true. The 1920 x
        // 1080 full-screen frame is never written.
        QCOMPARE(f.core->localUi.value("wm_FileTransfer"), frameText(1000, 800, 10, 20, false, true));
    }

    void remoteDesktopSavingPerPeer() {
        WindowFixture f;
        const int id = f.addSubWindow(WindowType::RemoteDesktop);
        // The handler reports the peers "p1,p2", so one save writes a record into each peer's own
        // peerUi map.
        WindowHost::instance().setMethodHandler(id, [](const QString& m, const QVariant&, int) { return answerRemoteList(m, "p1,p2"); });
        f.core->peerUi["p2"].insert("wm_RemoteDesktop", R"({"width":700,"height":null,"offsetWidth":5,"offsetHeight":6,"isMaximized":false,"isFullscreen":false})");
        f.subControl(id).currentFrame = QRectF(30, 40, 1100, 900);
        QCoro::waitFor(saveWindowPosition(f.sub(id), WindowType::RemoteDesktop, id));
        QCOMPARE(f.core->peerUi["p1"].value("wm_RemoteDesktop"), frameText(1100, 900, 30, 40));
        // p2's older record (700 wide at 5, 6) is overwritten in full, because the window is not
        // maximised.
        QCOMPARE(f.core->peerUi["p2"].value("wm_RemoteDesktop"), frameText(1100, 900, 30, 40));

        // Maximised: each peer keeps its frame, missing parts come from the new record, flags change.
        f.core->peerUi["p2"].insert("wm_RemoteDesktop", R"({"width":700,"height":null,"offsetWidth":5,"offsetHeight":6,"isMaximized":false,"isFullscreen":false})");
        f.subControl(id).maximized = true;
        QCoro::waitFor(saveWindowPosition(f.sub(id), WindowType::RemoteDesktop, id));
        // p2 keeps its width 700 and offsets 5, 6, and its null height is filled from the current
        // frame's 900. p1 keeps the 1100 x 900 at 30, 40 written by the first save.
        QCOMPARE(f.core->peerUi["p2"].value("wm_RemoteDesktop"), frameText(700, 900, 5, 6, true, false));
        QCOMPARE(f.core->peerUi["p1"].value("wm_RemoteDesktop"), frameText(1100, 900, 30, 40, true, false));
    }

    // Expected call logs: a normal record sets its size at 0,0 and then moves to the offset. A
    // maximised record keeps the current 800 x 600, places it at the offset and then maximises.
    // Incoming-only builds never apply the stored size. Outgoing-only builds apply it but never
    // maximise. An offset of 5000 is off screen, so the window is sized and then centred. An empty
    // or unreadable record makes no calls.
    void mainWindowRestoring_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QStringList>("calls");
        const QString normal = frameText(900, 700, 40, 50);
        const QString maximized = frameText(900, 700, 40, 50, true);
        QTest::newRow("normal") << normal << false << false << QStringList{"setFrame 0,0 900x700", "setFrame 40,50 900x700"};
        QTest::newRow("maximised: placed, then maximised") << maximized << false << false << QStringList{"setFrame 40,50 800x600", "maximize"};
        QTest::newRow("incoming-only keeps its size") << normal << true << false << QStringList{"setFrame 40,50 800x600"};
        QTest::newRow("incoming-only never maximises") << maximized << true << false << QStringList{"setFrame 40,50 800x600"};
        QTest::newRow("outgoing-only sets the size") << normal << false << true << QStringList{"setFrame 0,0 900x700", "setFrame 40,50 900x700"};
        QTest::newRow("outgoing-only never maximises") << maximized << false << true << QStringList{"setFrame 40,50 800x600"};
        QTest::newRow("off-screen offset: centred") << frameText(900, 700, 5000, 50) << false << false
                                                    << QStringList{"setFrame 0,0 900x700", "center"};
        QTest::newRow("nothing stored") << QString() << false << false << QStringList{};
        QTest::newRow("unreadable record") << "garbage" << false << false << QStringList{};
    }
    void mainWindowRestoring() {
        QFETCH(QString, record);
        QFETCH(bool, incoming);
        QFETCH(bool, outgoing);
        QFETCH(QStringList, calls);
        WindowFixture f;
        f.core->incomingOnly = incoming;
        f.core->outgoingOnly = outgoing;
        // The record is stored under whatever key the build flags pick, so every row reads its own
        // record.
        f.core->localUi.insert(windowFrameKey(f.mainContext, WindowType::Main), record);
        // This 800 x 600 is the size placement keeps when the stored size is not applied, which is
        // why it appears in the expected calls.
        f.mainControl->currentFrame = QRectF(0, 0, 800, 600);
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::Main));
        QCOMPARE(f.mainControl->calls, calls);
    }

    void restoringCanBeSwitchedOff() {
        WindowFixture f;
        // With restoring switched off, a valid stored record still produces no calls at all.
        f.core->restoreDisabled = "1";
        f.core->localUi.insert("wm_Main", frameText(900, 700, 40, 50));
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::Main));
        QVERIFY(f.mainControl->calls.isEmpty());
    }

    void mainWindowOffsetFollowsTheScaleOfItsScreen() {
        WindowFixture f;
        f.screens->list = {ScreenInfo{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080), 1.0},
                           ScreenInfo{QRectF(1920, 0, 1920, 1080), QRectF(1920, 0, 1920, 1080), 2.0}};
        // Saved on the first screen (ratio 1); the window now sits on the second (scale 2).
        f.core->localUi.insert("wm_Main", frameText(800, 600, 100, 200));
        // The window now lies at x 2000, on the scale-2 screen.
        f.mainControl->currentFrame = QRectF(2000, 10, 800, 600);
        f.mainControl->currentScreenScale = true;
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::Main));
        // With per-screen scale in effect, the offset saved at ratio 1 is divided by the screen's
        // 2: 100, 200 becomes 50, 100. The size 800 x 600 is not changed.
        QCOMPARE(f.mainControl->calls.last(), QStringLiteral("setFrame 50,100 800x600"));

        // In one logical space across screens the saved position is used as it is.
        f.mainControl->currentScreenScale = false;
        f.mainControl->currentFrame = QRectF(2000, 10, 800, 600);
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::Main));
        // With currentScreenScale false, the offset is not divided, so 100, 200 comes back
        // unchanged.
        QCOMPARE(f.mainControl->calls.last(), QStringLiteral("setFrame 100,200 800x600"));
    }

    // A frame saved at one scale comes back at the same size on the screen at another (a
    // start at scale 2 fills a 1600 x 1000 screen with 800 x 500; at scale 1 that is the whole
    // 1600 x 1000 again, not 800 x 500 in the corner), for the main window and a sub-window.
    void aFrameComesBackAtItsSizeOnTheScreenAtAnotherScale_data() {
        // Each row multiplies the offset and size by savedScale / nowScale. 800 x 500 saved at
        // scale 2 and restored at scale 1 becomes 1600 x 1000. 1200 x 800 at 200, 100 restored at
        // scale 2 halves to 600 x 400 at 100, 50. The file window's 700 x 450 at 50, 20 doubles to
        // 1400 x 900 at 100, 40. With the same scale it stays as it was.
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("savedScale");
        QTest::addColumn<QRectF>("savedFrame");
        QTest::addColumn<double>("nowScale");
        QTest::addColumn<QString>("restored");
        QTest::newRow("main, scale 2 then 1") << int(WindowType::Main) << 2.0 << QRectF(0, 0, 800, 500) << 1.0
                                              << "setFrame 0,0 1600x1000";
        QTest::newRow("main, scale 1 then 2") << int(WindowType::Main) << 1.0 << QRectF(200, 100, 1200, 800) << 2.0
                                              << "setFrame 100,50 600x400";
        QTest::newRow("file window, scale 2 then 1") << int(WindowType::FileTransfer) << 2.0 << QRectF(50, 20, 700, 450) << 1.0
                                                 << "setFrame 100,40 1400x900";
        QTest::newRow("file window, same scale") << int(WindowType::FileTransfer) << 2.0 << QRectF(50, 20, 700, 450) << 2.0
                                             << "setFrame 50,20 700x450";
    }
    void aFrameComesBackAtItsSizeOnTheScreenAtAnotherScale() {
        QFETCH(int, type);
        QFETCH(double, savedScale);
        QFETCH(QRectF, savedFrame);
        QFETCH(double, nowScale);
        QFETCH(QString, restored);
        const WindowType kind = WindowType(type);
        // Makes one screen of fixed 1600 x 1000 device pixels, so its logical size shrinks as the
        // scale grows: 800 x 500 at scale 2.
        auto screenAt = [](double scale) {
            const QRectF r(0, 0, 1600 / scale, 1000 / scale);
            return QList<ScreenInfo>{ScreenInfo{r, r, scale}};
        };
        WindowFixture f;
        // The main window has no sub-window id. Other types get a new sub-window, and the control,
        // context and optional id all follow from that choice.
        const int id = kind == WindowType::Main ? 0 : f.addSubWindow(kind);
        FakeWindowControl& control = kind == WindowType::Main ? *f.mainControl : f.subControl(id);
        WindowContext& ctx = kind == WindowType::Main ? f.mainContext : f.sub(id);
        std::optional<int> windowId = kind == WindowType::Main ? std::nullopt : std::optional<int>(id);

        f.screens->list = screenAt(savedScale);
        control.currentFrame = savedFrame;
        QCoro::waitFor(saveWindowPosition(ctx, kind, windowId));
        const auto saved = LastWindowPosition::loadFromString(f.core->localUi.value(windowFrameKey(ctx, kind)));
        QVERIFY(saved);
        // The save records the scale of the screen the frame was on. The restore depends on it to
        // rescale.
        QCOMPARE(saved->scaleFactor, std::optional<double>(savedScale));

        f.screens->list = screenAt(nowScale);
        // The window is moved to a different frame and the log is cleared, so the last call can
        // only come from this restore.
        control.currentFrame = QRectF(0, 0, 400, 300);
        control.calls.clear();
        QCoro::waitFor(restoreWindowPosition(ctx, kind, windowId));
        QCOMPARE(control.calls.last(), restored);
    }

    // A record of an older version has no scale: it comes back as it was stored.
    void aFrameWithoutItsScaleStaysAsStored() {
        WindowFixture f;
        // A single scale-2 screen: if the missing scale were taken as 1, the frame would be
        // halved.
        f.screens->list = {ScreenInfo{QRectF(0, 0, 800, 500), QRectF(0, 0, 800, 500), 2.0}};
        f.core->localUi.insert("wm_Main", frameText(700, 400, 10, 20));
        f.mainControl->currentFrame = QRectF(0, 0, 400, 300);
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::Main));
        // The stored 700 x 400 at 10, 20 comes back without rescaling.
        QCOMPARE(f.mainControl->calls.last(), QStringLiteral("setFrame 10,20 700x400"));
    }

    // The rows fit a step of 56. The shared frame at 100, 100 moves by 2 x 56 for window 2 to 212,
    // 212, and by another 56 for display 1 to 268, 268. A peer's own frame at 300, 310 is not
    // moved for the window number, but display 1 still moves it by 56 to 356, 366. The size always
    // comes from the chosen record.
    void remoteDesktopCascade_data() {
        QTest::addColumn<bool>("peerFrame");
        QTest::addColumn<QVariant>("display");
        QTest::addColumn<QString>("call");
        QTest::newRow("window 2, no peer frame") << false << QVariant() << "setFrame 212,212 1000x700";
        QTest::newRow("window 2, display 1") << false << QVariant(1) << "setFrame 268,268 1000x700";
        QTest::newRow("peer's own frame") << true << QVariant() << "setFrame 300,310 900x600";
        QTest::newRow("peer's own frame, display 1") << true << QVariant(1) << "setFrame 356,366 900x600";
    }
    void remoteDesktopCascade() {
        QFETCH(bool, peerFrame);
        QFETCH(QVariant, display);
        QFETCH(QString, call);
        WindowFixture f;
        // The first sub-window only takes number 1, so the second one is number 2, as checked
        // below.
        f.addSubWindow();
        const int two = f.addSubWindow();
        f.core->localUi.insert("wm_RemoteDesktop", frameText(1000, 700, 100, 100));
        if (peerFrame) f.core->peerUi["peer"].insert("wm_RemoteDesktop", frameText(900, 600, 300, 310));
        QCOMPARE(two, 2);
        QCoro::waitFor(restoreWindowPosition(f.sub(two), WindowType::RemoteDesktop, two, "peer",
                                             display.isValid() ? std::optional<int>(display.toInt()) : std::nullopt));
        QCOMPARE(f.subControl(two).calls, QStringList{call});
    }

    void subWindowFullScreenAndMaximisedAfterTheDelay() {
        WindowFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        f.core->localUi.insert("wm_FileTransfer", frameText(1000, 700, 100, 100, false, true));
        // Restored by the window itself: its own state goes full screen 300 ms later.
        QCoro::waitFor(restoreWindowPosition(f.sub(id), WindowType::FileTransfer, id));
        QCOMPARE(f.subControl(id).calls, QStringList{"setFrame 100,100 1000x700"});
        // At 299 ms the state is still not full screen. The step fires at exactly 300 ms.
        f.clock.advance(299);
        QVERIFY(!(f.sub(id)).state().fullscreen());
        f.clock.advance(1);
        QVERIFY((f.sub(id)).state().fullscreen());
        QCOMPARE(f.subControl(id).calls.last(), QStringLiteral("setFullScreen true"));

        // Restored by the main window: the sub-window is told "set_fullscreen" with "true".
        const int other = f.addSubWindow(WindowType::FileTransfer);
        QStringList got;
        // Logs the method, its argument and the sender's id, so the test can check the message
        // sent from the main window, whose id is 0.
        WindowHost::instance().setMethodHandler(other, [&got](const QString& m, const QVariant& a, int from) {
            got << QStringLiteral("%1 %2 %3").arg(m, a.toString()).arg(from);
            return answerRemoteList(m, QString());
        });
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::FileTransfer, other));
        f.clock.advance(300);
        // QTRY_COMPARE runs the event loop while it polls, giving the message time to arrive after
        // the clock has fired the delay.
        QTRY_COMPARE(got, QStringList{"set_fullscreen true 0"});

        f.core->localUi.insert("wm_FileTransfer", frameText(1000, 700, 100, 100, true, false));
        QCoro::waitFor(restoreWindowPosition(f.mainContext, WindowType::FileTransfer, other));
        // A maximised record also waits for the delay: the control is not maximised until the
        // clock passes 300 ms.
        QVERIFY(!f.subControl(other).maximized);
        f.clock.advance(300);
        QVERIFY(f.subControl(other).maximized);
    }

    void newConnectionFrame() {
        WindowFixture f;
        const int id = f.addSubWindow();
        f.core->localUi.insert("wm_RemoteDesktop", frameText(1000, 700, 100, 100));
        // A window that had tabs before keeps its frame.
        QCoro::waitFor(setNewConnectWindowFrame(f.sub(id), id, "peer", 1, std::nullopt, std::nullopt));
        QVERIFY(f.subControl(id).calls.isEmpty());
        QCoro::waitFor(setNewConnectWindowFrame(f.sub(id), id, "peer", 0, std::nullopt, std::nullopt));
        // With 0, the stored frame is applied in exactly one setFrame call.
        QCOMPARE(f.subControl(id).callsOf("setFrame").size(), 1);
        // With a screen: 600 x 400 at 30, 30 from its corner, then full screen.
        f.subControl(id).calls.clear();
        QCoro::waitFor(setNewConnectWindowFrame(f.sub(id), id, "peer", 3, std::nullopt, QRectF(1920, 0, 1920, 1080)));
        // With a screen rectangle given, the window is placed at that screen's corner plus 30 on
        // each axis (1920 + 30, 0 + 30) at 600 x 400. Full screen follows after the usual 300 ms.
        QCOMPARE(f.subControl(id).calls, QStringList{"setFrame 1950,30 600x400"});
        f.clock.advance(300);
        QVERIFY((f.sub(id)).state().fullscreen());
    }

    void alreadyFullScreenOnTheScreenStays() {
        WindowFixture f;
        const int id = f.addSubWindow();
        (f.sub(id)).state().setFullscreen(true);
        f.subControl(id).calls.clear();
        f.subControl(id).currentFrame = QRectF(1920, 0, 1920, 1080);
        // The window is already full screen and its frame equals the target screen, so nothing is
        // moved or re-applied.
        QCoro::waitFor(tryMoveToScreenAndSetFullscreen(f.sub(id), QRectF(1920, 0, 1920, 1080)));
        QVERIFY(f.subControl(id).calls.isEmpty());
        // Without a target screen, no call is made either.
        QCoro::waitFor(tryMoveToScreenAndSetFullscreen(f.sub(id), std::nullopt));
        QVERIFY(f.subControl(id).calls.isEmpty());
    }

    void screenRectangles() {
        WindowFixture f;
        // Entries use x, y, w, h. The negative y of the second screen is kept as it is.
        f.core->displayText = R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":1920,"y":-100,"w":1280,"h":1024}])";
        QCOMPARE(QCoro::waitFor(getScreenRectList(f.mainContext)),
                 (QList<QRectF>{QRectF(0, 0, 1920, 1080), QRectF(1920, -100, 1280, 1024)}));
        f.core->displayText = R"([{"x":0,"y":0,"w":1920,"h":1080},{"x":"bad"}])";
        // An entry with a bad field is dropped, but the valid entries around it are still
        // returned.
        QCOMPARE(getScreenListNotWayland(f.mainContext), QList<QRectF>{QRectF(0, 0, 1920, 1080)});
        f.core->displayText = "not json";
        // Text that is not JSON gives an empty list, not an error.
        QVERIFY(getScreenListNotWayland(f.mainContext).isEmpty());

        // Wayland: the main window reads its screens; a sub-window asks the main window.
        f.core->wayland = true;
        f.screens->list = {ScreenInfo{QRectF(0, 0, 100, 50), QRectF(0, 0, 100, 40), 1.0}};
        // On Wayland, the main window reads its own screens and uses the full frame 100 x 50, not
        // the 100 x 40 visible frame.
        QCOMPARE(QCoro::waitFor(getScreenRectList(f.mainContext)), QList<QRectF>{QRectF(0, 0, 100, 50)});
        const int id = f.addSubWindow();
        f.sub(id).desktopType = DesktopType::remote;
        // A remote sub-window sends "get_screen_list" to the main window. The reply's frame, given
        // as l, t, r, b, becomes the rectangle 0, 0, 300 x 200.
        WindowHost::instance().setMethodHandler(WindowHost::kMainWindowId, [](const QString& m, const QVariant&, int) {
            return answerRemoteList(m == "get_screen_list" ? "get_remote_list" : m,
                                    R"([{"frame":{"l":0,"t":0,"r":300,"b":200},"visibleFrame":{"l":0,"t":0,"r":300,"b":190},"scaleFactor":1}])");
        });
        QCOMPARE(QCoro::waitFor(getScreenRectList(f.sub(id))), QList<QRectF>{QRectF(0, 0, 300, 200)});
        // Clears the handler on the shared WindowHost instance so later tests do not get this
        // answer.
        WindowHost::instance().setMethodHandler(WindowHost::kMainWindowId, {});
    }

    // screen_rect is read as corners l, t, r, b. A string in any of them, a value that is not a
    // map, or a missing key gives no rectangle.
    void requestScreenRect_data() {
        QTest::addColumn<QString>("params");
        QTest::addColumn<QVariant>("rect");
        QTest::newRow("none") << R"({"type":1})" << QVariant();
        QTest::newRow("given") << R"({"screen_rect":{"l":10,"t":20,"r":110,"b":220.5}})" << QVariant(QRectF(QPointF(10, 20), QPointF(110, 220.5)));
        QTest::newRow("not numbers") << R"({"screen_rect":{"l":"10","t":20,"r":110,"b":220}})" << QVariant();
        QTest::newRow("not a map") << R"({"screen_rect":5})" << QVariant();
    }
    void requestScreenRect() {
        QFETCH(QString, params);
        QFETCH(QVariant, rect);
        const auto got = parseParamScreenRect(QJsonDocument::fromJson(params.toUtf8()).object().toVariantMap());
        QCOMPARE(got.has_value(), rect.isValid());
        if (got) QCOMPARE(*got, rect.toRectF());
    }

    void windowNames() {
        WindowFixture f;
        f.core->name = "Acme";
        // The main window's title is the name alone. Other types put their label and " - " in
        // front of it.
        QCOMPARE(getWindowName(f.mainContext), QStringLiteral("Acme"));
        QCOMPARE(getWindowName(f.mainContext, WindowType::FileTransfer), QStringLiteral("File Transfer - Acme"));
        QCOMPARE(getWindowName(f.mainContext, WindowType::PortForward), QStringLiteral("Port Forward - Acme"));
        const int id = f.addSubWindow(WindowType::RemoteDesktop);
        // With no type passed, a sub-window's title comes from its own context's type.
        QCOMPARE(getWindowName(f.sub(id)), QStringLiteral("Remote Desktop - Acme"));
    }

    // 22000 is the first build classed as w11, and everything down to 10240 is w10. 9600 is w8_1
    // and 9200 is w8. 7601 is w7, while 7600 is already vista, as is 6002. 2600 is xp.
    void windowsVersionClass_data() {
        QTest::addColumn<int>("build");
        QTest::addColumn<int>("target");
        QTest::newRow("22000") << 22000 << int(WindowsTarget::w11);
        QTest::newRow("21999") << 21999 << int(WindowsTarget::w10);
        QTest::newRow("10240") << 10240 << int(WindowsTarget::w10);
        QTest::newRow("9600") << 9600 << int(WindowsTarget::w8_1);
        QTest::newRow("9200") << 9200 << int(WindowsTarget::w8);
        QTest::newRow("7601") << 7601 << int(WindowsTarget::w7);
        QTest::newRow("7600") << 7600 << int(WindowsTarget::vista);
        QTest::newRow("6002") << 6002 << int(WindowsTarget::vista);
        QTest::newRow("2600") << 2600 << int(WindowsTarget::xp);
    }
    void windowsVersionClass() {
        QFETCH(int, build);
        QFETCH(int, target);
        QCOMPARE(int(getWindowsTarget(build)), target);
        // In this table, compatible UI mode is on only for the w7 row.
        QCOMPARE(useCompatibleUiMode(build), target == int(WindowsTarget::w7));
    }

    // A real main window on the offscreen platform's two screens: its frame on the second
    // screen is saved, and restored there after the window was moved to the first.
    void realMainWindowComesBackToItsScreen() {
        WindowHost host;
        // Puts the test's own host in place of the shared instance and restores the earlier one at
        // the end.
        WindowHost* previous = WindowHost::setInstance(&host);
        auto core = std::make_shared<WindowCoreScript>();
        WindowContext ctx;
        buildWindowContext(ctx);
        ctx.setCore(&core->kestrine);
        QWidget window;
        host.setMainWindow(&ctx, &window);
        WindowControl* control = host.control(WindowHost::kMainWindowId);
        // The two screens come from the offscreen configuration that main writes.
        QCOMPARE(host.screens().screens().size(), 2);

        control->setFrame(QRectF(2100, 150, 900, 600));
        control->show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoro::waitFor(saveWindowPosition(ctx, WindowType::Main));
        // 2100, 150 lies on screen B, which starts at x 1920 with dpr 2, so the record carries
        // scale 2.0 and the frame as set.
        QCOMPARE(core->localUi.value("wm_Main"), frameText(900, 600, 2100, 150, false, false, 2.0));

        control->setFrame(QRectF(50, 50, 400, 300));
        QCoro::waitFor(restoreWindowPosition(ctx, WindowType::Main));
        // After the window is moved to the first screen, the restore takes it back to the saved
        // frame on screen B.
        QCOMPARE(*control->frame(), QRectF(2100, 150, 900, 600));

        // Maximised: the normal frame is saved with the flag, and the restore maximises again.
        control->maximize();
        QTRY_VERIFY(control->isMaximized());
        QCoro::waitFor(saveWindowPosition(ctx, WindowType::Main));
        // While maximised, the save keeps the normal 900 x 600 at 2100, 150 and sets only
        // isMaximized.
        QCOMPARE(core->localUi.value("wm_Main"), frameText(900, 600, 2100, 150, true, false, 2.0));
        control->unmaximize();
        control->setFrame(QRectF(50, 50, 400, 300));
        QCoro::waitFor(restoreWindowPosition(ctx, WindowType::Main));
        QTRY_VERIFY(control->isMaximized());
        // The maximised frame's centre lies in screen B's logical area, so the restore first
        // placed the window on B and then maximised it there.
        QVERIFY(QRectF(1920, 0, 1600, 900).contains(control->frame()->center()));
        WindowHost::setInstance(previous);
    }

    // The user's frame saved at scale 1 (960 x 640 at 320, 180) opened at scale 2 in a real window
    // whose content needs 686 x 488: the whole window lies on the screen, moved, and shrunk only
    // where the screen is smaller than that minimum (1024 x 768 at scale 2 is 512 x 384), and it
    // stays so once shown. While it keeps that frame the user's is not saved over, so back at
    // scale 1 the window opens as the user left it; a frame the user gives it is saved.
    void aFrameFromAnotherScaleOpensWhollyOnTheScreen_data() {
        QTest::addColumn<QSizeF>("pixels");
        QTest::addColumn<QRectF>("atScale2");
        QTest::addColumn<QRectF>("backAtScale1");
        // At scale 2 the user's frame halves to 480 x 320 at 160, 90. It grows to the content's
        // 686 x 488 and moves to fit within 800 x 500, to x 800 - 686 = 114 and y 500 - 488 = 12.
        // On 512 x 384 the minimum cannot fit, so the window takes the whole screen at 0, 0.
        QTest::newRow("1600 x 1000") << QSizeF(1600, 1000) << QRectF(114, 12, 686, 488) << QRectF(320, 180, 960, 640);
        // Back at scale 1, the 960 x 640 frame fits 1600 x 1000 as stored. On 1024 x 768 it is
        // moved in to x 1024 - 960 = 64 and y 768 - 640 = 128.
        QTest::newRow("1024 x 768") << QSizeF(1024, 768) << QRectF(0, 0, 512, 384) << QRectF(64, 128, 960, 640);
    }
    void aFrameFromAnotherScaleOpensWhollyOnTheScreen() {
        QFETCH(QSizeF, pixels);
        QFETCH(QRectF, atScale2);
        QFETCH(QRectF, backAtScale1);
        WindowHost host;
        // Restores the earlier host in its destructor, so the shared instance is reset even when a
        // failing check leaves the test early.
        struct Previous {
            WindowHost* host;
            ~Previous() { WindowHost::setInstance(host); }
        } previous{WindowHost::setInstance(&host)};
        auto screens = std::make_shared<FakeScreenList>();
        host.setScreens(screens);
        auto atScale = [&](double scale) {
            // The screen's logical size is its pixel size divided by scale: 1600 x 1000 at scale 2
            // is 800 x 500.
            const QRectF area(QPointF(0, 0), pixels / scale);
            screens->list = {ScreenInfo{area, area, scale}};
        };
        auto core = std::make_shared<WindowCoreScript>();
        WindowContext ctx;
        buildWindowContext(ctx);
        ctx.setCore(&core->kestrine);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* content = new QWidget;
        content->setMinimumSize(686, 488);
        layout->addWidget(content);
        host.setMainWindow(&ctx, &window);
        WindowControl& control = *host.control(WindowHost::kMainWindowId);
        const QString usersFrame = frameText(960, 640, 320, 180, false, false, 1.0);
        core->localUi.insert("wm_Main", usersFrame);

        atScale(2);
        QCoro::waitFor(restoreWindowPosition(ctx, WindowType::Main));
        QCOMPARE(*control.frame(), atScale2);
        // Shown and made resizable as the main window's start does, its layout run.
        control.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setResizable(ctx, true);
        // Runs the pending layout requests so the content's minimum size is applied before the
        // frame is checked again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(*control.frame(), atScale2);
        QCoro::waitFor(saveWindowPosition(ctx, WindowType::Main));
        // The window still has the frame the restore gave it, so the save leaves the user's stored
        // frame as it was.
        QCOMPARE(core->localUi.value("wm_Main"), usersFrame);

        atScale(1);
        QCoro::waitFor(restoreWindowPosition(ctx, WindowType::Main));
        QCOMPARE(*control.frame(), backAtScale1);
        // A frame set on purpose replaces the restored one, so the next save writes it with scale
        // 1.
        control.setFrame(QRectF(10, 20, 900, 600));
        QCoro::waitFor(saveWindowPosition(ctx, WindowType::Main));
        QCOMPARE(core->localUi.value("wm_Main"), frameText(900, 600, 10, 20, false, false, 1.0));
    }

    void incomingOnlySizes() {
        WindowFixture f;
        // The default incoming-only home size is 291 x 338. Setting content of 300 x 320 gives 311
        // x 358, which is 11 and 38 more than the content.
        QCOMPARE(getIncomingOnlyHomeSize(f.mainContext), QSizeF(291, 338));
        setIncomingOnlyHomeContentSize(f.mainContext, QSizeF(300, 320));
        QCOMPARE(getIncomingOnlyHomeSize(f.mainContext), QSizeF(311, 358));
        QCOMPARE(getIncomingOnlySettingsSize(), QSizeF(768, 600));
        setResizable(f.mainContext, false);
        QVERIFY(!f.mainControl->resizable);
        // After setResizable false, the resize edges have top enabled and bottom disabled.
        QVERIFY(windowManagerEnableResizeEdges.top && !windowManagerEnableResizeEdges.bottom);
    }
};

int main(int argc, char** argv) {
    // Two screens side by side, the second with twice the pixel density.
    QTemporaryDir dir;
    QFile file(dir.filePath("screens.json"));
    // Exits with 2 if the config file cannot be written, since the two-screen tests would be
    // meaningless without it.
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens":[
        {"name":"A","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"B","x":1920,"y":0,"width":1600,"height":900,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
    file.close();
    // The offscreen platform reads this config when QApplication is constructed, so the variable
    // must be set before the next line.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + file.fileName().toUtf8());
    QApplication app(argc, argv);
    TestWindowFrames test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_window_frames.moc"
