// The quality figures: frame rates per display, the delay's display rules, and updates that stop
// at a bad value without announcing.
#include "await_task.h"

#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/session/model.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Builds a status event with every figure the model reads; only fps and delay vary, and fps is
// itself JSON text keyed by display index, in the form the tests feed the model.
QJsonObject status(const QString& fps, const QString& delay = "35") {
    return QJsonObject{{"speed", "1.2MB/s"}, {"fps", fps},          {"delay", delay},
                       {"target_bitrate", "2000"}, {"codec_format", "VP9"}, {"chroma", "4:2:0"}};
}

}  // namespace

class TestQualityMonitorModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows give the display count, the current display (-1 shows all) and the fps text expected
    // from the event {"0": 30, "1": 25}; with three displays the third has no entry and shows 0,
    // giving "30 25 0", while a current display without an entry leaves the earlier text alone.
    void frameRates_data() {
        QTest::addColumn<int>("displays");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("fps");
        QTest::newRow("all of two") << 2 << -1 << "30 25";
        QTest::newRow("all of three") << 3 << -1 << "30 25 0";
        QTest::newRow("display 1") << 2 << 1 << "25";
        QTest::newRow("display 2 has none: kept") << 3 << 2 << "old";
    }
    void frameRates() {
        QFETCH(int, displays);
        QFETCH(int, current);
        WindowContext ctx;
        FFI ffi(ctx);
        QList<PeerDisplay> list;
        for (int i = 0; i < displays; ++i) list << PeerDisplay{};
        ffi.ffiModel->pi.displays.assign(list);
        ffi.ffiModel->pi.currentDisplay = current;
        QualityMonitorModel& m = *ffi.qualityMonitorModel;
        // A stale value, so a row that keeps fps untouched can be told apart from one that clears
        // it ("none").
        m.data.fps = "old";
        m.updateQualityStatus(status(R"({"0": 30, "1": 25})"));
        QTEST(m.data.fps.value_or("none"), "fps");
    }

    // A frame rate past every integer range is shown as the number it is (a cast to an integer
    // would be undefined).
    void hugeFrameRatesShowAsNumbers() {
        WindowContext ctx;
        FFI ffi(ctx);
        ffi.ffiModel->pi.displays.assign({PeerDisplay{}, PeerDisplay{}});
        ffi.ffiModel->pi.currentDisplay = -1;
        QualityMonitorModel& m = *ffi.qualityMonitorModel;
        // Both values lie outside int64: -9.3e18 is below its minimum of about -9.22e18.
        m.updateQualityStatus(status(R"({"0": 1e300, "1": -9.3e18})"));
        QCOMPARE(m.data.fps.value_or("none"), QString("1e+300 -9.3e+18"));
    }

    void delayRow() {
        QualityMonitorData d;
        // Row 2 is the delay, row 3 the bitrate and row 0 the speed, each shown with a dash while
        // unset.
        auto delay = [&] { return d.rows().at(2).second; };
        QCOMPARE(delay(), QString("-ms"));
        d.delay = "35";
        // The delay reads 0ms while every display's frame rate is 0, and the real 35ms once one
        // display has frames.
        d.fps = "0 0";
        QCOMPARE(delay(), QString("0ms"));
        d.fps = "30 0";
        QCOMPARE(delay(), QString("35ms"));
        QCOMPARE(d.rows().at(3).second, QString("-kb"));
        QCOMPARE(d.rows().at(0), (std::pair<QString, QString>("Speed", "-")));
    }

    // updateQualityStatus stores figures in order and returns at the first missing or malformed
    // one, announcing changed only when the whole event went through.
    void badValuesStopQuietly() {
        WindowContext ctx;
        FFI ffi(ctx);
        QualityMonitorModel& m = *ffi.qualityMonitorModel;
        QSignalSpy changed(&m, &QualityMonitorModel::changed);
        QJsonObject noSpeed = status("{}");
        noSpeed.remove("speed");
        m.updateQualityStatus(noSpeed);
        QCOMPARE(changed.size(), 0);
        QVERIFY(!m.data.codecFormat);
        m.updateQualityStatus(status("[1,2]"));  // speed taken, then the bad fps stops it
        QCOMPARE(m.data.speed, std::optional<QString>("1.2MB/s"));
        QVERIFY(!m.data.delay);
        QCOMPARE(changed.size(), 0);
        // A well-formed event now completes, giving the one changed signal.
        m.updateQualityStatus(status("{}"));
        QCOMPARE(changed.size(), 1);
        QJsonObject emptyCodec = status("{}");
        // An empty codec text keeps the codec from the last good event.
        emptyCodec["codec_format"] = "";
        m.updateQualityStatus(emptyCodec);
        QCOMPARE(m.data.codecFormat, std::optional<QString>("VP9"));
    }

    // changed fires only when the toggle read from the core alters show: a null answer leaves it
    // off without a signal, and reading true twice signals once.
    void toggleNotifiesOnChangeOnly() {
        WindowContext ctx;
        ScriptedKestrine core;
        ctx.setCore(&core);
        FFI ffi(ctx);
        QualityMonitorModel& m = *ffi.qualityMonitorModel;
        QSignalSpy changed(&m, &QualityMonitorModel::changed);
        core.script("session_get_toggle_option", QVariant());
        testawait::run(m.checkShowQualityMonitor(ffi.sessionId));
        QCOMPARE(changed.size(), 0);
        core.script("session_get_toggle_option", true);
        testawait::run(m.checkShowQualityMonitor(ffi.sessionId));
        testawait::run(m.checkShowQualityMonitor(ffi.sessionId));
        QVERIFY(m.show);
        QCOMPARE(changed.size(), 1);
    }
};

QTEST_MAIN(TestQualityMonitorModel)
#include "test_quality_monitor_model.moc"
