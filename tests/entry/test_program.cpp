// The program itself, started as its own process on the development core: a connection-manager
// process that never gets a client ends by itself.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestProgram : public QObject {
    Q_OBJECT

    QString program() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/pallisant-remote"); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(program()), "pallisant-remote is built beside the tests by the full build");
    }

    void connectionManagerWithoutClientsEndsByItself() {
        QTemporaryDir state;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTRINE_DEVCORE_DIR"), state.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("KESTRINE_DEVCORE_CALL_LOG"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        process.start(program(), {QStringLiteral("--cm")});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        // The window hides on the first empty status tick and closes on the 13th (6.5 s at one
        // tick per 500 ms); the process must end with it. The wait allows for a slow machine.
        const bool ended = process.waitForFinished(60000);
        const QString output = QString::fromLocal8Bit(process.readAll());
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after 60 s:\n") + output.right(2000)));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 0, qPrintable(output.right(2000)));
        // Not before the 13th tick: an empty start alone is no reason to end.
        QVERIFY2(clock.elapsed() >= 6000, qPrintable(QString::number(clock.elapsed())));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
