/*
 * A Qt test class with no test slots, so running it checks only that it starts and ends.
 */
#include <QtTest>
class TestFileTransferDevcore : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TestFileTransferDevcore)
#include "test_file_transfer_devcore.moc"
