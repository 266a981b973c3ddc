// The Windows runner under wine, with the stand-in core: the messages and exit codes of a missing
// core or export (a library planted in the working folder is not loaded), the core's null list,
// the arguments in order (non-ASCII and trailing spaces included) and their release, the window
// title and its suffixes, the foreground variable, and the single instance (the request handed
// to the running window, also while its view still starts; "--cm" beside it; a copy of the window
// from another program passed over), and where a library loaded by its bare name is looked for.
//
// Run through win32/tests/wine-run, which sets up the wine prefix and the display.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kBuild = QStringLiteral(PALLISANT_WIN32_BUILD_DIR);
const QString kProgram = QStringLiteral("Pallisant Remote.exe");
constexpr int kProcessTimeoutMs = 60000;

// A wine path for a path of this machine (wine's drive Z: is the root folder).
QString winePath(const QString& path) { return QStringLiteral("Z:") + QDir::toNativeSeparators(path).replace('/', '\\'); }

// A folder with the runner and the helper, and the stand-in core of one form unless none.
struct Install {
    QTemporaryDir dir;
    explicit Install(const QString& coreForm = QStringLiteral("full")) {
        QFile::copy(kBuild + "/" + kProgram, path(kProgram));
        QFile::copy(kBuild + "/runner_probe.exe", path("runner_probe.exe"));
        if (!coreForm.isEmpty()) QFile::copy(kBuild + "/fake_core/" + coreForm + "/libkestrine.dll", path("libkestrine.dll"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
};

// One run of the runner: its environment, its report file and the core's log.
class Run {
public:
    explicit Run(const Install& install) : _install(install) {
        _env = QProcessEnvironment::systemEnvironment();
        _env.remove("SET_FOREGROUND_WINDOW");
        _env.insert("PALLISANT_RUNNER_REPORT", winePath(_files.filePath("report.jsonl")));
        _env.insert("FAKE_CORE_LOG", winePath(_files.filePath("core.log")));
        _process.setProcessChannelMode(QProcess::SeparateChannels);
        _process.setWorkingDirectory(install.dir.path());
    }
    ~Run() {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(kProcessTimeoutMs);
        }
    }
    void setEnv(const QString& name, const QString& value) { _env.insert(name, value); }
    void setWorkingDirectory(const QString& dir) { _process.setWorkingDirectory(dir); }

    void start(const QStringList& args) {
        _process.setProcessEnvironment(_env);
        _process.start(QStringLiteral("wine"), QStringList{_install.path(kProgram)} + args);
    }
    // Runs to its end; the exit code, or -1 when it did not end.
    int run(const QStringList& args) {
        start(args);
        return finish();
    }
    int finish() {
        if (!_process.waitForFinished(kProcessTimeoutMs)) return -1;
        return _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    }
    QString output() { return QString::fromUtf8(_process.readAllStandardOutput()); }

    QList<QJsonObject> report(const QString& event = QString()) const {
        QList<QJsonObject> events;
        QFile file(_files.filePath("report.jsonl"));
        if (!file.open(QIODevice::ReadOnly)) return events;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (!object.isEmpty() && (event.isEmpty() || object.value("event").toString() == event)) events << object;
        }
        return events;
    }
    bool reportExists() const { return QFile::exists(_files.filePath("report.jsonl")); }
    QString reportText() const {
        QFile file(_files.filePath("report.jsonl"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList coreLog() const {
        QFile file(_files.filePath("core.log"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    const Install& _install;
    QTemporaryDir _files;
    QProcessEnvironment _env;
    QProcess _process;
};

// Posts WM_CLOSE to every runner window with this title; true when one was found.
bool closeWindow(const Install& install, const QString& title) {
    QProcess probe;
    probe.start(QStringLiteral("wine"), {install.path("runner_probe.exe"), "close", title});
    return probe.waitForFinished(kProcessTimeoutMs) && probe.exitCode() == 0;
}

QStringList texts(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) list << item.toString();
    return list;
}

}  // namespace

class TestRunnerWine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QFile::exists(kBuild + "/" + kProgram), qPrintable(kBuild));
        QVERIFY(!qEnvironmentVariable("WINEPREFIX").isEmpty());
    }

    void coreThatCannotBeBound_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<bool>("plantedInWorkingFolder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no library") << QString() << false << "Failed to load libkestrine.dll.";
        QTest::newRow("library only in the working folder") << QString() << true << "Failed to load libkestrine.dll.";
        QTest::newRow("no kestrine_core_main_args") << "without_main_args" << false << "Failed to get kestrine_core_main.";
        QTest::newRow("no free_c_args") << "without_free_args" << false << "Failed to get free_c_args.";
    }
    void coreThatCannotBeBound() {
        QFETCH(QString, form);
        QFETCH(bool, plantedInWorkingFolder);
        QFETCH(QString, message);
        Install install(form);
        Run run(install);
        QTemporaryDir planted;
        if (plantedInWorkingFolder) {
            QVERIFY(QFile::copy(kBuild + "/fake_core/full/libkestrine.dll", planted.filePath("libkestrine.dll")));
            run.setWorkingDirectory(planted.path());
        }
        QCOMPARE(run.run({"--connect", "123456789"}), 1);
        QCOMPARE(run.output().trimmed(), message);
        QVERIFY(!run.reportExists());  // no window
        QVERIFY(run.coreLog().isEmpty());
    }

    // The whole process looks for libraries only in safe places: one loaded by its bare name (as
    // the core or a system library may) is not taken from the working folder, but still from the
    // program's own folder.
    void libraryLoadedByBareName_data() {
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("planted in the working folder") << false << "load planted_probe.dll refused";
        QTest::newRow("beside the program") << true << "load planted_probe.dll loaded";
    }
    void libraryLoadedByBareName() {
        QFETCH(bool, besideProgram);
        QFETCH(QString, outcome);
        Install install;
        Run run(install);
        QTemporaryDir working;
        const QString probe = kBuild + "/planted/planted_probe.dll";
        QVERIFY(QFile::copy(probe, besideProgram ? install.path("planted_probe.dll") : working.filePath("planted_probe.dll")));
        run.setWorkingDirectory(working.path());
        run.setEnv("FAKE_CORE_LOAD", "planted_probe.dll");
        run.setEnv("FAKE_CORE_ARGS", "<null>");  // the core loads, then the runner ends
        QCOMPARE(run.run({}), 0);
        QCOMPARE(run.coreLog(), QStringList{outcome});
    }

    void nullListEndsWithoutWindow() {
        Install install;
        Run run(install);
        run.setEnv("FAKE_CORE_ARGS", "<null>");
        QCOMPARE(run.run({"--connect", "123456789"}), 0);
        QVERIFY(run.output().isEmpty());
        QVERIFY(!run.reportExists());
        QVERIFY(run.coreLog().isEmpty());  // nothing to release
    }

    void argumentsForwardedInOrder_data() {
        QTest::addColumn<QStringList>("runnerArgs");
        QTest::addColumn<QString>("coreArgs");  // line-separated; empty: an empty list
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("freed");
        // Secret values are shown and reported masked, as the interface's logs mask them.
        QTest::newRow("runner then core, non-ASCII")
            << QStringList{"--connect", "123456789", "Grüße", "日本語"} << "--password\nação ☃"
            << QStringList{"--connect", "123456789", "Grüße", "日本語", "--password", "***"} << "free 2 same";
        QTest::newRow("secrets in every form")
            << QStringList{"--pin=ação ☃", "kestrine://connect/1?password=ação ☃,x&relay", "--switch_uuid", "ação ☃"}
            << QString() << QStringList{"--pin=***", "kestrine://connect/1?password=***&relay", "--switch_uuid", "***"}
            << "free 0 same";
        QTest::newRow("empty core list") << QStringList{"a b ", "x"} << QString() << QStringList{"a b ", "x"}
                                         << "free 0 same";
        QTest::newRow("no runner arguments") << QStringList() << "only\n\nfrom core"
                                             << QStringList{"only", "", "from core"} << "free 3 same";
    }
    void argumentsForwardedInOrder() {
        QFETCH(QStringList, runnerArgs);
        QFETCH(QString, coreArgs);
        QFETCH(QStringList, expected);
        QFETCH(QString, freed);
        Install install;
        Run run(install);
        if (!coreArgs.isEmpty()) run.setEnv("FAKE_CORE_ARGS", coreArgs);
        run.start(runnerArgs);
        QTRY_VERIFY_WITH_TIMEOUT(!run.report("shown").isEmpty(), kProcessTimeoutMs);
        const QJsonObject shown = run.report("shown").first();
        QCOMPARE(texts(shown.value("args")), expected);
        QVERIFY(!run.reportText().contains("ação"));
        QCOMPARE(run.coreLog(), QStringList{freed});
        QCOMPARE(texts(shown.value("plugins")),
                 QStringList({"file_drop_target", "multi_window", "file_selector", "mouse_cursors", "gpu_texture",
                              "displays", "rgba_texture", "app_links", "url_launcher", "window_manager",
                              "screen_retriever"}));
        QVERIFY(closeWindow(install, "Pallisant Remote"));
        QCOMPARE(run.finish(), 0);
    }

    void windowTitle_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("appName");  // empty: the core writes none and answers 1
        QTest::addColumn<QString>("appNameResult");
        QTest::addColumn<QString>("title");
        QTest::newRow("main") << "full" << QStringList() << QString() << QString() << "Pallisant Remote";
        QTest::newRow("core's name") << "full" << QStringList() << "Test Remote" << QString() << "Test Remote";
        QTest::newRow("core's name refused") << "full" << QStringList() << "Test Remote" << "1" << "Pallisant Remote";
        QTest::newRow("no name export") << "without_app_name" << QStringList() << QString() << QString()
                                        << "Pallisant Remote";
        QTest::newRow("--cm") << "full" << QStringList{"--cm"} << QString() << QString()
                              << "Pallisant Remote - Connection Manager";
        QTest::newRow("--cm with more characters") << "full" << QStringList{"--cm-elevated"} << "Test Remote" << QString()
                                                   << "Test Remote - Connection Manager";
        QTest::newRow("--install") << "full" << QStringList{"--install"} << QString() << QString()
                                   << "Pallisant Remote - Install";
        QTest::newRow("--install second") << "full" << QStringList{"x", "--install"} << QString() << QString()
                                          << "Pallisant Remote";
    }
    void windowTitle() {
        QFETCH(QString, form);
        QFETCH(QStringList, args);
        QFETCH(QString, appName);
        QFETCH(QString, appNameResult);
        QFETCH(QString, title);
        Install install(form);
        Run run(install);
        if (!appName.isEmpty()) run.setEnv("FAKE_CORE_APP_NAME", appName);
        if (!appNameResult.isEmpty()) run.setEnv("FAKE_CORE_APP_NAME_RESULT", appNameResult);
        run.start(args);
        QTRY_VERIFY_WITH_TIMEOUT(!run.report("shown").isEmpty(), kProcessTimeoutMs);
        QCOMPARE(run.report("shown").first().value("title").toString(), title);
        QVERIFY(closeWindow(install, title));
        QCOMPARE(run.finish(), 0);
    }

    void foregroundVariable_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QJsonValue>("left");
        QTest::newRow("1 is taken and cleared") << "1" << QJsonValue(QJsonValue::Null);
        QTest::newRow("other values stay") << "yes" << QJsonValue("yes");
    }
    void foregroundVariable() {
        QFETCH(QString, value);
        QFETCH(QJsonValue, left);
        Install install;
        Run run(install);
        run.setEnv("SET_FOREGROUND_WINDOW", value);
        run.start({});
        QTRY_VERIFY_WITH_TIMEOUT(!run.report("shown").isEmpty(), kProcessTimeoutMs);
        QCOMPARE(run.report("shown").first().value("SET_FOREGROUND_WINDOW"), left);
        QVERIFY(closeWindow(install, "Pallisant Remote"));
        QCOMPARE(run.finish(), 0);
    }

    void secondInstanceHandsItsRequestOver() {
        Install install;
        Run first(install);
        first.start({});
        QTRY_VERIFY_WITH_TIMEOUT(!first.report("shown").isEmpty(), kProcessTimeoutMs);

        // A request: handed to the running window, and this process ends with 1 without a window.
        Run second(install);
        QCOMPARE(second.run({"--connect", "123456789", "--password", "sécret "}), 1);
        QVERIFY(!second.reportExists());
        QTRY_COMPARE_WITH_TIMEOUT(first.report("request").size(), 1, kProcessTimeoutMs);
        QCOMPARE(texts(first.report("request").first().value("args")),
                 QStringList({"--connect", "123456789", "--password", "***"}));
        QVERIFY(!first.reportText().contains("sécret"));

        // No arguments: the running window is brought forward; nothing is handed over.
        Run third(install);
        QCOMPARE(third.run({}), 1);
        QVERIFY(!third.reportExists());

        // "--cm" runs beside the running instance.
        Run cm(install);
        cm.start({"--cm"});
        QTRY_VERIFY_WITH_TIMEOUT(!cm.report("shown").isEmpty(), kProcessTimeoutMs);
        QVERIFY(closeWindow(install, "Pallisant Remote - Connection Manager"));
        QCOMPARE(cm.finish(), 0);

        QCOMPARE(first.report("request").size(), 1);
        QVERIFY(closeWindow(install, "Pallisant Remote"));
        QCOMPARE(first.finish(), 0);
    }

    // A request handed over while the running instance still starts its view is kept and given
    // to the view once it exists, before the window shows.
    void requestHandedOverWhileTheViewStartsIsKept() {
        Install install;
        Run first(install);
        first.setEnv("PALLISANT_RUNNER_VIEW_START_MS", "8000");
        first.start({});
        QTRY_VERIFY_WITH_TIMEOUT(!first.report("starting").isEmpty(), kProcessTimeoutMs);

        Run second(install);
        QCOMPARE(second.run({"--connect", "123456789", "--relay"}), 1);
        QCOMPARE(second.output().trimmed(), QString());  // taken
        QTRY_VERIFY_WITH_TIMEOUT(!first.report("shown").isEmpty(), kProcessTimeoutMs);
        QStringList order;
        for (const QJsonObject& event : first.report()) order << event.value("event").toString();
        QCOMPARE(order, (QStringList{"starting", "request", "shown"}));
        QCOMPARE(texts(first.report("request").first().value("args")), (QStringList{"--connect", "123456789", "--relay"}));
        QVERIFY(closeWindow(install, "Pallisant Remote"));
        QCOMPARE(first.finish(), 0);
    }

    void windowOfAnotherProgramGetsNoRequest() {
        Install install;
        QTemporaryDir files;
        const QString impostorLog = files.filePath("impostor.log");
        QProcess impostor;
        impostor.start(QStringLiteral("wine"),
                       {install.path("runner_probe.exe"), "impostor", "Pallisant Remote", winePath(impostorLog)});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(impostorLog), kProcessTimeoutMs);

        // The request holds a password: it is not sent to the copy; this start runs itself.
        Run run(install);
        run.start({"--connect", "123456789", "--password", "pw-secret"});
        QTRY_VERIFY_WITH_TIMEOUT(!run.report("shown").isEmpty(), kProcessTimeoutMs);
        QFile log(impostorLog);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll(), QByteArray("ready\n"));

        QVERIFY(closeWindow(install, "Pallisant Remote"));  // both windows of that title
        QVERIFY(impostor.waitForFinished(kProcessTimeoutMs));
        QCOMPARE(run.finish(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRunnerWine)
#include "test_runner_wine.moc"
