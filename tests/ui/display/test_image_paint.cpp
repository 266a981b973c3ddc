// The painting rules of the remote screen: the filter by scale, the painter's refusals, the
// copy at scale 1 straight into the image being painted, a frame shrunk for the view copied 1:1
// and following a scale change, every pixel of the view painted whatever way the picture's edges
// round, the layout and texture choices, the
// centring blank of the scroll-bar layout, the pointer shape over the image (not set again for a
// new frame), and where the peer's cursor lands.
#include "await_task.h"
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/image_model.h"
#include "models/session/model.h"
#include "models/session/peer_info.h"
#include "ui/display/image_paint.h"
#include "ui/window_context_builder.h"

#include <QPainter>
#include <QtTest>
#include <cmath>
#include <functional>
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

// An opaque frame of distinct pixels.
QImage frame(int w, int h, QImage::Format format = QImage::Format_RGB32) {
    QImage out(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.setPixel(x, y, qRgb(x * 20, y * 20, 200));
    return out;
}

// A widget at an offset inside its parent whose paint copies a frame at scale 1.
class CopyingChild : public QWidget {
public:
    CopyingChild(const QImage& image, QWidget* parent) : QWidget(parent), _image(image) {}
    bool copied = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        copied = image_paint::copyUnscaled(p, _image, QPointF(0, 0));
    }

private:
    QImage _image;
};

// A session bundle of a remote window over a scripted core that refuses every request.
struct ScriptedSession {
    ScriptedKestrine core;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    ScriptedSession() {
        ctx.desktopType = DesktopType::remote;
        ctx.windowId = 2;
        buildWindowContext(ctx);
        ctx.setCore(&core);
        ffi = std::make_unique<FFI>(ctx);
    }
};

// Counts the pointer shape changes of a widget.
class CursorChanges : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::CursorChange) ++count;
        return false;
    }
};

}  // namespace

using PainterSetup = std::function<void(QPainter&)>;
Q_DECLARE_METATYPE(PainterSetup)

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

    // At scale 1 the frame is copied straight into the image being painted, only where that is
    // what drawing it would give; the result is always the painter's own.
    void unscaledCopy_data() {
        QTest::addColumn<int>("targetFormat");
        QTest::addColumn<QImage>("source");
        QTest::addColumn<PainterSetup>("setup");
        QTest::addColumn<bool>("copied");
        const QImage small = frame(10, 8);
        const PainterSetup none = [](QPainter&) {};
        QTest::newRow("whole pixels") << int(QImage::Format_RGB32) << small << PainterSetup([](QPainter& p) { p.translate(3, 2); })
                                      << true;
        QTest::newRow("rows back to back") << int(QImage::Format_RGB32) << frame(40, 8)
                                           << PainterSetup([](QPainter& p) { p.translate(0, 5); }) << true;
        QTest::newRow("partly outside") << int(QImage::Format_RGB32) << small
                                        << PainterSetup([](QPainter& p) { p.translate(-4, 25); }) << true;
        QTest::newRow("wholly outside") << int(QImage::Format_RGB32) << small
                                        << PainterSetup([](QPainter& p) { p.translate(100000, -100000); }) << true;
        QTest::newRow("half a pixel") << int(QImage::Format_RGB32) << small
                                      << PainterSetup([](QPainter& p) { p.translate(0.5, 0); }) << false;
        QTest::newRow("scaled") << int(QImage::Format_RGB32) << small << PainterSetup([](QPainter& p) { p.scale(2, 2); }) << false;
        QTest::newRow("clipped by the painter") << int(QImage::Format_RGB32) << small
                                                << PainterSetup([](QPainter& p) { p.setClipRect(0, 0, 5, 5); }) << false;
        QTest::newRow("half opacity") << int(QImage::Format_RGB32) << small << PainterSetup([](QPainter& p) { p.setOpacity(0.5); })
                                      << false;
        QTest::newRow("other composition") << int(QImage::Format_RGB32) << small
                                           << PainterSetup([](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Plus); })
                                           << false;
        QTest::newRow("target of another format") << int(QImage::Format_ARGB32_Premultiplied) << small << none << false;
        QTest::newRow("source with alpha") << int(QImage::Format_RGB32)
                                           << frame(10, 8, QImage::Format_ARGB32_Premultiplied) << none << false;
    }
    void unscaledCopy() {
        QFETCH(int, targetFormat);
        QFETCH(QImage, source);
        QFETCH(PainterSetup, setup);
        QFETCH(bool, copied);
        QImage target(40, 30, QImage::Format(targetFormat));
        target.fill(Qt::blue);
        QImage expected = target.copy();
        {
            QPainter p(&expected);
            setup(p);
            p.drawImage(QPointF(0, 0), source);
        }
        QPainter p(&target);
        setup(p);
        QCOMPARE(image_paint::copyUnscaled(p, source, QPointF(0, 0)), copied);
        p.end();
        if (copied) {
            QCOMPARE(target, expected);
        } else {
            QImage untouched(40, 30, QImage::Format(targetFormat));  // a refusal draws nothing
            untouched.fill(Qt::blue);
            QCOMPARE(target, untouched);
        }
    }

    // In a widget's paint the copy lands at the widget's place in the window and stays inside the
    // region being painted.
    void unscaledCopyFollowsTheWidgetAndTheRegion() {
        const QImage source = frame(20, 15);
        QWidget parent;
        parent.resize(40, 30);
        auto* child = new CopyingChild(source, &parent);
        child->setGeometry(5, 4, 20, 15);
        QImage target(40, 30, QImage::Format_RGB32);
        target.fill(Qt::blue);
        parent.render(&target, QPoint(), QRegion(0, 0, 12, 30), QWidget::DrawChildren);
        QVERIFY(child->copied);
        QCOMPARE(target.pixel(5, 4), source.pixel(0, 0));
        QCOMPARE(target.pixel(11, 18), source.pixel(6, 14));
        QCOMPARE(target.pixel(12, 4), qRgb(0, 0, 255));  // inside the child, outside the region
        QCOMPARE(target.pixel(4, 4), qRgb(0, 0, 255));   // beside the child
        QCOMPARE(target.pixel(5, 19), qRgb(0, 0, 255));  // below it
    }

    // A new frame repaints the image area; the pointer shape over it, a request to the window
    // system each time it is set, is set again only when what it depends on changes.
    void newFramesLeaveThePointerAlone() {
        ScriptedSession session;
        FFI& ffi = *session.ffi;
        Observable<bool> over(true), control(false), moved(false), zoom(false);
        ImagePaint::Params params;
        params.ffi = &ffi;
        params.cursorOverImage = &over;
        params.keyboardEnabled = &control;
        params.remoteCursorMoved = &moved;
        params.zoomCursor = &zoom;
        ImagePaint paint(params);
        QCOMPARE(paint.pointer(), Pointer::forbidden);
        CursorChanges changes;
        paint.surface()->installEventFilter(&changes);
        for (int i = 0; i < 5; ++i) Q_EMIT ffi.imageModel->changed();
        paint.refresh();
        QCOMPARE(changes.count, 0);
        over.set(false);
        QCOMPARE(paint.pointer(), Pointer::below);
        QCOMPARE(changes.count, 1);
        QVERIFY(!paint.surface()->testAttribute(Qt::WA_SetCursor));
    }

    // A frame shrunk for the view on its arrival is copied 1:1 where the view shows it. After a
    // scale change it is drawn at the new size (black beyond it) until a frame made at the new
    // scale arrives, which is asked of the peer once.
    void shrunkFrameFollowsTheScale() {
        ScriptedSession session;
        ScriptedKestrine& core = session.core;
        FFI& ffi = *session.ffi;
        ffi.id = QStringLiteral("123456789");
        PeerDisplay display;
        display.width = 40;
        display.height = 30;
        ffi.ffiModel->pi.displays.assign({display});
        ffi.ffiModel->pi.currentDisplay = 0;
        const QImage source = frame(40, 30);
        const QByteArrayView bytes(source.constBits(), source.sizeInBytes());
        testawait::run(ffi.imageModel->onRgba(0, bytes));  // the first image, before the view's scale
        CanvasModel& canvas = *ffi.canvasModel;
        canvas.size = QSizeF(30, 20);
        canvas.scale = 0.5;
        canvas.x = canvas.y = 0;
        canvas.lastViewStyle = ViewStyle{QStringLiteral("adaptive"), 30, 20, 40, 30};
        testawait::run(ffi.imageModel->onRgba(0, bytes));
        QCOMPARE(ffi.imageModel->image()->size(), QSize(20, 15));

        ImagePaint::Params params;
        params.ffi = &ffi;
        ImagePaint paint(params);
        paint.resize(30, 20);
        paint.refresh();
        QImage target(30, 20, QImage::Format_RGB32);
        target.fill(Qt::white);
        paint.surface()->render(&target);
        QCOMPARE(target.copy(0, 0, 20, 15), *ffi.imageModel->image());
        QCOMPARE(target.pixel(25, 17), qRgb(0, 0, 0));

        canvas.scale = 0.25;
        Q_EMIT canvas.changed();
        target.fill(Qt::white);
        paint.surface()->render(&target);
        // Drawn into the 10 x 7.5 the display now takes, black beyond.
        for (QPoint at : {QPoint(1, 1), QPoint(8, 5)}) QVERIFY(target.pixel(at) != qRgb(0, 0, 0) && target.pixel(at) != qRgb(255, 255, 255));
        QCOMPARE(target.pixel(15, 5), qRgb(0, 0, 0));
        QTRY_COMPARE(core.calls(QStringLiteral("session_refresh")).size(), 1);

        testawait::run(ffi.imageModel->onRgba(0, bytes));
        QCOMPARE(ffi.imageModel->image()->size(), QSize(10, 8));
        target.fill(Qt::white);
        paint.surface()->render(&target);
        QCOMPARE(target.copy(0, 0, 10, 8), *ffi.imageModel->image());
        QCOMPARE(core.calls(QStringLiteral("session_refresh")).size(), 1);
    }

    // Every pixel of the view is painted, by the image or by the black around it, whatever way
    // the picture's edges round, also at a pixel ratio of 2: a surface filled with a marker first
    // keeps none of it. A frame shrunk for the view lands 1:1 at the offsets cut toward zero.
    void everyPixelIsPainted_data() {
        QTest::addColumn<QSize>("display");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<int>("ratio");
        QTest::addColumn<QSize>("shown");  // the image the model holds
        QTest::newRow("shrunk, rounded down") << QSize(40, 30) << 0.51 << QPointF(3.9, 2.9) << 1 << QSize(20, 15);
        QTest::newRow("shrunk, rounded up") << QSize(40, 30) << 0.515 << QPointF(3.2, 2.2) << 1 << QSize(21, 15);
        QTest::newRow("shrunk, left of the view") << QSize(40, 30) << 0.51 << QPointF(-3.9, -2.9) << 1 << QSize(20, 15);
        QTest::newRow("shrunk, pixel ratio 2") << QSize(80, 60) << 0.26 << QPointF(3.9, 2.9) << 2 << QSize(42, 31);
        QTest::newRow("scale 1, half a pixel in") << QSize(20, 15) << 1.0 << QPointF(3.5, 2.5) << 1 << QSize(20, 15);
        QTest::newRow("enlarged three times") << QSize(8, 6) << 3.0 << QPointF(5.9, 4.9) << 1 << QSize(8, 6);
        QTest::newRow("enlarged by half") << QSize(16, 12) << 1.5 << QPointF(2.9, 1.4) << 1 << QSize(16, 12);
        QTest::newRow("enlarged, pixel ratio 2") << QSize(8, 6) << 1.7 << QPointF(3.9, 2.9) << 2 << QSize(8, 6);
    }
    void everyPixelIsPainted() {
        QFETCH(QSize, display);
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        QFETCH(int, ratio);
        QFETCH(QSize, shown);
        ScriptedSession session;
        FFI& ffi = *session.ffi;
        ffi.id = QStringLiteral("123456789");
        PeerDisplay d;
        d.width = display.width();
        d.height = display.height();
        ffi.ffiModel->pi.displays.assign({d});
        ffi.ffiModel->pi.currentDisplay = 0;
        const QImage source = frame(display.width(), display.height());
        const QByteArrayView bytes(source.constBits(), source.sizeInBytes());
        testawait::run(ffi.imageModel->onRgba(0, bytes));
        const QSize view(36, 28);
        CanvasModel& canvas = *ffi.canvasModel;
        canvas.size = QSizeF(view);
        canvas.scale = scale;
        canvas.devicePixelRatio = ratio;
        canvas.x = offset.x();
        canvas.y = offset.y();
        canvas.lastViewStyle = ViewStyle{QStringLiteral("adaptive"), double(view.width()), double(view.height()), display.width(),
                                         display.height()};
        testawait::run(ffi.imageModel->onRgba(0, bytes));
        QCOMPARE(ffi.imageModel->image()->size(), shown);

        ImagePaint::Params params;
        params.ffi = &ffi;
        ImagePaint paint(params);
        paint.resize(view);
        paint.refresh();
        QCOMPARE(paint.layout(), Layout::scrollAuto);
        QImage target(view * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::magenta);
        paint.surface()->render(&target);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x)
                QVERIFY2(target.pixel(x, y) != QColor(Qt::magenta).rgb(), qPrintable(QString("stale pixel at %1,%2").arg(x).arg(y)));
        if (shown != display) {
            const QRect at(QPoint(int(std::trunc(offset.x())), int(std::trunc(offset.y()))) * ratio, shown);
            const QRect inView = at & target.rect();
            QImage image = ffi.imageModel->image()->copy(inView.translated(-at.topLeft()));
            image.setDevicePixelRatio(ratio);
            QCOMPARE(target.copy(inView), image);
        }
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
