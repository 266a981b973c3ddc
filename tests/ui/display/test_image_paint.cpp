// The painting rules of the remote screen: the filter by scale, the painter's refusals, the
// layout and texture choices, the centring blank of the scroll-bar layout, the pointer shape over
// the image, and where the peer's cursor lands.
#include "models/session/peer_info.h"
#include "ui/display/image_paint.h"

#include <QPainter>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace image_paint;

Q_DECLARE_METATYPE(image_paint::Filter)
Q_DECLARE_METATYPE(image_paint::Layout)
Q_DECLARE_METATYPE(image_paint::Pointer)
Q_DECLARE_METATYPE(ScrollStyle)

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

QImage canvas() {
    QImage out(24, 24, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    return out;
}

QImage red(int w, int h) {
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::red);
    return out;
}

}  // namespace

class TestImagePaint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filterByScale_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<Filter>("filter");
        QTest::newRow("exactly 1") << 1.0 << Filter::none;
        QTest::newRow("within a thousandth") << 1.0005 << Filter::none;
        QTest::newRow("below within a thousandth") << 0.9995 << Filter::none;
        QTest::newRow("1.01") << 1.01 << Filter::medium;
        QTest::newRow("half") << 0.5 << Filter::medium;
        QTest::newRow("10 exactly") << 10.0 << Filter::medium;
        QTest::newRow("12") << 12.0 << Filter::high;
        QTest::newRow("not a number") << kNaN << Filter::medium;
    }
    void filterByScale() {
        QFETCH(double, scale);
        QFETCH(Filter, filter);
        QCOMPARE(filterFor(scale), filter);
    }

    // The image lands at the whole-pixel offset times the scale; nothing is drawn without an
    // offset or a usable scale.
    void painterPlacesAndRefuses() {
        const QImage image = red(4, 4);
        QImage out = canvas();
        {
            QPainter p(&out);
            ImagePainter{&image, 1.7, 2.2, 2}.paint(p);
        }
        QCOMPARE(out.pixelColor(2, 4), QColor(Qt::red));
        QCOMPARE(out.pixelColor(9, 11), QColor(Qt::red));
        QCOMPARE(out.pixelColor(1, 4).alpha(), 0);
        QCOMPARE(out.pixelColor(10, 12).alpha(), 0);

        const struct {
            double x, y, scale;
        } refused[] = {{kNaN, 0, 1}, {0, kNaN, 1}, {0, 0, kNaN}, {0, 0, 0}, {0, 0, -1},
                       {0, 0, std::numeric_limits<double>::infinity()}};
        for (const auto& r : refused) {
            QImage blank = canvas();
            QPainter p(&blank);
            ImagePainter{&image, r.x, r.y, r.scale}.paint(p);
            p.end();
            QVERIFY2(blank == canvas(), qPrintable(QStringLiteral("%1 %2 %3").arg(r.x).arg(r.y).arg(r.scale)));
        }
        QImage blank = canvas();
        QPainter p(&blank);
        ImagePainter{nullptr, 0, 0, 1}.paint(p);
        p.end();
        QVERIFY(blank == canvas());
    }

    void layoutAndTextures() {
        QVERIFY(!useTextures(false, 0));
        QVERIFY(useTextures(true, 0));
        QVERIFY(useTextures(false, -1));  // all displays at once always use textures
        QCOMPARE(chooseLayout(true, ScrollStyle::scrollbar, QSizeF(10, 10)), Layout::scrollBar);
        QCOMPARE(chooseLayout(true, ScrollStyle::scrollbar, QSizeF(0, 0)), Layout::scrollBar);
        QCOMPARE(chooseLayout(false, ScrollStyle::scrollbar, QSizeF(10, 10)), Layout::scrollAuto);
        QCOMPARE(chooseLayout(true, ScrollStyle::scrollauto, QSizeF(10, 10)), Layout::scrollAuto);
        QCOMPARE(chooseLayout(false, ScrollStyle::scrollauto, QSizeF(10, 0)), Layout::empty);
    }

    void crossScrollBars_data() {
        QTest::addColumn<QSizeF>("view");
        QTest::addColumn<QSizeF>("paint");
        QTest::addColumn<int>("blankLeft");
        QTest::addColumn<int>("blankTop");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("wider but lower") << QSizeF(1000, 500) << QSizeF(800, 700) << 100 << 0 << false << true;
        QTest::newRow("odd blank toward zero") << QSizeF(1001, 500) << QSizeF(800, 700) << 100 << 0 << false << true;
        QTest::newRow("higher but narrower") << QSizeF(600, 900) << QSizeF(800, 700) << 0 << 100 << true << false;
        QTest::newRow("both overflow") << QSizeF(600, 500) << QSizeF(3840, 2160) << 0 << 0 << true << true;
        QTest::newRow("equal fits") << QSizeF(800, 700) << QSizeF(800, 700) << 0 << 0 << false << false;
    }
    void crossScrollBars() {
        QFETCH(QSizeF, view);
        QFETCH(QSizeF, paint);
        QFETCH(int, blankLeft);
        QFETCH(int, blankTop);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        QCOMPARE(crossScroll(view, paint), (CrossScroll{blankLeft, blankTop, horizontal, vertical}));
    }

    // All displays at once: one texture per display, each at its place in the displays rectangle.
    void texturePlacement() {
        PeerInfo pi;
        PeerDisplay left;
        left.x = -1920;
        left.width = 1920;
        left.height = 1080;
        PeerDisplay right;
        right.x = 0;
        right.y = 100;
        right.width = 1280;
        right.height = 720;
        pi.displays.assign({left, right});
        pi.currentDisplay = -1;
        const auto rect = displaysRectOf(pi.getCurDisplays(), false);
        QVERIFY(rect);
        const QList<TexturePlacement> placed = placeTextures(pi, rect, 0.5, QPointF(10, 20));
        QCOMPARE(placed, (QList<TexturePlacement>{{0, QRectF(10, 20, 960, 540)}, {1, QRectF(970, 70, 640, 360)}}));
        pi.currentDisplay = 1;
        QCOMPARE(placeTextures(pi, displaysRectOf(pi.getCurDisplays(), false), 1, QPointF()),
                 (QList<TexturePlacement>{{1, QRectF(0, 0, 1280, 720)}}));
        QVERIFY(placeTextures(pi, std::nullopt, 1, QPointF()).isEmpty());
    }

    void pointerShape_data() {
        QTest::addColumn<bool>("over");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("control");
        QTest::addColumn<bool>("remoteMoved");
        QTest::addColumn<Pointer>("pointer");
        QTest::newRow("not over the image") << false << true << true << true << Pointer::below;
        QTest::newRow("cursor in the frames") << true << true << true << false << Pointer::hidden;
        QTest::newRow("cursor in the frames, no control") << true << true << false << false << Pointer::hidden;
        QTest::newRow("control, local mouse last") << true << false << true << false << Pointer::remote;
        QTest::newRow("control, peer cursor moved last") << true << false << true << true << Pointer::hidden;
        QTest::newRow("no control") << true << false << false << false << Pointer::forbidden;
        QTest::newRow("no control, peer moved") << true << false << false << true << Pointer::forbidden;
    }
    void pointerShape() {
        QFETCH(bool, over);
        QFETCH(bool, embedded);
        QFETCH(bool, control);
        QFETCH(bool, remoteMoved);
        QFETCH(Pointer, pointer);
        QCOMPARE(choosePointer(over, embedded, control, remoteMoved), pointer);
    }

    // The zoom choice enlarges the system pointer only in the adaptive view style.
    void cursorScaleFollowsZoomInAdaptiveOnly() {
        QCOMPARE(cursorScale(true, "adaptive", 0.5, 2), 1.0);
        QCOMPARE(cursorScale(true, "adaptive", 1.5, 2), 3.0);
        QCOMPARE(cursorScale(true, "original", 1.5, 2), 1.0);
        QCOMPARE(cursorScale(false, "adaptive", 1.5, 2), 1.0);
    }

    void cursorPlacement() {
        CursorPaintInput in;
        in.cursorX = 500;
        in.cursorY = 300;
        in.originX = 100;
        in.originY = 50;
        in.hotx = 4;
        in.hoty = 6;
        in.canvasX = 20;
        in.canvasY = 10;
        in.scale = 0.5;
        in.viewStyle = "adaptive";
        // Adaptive without zoom: placed in view pixels, painted at 1.
        auto p = placeCursor(in);
        QVERIFY(p);
        QCOMPARE(p->scale, 1.0);
        QCOMPARE(p->x, (500 - 100 - 4) * 0.5 + 20);
        QCOMPARE(p->y, (300 - 50 - 6) * 0.5 + 10);
        // With zoom: in image pixels, painted at the view's scale.
        in.zoomCursor = true;
        p = placeCursor(in);
        QCOMPARE(p->scale, 0.5);
        QCOMPARE(p->x, 500 - 100 - 4 + 20 / 0.5);
        // Original with scroll bars: a negative canvas offset follows the scroll position.
        in.zoomCursor = false;
        in.viewStyle = "original";
        in.scale = 1;
        in.scrollStyle = ScrollStyle::scrollbar;
        in.canvasX = -5;
        in.scrollX = 0.25;
        in.displaysRect = QRectF(0, 0, 3840, 2160);
        p = placeCursor(in);
        QCOMPARE(p->x, 500 - 100 - 4 - 3840 * 0.25);
        QCOMPARE(p->y, 300 - 50 - 6 + 10.0);
        // ... and without a displays rectangle nothing is painted.
        in.displaysRect.reset();
        QTest::ignoreMessage(QtDebugMsg, "unreachable! The displays rect is null.");
        QVERIFY(!placeCursor(in));
    }
};

QTEST_MAIN(TestImagePaint)
#include "test_image_paint.moc"
