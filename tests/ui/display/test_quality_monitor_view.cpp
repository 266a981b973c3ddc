/*
 * Tests that the quality monitor panel follows its model. It stays hidden, with a zero size hint,
 * until the model's show flag is set and changed is emitted. It also checks the panel's
 * translucent grey background and its green, grey and white text, and that its width is capped at
 * kMaxWidth. Finally it renders the panel over light and dark gradients for optional screenshots.
 * Each test writes the model's fields directly and then emits changed, which is what makes the
 * panel read them again.
 */
#include "models/session/model.h"
#include "models/display/quality_monitor_model.h"
#include "ui/display/quality_monitor.h"

#include <QLinearGradient>
#include <QPainter>
#include <QtTest>

namespace {

// Fills six text fields of the monitor data; every value is a string, so units such as MB/s are
// part of the text itself.
QualityMonitorData sample() {
    QualityMonitorData d;
    d.speed = QStringLiteral("1.25MB/s");
    d.fps = QStringLiteral("30 25");
    d.delay = QStringLiteral("35");
    d.targetBitrate = QStringLiteral("2048");
    d.codecFormat = QStringLiteral("H264");
    d.chroma = QStringLiteral("4:2:0");
    return d;
}

// A stand-in remote image: a colourful gradient with the panel at its top-left corner.
QImage overImage(QualityMonitor& panel, bool darkImage) {
    QImage image(420, 240, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(0, 0, 420, 240);
    g.setColorAt(0, darkImage ? QColor(0x10, 0x20, 0x40) : QColor(0xF0, 0xF4, 0xFA));
    g.setColorAt(1, darkImage ? QColor(0x30, 0x10, 0x30) : QColor(0xB0, 0xD0, 0xF0));
    p.fillRect(image.rect(), g);
    // An empty region makes QWidget::render draw the whole panel, so its translucent background
    // blends with the gradient painted beneath it.
    panel.render(&p, QPoint(0, 0), QRegion(), QWidget::DrawChildren);
    return image;
}

}  // namespace

class TestQualityMonitorView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsNothingUntilTheToggleIsOn() {
        QualityMonitorModel model(nullptr);
        model.data = sample();
        QWidget page;
        QualityMonitor panel(&model, &page);
        page.show();
        QVERIFY(!panel.isVisible());
        // A zero size hint before the toggle means the hidden panel asks for no room.
        QCOMPARE(panel.sizeHint(), QSize(0, 0));

        // The panel follows the model through its changed signal, so every field change here is
        // followed by an emit.
        model.show = true;
        Q_EMIT model.changed();
        QVERIFY(panel.isVisible());
        QVERIFY(panel.width() <= QualityMonitor::kMaxWidth);
        // Six rows of sample data need more than 60 pixels, at least ten per row.
        QVERIFY(panel.height() > 6 * 10);

        model.show = false;
        Q_EMIT model.changed();
        QVERIFY(!panel.isVisible());
    }

    // The panel's translucent grey over the image, the label and value colours, and a long
    // value shrunk into the panel's 200 pixels rather than widening it.
    void drawsTheRowsOnATranslucentPanel() {
        QualityMonitorModel model(nullptr);
        model.show = true;
        model.data = sample();
        QualityMonitor panel(&model);
        // Converted from premultiplied to plain ARGB so pixelColor gives straight channels; alpha
        // 150 and red near 0x21 at (2,2) pin the grey background.
        const QImage shot = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        const QColor corner = shot.pixelColor(2, 2);
        QCOMPARE(corner.alpha(), 150);
        QVERIFY(qAbs(corner.red() - 0x21) <= 1);  // premultiplied rounding

        bool sawGreen = false, sawGrey = false, sawWhite = false;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Only opaque pixels count, so the text colours are told apart from the
                // translucent background around them.
                if (c.alpha() < 255) continue;
                sawGreen |= c.green() > c.red() + 60;
                sawGrey |= c.red() > 0xB0 && c.red() < 0xE0 && c.red() == c.blue();
                sawWhite |= c == QColor(Qt::white);
            }
        }
        QVERIFY(sawGreen);
        QVERIFY(sawGrey);
        QVERIFY(sawWhite);

        const int before = panel.width();
        model.data.codecFormat = QStringLiteral("a codec name far too long to fit in one column");
        Q_EMIT model.changed();
        // The long codec value reaches the cap: the width equals kMaxWidth exactly instead of
        // growing past it.
        QCOMPARE(panel.width(), QualityMonitor::kMaxWidth);
        QVERIFY(before <= QualityMonitor::kMaxWidth);
    }

    // The panel over a light and a dark image (saved when PALLISANT_SHOT_DIR is set).
    void screenshots() {
        QualityMonitorModel model(nullptr);
        model.show = true;
        model.data = sample();
        QualityMonitor panel(&model);
        const QString dir = qEnvironmentVariable("PALLISANT_SHOT_DIR");
        for (bool dark : {false, true}) {
            const QImage shot = overImage(panel, dark);
            QVERIFY(!shot.isNull());
            // Files are written only when the variable names a folder; the save result is not
            // checked.
            if (!dir.isEmpty()) shot.save(dir + "/quality_monitor" + (dark ? "_dark" : "_light") + ".png");
        }
    }
};

QTEST_MAIN(TestQualityMonitorView)
#include "test_quality_monitor_view.moc"
