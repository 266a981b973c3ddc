// kestrine-probe against the development core: an option written by one run is read by the
// next, typed arguments and failures, the global events of a window type, the state folder it
// shares with scripts/run, and the technician's steps: one that nothing takes says so, and a
// "connect" starts the connection manager.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <unistd.h>

namespace {

// The process runs (a zombie has ended).
bool running(qint64 pid) {
    // kill() with signal 0 only checks that the process exists and can be signalled. A pid of zero
    // or below is refused first, because kill() would then address a process group instead of one
    // process.
    if (pid <= 0 || ::kill(pid_t(pid), 0) != 0) return false;
    // A zombie still answers kill(0), so its state letter has to be read from /proc/<pid>/stat.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // Where procfs cannot be read, the kill() answer alone decides, and the process counts as
    // running.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' is taken. The
    // state letter sits two characters after it. For example, in "1234 (cat) Z 1" the close is at
    // 9, and mid(11, 1) gives "Z".
    const qsizetype close = line.lastIndexOf(')');
    // A line without ')' is counted as running.
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

}  // namespace

// Each test runs kestrine-probe as its own process and reads back its exit code and output. QTest
// runs the slots in the order they are declared, so writesAndReadsAnOption sees the shared `state`
// folder before any other probe has written an option to it.
class TestKestrineProbe : public QObject {
    Q_OBJECT

    QTemporaryDir state;

    // The result of one probe run. `code` is -1 when the run timed out. `out` is trimmed stdout
    // and `err` is stderr as written.
    struct Run {
        int code;
        QString out;
        QString err;
    };

    // With `home` set, the probe runs as in a fresh terminal: no KESTRINE_DEVCORE_DIR, and its
    // data and runtime folders there; else on `folder` (the test's state folder by default).
    Run probe(const QStringList& args, const QString& home = QString(), const QString& folder = QString()) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (home.isEmpty()) {
            env.insert("KESTRINE_DEVCORE_DIR", folder.isEmpty() ? state.path() : folder);
        } else {
            // Without KESTRINE_DEVCORE_DIR the probe falls back to its own folder under
            // XDG_DATA_HOME, here home/data.
            env.remove("KESTRINE_DEVCORE_DIR");
            env.insert("XDG_DATA_HOME", home + "/data");
            env.insert("XDG_RUNTIME_DIR", home + "/run");
            // Offscreen, so any program the probe starts (such as the connection manager) needs no
            // display.
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        // Removed in both modes, so no call log from the test's own environment is written by the
        // probe.
        env.remove("KESTRINE_DEVCORE_CALL_LOG");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/kestrine-probe", args);
        // After 60 s the run counts as failed with code -1, which matches no row's expected 0 or
        // 1.
        if (!process.waitForFinished(60000))
            return {-1, QString(), QStringLiteral("probe did not finish")};
        // stdout is trimmed so the exact comparisons ignore the final newline. stderr is only
        // searched with contains().
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                QString::fromUtf8(process.readAllStandardError())};
    }

private Q_SLOTS:
    void initTestCase() {
        // Fails the whole case at once when the probe binary is absent, instead of failing each
        // test with a timeout or start error.
        QVERIFY2(QFile::exists(QCoreApplication::applicationDirPath() + "/kestrine-probe"),
                 "kestrine-probe is built beside the tests by the full build");
    }

    void writesAndReadsAnOption() {
        // Empty output for an option never written: the shared state folder is still fresh here.
        QCOMPARE(probe({"call", "main_get_option", "custom-rendezvous-server"}).out, QString());
        const Run set = probe({"call", "main_set_option", "custom-rendezvous-server", "rs.example.org"});
        QCOMPARE(set.code, 0);
        // A call that returns nothing prints "null".
        QCOMPARE(set.out, QString("null"));
        QCOMPARE(probe({"call", "main_get_option", "custom-rendezvous-server"}).out, QString("rs.example.org"));
        QCOMPARE(probe({"call", "main_get_option_sync", "custom-rendezvous-server"}).out, QString("rs.example.org"));
        // The map of all options holds only this one key, which also shows that nothing else wrote
        // options to the folder.
        QCOMPARE(probe({"call", "main_get_options_sync"}).out, QString(R"({"custom-rendezvous-server":"rs.example.org"})"));
    }

    void convertsArgumentsAndShowsResults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("out");
        // Each row gives the probe's arguments and its exact trimmed stdout; every row must also
        // exit with 0.
        QTest::newRow("fixed argument") << QStringList{"call", "main_show_option"} << "false";
        QTest::newRow("i64 result") << QStringList{"call", "version_to_number", "1.2.3"} << "1002003000";
        // A negative text for the size argument is accepted (exit 0), and the call prints 0.
        QTest::newRow("session id and usize -1")
            << QStringList{"call", "session_get_rgba_size", "6ba7b810-9dad-41d1-80b4-00c04fd430c8", "-1"} << "0";
        // An empty text result prints nothing at all, unlike the optional result below, which
        // prints null.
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
        // Every row must exit with 1, with the row's message somewhere in stderr.
        QTest::newRow("unknown operation") << QStringList{"call", "main_fly"} << "unknown operation main_fly";
        QTest::newRow("missing argument") << QStringList{"call", "main_get_option"} << "takes 1 argument";
        QTest::newRow("bad session id") << QStringList{"call", "session_close", "nope"} << "not a session id";
        QTest::newRow("bad number") << QStringList{"call", "cm_close_connection", "x"} << "not a number";
        QTest::newRow("unknown command") << QStringList{"dance"} << "unknown command";
        // --lib names a core library path that does not exist, before the command.
        QTest::newRow("missing library") << QStringList{"--lib", "/nonexistent/libkestrine.so", "call", "main_get_my_id"}
                                         << "cannot open the core library";
    }
    void refusesBadUse() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = probe(args);
        QCOMPARE(run.code, 1);
        // On failure the whole stderr is printed.
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
    }

    // Without KESTRINE_DEVCORE_DIR the probe works on scripts/run's state folder.
    void usesTheStateFolderOfScriptsRun() {
        QTemporaryDir home;
        // Run as in a fresh terminal, so the value lands in the default folder under home/data.
        QVERIFY(probe({"call", "main_set_option", "custom-rendezvous-server", "shared.example.org"}, home.path()).code == 0);
        // The second run names that same folder through KESTRINE_DEVCORE_DIR and reads the value
        // back, so both ways reach one state folder.
        QCOMPARE(probe({"call", "main_get_option", "custom-rendezvous-server"}, QString(), home.path() + "/data/pallisant-remote-dev").out,
                 QStringLiteral("shared.example.org"));
    }

    // A step that no running core takes is not reported as done.
    void aStepNothingTakesSaysSo_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // No reader is running on the test's state folder, so neither kind of step can be taken.
        QTest::newRow("technician") << QStringList{"technician", R"({"action":"chat","id":1,"text":"oi"})"}
                                    << "nothing took the technician action: no connection manager runs on";
        QTest::newRow("peer") << QStringList{"peer", R"({"action":"chat","text":"oi"})"}
                              << "nothing took the peer action: no remote-desktop session runs on";
        // "[1]" is valid JSON but not an object, and is refused before any delivery is tried.
        QTest::newRow("not an action") << QStringList{"technician", "[1]"} << "not a JSON object";
    }
    void aStepNothingTakesSaysSo() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const Run run = probe(args);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // "taken" is what the probe prints when a step is taken, so it must not appear here.
        QVERIFY(!run.out.contains("taken"));
    }

    // The first "connect" starts the connection manager on the state folder and hands it the
    // client; later steps reach it; when its last client leaves it ends by itself.
    void aConnectStartsTheConnectionManager() {
        // Skipped rather than failed, since only the full build places the program beside the
        // tests.
        if (!QFile::exists(QCoreApplication::applicationDirPath() + "/pallisant-remote"))
            QSKIP("the program is built beside the tests by the full build");
        QTemporaryDir home;
        // The runtime folder is created with owner-only access, as the XDG base directory rules
        // require of XDG_RUNTIME_DIR.
        QVERIFY(QDir().mkpath(home.path() + "/run"));
        QFile::setPermissions(home.path() + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const Run connect = probe({"technician", R"({"action":"connect","client":{"id":4,"name":"Ana"}})"}, home.path());
        const QString folder = home.path() + "/data/pallisant-remote-dev";
        // The connection manager's process, from the receipt of the step it took.
        qint64 pid = 0;
        // Each receipt is one JSON line. The line that carries "reached" names the pid of the
        // process that took the step, and if several lines carry it, the last one wins.
        QFile receipts(folder + "/technician.inbox.taken");
        if (receipts.open(QIODevice::ReadOnly))
            for (const QByteArray& line : receipts.readAll().split('\n'))
                if (QJsonDocument::fromJson(line).object().contains("reached")) pid = QJsonDocument::fromJson(line).object().value("pid").toInteger();
        // Holds a reference to `pid`, so on leaving the function (including an early return from a
        // failed check) it kills whatever pid is then stored. Setting pid to 0 at the end disarms
        // it.
        struct Stop {
            qint64& pid;
            ~Stop() {
                if (pid > 0) ::kill(pid_t(pid), SIGKILL);
            }
        } stop{pid};
        // The checks come only after the guard is armed, so a failed check still ends the started
        // manager.
        QVERIFY2(connect.code == 0, qPrintable(connect.err));
        QVERIFY2(connect.out.contains("started the connection manager"), qPrintable(connect.out));
        QVERIFY(connect.out.endsWith("taken"));
        QVERIFY(pid > 0);
        // A later step on the same folder reaches the running manager without starting another
        // one.
        const Run chat = probe({"technician", R"({"action":"chat","id":4,"text":"bom dia"})"}, home.path());
        QCOMPARE(chat.out, QStringLiteral("taken"));
        // A step for a client the window does not have, or no longer has, is refused with the reason.
        const auto refuses = [&](const char* action, const char* reason) {
            const Run refused = probe({"technician", action}, home.path());
            return refused.code == 1 && refused.err.contains(QLatin1String("refused: ") + QLatin1String(reason));
        };
        // Four kinds of step for client 9, which never connected, are each refused with the same
        // reason.
        for (const char* action : {R"({"action":"voice_call","id":9,"state":"incoming"})", R"({"action":"chat","id":9,"text":"oi"})",
                                   R"({"action":"file_log","id":9,"record":{"path":"a.txt"}})", R"({"action":"disconnect","id":9})"})
            QVERIFY2(refuses(action, "no client 9"), action);
        // close:false lets client 4 leave while the window stays, so a later chat is refused as
        // "has left" rather than "no client".
        QCOMPARE(probe({"technician", R"({"action":"disconnect","id":4,"close":false})"}, home.path()).out, QStringLiteral("taken"));
        QVERIFY(refuses(R"({"action":"chat","id":4,"text":"ainda aí?"})", "client 4 has left"));
        // The connect check happens in the manager, which is still running, and a text id is
        // refused.
        QVERIFY(refuses(R"({"action":"connect","client":{"id":"x"}})", "the client's \"id\" is not a number"));
        // close:true removes the last client, after which the manager must end by itself within 30
        // s. A zombie counts as ended.
        QCOMPARE(probe({"technician", R"({"action":"disconnect","id":4,"close":true})"}, home.path()).code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!running(pid), 30000);
        // Cleared so the guard's destructor kills nothing after a normal end.
        pid = 0;
    }

    // Two cores may follow one state folder (a window whose session has closed, and the one that
    // has the session now): a step one of them took is taken, whichever answered first; it is
    // refused when both refused it.
    void aStepAnyCoreTookIsTaken_data() {
        // `second` is the second reader's refusal text; empty means that reader took the step.
        // `code` is the probe's expected exit code.
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("code");
        QTest::newRow("the second took it") << QString() << 0;
        QTest::newRow("both refused it") << QStringLiteral("no remote-desktop session is open") << 1;
    }
    void aStepAnyCoreTookIsTaken() {
        QFETCH(QString, second);
        QFETCH(int, code);
        QTemporaryDir folder;
        const QString inbox = folder.filePath("peer.inbox");
        // The test process and its parent are both alive for the whole test, so the probe finds
        // two living readers on the folder.
        const qint64 readers[] = {QCoreApplication::applicationPid(), qint64(::getppid())};  // two living processes
        // Appends one compact JSON line plus a newline to peer.inbox.taken, the file where the
        // probe looks for receipts.
        auto receipt = [&inbox](const QJsonObject& line) {
            QFile file(inbox + ".taken");
            return file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                   file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n') > 0;
        };
        // A "ready" receipt from each pid registers both as readers before the probe starts.
        for (const qint64 pid : readers) QVERIFY(receipt({{"ready", 0}, {"pid", pid}}));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTRINE_DEVCORE_DIR", folder.path());
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationDirPath() + "/kestrine-probe", {"peer", R"({"action":"chat","text":"oi"})"});
        // Waits until the probe has appended its step to the inbox.
        QTRY_VERIFY(QFileInfo(inbox).size() > 0);
        // The inbox size after the step is the offset the receipts name, which ties them to this
        // step.
        const qint64 end = QFileInfo(inbox).size();
        // The first reader always refuses. Only the second one's answer differs between the rows.
        QVERIFY(receipt({{"end", end}, {"pid", readers[0]}, {"error", "no remote-desktop session is open"}}));
        QVERIFY(receipt(second.isEmpty() ? QJsonObject{{"end", end}, {"pid", readers[1]}, {"reached", 1}}
                                         : QJsonObject{{"end", end}, {"pid", readers[1]}, {"error", second}}));
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), code);
        // Taken prints "taken". Refused carries the refusal text in stderr, and both readers give
        // the same text in that row.
        if (code == 0) QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("taken"));
        else QVERIFY(process.readAllStandardError().contains("refused: no remote-desktop session is open"));
    }

    void printsGlobalEvents() {
        QFile config(state.filePath("devcore.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // Scripts the events for the key "remote,3": an object followed by a bare string.
        config.write(R"({"stream_events": {"remote,3": [{"name": "theme", "dark": "dark"}, "second"]}})");
        config.close();
        // --count 2 lets the probe end after two events instead of waiting for more.
        const Run run = probe({"events", "remote,3", "--count", "2"});
        QCOMPARE(run.code, 0);
        // The object comes out as compact JSON with "dark" before "name", and the string comes out
        // unquoted, one event per line.
        QCOMPARE(run.out, QString("{\"dark\":\"dark\",\"name\":\"theme\"}\nsecond"));
        // Removed so the shared folder holds no event script afterwards.
        QFile::remove(config.fileName());
    }
};

// No GUI application is needed, since everything visual runs in the child processes.
QTEST_GUILESS_MAIN(TestKestrineProbe)
#include "test_kestrine_probe.moc"
