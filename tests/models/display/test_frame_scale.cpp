// Shrinking a frame for the view: the picture is Qt's smooth scaling within a few levels (text,
// a gradient and noise, at the fitted 4K ratio and at others), the vector steps give the
// portable steps' bytes, a frame lands only in its rectangle of the shown image (several
// displays side by side), and a rectangle that does not fit is refused.
#include "models/display/frame_scale.h"

#include <QPainter>
#include <QtTest>
#include <random>

namespace {

// Text on white, a gradient and noise: what a remote desktop shows, and what differs most
// between filters.
QImage desktop(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    p.fillRect(0, 0, w / 2, h / 2, gradient);
    QFont font;
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(Qt::black);
    for (int y = h / 2 + 12; y < h; y += 16) p.drawText(2, y, QStringLiteral("The quick brown fox jumps over the lazy dog 0123456789 ").repeated(w / 300 + 1));
    p.end();
    std::mt19937 random(7);
    for (int y = 0; y < h / 2; ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = w / 2; x < w; ++x) row[x] = 0xFF000000u | (random() & 0xFFFFFFu);
    }
    return image;
}

QImage shrunk(const QImage& frame, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    if (!frame_scale::writeFrame(frame.constBits(), frame.size(), frame.bytesPerLine(), out, out.rect())) return QImage();
    return out;
}

// The mean and the largest difference of the colour channels.
std::pair<double, int> difference(const QImage& a, const QImage& b) {
    double sum = 0;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                sum += std::abs(d);
                most = std::max(most, std::abs(d));
            }
        }
    return {sum / (3.0 * a.width() * a.height()), most};
}

}  // namespace

class TestFrameScale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { frame_scale::setPortableOnly(false); }

    void shownSize_data() {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("1: the frame") << 1.0 << QSize(3840, 2160);
        QTest::newRow("larger: the frame") << 1.5 << QSize(3840, 2160);
        QTest::newRow("4K fitted into 1920x1050") << 1050.0 / 2160 << QSize(1867, 1050);
        QTest::newRow("tiny: at least a pixel") << 1e-6 << QSize(1, 1);
        QTest::newRow("not a number: the frame") << std::numeric_limits<double>::quiet_NaN() << QSize(3840, 2160);
        QTest::newRow("0: the frame") << 0.0 << QSize(3840, 2160);
    }
    void shownSize() {
        QFETCH(double, scale);
        QFETCH(QSize, shown);
        QCOMPARE(frame_scale::shownSize(QSize(3840, 2160), scale), shown);
    }

    void matchesQtSmoothScaling_data() {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("4K ratio, fitted") << QSize(960, 540) << QSize(467, 262);
        QTest::newRow("exactly half") << QSize(640, 480) << QSize(320, 240);
        QTest::newRow("three quarters") << QSize(1000, 700) << QSize(731, 511);
        QTest::newRow("barely smaller") << QSize(1000, 700) << QSize(990, 693);
        QTest::newRow("a fifth") << QSize(1000, 700) << QSize(200, 140);
        QTest::newRow("odd sizes, a third") << QSize(1001, 703) << QSize(333, 234);
        QTest::newRow("across only") << QSize(960, 540) << QSize(467, 540);
        QTest::newRow("down only") << QSize(960, 540) << QSize(960, 262);
        QTest::newRow("one pixel") << QSize(50, 40) << QSize(1, 1);
    }
    void matchesQtSmoothScaling() {
        QFETCH(QSize, frame);
        QFETCH(QSize, shown);
        const QImage source = desktop(frame.width(), frame.height());
        const QImage ours = shrunk(source, shown);
        QCOMPARE(ours.size(), shown);
        const QImage qt = source.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
        const auto [mean, most] = difference(ours, qt);
        QVERIFY2(mean <= 1.0 && most <= 8, qPrintable(QStringLiteral("mean %1, largest %2").arg(mean).arg(most)));
        // The vector steps and the portable ones give the same bytes.
        frame_scale::setPortableOnly(true);
        QCOMPARE(shrunk(source, shown), ours);
    }

    // Two displays side by side in one shown image: each frame in its own rectangle, nothing
    // written around it; a frame of the rectangle's size is copied as it is.
    void writesOnlyIntoItsRectangle() {
        const QImage left = desktop(120, 80);
        const QImage right = desktop(60, 40).mirrored(true, false);
        QImage shown(100, 50, QImage::Format_RGB32);
        shown.fill(qRgb(1, 2, 3));
        const QRect leftRect(0, 5, 60, 40);
        const QRect rightRect(60, 5, 30, 20);
        QVERIFY(frame_scale::writeFrame(left.constBits(), left.size(), left.bytesPerLine(), shown, leftRect));
        QVERIFY(frame_scale::writeFrame(right.constBits(), right.size(), right.bytesPerLine(), shown, rightRect));
        QCOMPARE(shown.copy(leftRect), shrunk(left, leftRect.size()));
        QCOMPARE(shown.copy(rightRect), shrunk(right, rightRect.size()));
        QRegion around(shown.rect());
        around -= leftRect;
        around -= rightRect;
        for (const QRect& r : around)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x) QCOMPARE(shown.pixel(x, y), qRgb(1, 2, 3));

        const QImage same = desktop(30, 20);
        QVERIFY(frame_scale::writeFrame(same.constBits(), same.size(), same.bytesPerLine(), shown, QRect(65, 28, 30, 20)));
        QCOMPARE(shown.copy(65, 28, 30, 20), same);
    }

    void refusesARectangleThatDoesNotFit_data() {
        QTest::addColumn<QRect>("to");
        QTest::newRow("outside the image") << QRect(90, 0, 20, 10);
        QTest::newRow("larger than the frame") << QRect(0, 0, 50, 30);
        QTest::newRow("empty") << QRect(0, 0, 0, 10);
    }
    void refusesARectangleThatDoesNotFit() {
        QFETCH(QRect, to);
        const QImage frame = desktop(40, 20);
        QImage shown(100, 50, QImage::Format_RGB32);
        shown.fill(qRgb(1, 2, 3));
        const QImage before = shown;
        QVERIFY(!frame_scale::writeFrame(frame.constBits(), frame.size(), frame.bytesPerLine(), shown, to));
        QCOMPARE(shown, before);
    }
};

QTEST_MAIN(TestFrameScale)
#include "test_frame_scale.moc"
