// The input model's requests to the core: mouse messages from pointer events (buttons, bounds,
// snapping, peer protection, the release rule, other windows), synthetic clicks and touch
// requests, mobile actions, the wheel signs, the trackpad and its fling on a manual clock.
#include "window_core_script.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/input/mouse_message.h"
#include "ui/window_context_builder.h"

#include "platform/keyboard_lock_state.h"

#include <QtTest>
#include <cmath>

namespace {

// Drives the input model through a Session fixture and checks what it asks of the core. A scripted
// core records every call under its operation name, and the tests compare the JSON text passed as
// the second argument of "session_send_mouse" or "session_send_pointer" with expected strings.
// Timed behaviour such as the peer-control hold, delayed releases and the fling moves only when a
// test advances the manual clock, so each advance decides exactly which deferred sends have fired.
// Every test except nearestEdge builds its own Session, so recorded calls and model state never
// carry over from one test to the next.
const QString kPeer = QStringLiteral("123456789");

// One remote-desktop bundle on a scripted core and a manual clock, its displays 1920 x 1080 at the
// origin, the view at the window's top left at scale 1.
struct Session {
    // Holds the scripted core; every call the model makes is recorded here and read back by
    // texts().
    WindowCoreScript script;
    // Manual clock installed in the context; timers in the model fire only when a test calls
    // advance().
    ManualClock clock;
    WindowContext ctx;
    // Created last because FFI is built from the finished context; the model under test is reached
    // through it.
    std::unique_ptr<FFI> ffi;

    // The platform defaults to Windows, and the edge rows show it matters: a Windows peer keeps x
    // = 1920 at the right edge while a Linux peer stops at 1919 and 1079.
    explicit Session(const QString& platform = QStringLiteral("Windows")) {
        // Each operation the model calls gets a scripted reply: an empty QVariant for most, and
        // "{}" for the connect status.
        ScriptedKestrine& k = script.kestrine;
        k.script("main_load_recent_peers", QVariant());
        k.script("main_get_connect_status", QStringLiteral("{}"));
        k.script("session_send_mouse", QVariant());
        k.script("session_send_pointer", QVariant());
        k.script("session_handle_ui_key_event", QVariant());
        ctx.setClock(&clock);
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ffi = std::make_unique<FFI>(ctx);
        ffi->id = kPeer;
        // The platform is written into the peer info after the FFI exists, since the peer info
        // belongs to the FFI's model.
        ffi->ffiModel->pi.platform = platform;
        // A default ViewGeometry sized to the displays, so a local point maps to the same remote
        // point in the simpler tests.
        InputModel::ViewGeometry view;
        view.coords.size.setWidth(1920);
        view.coords.size.setHeight(1080);
        input().setViewGeometry(view);
        // Overrides the peer's display rectangle, which decides both the snapping and the
        // out-of-bounds rules tested below.
        input().setDisplaysRectOverride(QRectF(0, 0, 1920, 1080));
    }

    InputModel& input() { return *ffi->inputModel; }

    // Collects argument 1 of each recorded call, which is the JSON text. A call with fewer
    // arguments yields an invalid QVariant, and so an empty string.
    QStringList texts(const char* op) {
        QStringList out;
        for (const ScriptedCall& c : script.kestrine.calls(QString::fromLatin1(op))) out << c.args.value(1).toString();
        return out;
    }
    QStringList mouse() { return texts("session_send_mouse"); }
    QStringList pointer() { return texts("session_send_pointer"); }
    void clearCalls() { script.kestrine.clearCalls(); }

    // "hover x y", "down b x y", "move b x y", "up x y", "enter", "leave", "exit x y".
    void run(const QStringList& steps) {
        for (const QString& step : steps) {
            // Fields are split on single spaces, and p.at() on a missing field is a Qt assertion,
            // so every step needs all of its numbers.
            const QStringList p = step.split(' ');
            const QString& what = p.at(0);
            auto num = [&](int i) { return p.at(i).toDouble(); };
            // Hover and up always pass button mask 0, down and move pass the parsed mask, and
            // touch is a touch press with mask 1.
            if (what == "hover") input().onPointHoverImage({PointerKind::mouse, 0, QPointF(num(1), num(2))});
            else if (what == "down") input().onPointDownImage({PointerKind::mouse, p.at(1).toInt(), QPointF(num(2), num(3))});
            else if (what == "move") input().onPointMoveImage({PointerKind::mouse, p.at(1).toInt(), QPointF(num(2), num(3))});
            else if (what == "up") input().onPointUpImage({PointerKind::mouse, 0, QPointF(num(1), num(2))});
            else if (what == "touch") input().onPointDownImage({PointerKind::touch, 1, QPointF(num(1), num(2))});
            else if (what == "enter") input().enterOrLeave(true);
            else if (what == "exit") input().tryMoveEdgeOnExit(QPointF(num(1), num(2)));
            else QFAIL(qPrintable("unknown step " + step));
        }
    }
};

// A coroutine that finishes with the given list as soon as it is awaited; it stands in for
// fetchOtherWindowCoords.
QCoro::Task<QList<RemoteWindowCoords>> ready(QList<RemoteWindowCoords> list) { co_return list; }

// Expected text of a plain move. The comparison is on strings, so key order and quoted numbers
// must match the model's output exactly.
QString move(int x, int y) { return QStringLiteral(R"({"buttons":"","type":"","x":"%1","y":"%2"})").arg(x).arg(y); }
// Expected text of a press or release from a pointer event: coordinates "0" and the given type and
// button name.
QString press(const char* type, const char* buttons) {
    return QStringLiteral(R"({"buttons":"%1","type":"%2","x":"0","y":"0"})").arg(buttons, type);
}

}  // namespace

// Each private slot is one test; a slot ending in _data supplies rows to the slot of the same name
// without that suffix.
class TestInputModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mouseMessages_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        const QString win = "Windows", linux = "Linux";
        QTest::newRow("hover and left click") << win << QStringList{"hover 100 50", "down 1 100 50", "up 100 50"}
                                              << QStringList{move(100, 50), press("down", "left"), press("up", "left")};
        // Without an earlier hover the pointer is not taken for a mouse, so neither the press, the
        // drag nor the release is sent.
        QTest::newRow("no hover yet: a press is not a mouse's")
            << win << QStringList{"down 1 100 50", "move 1 120 50", "up 120 50"} << QStringList{};
        // After the touch press, the left press at 30 30 is not sent; the hover at 40 40 is the
        // first message again.
        QTest::newRow("touch press turns the mouse off until the next hover")
            << win << QStringList{"hover 10 10", "touch 20 20", "down 1 30 30", "hover 40 40"}
            << QStringList{move(10, 10), move(40, 40)};
        // The mask bits name the buttons: 2 right, 4 wheel, 8 back, 16 forward. A move with a bit
        // set sends its press, and the following move with mask 0 sends its release.
        QTest::newRow("buttons named by bit")
            << win << QStringList{"hover 5 5", "move 2 5 5", "move 0 5 5", "move 4 5 5", "move 0 5 5", "move 8 5 5",
                                  "move 0 5 5", "move 16 5 5", "move 0 5 5"}
            << QStringList{move(5, 5), press("down", "right"), press("up", "right"), press("down", "wheel"),
                           press("up", "wheel"), press("down", "back"), press("up", "back"), press("down", "forward"),
                           press("up", "forward")};
        QTest::newRow("two buttons in one event have no name")
            << win << QStringList{"hover 5 5", "move 3 5 5"} << QStringList{move(5, 5), press("down", "")};
        // After enter, a press at a point other than the last hover first sends a move there (20
        // 30) and then the press.
        QTest::newRow("press without a move since focus moves there first")
            << win << QStringList{"hover 10 10", "enter", "down 1 20 30"}
            << QStringList{move(10, 10), move(20, 30), press("down", "left")};
        // 1923 is snapped back to 1920, while 1926 is dropped; so a point 3 past the edge is
        // snapped and one 6 past is not sent.
        QTest::newRow("windows peer takes the right edge")
            << win << QStringList{"hover 1920 10", "hover 1923 10", "hover 1926 10"}
            << QStringList{move(1920, 10), move(1920, 10)};
        // On Linux both axes stop one short of the size: 1920 and 1923 both give 1919, and 1080
        // and 1083 both give 1079.
        QTest::newRow("linux peer stops one short")
            << linux << QStringList{"hover 1920 1080", "hover 1923 1083", "hover 1926 10"}
            << QStringList{move(1919, 1079), move(1919, 1079)};
        // -4 is snapped to 0 and -6 is dropped, which matches the margin shown at the right edge.
        QTest::newRow("snapped to the left and top edge")
            << win << QStringList{"hover -4 500", "hover -6 500"} << QStringList{move(0, 500)};
        // Unlike the x of -6 above, a y of -20 is not dropped but sent as 0.
        QTest::newRow("negative y becomes 0") << win << QStringList{"hover 100 -20"} << QStringList{move(100, 0)};
        // The drag to x 2500 is far past the edge and sends nothing, but the release is still sent
        // because its press was on the view.
        QTest::newRow("left release outside still sent")
            << win << QStringList{"hover 100 100", "down 1 100 100", "move 1 2500 100", "up 2500 100"}
            << QStringList{move(100, 100), press("down", "left"), press("up", "left")};
        QTest::newRow("right release outside still sent")
            << win << QStringList{"hover 100 100", "move 2 100 100", "move 2 2500 100", "up 2500 100"}
            << QStringList{move(100, 100), press("down", "right"), press("up", "right")};
        // The first up has no press before it, and the last up follows a release, so neither is
        // sent; only the paired down and up go.
        QTest::newRow("a release without its press on the view is not sent")
            << win << QStringList{"hover 100 100", "up 100 100", "down 1 100 100", "up 100 100", "up 100 100"}
            << QStringList{move(100, 100), press("down", "left"), press("up", "left")};
        // A press at 2500 is dropped like any point far outside, so only the hover reaches the
        // core.
        QTest::newRow("right press outside dropped")
            << win << QStringList{"hover 1919 100", "down 2 2500 100"} << QStringList{move(1919, 100)};
        // Exit points move to the nearest display edge: 1910 is 9 from the right edge and becomes
        // 1919, and y 3 is nearest the top and becomes 0.
        QTest::newRow("leaving lands on the nearest edge")
            << win << QStringList{"hover 1900 500", "exit 1910 500", "exit 960 3"}
            << QStringList{move(1900, 500), move(1919, 500), move(960, 0)};
    }
    void mouseMessages() {
        QFETCH(QString, platform);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        Session s(platform);
        s.run(steps);
        QCOMPARE(s.mouse(), expected);
    }

    // Shows the key order of the modifiers, which the string compare depends on. Shift is set only
    // after the hover, so the move lacks it while both tap messages carry it.
    void modifiersFollowInOrder() {
        Session s;
        s.input().ctrl = s.input().alt = s.input().command = true;
        s.run({"hover 1 2"});
        s.input().shift = true;
        s.input().tap(MouseButtons::left);
        QCOMPARE(s.mouse(), (QStringList{
                                R"({"buttons":"","type":"","x":"1","y":"2","ctrl":"true","alt":"true","command":"true"})",
                                R"({"type":"down","buttons":"left","ctrl":"true","shift":"true","alt":"true","command":"true"})",
                                R"({"type":"up","buttons":"left","ctrl":"true","shift":"true","alt":"true","command":"true"})"}));
    }

    // Trace: leftToEdge 10 and scale 0.5 map x 968 to (968 - 10) / 0.5 = 1916, sent as 1917 near
    // the right edge; y 140 maps to (140 - 40) / 0.5 = 200. The auto-scroll callback receives the
    // point relative to the view edges, (958, 100).
    void canvasConversion() {
        Session s;
        InputModel::ViewGeometry view;
        view.coords.scale = 0.5;
        view.coords.size.setWidth(960);
        view.coords.size.setHeight(540);
        view.leftToEdge = 10;
        view.topToEdge = 40;
        s.input().setViewGeometry(view);
        QList<QPointF> autoScroll;
        s.input().moveDesktopMouse = [&](double x, double y) { autoScroll << QPointF(x, y); };
        // 2 logical pixels from the right edge of a half-size view: one more remote pixel.
        s.run({"hover 968 140", "hover 110 140"});
        QCOMPARE(s.mouse(), (QStringList{move(1917, 200), move(200, 200)}));
        QCOMPARE(autoScroll, (QList<QPointF>{QPointF(958, 100), QPointF(100, 100)}));

        // A scroll-bar canvas wider than the image centres it.
        s.clearCalls();
        // Resetting coords drops the 0.5 scale as well as the size, so the centring case starts
        // from default coordinates.
        view.coords = {};
        view.coords.scrollStyle = ScrollStyle::scrollbar;
        view.coords.size.setWidth(2120);
        view.coords.size.setHeight(1080);
        view.leftToEdge = view.topToEdge = 0;
        s.input().setViewGeometry(view);
        // The image is 1920 wide in a 2120 canvas, so it sits (2120 - 1920) / 2 = 100 in; x 150
        // becomes 50.
        s.run({"hover 150 10"});
        QCOMPARE(s.mouse(), QStringList{move(50, 10)});

        // A scale that yields no number drops the event.
        view.coords.scale = 0;
        s.input().setViewGeometry(view);
        s.clearCalls();
        s.run({"hover 150 10"});
        QVERIFY(s.mouse().isEmpty());
    }

    // The peer's display rectangle may reach past the int range; its edges never become
    // integers by a cast (undefined), and a point inside is still sent.
    void aDisplayWiderThanAnyIntStillTakesThePointer() {
        Session s;
        // A width of 1e300 is far beyond the int range, yet the point at 100 100 lies inside it.
        s.input().setDisplaysRectOverride(QRectF(0, 0, 1e300, 1080));
        s.run({"hover 100 100"});
        QCOMPARE(s.mouse(), QStringList{move(100, 100)});
    }

    void peerControlHoldsLocalInputBack() {
        Session s;
        s.run({"hover 100 100"});
        // Starts the hold that keeps local pointer input back while the peer moves its own
        // pointer.
        s.input().peerControlGuard().peerPointerMoved();
        s.clearCalls();
        s.run({"hover 300 300"});
        // 999 ms into the hold, the hover at 500 500 is still dropped.
        s.clock.advance(999);
        s.run({"hover 500 500"});
        QVERIFY(s.mouse().isEmpty());
        s.clock.advance(1);
        // Slow moves of up to 12 pixels per event stay dropped until one larger step.
        s.run({"hover 510 512", "hover 522 524", "hover 535 524", "hover 536 524"});
        QCOMPARE(s.mouse(), (QStringList{move(535, 524), move(536, 524)}));
    }

    // The frames are 100 100 and 100 500, so the window below is offset by (0, 400). The drag
    // point (100, 450) lies below this 400-high frame; minus the offset it is (100, 50) there, and
    // at scale 0.5 that gives remote (200, 100).
    void otherWindowTakesThePointer() {
        Session s;
        RemoteWindowCoords below;
        below.windowRect = QRectF(100, 500, 800, 400);
        below.remoteRect = QRectF(0, 0, 1280, 720);
        below.canvas.scale = 0.5;
        below.canvas.size.setWidth(800);
        below.canvas.size.setHeight(400);
        int fetched = 0;
        // Counts the fetches, so the check below shows the press and drag fetch the other windows
        // once.
        s.input().fetchOtherWindowCoords = [&] {
            ++fetched;
            return ready({below});
        };
        s.input().readWindowFrame = [] { return std::optional<QRectF>(QRectF(100, 100, 800, 400)); };
        s.run({"hover 10 10", "down 1 10 10", "move 1 20 10"});
        // QTRY_ keeps the event loop running until the coroutine result has been stored.
        QTRY_COMPARE(fetched, 1);
        QTRY_VERIFY(s.input().windowFrame.has_value());
        QCOMPARE(s.input().otherWindowCoords.value(0).relativeOffset, QPointF(0, 400));
        s.clearCalls();
        // Below this window's bottom edge: the window under it maps the point. A drag's moves name
        // the held button.
        s.run({"move 1 100 450"});
        QCOMPARE(s.mouse(), QStringList{R"({"buttons":"left","type":"","x":"200","y":"100"})"});
        // A new press forgets the other windows.
        s.run({"up 100 450", "down 1 30 30"});
        QVERIFY(s.input().otherWindowCoords.isEmpty());
        QVERIFY(!s.input().windowFrame);
    }

    // When the window frame cannot be read, the fetched windows are discarded and no frame is
    // kept.
    void hiddenWindowLeavesOtherWindowsOff() {
        Session s;
        s.input().fetchOtherWindowCoords = [] { return ready({RemoteWindowCoords{}}); };
        bool asked = false;
        s.input().readWindowFrame = [&] {
            asked = true;
            return std::optional<QRectF>();
        };
        // Besides muting this debug line, ignoreMessage makes the test fail if the line is never
        // logged.
        QTest::ignoreMessage(QtDebugMsg, "Failed to get frame of window 0, it may be hidden");
        s.run({"hover 10 10", "down 1 10 10", "move 1 20 10"});
        QTRY_VERIFY(asked);
        QVERIFY(s.input().otherWindowCoords.isEmpty());
        QVERIFY(!s.input().windowFrame);
    }

    // tap sends down and up without coordinates, moveMouse truncates toward zero (12.9 to 12, -3.7
    // to -3), and scroll carries the session id from kPeer.
    void syntheticRequests() {
        Session s;
        s.input().tap(MouseButtons::right);
        s.input().moveMouse(12.9, -3.7);
        s.input().scroll(3);
        QCOMPARE(s.mouse(), (QStringList{R"({"type":"down","buttons":"right"})", R"({"type":"up","buttons":"right"})",
                                         R"({"x":"12","y":"-3"})", R"({"id":"123456789","type":"wheel","y":"3"})"}));
        QCOMPARE(toString(MouseButtons::wheel), QString("MouseButtons.wheel"));

        // Without keyboard permission only the wheel goes.
        s.clearCalls();
        // With keyboard permission off, the tap and the move are not sent, and only the wheel
        // request goes.
        s.ffi->ffiModel->setPermissions({{"keyboard", false}});
        s.input().tap(MouseButtons::left);
        s.input().moveMouse(1, 1);
        s.input().scroll(-1);
        QCOMPARE(s.mouse(), QStringList{R"({"id":"123456789","type":"wheel","y":"-1"})"});
    }

    void touchPanRequests() {
        Session s;
        s.input().ctrl = true;
        // Pan updates truncate their delta (-0.6 to 0, 2.9 to 2), and ctrl is added only while it
        // is set.
        s.input().handlePointerEvent("pan_update", QPointF(-0.6, 2.9));
        s.input().ctrl = false;
        // The pan start is rounded, not truncated: 100.4 becomes 100 and 50.6 becomes 51.
        s.input().handlePointerEvent("pan_start", QPointF(100.4, 50.6));
        // Touch points outside the displays are sent (snapped like mouse points).
        s.input().handlePointerEvent("pan_end", QPointF(1923, 3000));
        QCOMPARE(s.pointer(), (QStringList{R"({"k":"touch","v":{"t":"pan_update","v":{"x":0,"y":2}},"ctrl":"true"})",
                                           R"({"k":"touch","v":{"t":"pan_start","v":{"x":100,"y":51}}})",
                                           R"({"k":"touch","v":{"t":"pan_end","v":{"x":1920,"y":3000}}})"}));
    }

    void mobileActions() {
        Session s;
        s.input().onMobileBack();
        s.input().onMobileHome();
        s.input().onMobileApps();
        // The three actions give five mouse messages, the last a wheel press whose release is held
        // back.
        QCOMPARE(s.mouse().size(), 5);
        QCOMPARE(s.mouse().last(), QString(R"({"type":"down","buttons":"wheel"})"));
        // The release waits 500 ms: 499 are not enough, and the 500th sends it; QTRY_ lets the
        // event loop deliver it.
        s.clock.advance(499);
        QCOMPARE(s.mouse().size(), 5);
        s.clock.advance(1);
        QTRY_COMPARE(s.mouse().size(), 6);
        QCOMPARE(s.mouse().last(), QString(R"({"type":"up","buttons":"wheel"})"));

        // A fixed lock state installed before the key request, so the key call's arguments are the
        // same on every run.
        struct Locks final : KeyboardLockState {
            KeyLocks current() const override { return {true, false, true}; }
        } locks;
        s.input().setKeyboardLockState(&locks);
        s.input().onMobileVolumeDown();
        auto keys = [&] {
            QStringList out;
            for (const ScriptedCall& c : s.script.kestrine.calls("session_handle_ui_key_event"))
                out << QStringLiteral("%1 %2 %3 %4 %5").arg(c.args.value(1).toString()).arg(c.args.value(2).toInt(), 0, 16)
                           .arg(c.args.value(3).toInt()).arg(c.args.value(4).toInt()).arg(c.args.value(5).toBool() ? 1 : 0);
            return out;
        };
        // The press is sent at once, and its release follows only after 100 ms on the clock.
        QCOMPARE(keys(), QStringList{"ui_key 70081 0 10 1"});
        s.clock.advance(100);
        QTRY_COMPARE(keys(), (QStringList{"ui_key 70081 0 10 1", "ui_key 70081 0 10 0"}));
    }

    void wheelSigns_data() {
        QTest::addColumn<QPointF>("pixel");
        QTest::addColumn<QPointF>("angle");
        QTest::addColumn<QStringList>("expected");
        const auto wheel = [](int x, int y) { return QStringLiteral(R"({"type":"wheel","x":"%1","y":"%2"})").arg(x).arg(y); };
        // One notch is an angle of 120, and the sign is passed on unchanged: -120 gives y -1.
        QTest::newRow("wheel towards the user scrolls down") << QPointF() << QPointF(0, -120) << QStringList{wheel(0, -1)};
        QTest::newRow("wheel away scrolls up") << QPointF() << QPointF(0, 120) << QStringList{wheel(0, 1)};
        QTest::newRow("tilt right") << QPointF() << QPointF(-120, 0) << QStringList{wheel(-1, 0)};
        QTest::newRow("tilt left") << QPointF() << QPointF(120, 0) << QStringList{wheel(1, 0)};
        QTest::newRow("two notches at once are two steps") << QPointF() << QPointF(0, -240) << QStringList{wheel(0, -1), wheel(0, -1)};
        // Each axis yields its own steps, sent together: x has two and y one, so the second
        // message has y 0.
        QTest::newRow("diagonal") << QPointF() << QPointF(240, -120) << QStringList{wheel(1, -1), wheel(1, 0)};
        // A non-zero pixel delta is used instead of the angle: -50 pixels give -1 although the
        // angle points the other way.
        QTest::newRow("pixel delta wins") << QPointF(0, -50) << QPointF(0, 120) << QStringList{wheel(0, -1)};
        QTest::newRow("under a step") << QPointF(0.5, -0.5) << QPointF() << QStringList{};
        QTest::newRow("no delta") << QPointF() << QPointF() << QStringList{};
    }
    void wheelSigns() {
        QFETCH(QPointF, pixel);
        QFETCH(QPointF, angle);
        QFETCH(QStringList, expected);
        Session s;
        s.input().onPointerSignalImage(pixel, angle);
        QCOMPARE(s.mouse(), expected);
        s.script.kestrine.clearCalls();
        // Clears any remainder left by the first call, so the view-only call starts from the same
        // state.
        s.input().wheelSteps.reset();
        // In a view-only session no wheel steps are sent, even for the deltas that sent some
        // above.
        s.ffi->ffiModel->viewOnly = true;
        s.input().onPointerSignalImage(pixel, angle);
        QVERIFY(s.mouse().isEmpty());
    }

    // A smooth wheel or a touchpad reports parts of a notch: they add up to whole steps, and what
    // is left over is kept for the next event.
    void smallWheelDeltasAddUpToWholeSteps() {
        Session s;
        InputModel& in = s.input();
        auto steps = [&](QPointF pixel, QPointF angle) {
            s.script.kestrine.clearCalls();
            in.onPointerSignalImage(pixel, angle);
            return s.mouse().size();
        };
        // Eight eighths of a notch: one step, on the eighth.
        for (int i = 0; i < 7; ++i) QCOMPARE(steps({}, QPointF(0, -15)), 0);
        // Seven times -15 is -105, short of the 120 a notch needs; the eighth reaches -120 and
        // sends the one step.
        QCOMPARE(steps({}, QPointF(0, -15)), 1);
        QCOMPARE(s.mouse(), QStringList{R"({"type":"wheel","x":"0","y":"-1"})"});
        // 100 + 50: one step and 30 left, which the next 90 completes.
        QCOMPARE(steps({}, QPointF(0, 100)), 0);
        QCOMPARE(steps({}, QPointF(0, 50)), 1);
        // 100 + 50 = 150 is one step of 120 with 30 left over; adding 90 brings it back to 120.
        QCOMPARE(in.wheelSteps.remainder(), QPointF(0, 30));
        QCOMPARE(steps({}, QPointF(0, 90)), 1);
        // Turning the other way starts afresh.
        QCOMPARE(steps({}, QPointF(0, 100)), 0);
        QCOMPARE(steps({}, QPointF(0, -100)), 0);
        // The -100 reverses the +100 held over, so the old remainder is dropped rather than
        // cancelled against it.
        QCOMPARE(in.wheelSteps.remainder(), QPointF(0, -100));
        // Pixel deltas add up to steps of their own size; switching units drops the angle's rest.
        QCOMPARE(steps(QPointF(0, -20), {}), 0);
        QCOMPARE(steps(QPointF(0, -20), {}), 0);
        QCOMPARE(steps(QPointF(0, -20), {}), 1);
        // Three times -20 is -60, one step with -10 left, which implies a pixel step of 50; the
        // -100 angle remainder was dropped by the switch.
        QCOMPARE(in.wheelSteps.remainder(), QPointF(0, -10));
        // A huge delta is a bounded number of steps.
        QCOMPARE(steps({}, QPointF(0, 1e9)), WheelSteps::kMaxStepsPerEvent);
    }

    void trackpadPanAndPinch() {
        Session s;
        InputModel& in = s.input();
        in.onPointerPanZoomStart({});
        // The scale is sent as (scale - 1) * 1000, truncated: 1.0105 gives 10.5 and then 10. It
        // goes once, since the later updates repeat the same scale.
        in.onPointerPanZoomUpdate({QPointF(), QPointF(5, 5), 1.0105});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(0.3, 0.05), 1.0105});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(-0.05, -0.3), 1.0105});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(0.05, 0.05), 1.0105});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(-7.9, 3.2), 1.0105});
        QCOMPARE(s.pointer(), QStringList{R"({"k":"touch","v":{"t":"scale","v":10}})"});
        // Per the expected output, the first update sends only the scale; sub-pixel pans come out
        // as one unit on their larger axis; the 0.05 by 0.05 pan sends nothing; and (-7.9, 3.2)
        // truncates to (-7, 3).
        QCOMPARE(s.mouse(), (QStringList{R"({"type":"trackpad","x":"1","y":"0"})", R"({"type":"trackpad","x":"0","y":"-1"})",
                                         R"({"type":"trackpad","x":"-7","y":"3"})"}));
        // Each gesture measures its pinch from 1 again.
        in.onPointerPanZoomStart({});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(), 0.75});
        // After a new start, 0.75 is measured from 1 again: (0.75 - 1) * 1000 = -250.
        QCOMPARE(s.pointer().last(), QString(R"({"k":"touch","v":{"t":"scale","v":-250}})"));
    }

    void linuxPanCarriesFractions() {
        Session s("Linux");
        InputModel& in = s.input();
        in.onPointerPanZoomStart({});
        // On a Linux peer pan deltas are scaled down and the fraction carried over: a first 10
        // sends nothing.
        in.onPointerPanZoomUpdate({QPointF(), QPointF(10, 0), 1});
        QVERIFY(s.mouse().isEmpty());
        in.onPointerPanZoomUpdate({QPointF(), QPointF(10, -20), 1});
        // The second update reaches one whole unit on each axis and leaves 0.2 on x in
        // panRemainder.
        QCOMPARE(s.mouse(), (QStringList{R"({"type":"trackpad","x":"1","y":"-1"})"}));
        QVERIFY(std::abs(in.panRemainder.x() - 0.2) < 1e-9);
    }

    // With an Android peer the trackpad gesture becomes touch pan requests, with the delta
    // truncated (3.7 to 3, -0.2 to 0).
    void androidGetsTouchPans() {
        Session s("Android");
        InputModel& in = s.input();
        in.onPointerPanZoomStart({QPointF(10, 20), {}, 1});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(3.7, -0.2), 1.5});
        in.onPointerPanZoomEnd({QPointF(30, 40), {}, 1});
        QCOMPARE(s.pointer(), (QStringList{R"({"k":"touch","v":{"t":"pan_start","v":{"x":10,"y":20}}})",
                                           R"({"k":"touch","v":{"t":"pan_update","v":{"x":3,"y":0}}})",
                                           R"({"k":"touch","v":{"t":"pan_end","v":{"x":30,"y":40}}})"}));
        // No fling follows a touch pan, so a full second on the clock sends no trackpad messages.
        s.clock.advance(1000);
        QVERIFY(s.mouse().isEmpty());
    }

    void flingOnTheClock() {
        Session s;
        InputModel& in = s.input();
        in.onPointerPanZoomStart({});
        in.onPointerPanZoomUpdate({QPointF(), QPointF(10, 0), 1});
        s.clearCalls();
        in.onPointerPanZoomEnd({});
        // Ending the gesture sends scale 0, and a fling starts from the last delta of 10 without
        // sending anything yet.
        QCOMPARE(s.pointer(), QStringList{R"({"k":"touch","v":{"t":"scale","v":0}})"});
        QVERIFY(in.flingRunning);
        QVERIFY(s.mouse().isEmpty());
        QStringList expected;
        // Rebuilds the expected fling with the same recurrence: each step multiplies by 0.97 and
        // sends the truncated value, stopping once that truncates to 0. 10 * 0.97^75 is about 1.02
        // and the 76th step is below 1, so 75 messages.
        double x = 10;
        for (;;) {
            x *= 0.97;
            if (std::trunc(x) == 0) break;
            expected << QStringLiteral(R"({"type":"trackpad","x":"%1","y":"0"})").arg(qint64(std::trunc(x)));
        }
        // Steps are 30 ms apart: nothing at 29 ms, and the first step at 30 ms.
        s.clock.advance(29);
        QVERIFY(s.mouse().isEmpty());
        s.clock.advance(1);
        QCOMPARE(s.mouse().size(), 1);
        // 6000 ms covers 200 steps, far more than the 75 the fling needs, so the run has finished.
        s.clock.advance(30 * 200);
        QCOMPARE(s.mouse(), expected);
        const QString nine = R"({"type":"trackpad","x":"9","y":"0"})";
        // Trace: 9.7, 9.41 and 9.13 truncate to 9, and 8.85 to 8.
        QCOMPARE(expected.mid(0, 4), (QStringList{nine, nine, nine, R"({"type":"trackpad","x":"8","y":"0"})"}));
        QVERIFY(!in.flingRunning);
        QVERIFY(!in.flingScheduled());
    }

    void flingStops() {
        Session s;
        InputModel& in = s.input();
        auto fling = [&](QPointF last) {
            in.onPointerPanZoomStart({});
            in.onPointerPanZoomUpdate({QPointF(), last, 1});
            in.onPointerPanZoomEnd({});
            // Clears the gesture's own messages, including the scale 0 sent at its end, so only
            // the fling's steps are left to check.
            s.clearCalls();
        };
        // A small last delta does not fling.
        fling(QPointF(2, 2));
        QVERIFY(!in.flingRunning);
        s.clock.advance(300);
        QVERIFY(s.mouse().isEmpty());

        // A hover stops it at its next step.
        fling(QPointF(50, 0));
        s.clock.advance(30);
        QCOMPARE(s.mouse().size(), 1);
        // The hover's own move is cleared next, so the check covers only the fling step that would
        // have come.
        s.run({"hover 5 5"});
        s.clearCalls();
        s.clock.advance(30);
        QVERIFY(s.mouse().isEmpty());
        QVERIFY(!in.flingRunning);

        // Losing focus cancels it, and the running flag goes with it; a new gesture end does not wait.
        fling(QPointF(50, 0));
        s.clock.advance(30);
        in.enterOrLeave(false);
        QVERIFY(!in.flingRunning);
        s.clearCalls();
        s.clock.advance(300);
        QVERIFY(s.mouse().isEmpty());

        // A new gesture during a fling replaces it.
        fling(QPointF(50, 0));
        s.clock.advance(30);
        // The new fling starts from (0, -40): 40 * 0.97 = 38.8 truncates to -38, and nothing from
        // the earlier x fling follows.
        fling(QPointF(0, -40));
        s.clock.advance(30);
        QCOMPARE(s.mouse(), QStringList{R"({"type":"trackpad","x":"0","y":"-38"})"});

        // A view-only session still ends the pinch.
        s.ffi->ffiModel->viewOnly = true;
        s.clearCalls();
        // View-only blocks the fling, but the pinch end still resets the scale with 0.
        in.onPointerPanZoomEnd({});
        QCOMPARE(s.pointer(), QStringList{R"({"k":"touch","v":{"t":"scale","v":0}})"});
    }

    void nearestEdge_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QPointF>("expected");
        QTest::newRow("left") << QPointF(2, 40) << QPointF(0, 40);
        // For a 100-wide rectangle the right and bottom edges are 99, so 97 moves to 99.
        QTest::newRow("right") << QPointF(97, 40) << QPointF(99, 40);
        QTest::newRow("top") << QPointF(40, 1) << QPointF(40, 0);
        QTest::newRow("bottom") << QPointF(40, 98) << QPointF(40, 99);
        // 49.5 is 49.5 from both 0 and 99; a tie leaves the point where it is.
        QTest::newRow("tie stays") << QPointF(49.5, 49.5) << QPointF(49.5, 49.5);
        // (1, 1) is equally near the left and top edges, so neither wins and the point is
        // unchanged.
        QTest::newRow("corner tie stays") << QPointF(1, 1) << QPointF(1, 1);
    }
    void nearestEdge() {
        QFETCH(QPointF, point);
        QFETCH(QPointF, expected);
        QCOMPARE(InputModel::setNearestEdge(point.x(), point.y(), QRectF(0, 0, 100, 100)), expected);
    }
};

// Generates main, which runs every private slot; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestInputModel)
#include "test_input_model.moc"
