#include "foundation/clock.h"
#include "foundation/common.h"

#include <QObject>
#include <QtTest>
#include <cmath>
#include <limits>

class TestCommon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void option2bool_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("on");
        QTest::newRow("enable empty") << "enable-keyboard" << "" << true;
        QTest::newRow("enable Y") << "enable-keyboard" << "Y" << true;
        QTest::newRow("enable N") << "enable-keyboard" << "N" << false;
        QTest::newRow("enable junk") << "enable-keyboard" << "no" << true;
        QTest::newRow("allow empty") << "allow-auto-disconnect" << "" << false;
        QTest::newRow("allow Y") << "allow-auto-disconnect" << "Y" << true;
        QTest::newRow("allow y lower") << "allow-auto-disconnect" << "y" << false;
        QTest::newRow("stop-service N") << "stop-service" << "N" << false;
        QTest::newRow("stop-service Y") << "stop-service" << "Y" << true;
        QTest::newRow("direct-server empty") << "direct-server" << "" << false;
        QTest::newRow("force-always-relay Y") << "force-always-relay" << "Y" << true;
        QTest::newRow("other empty") << "use-texture-render" << "" << true;
        QTest::newRow("other N") << "use-texture-render" << "N" << false;
        // Keys compare exactly: a capitalised prefix is "any other key".
        QTest::newRow("Enable- is other") << "Enable-x" << "" << true;
        QTest::newRow("Allow- is other") << "Allow-x" << "" << true;
    }
    void option2bool() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(bool, on);
        QCOMPARE(::option2bool(key, stored), on);
    }

    void bool2option_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<QString>("stored");
        QTest::newRow("enable on") << "enable-audio" << true << false << "";
        QTest::newRow("enable on custom") << "enable-audio" << true << true << "Y";
        QTest::newRow("enable off") << "enable-audio" << false << false << "N";
        QTest::newRow("enable off custom") << "enable-audio" << false << true << "N";
        QTest::newRow("allow on") << "allow-auto-record-incoming" << true << false << "Y";
        QTest::newRow("allow off") << "allow-auto-record-incoming" << false << false << "";
        QTest::newRow("allow off custom") << "allow-auto-record-incoming" << false << true << "N";
        QTest::newRow("start service") << "stop-service" << false << false << "";
        QTest::newRow("start service custom") << "stop-service" << false << true << "N";
        QTest::newRow("stop service") << "stop-service" << true << false << "Y";
        QTest::newRow("other on") << "use-texture-render" << true << false << "Y";
        QTest::newRow("other off custom") << "use-texture-render" << false << true << "N";
    }
    void bool2option() {
        QFETCH(QString, key);
        QFETCH(bool, on);
        QFETCH(bool, custom);
        QFETCH(QString, stored);
        QCOMPARE(::bool2option(key, on, custom), stored);
        // Whatever is written reads back as the same boolean.
        QCOMPARE(::option2bool(key, stored), on);
    }

    void customDefaults() {
        const OptionDefaults custom = OptionDefaults::of(true);
        QCOMPARE(QStringList({custom.yes, custom.no, custom.lang, custom.theme, custom.whitelist, custom.approveMode,
                              custom.accessMode}),
                 QStringList({"Y", "N", "default", "system", ",", "password-click", "custom"}));
        const OptionDefaults plain = OptionDefaults::of(false);
        for (const QString& v : {plain.yes, plain.no, plain.lang, plain.theme, plain.whitelist, plain.approveMode,
                                 plain.accessMode}) {
            QVERIFY(v.isEmpty());
        }
    }

    void readableFileSize_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0.00 B";
        QTest::newRow("1023") << 1023.0 << "1023.00 B";
        QTest::newRow("1024") << 1024.0 << "1.00 KB";
        QTest::newRow("1536") << 1536.0 << "1.50 KB";
        QTest::newRow("1048576") << 1048576.0 << "1.00 MB";
        QTest::newRow("1073741823") << 1073741823.0 << "1024.00 MB";
        QTest::newRow("1073741824") << 1073741824.0 << "1.00 GB";
        QTest::newRow("5 TB in GB") << 5497558138880.0 << "5120.00 GB";
    }
    void readableFileSize() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(::readableFileSize(bytes), text);
    }
    void readableFileSizeNotANumber() {
        QVERIFY(::readableFileSize(std::numeric_limits<double>::quiet_NaN()).endsWith(" GB"));
    }

    void formatDurationToTime_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("3661") << qint64(3661) << "01:01:01";
        QTest::newRow("59") << qint64(59) << "00:00:59";
        QTest::newRow("100 hours") << qint64(360000) << "100:00:00";
        QTest::newRow("negative") << qint64(-5) << "00:00:00";
    }
    void formatDurationToTime() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(::formatDurationToTime(seconds), text);
    }

    void smallTextRoutines() {
        QCOMPARE(toCapitalized(""), QString());
        QCOMPARE(toCapitalized("hello world"), QString("Hello world"));
        QCOMPARE(toCapitalized("é"), QString("É"));
        QCOMPARE(nonBreaking("a b  c"), QString("a\u00A0b\u00A0\u00A0c"));
    }

    void isPointInRect_data() {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        QTest::newRow("top left corner") << QPointF(10, 20) << true;
        QTest::newRow("bottom right corner") << QPointF(110, 70) << true;
        QTest::newRow("centre") << QPointF(60, 45) << true;
        QTest::newRow("just left") << QPointF(9.99, 45) << false;
        QTest::newRow("just below") << QPointF(60, 70.01) << false;
    }
    void isPointInRect() {
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        QCOMPARE(::isPointInRect(point, QRectF(10, 20, 100, 50)), inside);
    }

    void localesAndEnums() {
        const QStringList& l = supportedLocales();
        QCOMPARE(l.size(), 43);
        QCOMPARE(l.first(), QString("en_US"));
        QCOMPARE(l.last(), QString("hr"));
        QVERIFY(l.contains("kz") && l.contains("vn"));
        QVERIFY(!l.contains("kk") && !l.contains("vi"));
        QCOMPARE(enumText(ScrollStyle::scrollbar), QString("ScrollStyle.scrollbar"));
        QCOMPARE(enumText(DesktopType::fileTransfer), QString("DesktopType.fileTransfer"));
        QCOMPARE(enumText(SwitchType::scheckbox), QString("SwitchType.scheckbox"));
        QCOMPARE(scrollStyleFromName("scrollauto"), std::optional<ScrollStyle>(ScrollStyle::scrollauto));
        QCOMPARE(scrollStyleFromName("Scrollbar"), std::optional<ScrollStyle>());
    }

    // The first run comes on the next turn; the periodic ticks come one period after the start,
    // independently of the first run.
    void periodicImmediate() {
        ManualClock clock;
        QObject owner;
        int runs = 0;
        ClockTimer* timer = periodic_immediate(&clock, 1000, &owner, [&] { ++runs; });
        QCOMPARE(runs, 0);
        QTRY_COMPARE(runs, 1);
        clock.advance(999);
        QCOMPARE(runs, 1);
        clock.advance(1);
        QCOMPARE(runs, 2);
        clock.advance(2000);
        QCOMPARE(runs, 4);
        timer->stop();
        clock.advance(5000);
        QCOMPARE(runs, 4);
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
