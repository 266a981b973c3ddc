// The program itself, started as its own process on the development core: a connection-manager
// process that never gets a client ends by itself, and each hide of its window hides the dock
// icon again (the core's call log shows it); the main window starts without the network stack.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>

class TestProgram : public QObject {
    Q_OBJECT

    QString program() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/pallisant-remote"); }

    // The program on devcore with its state in `state` (the call log in calls.jsonl there) and a
    // runtime folder of its own, offscreen.
    static void prepare(QProcess& process, const QTemporaryDir& state, const QTemporaryDir& runtime) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KESTRINE_DEVCORE_DIR"), state.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KESTRINE_DEVCORE_CALL_LOG"), state.filePath(QStringLiteral("calls.jsonl")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(program()), "pallisant-remote is built beside the tests by the full build");
    }

    void connectionManagerWithoutClientsEndsByItself() {
        QTemporaryDir state;
        QTemporaryDir runtime;
        QProcess process;
        prepare(process, state, runtime);
        const QString callLog = state.filePath(QStringLiteral("calls.jsonl"));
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

        // Shown at start (the dock icon hidden), hidden by the first empty tick: that hide takes
        // the dock icon away again.
        QFile log(callLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QStringList ops;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.isEmpty()) ops << QJsonDocument::fromJson(line).object().value(QStringLiteral("op")).toString();
        const qsizetype firstTick = ops.indexOf(QStringLiteral("cm_check_clients_length"));
        const qsizetype startHide = ops.indexOf(QStringLiteral("main_hide_dock"));
        QVERIFY2(startHide >= 0 && startHide < firstTick, qPrintable(ops.join(' ')));
        QVERIFY2(ops.indexOf(QStringLiteral("main_hide_dock"), firstTick) > firstTick, qPrintable(ops.join(' ')));
    }

    // Qt Network (with its TLS, proxy and resolver libraries) is opened with the first request or
    // tunnel, not at start: the main window, up and polling, has none of it mapped.
    void theMainWindowStartsWithoutTheNetworkStack() {
        QTemporaryDir state;
        QTemporaryDir runtime;
        QProcess process;
        prepare(process, state, runtime);
        const QString callLog = state.filePath(QStringLiteral("calls.jsonl"));
        process.start(program(), {});
        QVERIFY2(process.waitForStarted(), qPrintable(process.errorString()));
        auto stop = qScopeGuard([&process] {
            process.kill();
            process.waitForFinished();
        });
        // The home page's second round of status polls: the window is built and its timers run.
        auto polls = [&callLog] {
            QFile log(callLog);
            if (!log.open(QIODevice::ReadOnly)) return 0;
            return int(log.readAll().count("\"op\":\"main_get_connect_status\""));
        };
        QTRY_VERIFY_WITH_TIMEOUT(polls() >= 2 || process.state() != QProcess::Running, 60000);
        QCOMPARE(process.state(), QProcess::Running);
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char* library : {"libQt6Network", "libapp_http", "libkestrine_net"})
            QVERIFY2(!mapped.contains(library), library);
        QVERIFY(mapped.contains("libQt6Widgets"));  // the reading is of the right process
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
