// The system pointers made from a peer's cursor images: the hotspot is the peer's, so one that
// is no pixel position (past the int range) is refused with the pointer, never cast.
#include "log_capture.h"
#include "ui/qt_platform/qt_system_cursors.h"

#include <QtTest>

class TestQtSystemCursors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void hotspots_data() {
        QTest::addColumn<double>("hotx");
        QTest::addColumn<double>("hoty");
        QTest::addColumn<bool>("registered");
        QTest::newRow("inside") << 1.4 << 2.6 << true;
        QTest::newRow("huge") << 1e300 << 0.0 << false;
        QTest::newRow("huge negative") << 0.0 << -1e300 << false;
        QTest::newRow("just past int") << 2147483648.0 << 0.0 << false;
    }
    void hotspots() {
        QFETCH(double, hotx);
        QFETCH(double, hoty);
        QFETCH(bool, registered);
        LogCapture log;
        QtSystemCursors cursors;
        cursors.registerCursor("peer_1", QByteArray(4 * 4 * 4, char(0x7f)), 4, 4, hotx, hoty);
        QCOMPARE(cursors.cursor("peer_1").has_value(), registered);
        if (registered) QCOMPARE(cursors.cursor("peer_1")->hotSpot(), QPoint(1, 3));
        else QVERIFY(!log.linesStartingWith("Failed to read the cursor hotspot").isEmpty());
    }
};

QTEST_MAIN(TestQtSystemCursors)
#include "test_qt_system_cursors.moc"
