// kestrine-probe against the development core: an option written by one run is read by the
// next, typed arguments and failures, and the global events of a window type.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestKestrineProbe : public QObject {
    Q_OBJECT

    QTemporaryDir state;

    struct Run {
        int code;
        QString out;
        QString err;
    };

    Run probe(const QStringList& args) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTRINE_DEVCORE_DIR", state.path());
        env.remove("KESTRINE_DEVCORE_CALL_LOG");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/kestrine-probe", args);
        if (!process.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("probe did not finish")};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + "/kestrine-probe"),
                 "kestrine-probe is built beside the tests by the full build");
    }

    void writesAndReadsAnOption() {
        QCOMPARE(probe({"call", "main_get_option", "custom-rendezvous-server"}).out, QString());
        const Run set = probe({"call", "main_set_option", "custom-rendezvous-server", "rs.example.org"});
        QCOMPARE(set.code, 0);
        QCOMPARE(set.out, QString("null"));
        QCOMPARE(probe({"call", "main_get_option", "custom-rendezvous-server"}).out, QString("rs.example.org"));
        QCOMPARE(probe({"call", "main_get_option_sync", "custom-rendezvous-server"}).out, QString("rs.example.org"));
        QCOMPARE(probe({"call", "main_get_options_sync"}).out, QString(R"({"custom-rendezvous-server":"rs.example.org"})"));
    }

    void convertsArgumentsAndShowsResults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        QTest::newRow("fixed argument") << QStringList{"call", "main_show_option"} << "false";
        QTest::newRow("i64 result") << QStringList{"call", "version_to_number", "1.2.3"} << "1002003000";
        QTest::newRow("session id and usize -1")
            << QStringList{"call", "session_get_rgba_size", "6ba7b810-9dad-41d1-80b4-00c04fd430c8", "-1"} << "0";
        QTest::newRow("bool argument") << QStringList{"call", "get_voice_call_input_device", "true"} << "";
        QTest::newRow("optional text result")
            << QStringList{"call", "session_get_option", "6ba7b810-9dad-41d1-80b4-00c04fd430c8", "view-only"} << "null";
        QTest::newRow("text list result") << QStringList{"call", "main_get_sound_inputs"} << "[]";
    }
    void convertsArgumentsAndShowsResults() {
        QFETCH(QStringList, args);
        QFETCH(QString, out);
        const Run run = probe(args);
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, out);
    }

    void refusesBadUse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown operation") << QStringList{"call", "main_fly"} << "unknown operation main_fly";
        QTest::newRow("missing argument") << QStringList{"call", "main_get_option"} << "takes 1 argument";
        QTest::newRow("bad session id") << QStringList{"call", "session_close", "nope"} << "not a session id";
        QTest::newRow("bad number") << QStringList{"call", "cm_close_connection", "x"} << "not a number";
        QTest::newRow("unknown command") << QStringList{"dance"} << "unknown command";
        QTest::newRow("missing library") << QStringList{"--lib", "/nonexistent/libkestrine.so", "call", "main_get_my_id"}
                                         << "cannot open the core library";
    }
    void refusesBadUse() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = probe(args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    void printsGlobalEvents() {
        QFile config(state.filePath("devcore.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"stream_events": {"remote,3": [{"name": "theme", "dark": "dark"}, "second"]}})");
        config.close();
        const Run run = probe({"events", "remote,3", "--count", "2"});
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QString("{\"dark\":\"dark\",\"name\":\"theme\"}\nsecond"));
        QFile::remove(config.fileName());
    }
};

QTEST_GUILESS_MAIN(TestKestrineProbe)
#include "test_kestrine_probe.moc"
