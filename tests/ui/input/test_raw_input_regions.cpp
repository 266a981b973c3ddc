// The raw input regions on an offscreen host widget: Qt mouse, wheel and touch events reach the
// session's input model and the touch gestures, checked against the recorded core calls; the
// touch handlers' pinch, three-finger scroll and drag rules.
#include "window_core_script.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/input/touch_cursor.h"
#include "ui/input/raw_pointer_mouse_region.h"
#include "ui/input/raw_touch_gesture_region.h"
#include "ui/window_context_builder.h"

#include <QLabel>
#include <QPointingDevice>
#include <QtTest>

namespace {

// A session whose view fills an 800 x 600 host at scale 1 over one 1920 x 1080 display.
struct Host {
    WindowCoreScript script;
    ManualClock clock;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    QWidget page;
    RawPointerMouseRegion* pointerRegion = nullptr;
    RawTouchGestureDetectorRegion* touchRegion = nullptr;
    QList<InputPointerEvent> pageDowns;
    int enters = 0;
    QList<QPointF> exits;

    explicit Host(const QString& platform = QStringLiteral("Windows")) {
        ScriptedKestrine& k = script.kestrine;
        k.script("main_load_recent_peers", QVariant());
        k.script("main_get_connect_status", QStringLiteral("{}"));
        k.script("session_send_mouse", QVariant());
        k.script("session_send_pointer", QVariant());
        ctx.setClock(&clock);
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ffi = std::make_unique<FFI>(ctx);
        ffi->id = QStringLiteral("123456789");
        ffi->ffiModel->pi.platform = platform;
        InputModel::ViewGeometry view;
        view.coords.size.setWidth(800);
        view.coords.size.setHeight(600);
        ffi->inputModel->setViewGeometry(view);
        ffi->inputModel->setDisplaysRectOverride(QRectF(0, 0, 1920, 1080));

        auto* image = new QLabel(QStringLiteral("remote image"));
        pointerRegion = new RawPointerMouseRegion(*ffi->inputModel, image);
        pointerRegion->onPointerDown = [this](const InputPointerEvent& e) { pageDowns << e; };
        pointerRegion->onEnter = [this](QPointF) { ++enters; };
        pointerRegion->onExit = [this](QPointF p) { exits << p; };
        touchRegion = new RawTouchGestureDetectorRegion(*ffi, pointerRegion, &page);
        page.resize(800, 600);
        touchRegion->setGeometry(page.rect());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
    }

    QStringList texts(const char* op) {
        QStringList out;
        for (const ScriptedCall& c : script.kestrine.calls(QString::fromLatin1(op))) out << c.args.value(1).toString();
        return out;
    }
    QStringList mouse() { return texts("session_send_mouse"); }
    QStringList pointer() { return texts("session_send_pointer"); }

    // One touch pointer event straight into the gesture competition.
    void touch(GesturePointerEvent::Type type, int pointer, QPointF p) {
        GesturePointerEvent e;
        e.type = type;
        e.pointer = pointer;
        e.kind = PointerKind::touch;
        e.buttons = type == GesturePointerEvent::Type::up ? 0 : 1;
        e.position = e.localPosition = p;
        touchRegion->gestures().host().dispatch(e);
    }
};

QString move(int x, int y) { return QStringLiteral(R"({"x":"%1","y":"%2"})").arg(x).arg(y); }
QString hover(int x, int y) { return QStringLiteral(R"({"buttons":"","type":"","x":"%1","y":"%2"})").arg(x).arg(y); }
const QString kLeftDown = R"({"type":"down","buttons":"left"})";
const QString kLeftUp = R"({"type":"up","buttons":"left"})";
const QString kRightDown = R"({"type":"down","buttons":"right"})";
const QString kRightUp = R"({"type":"up","buttons":"right"})";

}  // namespace

class TestRawInputRegions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mouseReachesThePeerOnlyThroughTheInputModel() {
        Host h;
        QWidget* target = h.pointerRegion;
        QTest::mouseMove(target, QPoint(100, 50));
        QTest::mousePress(target, Qt::LeftButton, {}, QPoint(100, 50));
        QTest::mouseMove(target, QPoint(160, 70));
        QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(160, 70));
        QTest::mouseClick(target, Qt::RightButton, {}, QPoint(160, 70));
        // The gesture handlers saw a mouse and sent nothing, even after their time windows.
        h.clock.advance(2000);
        QCOMPARE(h.mouse(), (QStringList{hover(100, 50), R"({"buttons":"left","type":"down","x":"0","y":"0"})",
                                         R"({"buttons":"left","type":"","x":"160","y":"70"})",
                                         R"({"buttons":"left","type":"up","x":"0","y":"0"})",
                                         R"({"buttons":"right","type":"down","x":"0","y":"0"})",
                                         R"({"buttons":"right","type":"up","x":"0","y":"0"})"}));
        QVERIFY(h.pointer().isEmpty());
        QCOMPARE(h.touchRegion->gestures().lastPointerKind, std::optional<PointerKind>(PointerKind::mouse));
        QCOMPARE(h.pageDowns.size(), 2);
        QCOMPARE(h.pageDowns.first().buttons, 1);
        QCOMPARE(h.pageDowns.first().position, QPointF(100, 50));
    }

    void wheelAndTrackpad() {
        Host h;
        auto send = [&](QPoint pixel, QPoint angle, Qt::ScrollPhase phase) {
            QWheelEvent ev(QPointF(20, 20), QPointF(20, 20), pixel, angle, Qt::NoButton, Qt::NoModifier, phase, false);
            QCoreApplication::sendEvent(h.pointerRegion, &ev);
        };
        send(QPoint(), QPoint(0, -120), Qt::NoScrollPhase);
        send(QPoint(), QPoint(120, 0), Qt::NoScrollPhase);
        send(QPoint(), QPoint(), Qt::ScrollBegin);
        send(QPoint(3, -4), QPoint(), Qt::ScrollUpdate);
        send(QPoint(30, 0), QPoint(), Qt::ScrollMomentum);
        send(QPoint(), QPoint(), Qt::ScrollEnd);
        QCOMPARE(h.mouse(), (QStringList{R"({"type":"wheel","x":"0","y":"-1"})", R"({"type":"wheel","x":"1","y":"0"})",
                                         R"({"type":"trackpad","x":"3","y":"-4"})"}));
        QCOMPARE(h.pointer(), QStringList{R"({"k":"touch","v":{"t":"scale","v":0}})"});
        // A last delta of 4 flings on the clock.
        h.clock.advance(30);
        QCOMPARE(h.mouse().last(), QString(R"({"type":"trackpad","x":"2","y":"-3"})"));
    }

    void touchTapThroughTheRegions() {
        Host h;
        QPointingDevice* screen = QTest::createTouchDevice();
        QTest::touchEvent(h.page.windowHandle(), screen).press(0, QPoint(100, 50));
        QTest::touchEvent(h.page.windowHandle(), screen).release(0, QPoint(100, 50));
        // The long-press down moves the cursor at once; the tap comes when no double tap followed.
        QCOMPARE(h.mouse(), QStringList{move(100, 50)});
        h.clock.advance(350);
        QCOMPARE(h.mouse(), (QStringList{move(100, 50), move(100, 50), kLeftDown, move(100, 50), kLeftUp}));
        QVERIFY(!h.ffi->inputModel->physicalMouse.value());
        QCOMPARE(h.pageDowns.value(0).kind, PointerKind::touch);

        // Held still: left down at the press deadline, a right click at the long press, left up at
        // the release.
        h.script.kestrine.clearCalls();
        QTest::touchEvent(h.page.windowHandle(), screen).press(0, QPoint(300, 200));
        h.clock.advance(600);
        QTest::touchEvent(h.page.windowHandle(), screen).release(0, QPoint(300, 200));
        QCOMPARE(h.mouse(), (QStringList{move(300, 200), move(300, 200), kLeftDown, move(300, 200), kRightDown, kRightUp,
                                         kLeftUp}));
    }

    void touchDragPressesWhereTheFingerLanded() {
        Host h;
        GestureHost& g = h.touchRegion->gestures().host();
        auto touch = [&](GesturePointerEvent::Type type, QPointF p) {
            GesturePointerEvent e;
            e.type = type;
            e.pointer = 7;
            e.kind = PointerKind::touch;
            e.buttons = type == GesturePointerEvent::Type::up ? 0 : 1;
            e.position = e.localPosition = p;
            g.dispatch(e);
        };
        touch(GesturePointerEvent::Type::down, QPointF(100, 100));
        h.clock.advance(50);
        touch(GesturePointerEvent::Type::move, QPointF(140, 100));
        touch(GesturePointerEvent::Type::up, QPointF(140, 100));
        QCOMPARE(h.mouse(), (QStringList{move(100, 100), move(100, 100), kLeftDown, move(140, 100), move(180, 100), kLeftUp}));

        // Recognised 600 ms after landing (the finger slid a little first, so no tap or long press
        // took it), it presses at the recognised start.
        h.clock.advance(1000);
        touch(GesturePointerEvent::Type::down, QPointF(100, 300));
        h.clock.advance(90);
        touch(GesturePointerEvent::Type::move, QPointF(100, 320));
        h.clock.advance(510);
        h.script.kestrine.clearCalls();
        touch(GesturePointerEvent::Type::move, QPointF(100, 340));
        QCOMPARE(h.mouse(), (QStringList{kLeftDown, move(100, 340), move(100, 360)}));
        touch(GesturePointerEvent::Type::up, QPointF(100, 340));
        QCOMPARE(h.mouse().last(), kLeftUp);
    }

    void pinchAndThreeFingerScroll() {
        Host h;
        RawTouchGestures& gestures = h.touchRegion->gestures();
        CustomTouchGestureRecognizer& custom = gestures.customTouch();
        gestures.lastPointerKind = PointerKind::touch;
        auto scale = [&](double s) { custom.onTwoFingerScaleUpdate({2, {}, {}, {}, s}); };
        custom.onTwoFingerScaleStart({});
        scale(1.25);
        scale(1.5);
        scale(1.5005);
        custom.onTwoFingerScaleEnd({});
        // The next pinch measures from its own start.
        custom.onTwoFingerScaleStart({});
        scale(1.25);
        QCOMPARE(h.pointer(), (QStringList{R"({"k":"touch","v":{"t":"scale","v":250}})",
                                           R"({"k":"touch","v":{"t":"scale","v":250}})",
                                           R"({"k":"touch","v":{"t":"scale","v":0}})",
                                           R"({"k":"touch","v":{"t":"scale","v":250}})"}));
        QCOMPARE(h.mouse(), QStringList{kLeftUp});

        // Three fingers: 10 pixels down is one wheel step; 3 pixels wait for more.
        h.script.kestrine.clearCalls();
        custom.onThreeFingerVerticalDragUpdate({QPointF(0, 10), {}, {}});
        custom.onThreeFingerVerticalDragUpdate({QPointF(0, 3), {}, {}});
        QCOMPARE(gestures.threeFingerScrollSum, 0.75);
        custom.onThreeFingerVerticalDragUpdate({QPointF(0, -9), {}, {}});
        QCOMPARE(h.mouse(), (QStringList{R"({"id":"123456789","type":"wheel","y":"1"})",
                                         R"({"id":"123456789","type":"wheel","y":"-1"})"}));

        // A mouse pinch sends nothing.
        h.script.kestrine.clearCalls();
        gestures.lastPointerKind = PointerKind::mouse;
        scale(2);
        custom.onTwoFingerScaleEnd({});
        QVERIFY(h.pointer().isEmpty() && h.mouse().isEmpty());
    }

    // The regions are built before the peer's information arrives; an Android peer then loses the
    // three-finger scroll.
    void threeFingerScrollFollowsThePeer() {
        Host h{QString()};
        RawTouchGestures& gestures = h.touchRegion->gestures();
        QVERIFY(gestures.customTouch().onThreeFingerVerticalDragUpdate);
        h.ffi->ffiModel->pi.platform = QStringLiteral("Android");
        h.ffi->ffiModel->pi.isSet.set(true);
        QVERIFY(!gestures.customTouch().onThreeFingerVerticalDragUpdate);
        // A three-finger drag on the image sends nothing.
        using T = GesturePointerEvent::Type;
        for (int p = 1; p <= 3; ++p) h.touch(T::down, p, QPointF(100 * p, 100));
        for (int step = 1; step <= 5; ++step)
            for (int p = 1; p <= 3; ++p) h.touch(T::move, p, QPointF(100 * p, 100 + 20 * step));
        QVERIFY(!h.mouse().contains(R"({"id":"123456789","type":"wheel","y":"1"})"));
        h.ffi->ffiModel->pi.platform = QStringLiteral("Windows");
        Q_EMIT h.ffi->ffiModel->changed();
        QVERIFY(gestures.customTouch().onThreeFingerVerticalDragUpdate);
    }

    // Qt ends a touch sequence with a TouchCancel that names no point: every pointer, gesture and
    // held button ends, and the next touches start afresh.
    void touchCancelEndsEverything() {
        Host h;
        QPointingDevice* screen = QTest::createTouchDevice();
        auto send = [&](QEvent::Type type, const QList<QEventPoint>& points) {
            QTouchEvent e(type, screen, Qt::NoModifier, points);
            QCoreApplication::sendEvent(h.pointerRegion, &e);
        };
        auto point = [](int id, QEventPoint::State state, QPointF p) { return QEventPoint(id, state, p, p); };
        using S = QEventPoint::State;

        // A finger held still has pressed the left button: the cancel lets it go.
        send(QEvent::TouchBegin, {point(0, S::Pressed, QPointF(300, 200))});
        h.clock.advance(350);
        QCOMPARE(h.mouse().last(), kLeftDown);
        send(QEvent::TouchCancel, {});
        QCOMPARE(h.mouse().last(), kLeftUp);
        QVERIFY(!h.touchRegion->gestures().leftButtonHeld());

        // A pinch cancelled midway.
        h.clock.advance(1000);
        send(QEvent::TouchBegin, {point(0, S::Pressed, QPointF(100, 100))});
        send(QEvent::TouchUpdate, {point(0, S::Stationary, QPointF(100, 100)), point(1, S::Pressed, QPointF(200, 100))});
        send(QEvent::TouchUpdate, {point(0, S::Updated, QPointF(70, 100)), point(1, S::Updated, QPointF(230, 100))});
        send(QEvent::TouchUpdate, {point(0, S::Updated, QPointF(40, 100)), point(1, S::Updated, QPointF(260, 100))});
        QVERIFY(!h.pointer().isEmpty());
        send(QEvent::TouchCancel, {});
        // The next finger reuses id 0 at once: it is a new one-finger drag, not the pinch going on.
        h.script.kestrine.clearCalls();
        const int downs = h.pageDowns.size();
        h.clock.advance(20);
        send(QEvent::TouchBegin, {point(0, S::Pressed, QPointF(100, 300))});
        h.clock.advance(50);
        send(QEvent::TouchUpdate, {point(0, S::Updated, QPointF(100, 360))});
        send(QEvent::TouchEnd, {point(0, S::Released, QPointF(100, 360))});
        QCOMPARE(h.pageDowns.size(), downs + 1);
        QVERIFY(h.pointer().isEmpty());
        QVERIFY(h.mouse().contains(kLeftDown));
        QCOMPARE(h.mouse().last(), kLeftUp);
    }

    // A tap and then a held touch is a drag with the left button: pressed once, moved with the
    // finger, released at the end.
    void holdDragReleasesItsButton() {
        Host h;
        using T = GesturePointerEvent::Type;
        h.touch(T::down, 1, QPointF(100, 100));
        h.clock.advance(50);
        h.touch(T::up, 1, QPointF(100, 100));
        h.clock.advance(100);
        h.touch(T::down, 2, QPointF(105, 100));
        h.clock.advance(400);
        QVERIFY(h.touchRegion->gestures().holdTapMove().isStarted());
        h.touch(T::move, 2, QPointF(145, 100));
        h.touch(T::up, 2, QPointF(145, 100));
        h.clock.advance(1000);
        const QStringList sent = h.mouse();
        QCOMPARE(sent.count(kLeftDown), 1);
        QCOMPARE(sent.count(kLeftUp), 1);
        QCOMPARE(sent.last(), kLeftUp);
        // The finger's movement reached the peer while the button was down.
        const qsizetype down = sent.indexOf(kLeftDown);
        QCOMPARE(sent.mid(down + 1, sent.size() - down - 2), QStringList{move(145, 100)});
    }

    // Two fingers tapped together are one right click, nothing of the left button; also when the
    // second finger lands after the first one's press deadline.
    void twoFingerTapIsOneRightClick_data() {
        QTest::addColumn<int>("secondAfterMs");
        QTest::newRow("50 ms apart") << 50;
        QTest::newRow("150 ms apart") << 150;
    }
    void twoFingerTapIsOneRightClick() {
        QFETCH(int, secondAfterMs);
        Host h;
        using T = GesturePointerEvent::Type;
        h.touch(T::down, 1, QPointF(100, 100));
        h.clock.advance(secondAfterMs);
        h.touch(T::down, 2, QPointF(150, 100));
        h.clock.advance(250 - secondAfterMs);
        h.touch(T::up, 1, QPointF(100, 100));
        h.touch(T::up, 2, QPointF(150, 100));
        h.clock.advance(1000);
        QStringList buttons;
        for (const QString& m : h.mouse())
            if (m.contains(QLatin1String("buttons"))) buttons << m;
        QCOMPARE(buttons.join('|'), QStringList({kRightDown, kRightUp}).join('|'));
        QVERIFY(!h.touchRegion->gestures().leftButtonHeld());
    }

    void blockAreaStopsTouches() {
        // A cursor whose block area covers the view.
        struct BlockedCursor : TouchCursor {
            bool move(double, double) override { return false; }
            void handleTouchMode(QPointF, QPointF) override { ++follows; }
            bool shouldBlock(double, double) const override { return true; }
            void trySetRemoteWindowCoords() override {}
            void clearRemoteWindowCoords() override {}
            bool blocked() const override { return true; }
            int follows = 0;
        } cursor;
        Host h;
        RawTouchGestures& gestures = h.touchRegion->gestures();
        gestures.lastPointerKind = PointerKind::touch;
        // Outside touch mode a double tap always clicks twice.
        gestures.doubleTap().onDoubleTap();
        QCOMPARE(h.mouse(), (QStringList{kLeftDown, kLeftUp, kLeftDown, kLeftUp}));
        h.script.kestrine.clearCalls();
        gestures.setCursor(&cursor);
        h.ffi->ffiModel->touch = true;
        gestures.doubleTap().onDoubleTap();
        gestures.tap().onTapDown({{}, QPointF(5, 5), PointerKind::touch});
        gestures.customTouch().onOneFingerPanStart({{}, QPointF(5, 5), std::nullopt});
        gestures.customTouch().onOneFingerPanUpdate({QPointF(3, 3), {}, QPointF(8, 8)});
        QVERIFY(h.mouse().isEmpty());
        QCOMPARE(cursor.follows, 0);
        gestures.setCursor(nullptr);
    }
};

QTEST_MAIN(TestRawInputRegions)
#include "test_raw_input_regions.moc"
