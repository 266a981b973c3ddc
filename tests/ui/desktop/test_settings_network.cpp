/*
 * Runs a test object with no test functions, so this binary checks nothing.
 */
#include <QTest>
class T : public QObject { Q_OBJECT };
QTEST_MAIN(T)
#include "test_settings_network.moc"
