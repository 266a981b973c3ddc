// One main instance per user, display and core state folder on Linux: a later start of the real
// program hands its request to the running main window (on the development core, whose
// application name makes the request end in the receive-only toast), says so in one line and
// ends with code 0; a start on another display or core folder is not handed over; the listening
// side refuses malformed requests; the socket lies in a folder, and is a file, that only this
// user can open.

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

#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <sys/stat.h>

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
        QObject::connect(&single, &SingleInstance::requestReceived, links.get(),
                         [this](const QStringList& args) { links->receiveCommandLine(args); });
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
    if (!QTest::qWaitFor([&] { return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState; }, 5000))
        return "no answer";
    return socket.readAll();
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
        QTest::addColumn<int>("toasts");
        QTest::newRow("--connect") << QStringList{"--connect", "123456789", "--password", "pw-secret"} << 1;
        QTest::newRow("a link") << QStringList{"pallisantremote://123456789?password=pw-secret"} << 1;
        QTest::newRow("no arguments") << QStringList() << 0;
    }
    void secondStartHandsItsRequestOver() {
        QFETCH(QStringList, args);
        QFETCH(int, toasts);
        RunningMain running;
        QVERIFY(running.start());
        QVERIFY(running.single.isListening());
        WindowControl& control = *running.host.control(WindowHost::kMainWindowId);
        control.hide();
        LogCapture log;
        QSignalSpy received(&running.single, &SingleInstance::requestReceived);

        Program second;
        second.start(args);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.process.readAllStandardOutput().contains("handed over"));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toStringList(), args);
        // The running window comes to the front, with the toast when the request asked for a session.
        QTRY_VERIFY(control.isVisible());
        QTRY_COMPARE(running.receiveOnlyToasts(), toasts);
        QVERIFY(running.host.subWindowIds().isEmpty());
        QVERIFY(!log.lines().join('\n').contains("pw-secret"));
        QVERIFY(!second.process.readAllStandardError().contains("pw-secret"));
    }

    void connectionManagerAndInstallRunBeside() {
        QCOMPARE(SingleInstance::allowsSecondInstance({"--cm"}), true);
        QCOMPARE(SingleInstance::allowsSecondInstance({"x", "--install"}), true);
        QCOMPARE(SingleInstance::allowsSecondInstance({"--cm-elevated"}), false);
        QCOMPARE(SingleInstance::allowsSecondInstance({"--connect", "123456789"}), false);
        QCOMPARE(SingleInstance::allowsSecondInstance({}), false);
    }

    void twoRealStarts() {
        DevcoreWindow anchor;  // a fresh core state for both processes
        Program first;
        first.start({});
        QVERIFY(first.process.waitForStarted(kProcessTimeoutMs));
        // The first start listens from its beginning; its main window is ready after this line.
        QByteArray firstLog;
        auto readLog = [&] {
            firstLog += first.process.readAllStandardError();
            return first.process.state() != QProcess::Running;
        };
        QVERIFY(QTest::qWaitFor([&] { return readLog() || firstLog.contains("handled by uni links: false"); },
                                kProcessTimeoutMs));
        QVERIFY2(first.process.state() == QProcess::Running,
                 qPrintable(QStringLiteral("exit %1: ").arg(first.process.exitCode()) + QString::fromUtf8(firstLog.right(4000))));
        QVERIFY(QFileInfo::exists(SingleInstance::socketPath(kAppName)));

        Program second;
        second.start({"--connect", "123456789"});
        QCOMPARE(second.exitCode(), 0);
        const QByteArray said = second.process.readAllStandardOutput();
        QCOMPARE(said.count('\n'), 1);
        QVERIFY2(said.contains("is already running on display") && said.contains("handed over"), said.constData());
        QVERIFY2(QTest::qWaitFor([&] { return readLog() || firstLog.contains("receive-only client, request refused"); },
                                 kProcessTimeoutMs),
                 firstLog.right(4000).constData());
        QCOMPARE(first.process.state(), QProcess::Running);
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
        QTest::newRow("not JSON") << QByteArray("--connect 1\n") << QByteArray("E") << false;
        QTest::newRow("an object") << QByteArray("{\"a\":1}\n") << QByteArray("E") << false;
        QTest::newRow("a number in the list") << QByteArray("[\"a\",1]\n") << QByteArray("E") << false;
        QTest::newRow("too large") << QByteArray(SingleInstance::kMaxRequestBytes + 10, 'x') << QByteArray("E") << false;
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
