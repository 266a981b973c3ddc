// The canvas: view-style formulas as a table, the compare-before-notify rule, scroll styles and
// the pointer panning of the scroll-auto style.
#include "await_task.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Links a window context to a scripted core. The style answers and the canvas metrics read the
// bundle's fields on each call, so a test can change viewStyle, scrollStyle, window or ratio
// between updates.
struct Bundle {
    WindowContext ctx;
    ScriptedKestrine core;
    QString viewStyle = QStringLiteral("adaptive");
    // When left empty, the core answers with a null QVariant.
    std::optional<QString> scrollStyle;
    QSizeF window{1920, 1080};
    double ratio = 1;
    std::unique_ptr<FFI> ffi;

    Bundle() {
        ctx.setCore(&core);
        ctx.setState(std::make_shared<StateGlobal>(ctx));
        core.script("session_get_view_style", [this](const QVariantList&) { return QVariant(viewStyle); });
        core.script("session_get_scroll_style", [this](const QVariantList&) {
            return scrollStyle ? QVariant(*scrollStyle) : QVariant();
        });
        // Answered with an empty value, so the test can count the sends.
        core.script("session_send_mouse", QVariant());
        ffi = std::make_unique<FFI>(ctx);
        ffi->canvasModel->metrics.windowSize = [this] { return window; };
        ffi->canvasModel->metrics.devicePixelRatio = [this] { return ratio; };
    }
    // Sets the remote display size the canvas fits into the view.
    void display(int w, int h) { ffi->ffiModel->rect = QRectF(0, 0, w, h); }
    CanvasModel& c() { return *ffi->canvasModel; }
};

}  // namespace

class TestCanvasModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In the view, adaptive 4K is limited by height: scale = 1050/2160, x = (1918 − 3840·scale)/2,
    // and y = 0. Original at a ratio of 1.25 gives scale 0.8, so a 2048 × 1152 image in a 1918 ×
    // 1050 view has x = −65, y = −51 and overflows. Empty text at a ratio of 1 gives scale 1, with
    // x = (1918 − 1280)/2 = 319 and y = (1050 − 720)/2 = 165. A display of 959 × 525 is exactly
    // half the view, so scale is 2 with no offset.
    void viewStyle_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QSize>("display");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<bool>("overflow");
        // 1920 x 1080 window, border 1, tab bar 28: a 1918 x 1050 view.
        QTest::newRow("adaptive 4K") << "adaptive" << 1.0 << QSize(3840, 2160) << 1050.0 / 2160
                                     << (1918 - 3840 * (1050.0 / 2160)) / 2 << 0.0 << false;
        QTest::newRow("original at 1.25") << "original" << 1.25 << QSize(2560, 1440) << 0.8 << -65.0 << -51.0 << true;
        QTest::newRow("other text") << "" << 1.0 << QSize(1280, 720) << 1.0 << 319.0 << 165.0 << false;
        QTest::newRow("adaptive small display") << "adaptive" << 1.0 << QSize(959, 525) << 2.0 << 0.0 << 0.0 << false;
    }
    void viewStyle() {
        QFETCH(QString, style);
        QFETCH(double, ratio);
        QFETCH(QSize, display);
        Bundle b;
        b.viewStyle = style;
        b.ratio = ratio;
        b.display(display.width(), display.height());
        QSignalSpy changed(&b.c(), &CanvasModel::changed);
        testawait::run(b.c().updateViewStyle(false));
        QCOMPARE(b.c().size, QSizeF(1918, 1050));
        QTEST(b.c().scale, "scale");
        QFETCH(double, x);
        QFETCH(double, y);
        // Offsets come from floating-point arithmetic, so they are compared within a tolerance.
        QVERIFY2(qAbs(b.c().x - x) < 1e-9, qPrintable(QString::number(b.c().x)));
        QVERIFY(qAbs(b.c().y - y) < 1e-9);
        QTEST(b.c().imageOverflow.value(), "overflow");
        // The first update from the defaults notifies exactly once.
        QCOMPARE(changed.size(), 1);
    }

    // A window of 1920.004 gives a view width of 1918.004, which equals the previous style after
    // rounding to hundredths. The size is stored, but changed is not emitted. A null view-style
    // answer then stops the update before it stores anything.
    void unchangedStyleDoesNotNotify() {
        Bundle b;
        b.display(3840, 2160);
        testawait::run(b.c().updateViewStyle(false));
        QSignalSpy changed(&b.c(), &CanvasModel::changed);
        // A size that rounds to the same hundredths: only the stored size changes.
        b.window = QSizeF(1920.004, 1080.004);
        testawait::run(b.c().updateViewStyle(false));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(b.c().size.width(), 1918.004);
        // No answer from the core: nothing changes.
        b.core.script("session_get_view_style", QVariant());
        b.window = QSizeF(800, 600);
        testawait::run(b.c().updateViewStyle(false));
        QCOMPARE(b.c().size.width(), 1918.004);
    }

    // Scroll fractions survive a resize under the same style. Switching to original resets both of
    // them to 0.
    void styleSwitchResetsScroll() {
        Bundle b;
        b.display(1280, 720);
        testawait::run(b.c().updateViewStyle(false));
        b.c().setScrollPercent(0.3, 0.4);
        b.window = QSizeF(1000, 700);  // a resize under the same style keeps them
        testawait::run(b.c().updateViewStyle(false));
        QCOMPARE(b.c().scrollX, 0.3);
        b.viewStyle = "original";
        testawait::run(b.c().updateViewStyle(false));
        QCOMPARE(b.c().scrollX, 0.0);
        QCOMPARE(b.c().scrollY, 0.0);
    }

    // The last pointer position lies inside the shown display, so updateViewStyle(true) sends the
    // mouse once.
    void pointerRefreshAfterStyle() {
        Bundle b;
        // The pointer over a shown display: a view-style change sends it again.
        InputModel& input = *b.ffi->inputModel;
        input.setDisplaysRectOverride(QRectF(0, 0, 1920, 1080));
        InputModel::ViewGeometry view;
        view.coords.size = QSizeF(1920, 1080);
        input.setViewGeometry(view);
        input.lastPointerPos = QPointF(5, 6);
        testawait::run(b.c().updateViewStyle(true));
        QCOMPARE(b.core.callCount("session_send_mouse"), 1);
    }

    void scrollStyleAnswers_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<bool>("scrollbar");
        QTest::newRow("scrollbar") << QVariant("scrollbar") << true;
        QTest::newRow("scrollauto") << QVariant("scrollauto") << false;
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("other") << QVariant("sideways") << false;
    }
    // Only the answer "scrollbar" selects the scrollbar style, and that choice resets the scroll
    // from 0.5 to 0. Any other answer, including none, keeps 0.5. Every case notifies once.
    void scrollStyleAnswers() {
        QFETCH(QVariant, answer);
        QFETCH(bool, scrollbar);
        Bundle b;
        if (answer.isValid()) b.scrollStyle = answer.toString();
        b.c().setScrollPercent(0.5, 0.5);
        QSignalSpy changed(&b.c(), &CanvasModel::changed);
        testawait::run(b.c().updateScrollStyle());
        QCOMPARE(b.c().scrollStyle == ScrollStyle::scrollbar, scrollbar);
        QCOMPARE(b.c().scrollX, scrollbar ? 0.0 : 0.5);
        QCOMPARE(changed.size(), 1);
    }

    // With no extents attached the fraction is 0. With the extents {100, 300, 600} attached
    // horizontally, scrollX becomes 0.1 and scrollY stays 0.
    void scrollFractions() {
        Bundle b;
        QCOMPARE(b.c().horizontal.fraction(), 0.0);
        b.c().horizontal.attached = [] { return std::optional<ScrollExtents>(ScrollExtents{100, 300, 600}); };
        b.c().updateScrollPercent();
        QCOMPARE(b.c().scrollX, 0.1);
        QCOMPARE(b.c().scrollY, 0.0);
    }

    void panning_data() {
        QTest::addColumn<double>("pointer");
        QTest::addColumn<double>("left");   // image left edge after the move
        QTest::addColumn<double>("right");  // image right edge after the move
        QTest::newRow("left edge") << 0.0 << 0.0 << 2000.0;
        QTest::newRow("right edge") << 1000.0 << -1000.0 << 1000.0;
        QTest::newRow("middle") << 500.0 << -500.0 << 1500.0;
    }
    // A display 2000 wide in a view 1000 wide: the pointer's place across the view sets the
    // image's left edge at −pointer·(2000 − 1000)/1000. So 0 gives 0, 500 gives −500 and 1000
    // gives −1000, and the right edge is always left + 2000.
    void panning() {
        QFETCH(double, pointer);
        Bundle b;
        b.display(2000, 500);
        b.c().size = QSizeF(1000, 600);
        b.c().x = -333.7;
        b.c().y = 50;
        RemoteCursorMovedState::init(b.ctx.registry(), "p");
        RemoteCursorMovedState::setIfPresent(b.ctx.registry(), "p", true);
        b.c().id = "p";
        QSignalSpy changed(&b.c(), &CanvasModel::changed);
        b.c().moveDesktopMouse(pointer, 10);
        QFETCH(double, left);
        QFETCH(double, right);
        QVERIFY2(qAbs(b.c().x - left) < 1.0, qPrintable(QString::number(b.c().x)));
        QVERIFY(qAbs(b.c().x + 2000 - right) < 1.0);
        // x moves from −333.7 only by whole pixels, so its distance from the start is an integer.
        QCOMPARE(b.c().x, std::trunc(b.c().x + 333.7) - 333.7);  // whole-pixel steps
        QCOMPARE(b.c().y, 50.0);  // fits vertically: unchanged
        QCOMPARE(changed.size(), 1);
        // A pan clears the session's remote-cursor-moved flag.
        QVERIFY(!RemoteCursorMovedState::find(b.ctx.registry(), "p")->value());
    }

    // An 800-wide display fits in a 1000-wide view. x stays 0 and nothing is notified, but the
    // flag is still cleared. A view of zero width does nothing at all.
    void panningWhenTheImageFits() {
        Bundle b;
        b.display(800, 500);
        b.c().size = QSizeF(1000, 600);
        b.c().id = "p";
        RemoteCursorMovedState::init(b.ctx.registry(), "p");
        RemoteCursorMovedState::setIfPresent(b.ctx.registry(), "p", true);
        QSignalSpy changed(&b.c(), &CanvasModel::changed);
        b.c().moveDesktopMouse(900, 500);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(b.c().x, 0.0);
        QVERIFY(!RemoteCursorMovedState::find(b.ctx.registry(), "p")->value());
        b.c().size = QSizeF(0, 600);  // no view yet: nothing at all
        b.c().moveDesktopMouse(1, 1);
        QCOMPARE(changed.size(), 0);
    }

    // Styles compare and hash by their numbers rounded to hundredths: 100.004 and 100.001 both
    // give 10000, while 100.006 gives 10001. double2Int rounds halves away from zero, so 12.5
    // becomes 13. A zero in the second field gives a scale of 1.
    void viewStyleEquality() {
        const ViewStyle a{"adaptive", 100.004, 50, 10, 10};
        const ViewStyle b{"adaptive", 100.001, 50, 10, 10};
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(!(a == ViewStyle{"adaptive", 100.006, 50, 10, 10}));
        QVERIFY(!(a == ViewStyle{"original", 100.004, 50, 10, 10}));
        QCOMPARE(ViewStyle::double2Int(0.125), qint64(13));  // halves away from zero
        QCOMPARE(ViewStyle::double2Int(-0.125), qint64(-13));
        QCOMPARE((ViewStyle{"adaptive", 0, 50, 10, 10}.scale()), 1.0);
    }
};

QTEST_MAIN(TestCanvasModel)
#include "test_canvas_model.moc"
