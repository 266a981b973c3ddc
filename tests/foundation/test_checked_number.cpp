#include "foundation/checked_number.h"
#include "log_capture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QtTest>
#include <cmath>
#include <limits>

using checked::Rounding;

namespace {
bool logged(const LogCapture& log, const QString& text) {
    for (const QString& line : log.lines())
        if (line.contains(text)) return true;
    return false;
}
}  // namespace

class TestCheckedNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every edge of the range, for a 32-bit and a 64-bit target: values that a plain cast would
    // turn into undefined behaviour are refused.
    void toInt_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("rounding");
        QTest::addColumn<bool>("intOk");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<bool>("int64Ok");
        QTest::addColumn<qint64>("int64Value");
        const double inf = std::numeric_limits<double>::infinity();
        const int tz = int(Rounding::TowardZero), near = int(Rounding::Nearest), down = int(Rounding::Down), up = int(Rounding::Up);
        QTest::newRow("zero") << 0.0 << tz << true << 0 << true << qint64(0);
        QTest::newRow("truncated") << -2.7 << tz << true << -2 << true << qint64(-2);
        QTest::newRow("nearest half") << 2.5 << near << true << 3 << true << qint64(3);
        QTest::newRow("down") << -2.1 << down << true << -3 << true << qint64(-3);
        QTest::newRow("up") << 2.1 << up << true << 3 << true << qint64(3);
        QTest::newRow("int max") << 2147483647.0 << tz << true << INT_MAX << true << qint64(INT_MAX);
        QTest::newRow("int max and a fraction") << 2147483647.9 << tz << true << INT_MAX << true << qint64(INT_MAX);
        QTest::newRow("rounded past int max") << 2147483647.5 << near << false << 0 << true << qint64(2147483648LL);
        QTest::newRow("2^31") << 2147483648.0 << tz << false << 0 << true << qint64(2147483648LL);
        QTest::newRow("int min") << -2147483648.0 << tz << true << INT_MIN << true << qint64(INT_MIN);
        QTest::newRow("below int min") << -2147483649.0 << tz << false << 0 << true << qint64(-2147483649LL);
        QTest::newRow("2^63") << 9223372036854775808.0 << tz << false << 0 << false << qint64(0);
        QTest::newRow("-2^63") << -9223372036854775808.0 << tz << false << 0 << true << std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << 1e300 << tz << false << 0 << false << qint64(0);
        QTest::newRow("-1e300") << -1e300 << near << false << 0 << false << qint64(0);
        QTest::newRow("inf") << inf << tz << false << 0 << false << qint64(0);
        QTest::newRow("-inf") << -inf << tz << false << 0 << false << qint64(0);
        QTest::newRow("nan") << std::nan("") << near << false << 0 << false << qint64(0);
        const int exact = int(Rounding::Exact);
        QTest::newRow("exact whole") << -7.0 << exact << true << -7 << true << qint64(-7);
        QTest::newRow("exact with a fraction") << 7.5 << exact << false << 0 << false << qint64(0);
        QTest::newRow("exact past int max") << 4294967296.0 << exact << false << 0 << true << qint64(4294967296LL);
    }
    void toInt() {
        QFETCH(double, value);
        QFETCH(int, rounding);
        QFETCH(bool, intOk);
        QFETCH(int, intValue);
        QFETCH(bool, int64Ok);
        QFETCH(qint64, int64Value);
        const auto r = Rounding(rounding);
        const std::optional<int> i = checked::toInt<int>(value, r);
        QCOMPARE(i.has_value(), intOk);
        if (intOk) QCOMPARE(*i, intValue);
        const std::optional<qint64> l = checked::toInt<qint64>(value, r);
        QCOMPARE(l.has_value(), int64Ok);
        if (int64Ok) QCOMPARE(*l, int64Value);
    }

    void unsignedAndBounds() {
        QVERIFY(!checked::toInt<quint32>(-1.0).has_value());
        QCOMPARE(*checked::toInt<quint32>(-0.5), 0u);  // truncates to zero
        QVERIFY(!checked::toInt<quint64>(18446744073709551616.0).has_value());
        QCOMPARE(*checked::toInt<quint8>(255.0), quint8(255));
        QVERIFY(!checked::toInt<quint8>(256.0).has_value());
        QCOMPARE(*checked::toInt<int>(5.0, Rounding::TowardZero, 0, 5), 5);
        QVERIFY(!checked::toInt<int>(6.0, Rounding::TowardZero, 0, 5).has_value());
        QVERIFY(!checked::toInt<int>(-1.0, Rounding::TowardZero, 0, 5).has_value());
    }

    // The named readers log one line that says what was refused; JSON values of another type
    // are refused as well.
    void readersLog() {
        LogCapture log;
        const QJsonObject o = QJsonDocument::fromJson(R"({"display_idx": 1e300, "name": "x", "ok": 3})").object();
        QVERIFY(!checked::readInt<int>(o.value("display_idx"), "display_idx").has_value());
        QVERIFY(logged(log, "Failed to read display_idx: 1.0000000000000001e+300 is not a finite number between -2147483648 and 2147483647"));
        QVERIFY(!checked::readInt<int>(o.value("name"), "name").has_value());
        QVERIFY(logged(log, "Failed to read name: not a number"));
        QVERIFY(!checked::readInt<int>(o.value("missing"), "missing").has_value());
        QCOMPARE(*checked::readInt<int>(o.value("ok"), "ok"), 3);
        QCOMPARE(*checked::readFinite(o.value("ok"), "ok"), 3.0);
        QVERIFY(!checked::readFinite(QJsonValue(std::numeric_limits<double>::infinity()), "inf").has_value());
    }
};

QTEST_GUILESS_MAIN(TestCheckedNumber)
#include "test_checked_number.moc"
