// One main instance per user, display and core state folder on Linux: a later start of the real
// program hands its request to the running main window, says so in one line and ends with code
// 0; a request the window refuses (on the development core, whose application name makes a
// session request end in the receive-only toast) or the listening side refuses (malformed, too
// large) ends the later start with its reason and code 1, and the running instance keeps its
// socket, as it does when it is stopped; a start on another display or core folder is not handed
// over; the socket lies in a folder, and is a file, that only this user can open, and only its
// own instance removes it; idle connections neither pile up nor keep a later start out; a request
// is carried out only while its sender waits for the answer.

#include "ui/windows/uri_link_handler.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "devcore_window.h"
#include "platform/app_links.h"
#include "platform/window_host.h"
#include "host_fakes.h"
#include "log_capture.h"
#include "entry/main_entry.h"
#include "single_instance.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(PALLISANT_PROGRAM);
const QString kAppName = QStringLiteral("Pallisant Remote");
constexpr int kProcessTimeoutMs = 60000;

// The running main window of this process, on the development core, listening like the program.
struct RunningMain {
    DevcoreWindow anchor;  // the core's fresh state folder
    WindowHost host;
    WindowHost* previous = nullptr;
    std::shared_ptr<FakeAppLinks> links = std::make_shared<FakeAppLinks>();
    std::unique_ptr<AppInstance> app;
    SingleInstance single{kAppName};

    RunningMain() {
        previous = WindowHost::setInstance(&host);
        host.setAppLinks(links);
        single.setRequestHandler(
            [this](const QStringList& args, const SingleInstance::Verdict& verdict) { links->receiveCommandLine(args, verdict); });
    }
    ~RunningMain() {
        app.reset();
        WindowHost::setInstance(previous);
    }
    bool start() {
        app = startInstance({}, testenv::devcoreDir());
        return app && QTest::qWaitFor([this] { return WindowStart::of(app->context()).done; }, 30000) &&
               single.start({}) == SingleInstance::Start::first;
    }
    int receiveOnlyToasts() {
        int n = 0;
        if (OverlayHost* overlay = OverlayHost::of(app->window()))
            for (QWidget* e : overlay->entries())
                if (auto* t = qobject_cast<ToastEntry*>(e); t && t->text() == QString::fromUtf8(kReceiveOnlyToast)) ++n;
        return n;
    }
};

// The real program, started with the test's environment (core state folder, runtime folder).
struct Program {
    QProcess process;
    QSignalSpy finished{&process, &QProcess::finished};

    void start(const QStringList& args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        process.start(kProgram, args);
    }
    QByteArray log;  // standard error, as read so far
    // Waits for a line in the program's log; false when it ended first.
    bool waitForLog(const QByteArray& needle) {
        return QTest::qWaitFor(
                   [&] {
                       log += process.readAllStandardError();
                       return log.contains(needle) || process.state() == QProcess::NotRunning;
                   },
                   kProcessTimeoutMs) &&
               log.contains(needle);
    }
    // Waits while the event loop runs (the listening side answers from it).
    int exitCode() {
        if (!QTest::qWaitFor([this] { return !finished.isEmpty(); }, kProcessTimeoutMs)) return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    ~Program() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }
};

// A raw client of the socket that sends bytes and reads the one-byte answer.
QByteArray sendRaw(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::socketPath(kAppName));
    if (!QTest::qWaitFor([&] { return socket.state() == QLocalSocket::ConnectedState; }, 5000)) return "no connection";
    socket.write(bytes);
    QByteArray answer;
    // The answer is whole with "K", with the end of a reason's line, or when the other side closes.
    if (!QTest::qWaitFor(
            [&] {
                answer += socket.readAll();
                return answer == "K" || answer.endsWith('\n') || socket.state() == QLocalSocket::UnconnectedState;
            },
            5000))
        return "no answer";
    return answer + socket.readAll();
}

// The socket file's identity (device, inode); none when there is no file.
std::optional<std::pair<dev_t, ino_t>> socketIdentity() {
    struct stat info = {};
    if (::lstat(QFile::encodeName(SingleInstance::socketPath(kAppName)).constData(), &info) != 0) return std::nullopt;
    return std::pair{info.st_dev, info.st_ino};
}

// A client that connects and then says nothing (a descriptor of its own).
struct IdleClient {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ~IdleClient() {
        if (fd >= 0) ::close(fd);
    }
    // False while the listener's queue is full.
    bool connect() {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(SingleInstance::socketPath(kAppName));
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // True once the other side closed the connection.
    bool closedByPeer() const {
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    }
    bool send(const QByteArray& bytes) const { return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }
    // What the other side sent so far.
    QByteArray received() {
        char chunk[64];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) got.append(chunk, n);
        return got;
    }
    QByteArray got;
    // Gives up: closes its end, as a start that stopped waiting does.
    void hangUp() {
        ::close(fd);
        fd = -1;
    }
};

// When a later start stops waiting for its answer.
enum HangUp { never, beforeItIsRead, beforeTheVerdict, afterTheLateTaken };

// CPU time this thread has used, in milliseconds.
qint64 threadCpuMs() {
    rusage usage = {};
    ::getrusage(RUSAGE_THREAD, &usage);
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

}  // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT
    QTemporaryDir _runtime;  // made with mode 0700

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime.path()));
    }

    void secondStartHandsItsRequestOver_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("refused");  // a session request, which this edition refuses
        QTest::newRow("--connect") << QStringList{"--connect", "123456789", "--password", "pw-secret"} << true;
        QTest::newRow("a link") << QStringList{"pallisantremote://123456789?password=pw-secret"} << true;
        QTest::newRow("no arguments") << QStringList() << false;
    }
    void secondStartHandsItsRequestOver() {
        QFETCH(QStringList, args);
        QFETCH(bool, refused);
        RunningMain running;
        QVERIFY(running.start());
        QVERIFY(running.single.isListening());
        WindowControl& control = *running.host.control(WindowHost::kMainWindowId);
        control.hide();
        LogCapture log;
        QSignalSpy received(&running.single, &SingleInstance::requestReceived);

        Program second;
        second.start(args);
        QCOMPARE(second.exitCode(), refused ? 1 : 0);
        const QByteArray said = second.process.readAllStandardOutput();
        const QByteArray complained = second.process.readAllStandardError();
        // The later start says what became of its request: the window's reason when refused.
        QCOMPARE(said.contains("handed over"), !refused);
        QCOMPARE(complained.contains("refused this start: " + QByteArray(kReceiveOnlyToast)), refused);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), args);
        // The running window comes to the front, with the toast when the request asked for a session.
        QTRY_VERIFY(control.isVisible());
        QTRY_COMPARE(running.receiveOnlyToasts(), refused ? 1 : 0);
        QVERIFY(running.host.subWindowIds().isEmpty());
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));
        QVERIFY(!complained.contains("pw-secret"));
    }

    void connectionManagerAndInstallRunBeside() {
        QCOMPARE(SingleInstance::allowsSecondInstance({"--cm"}), true);
        QCOMPARE(SingleInstance::allowsSecondInstance({"x", "--install"}), true);
        QCOMPARE(SingleInstance::allowsSecondInstance({"--cm-elevated"}), false);
        QCOMPARE(SingleInstance::allowsSecondInstance({"--connect", "123456789"}), false);
        QCOMPARE(SingleInstance::allowsSecondInstance({}), false);
    }

    // The real program as first and later starts: a refused session request and a request too
    // large end with their reason, and the first keeps listening: a later start is handed over.
    void laterRealStarts() {
        DevcoreWindow anchor;  // a fresh core state for every process
        Program first;
        first.start({});
        // The first start listens from its beginning; its main window is ready after this line.
        QVERIFY2(first.waitForLog("handled by uni links: false"),
                 qPrintable(QStringLiteral("exit %1: ").arg(first.process.exitCode()) + QString::fromUtf8(first.log.right(4000))));
        const auto identity = socketIdentity();
        QVERIFY(identity);

        Program refused;
        refused.start({"--connect", "123456789"});
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(refused.process.readAllStandardOutput().isEmpty());
        const QByteArray said = refused.process.readAllStandardError();
        QVERIFY2(said.contains("is already running on display") &&
                     said.contains("refused this start: " + QByteArray(kReceiveOnlyToast) + "\n"),
                 said.constData());
        QVERIFY2(first.waitForLog("receive-only client, request refused"), first.log.right(4000).constData());

        Program tooLarge;
        tooLarge.start({QString(70 * 1024, QLatin1Char('x'))});
        QCOMPARE(tooLarge.exitCode(), 1);
        const QByteArray tooLargeSaid = tooLarge.process.readAllStandardError();
        QVERIFY2(tooLargeSaid.contains("refused this start: the request is larger than 64 KiB"), tooLargeSaid.right(2000).constData());

        Program third;
        third.start({});
        QCOMPARE(third.exitCode(), 0);
        const QByteArray thirdSaid = third.process.readAllStandardOutput();
        QCOMPARE(thirdSaid.count('\n'), 1);
        QVERIFY2(thirdSaid.contains("handed over"), thirdSaid.constData());
        QCOMPARE(first.process.state(), QProcess::Running);
        QCOMPARE(socketIdentity(), identity);
    }

    // A request the listening side refuses is a refused start, not a reason to take the socket.
    void aRefusedStartLeavesTheRunningInstanceReachable() {
        DevcoreWindow anchor;
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        const auto identity = socketIdentity();
        Program second;
        second.start({QString(70 * 1024, QLatin1Char('x'))});
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.process.readAllStandardError().contains("refused this start: the request is larger than 64 KiB"));
        QCOMPARE(socketIdentity(), identity);
        QCOMPARE(sendRaw("[]\n"), QByteArray("K"));
    }

    // A running instance that does not answer (stopped) keeps its socket; the later start waits,
    // says so and fails.
    void aStoppedInstanceIsNotReplaced() {
        DevcoreWindow anchor;
        Program first;
        first.start({});
        QVERIFY2(first.waitForLog("handled by uni links: false"), first.log.right(4000).constData());
        const auto identity = socketIdentity();
        const pid_t pid = pid_t(first.process.processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        struct Resume {
            pid_t pid;
            ~Resume() { ::kill(pid, SIGCONT); }
        } resume{pid};

        Program second;
        second.start({"--connect", "123456789"});
        QCOMPARE(second.exitCode(), 1);
        QVERIFY(second.process.readAllStandardError().contains("does not answer"));
        QCOMPARE(socketIdentity(), identity);

        // Resumed, it finds the request of a start that has given up: it is not carried out (no
        // receive-only toast for it), and later starts are handed over as before.
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QVERIFY2(first.waitForLog("that start has gone before its answer"), first.log.right(4000).constData());
        Program third;
        third.start({});
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(third.process.readAllStandardOutput().contains("handed over"));
        QVERIFY2(first.waitForLog("uni links received command line"), first.log.right(4000).constData());
        QVERIFY2(!first.log.contains("request refused") && !first.log.contains("123456789"), first.log.right(4000).constData());
    }

    // The running instance acts on a request only while its sender waits for the answer: the
    // window decides, the answer goes to the sender, and only an answer that reached it lets
    // the request be carried out. A request whose sender hung up is not even passed on.
    void aRequestIsCarriedOutOnlyWhileItsSenderWaits_data() {
        QTest::addColumn<int>("hangUp");
        QTest::addColumn<bool>("carriedOut");
        QTest::newRow("the sender waits") << int(never) << true;
        QTest::newRow("hung up before it was read") << int(beforeItIsRead) << false;
        QTest::newRow("hung up while the window decided") << int(beforeTheVerdict) << false;
        // The verdict came after the wait for it: "taken" reached the sender, which said so.
        QTest::newRow("verdict after the late taken") << int(afterTheLateTaken) << true;
    }
    void aRequestIsCarriedOutOnlyWhileItsSenderWaits() {
        QFETCH(int, hangUp);
        QFETCH(bool, carriedOut);
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        // The window decides later (its start is not done, say).
        QList<std::pair<QStringList, SingleInstance::Verdict>> waiting;
        single.setRequestHandler([&](const QStringList& args, const SingleInstance::Verdict& verdict) { waiting.append({args, verdict}); });
        FakeAppLinks links;
        QList<QStringList> done;
        connect(&links, &AppLinks::commandLineReceived, this,
                [&](const QStringList& args) { links.carryOutCommandLine([&done, args] { done << args; }); });

        IdleClient sender;
        QVERIFY(sender.connect());
        QVERIFY(sender.send("[\"--connect\",\"123456789\"]\n"));
        if (hangUp == beforeItIsRead) {
            sender.hangUp();
            // Requests are read in the order they came: once the next one is there, this one was seen.
            IdleClient next;
            QVERIFY(next.connect());
            QVERIFY(next.send("[\"next\"]\n"));
            QTRY_COMPARE(waiting.size(), 1);
            QCOMPARE(waiting.first().first, QStringList{"next"});
            return;
        }
        QTRY_COMPARE(waiting.size(), 1);
        if (hangUp == beforeTheVerdict) sender.hangUp();
        if (hangUp == afterTheLateTaken) QTRY_COMPARE_WITH_TIMEOUT(sender.received(), QByteArray("K"), 2 * SingleInstance::kVerdictTimeoutMs);
        links.receiveCommandLine(waiting.first().first, waiting.first().second);
        const QList<QStringList> expected = carriedOut ? QList<QStringList>{{"--connect", "123456789"}} : QList<QStringList>{};
        QCOMPARE(done, expected);
        if (hangUp == never) QTRY_COMPARE(sender.received(), QByteArray("K"));
    }

    // An instance removes only the socket it bound, never a newer instance's in its place.
    void onlyItsOwnSocketIsRemovedAtExit() {
        auto orphan = std::make_unique<SingleInstance>(kAppName);
        QCOMPARE(orphan->start({}), SingleInstance::Start::first);
        QVERIFY(QFile::remove(SingleInstance::socketPath(kAppName)));  // gone from under it
        {
            SingleInstance newer(kAppName);
            QCOMPARE(newer.start({}), SingleInstance::Start::first);
            orphan.reset();
            QVERIFY(socketIdentity());
            QCOMPARE(sendRaw("[]\n"), QByteArray("K"));
        }
        QVERIFY(!socketIdentity());
    }

    // Idle connections are capped and closed after a while; out of descriptors, the listener
    // rests instead of spinning; a later start is still handed over.
    void idleClientsNeitherSpinNorKeepAStartOut() {
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        std::vector<std::unique_ptr<IdleClient>> idle;
        for (int i = 0; i < 300; ++i) {
            idle.push_back(std::make_unique<IdleClient>());
            QVERIFY(idle.back()->fd >= 0);
            // A full queue empties as the listener takes connections (and closes the oldest).
            QVERIFY(QTest::qWaitFor([&] { return idle.back()->connect(); }, 10000));
            QVERIFY(single.openConnections() <= SingleInstance::kMaxConnections);
        }
        QCOMPARE(sendRaw("[\"x\"]\n"), QByteArray("K"));

        // No descriptor left for the listener: a few clients wait in its queue meanwhile.
        std::vector<std::unique_ptr<IdleClient>> queued;
        for (int i = 0; i < 4; ++i) queued.push_back(std::make_unique<IdleClient>());
        rlimit before = {};
        QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit exhausted = before;
        exhausted.rlim_cur = rlim_t(lowestFree);
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
        for (auto& client : queued) client->connect();
        const qint64 cpuBefore = threadCpuMs();
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(1000);  // measures the thread's use of the processor over a while
        const qint64 used = threadCpuMs() - cpuBefore;
        const qint64 elapsed = wall.elapsed();
        QCOMPARE(::setrlimit(RLIMIT_NOFILE, &before), 0);
        QVERIFY2(used < elapsed / 2, qPrintable(QStringLiteral("%1 ms of processor in %2 ms").arg(used).arg(elapsed)));

        // The idle ones are closed after a few seconds; later starts are handed over.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(queued.begin(), queued.end(), [](const auto& c) { return c->closedByPeer(); }),
                                 4 * SingleInstance::kRequestTimeoutMs + 2 * SingleInstance::kAcceptPauseMs);
        QVERIFY(idle.back()->closedByPeer());
        QCOMPARE(sendRaw("[\"y\"]\n"), QByteArray("K"));
    }

    // Another display or another core state folder is another instance; the same ones are one.
    void theInstanceIsKeyedByDisplayAndCoreFolder_data() {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("sameInstance");
        QTest::newRow("same display") << QByteArray("DISPLAY") << QByteArray(":0") << true;
        QTest::newRow("another X display") << QByteArray("DISPLAY") << QByteArray(":7") << false;
        QTest::newRow("another Wayland display") << QByteArray("WAYLAND_DISPLAY") << QByteArray("wayland-3") << false;
        QTest::newRow("another Qt platform") << QByteArray("QT_QPA_PLATFORM") << QByteArray("xcb") << false;
        QTest::newRow("another core folder") << QByteArray("KESTRINE_DEVCORE_DIR") << QByteArray("/tmp/other-core") << false;
    }
    void theInstanceIsKeyedByDisplayAndCoreFolder() {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(bool, sameInstance);
        // Sets a variable for the rest of the scope, then puts back what was there.
        struct Scoped {
            QByteArray name;
            std::optional<QByteArray> before;
            Scoped(const QByteArray& n, const QByteArray& v) : name(n) {
                if (qEnvironmentVariableIsSet(n.constData())) before = qgetenv(n.constData());
                qputenv(n.constData(), v);
            }
            ~Scoped() { before ? qputenv(name.constData(), *before) : qunsetenv(name.constData()); }
        };
        Scoped display("DISPLAY", ":0");
        const QString runningPath = SingleInstance::socketPath(kAppName);
        QString laterPath;
        {
            Scoped changed(variable, value);
            laterPath = SingleInstance::socketPath(kAppName);
        }
        QCOMPARE(laterPath == runningPath, sameInstance);
        QCOMPARE(SingleInstance::socketPath(kAppName), runningPath);
    }

    void malformedRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("list of texts") << QByteArray("[\"--connect\",\"1\"]\n") << QByteArray("K") << true;
        QTest::newRow("not JSON") << QByteArray("--connect 1\n") << QByteArray("Ethe request is not a list of texts\n") << false;
        QTest::newRow("an object") << QByteArray("{\"a\":1}\n") << QByteArray("Ethe request is not a list of texts\n") << false;
        QTest::newRow("a number in the list") << QByteArray("[\"a\",1]\n") << QByteArray("Ethe request is not a list of texts\n") << false;
        QTest::newRow("too large") << QByteArray(SingleInstance::kMaxRequestBytes + 10, 'x')
                                   << QByteArray("Ethe request is larger than 64 KiB\n") << false;
    }
    void malformedRequestsAreRefused() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, answer);
        QFETCH(bool, passedOn);
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        QSignalSpy received(&single, &SingleInstance::requestReceived);
        QCOMPARE(sendRaw(bytes), answer);
        QCOMPARE(received.size(), passedOn ? 1 : 0);
    }

    // A request that arrives in pieces is read to its end before it is answered.
    void requestInPieces() {
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        QSignalSpy received(&single, &SingleInstance::requestReceived);
        QLocalSocket socket;
        socket.connectToServer(SingleInstance::socketPath(kAppName));
        QTRY_COMPARE(socket.state(), QLocalSocket::ConnectedState);
        socket.write("[\"--conn");
        socket.flush();
        QTest::qWait(100);  // the first piece alone is no request yet
        QCOMPARE(socket.bytesAvailable(), 0);
        QCOMPARE(received.size(), 0);
        socket.write("ect\",\"1\"]\n");
        QTRY_VERIFY(socket.bytesAvailable() > 0);
        QCOMPARE(socket.readAll(), QByteArray("K"));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), (QStringList{"--connect", "1"}));
    }

    void socketOnlyThisUserCanOpen() {
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        struct stat info = {};
        QCOMPARE(::stat(QFile::encodeName(SingleInstance::socketPath(kAppName)).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void runtimeFolderOthersCanOpenIsNotUsed() {
        QTemporaryDir open;
        QVERIFY(QFile::setPermissions(open.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::ExeOther));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(open.path()));
        const QString folder = SingleInstance::privateFolder();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(_runtime.path()));
        QVERIFY(!folder.isEmpty());
        QVERIFY(folder != open.path());
        struct stat info = {};
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void leftoverSocketFileIsReplaced() {
        const QString path = SingleInstance::socketPath(kAppName);
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        SingleInstance single(kAppName);
        QCOMPARE(single.start({}), SingleInstance::Start::first);
        QVERIFY(single.isListening());
        QCOMPARE(sendRaw("[]\n"), QByteArray("K"));
    }
};

QTEST_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
