// The interface on the development core in fault mode, under the sanitizers of the test build:
// replies become errors, values of the wrong kind, empty lists, late or lost answers; events come
// late, in bursts, out of order, with malformed texts mixed in. Every call either gives its true
// answer or fails on its own, a failure is logged once, the models keep a consistent state, and
// the known test secrets show in no log line and no file the core wrote.
#include "devcore_window.h"
#include "host_fakes.h"
#include "log_capture.h"

#include "../../devcore/devcore_control.h"
#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/cm/cm_window.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QFile>
#include <QJsonDocument>
#include <QLibrary>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <qcoro/qcorotask.h>

namespace {

// Writes the configuration into devcore.json in the core's state folder, replacing any old
// content, then resolves the reload entry point from the loaded library and calls it so the core
// reads the new file. The file must be written before reload is called. An empty object, as each
// test passes before its last checks, writes "{}" and leaves no fault section.
void writeConfig(const QJsonObject& config) {
    QFile file(DevcoreWindow::stateDir() + QStringLiteral("/devcore.json"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(config).toJson());
    file.close();
    auto reload = reinterpret_cast<devcore_reload_fn>(DevcoreWindow::library().resolve(DEVCORE_RELOAD));
    QVERIFY(reload);
    reload();
}

// Builds the "fault" section. With share 0.5, half of the call replies are damaged, and
// event_share damages events the same way. The seed is fixed at 1234 and the delay at 20 ms, and
// kinds lists the damages the core may choose from.
QJsonObject faultConfig(double share, double eventShare, const QJsonArray& kinds) {
    return QJsonObject{{"fault", QJsonObject{{"share", share},
                                             {"event_share", eventShare},
                                             {"seed", 1234},
                                             {"delay_ms", 20},
                                             {"kinds", kinds}}}};
}

// With "drop" among the kinds, some answers never come at all, so the tests subtract the logged
// drops from the number of calls they wait for.
const QJsonArray kAllKinds{"error", "malformed", "empty", "delay", "drop"};

// Matches on the prefix only, so a fault line such as "[devcore] fault drop main_get_option"
// counts whatever details follow it.
int countStartingWith(const QStringList& lines, const QString& prefix) {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(prefix) ? 1 : 0;
    return n;
}

// Every finished read lands in exactly one counter, so done() is the number of reads that ended
// either way.
struct Outcomes {
    int ok = 0;
    int wrong = 0;     // a success with another value than the true one
    int refused = 0;   // CoreCallError or BridgeError
    int other = 0;     // any other exception: a fault that escaped its call
    int done() const { return ok + wrong + refused + other; }
};

// Awaits one option read and sorts it. The expected value counts as ok, any other value counts as
// wrong, the two refusal errors count as refused, and every other exception counts as other.
QCoro::Task<> readOption(Kestrine* core, QString key, QString expected, Outcomes* out) {
    try {
        const QString value = co_await core->mainGetOption(key);
        (value == expected ? out->ok : out->wrong)++;
    } catch (const CoreCallError&) {
        out->refused++;
    } catch (const BridgeError&) {
        out->refused++;
    } catch (...) {
        out->other++;
    }
}

// Builds a full client record as compact JSON, so id 3 gives name "Peer 3" and peer_id
// "100000003". The compact form keeps the text on one line as it is handed to addClient.
QString clientText(qint64 id) {
    const QJsonObject c{{"id", id},          {"authorized", false}, {"is_file_transfer", false}, {"port_forward", ""},
                        {"name", QStringLiteral("Peer %1").arg(id)}, {"peer_id", QString::number(100000000 + id)},
                        {"keyboard", true},  {"clipboard", true},   {"audio", true},             {"file", true},
                        {"restart", true},   {"recording", false},  {"block_input", false},      {"disconnected", false},
                        {"from_switch", false}, {"in_voice_call", false}, {"incoming_voice_call", false}};
    return QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact));
}

// Known test secrets of the scripted run.
const QString kPassword = QStringLiteral("Pw-7kQ2-zeta");
const QString kToken = QStringLiteral("tok-9f8e7d6c5b");
const QString kPin = QStringLiteral("739146");
const QString kOsPassword = QStringLiteral("OsPw-44-lambda");
const QString kTwoFa = QStringLiteral("482913");

}  // namespace

// Each slot builds its own DevcoreWindow, turns a fault configuration on, and writes an empty
// configuration again before its last checks.
class TestDevcoreFaultMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callsFailAloneAndTrueAnswersStayTrue();
    void failuresAreLoggedOnce();
    void syncCallsUnderFaults();
    void clientEventsInBurstsAndOutOfOrder();
    void secretsStayOutOfLogsAndFiles();
};

void TestDevcoreFaultMode::callsFailAloneAndTrueAnswersStayTrue() {
    DevcoreWindow window;
    Kestrine& core = window.core();
    // Options written without faults, then read back with half of the replies damaged.
    for (int i = 0; i < 20; ++i) {
        // Each set is awaited with QTRY_VERIFY before the next one starts, so all 20 keys hold
        // their values before any fault is on.
        bool done = false;
        // The lambda captures nothing and gets core, i and done as parameters. Coroutine
        // parameters are copied into the coroutine frame, while lambda captures would not survive
        // the lambda temporary.
        spawn([](Kestrine* c, int i, bool* d) -> QCoro::Task<> {
            co_await c->mainSetOption(QStringLiteral("fault-key-%1").arg(i), QStringLiteral("value %1").arg(i));
            *d = true;
        }(&core, i, &done), QStringLiteral("set an option"));
        QTRY_VERIFY(done);
    }
    // The capture starts before faults are turned on, so every fault line written during the reads
    // is seen.
    LogCapture log;
    writeConfig(faultConfig(0.5, 0, kAllKinds));
    Outcomes out;
    // The 300 reads cycle over the 20 keys. For example, n = 47 reads fault-key-7 and expects
    // "value 7".
    constexpr int kCalls = 300;
    for (int n = 0; n < kCalls; ++n)
        spawn(readOption(&core, QStringLiteral("fault-key-%1").arg(n % 20), QStringLiteral("value %1").arg(n % 20), &out),
              QStringLiteral("read an option"));
    // The drops are counted once, right after the spawn loop, so only drops logged by then are
    // subtracted. With 40 such lines, the test waits for 260 outcomes.
    const int dropped = countStartingWith(log.lines(), QStringLiteral("[devcore] fault drop main_get_option"));
    // The long timeout leaves room for delayed replies.
    QTRY_COMPARE_WITH_TIMEOUT(out.done(), kCalls - dropped, 20000);
    // Zero other means no fault escaped its call as a foreign exception. Zero wrong means no
    // damaged reply passed as a value.
    QCOMPARE(out.other, 0);
    QCOMPARE(out.wrong, 0);
    // Both counts must be above zero to show that faults happened and that not every call failed.
    QVERIFY2(out.refused > 0 && out.ok > 0, qPrintable(QStringLiteral("ok %1 refused %2").arg(out.ok).arg(out.refused)));
    // Late answers arrived for their own calls: with faults off again every read is true.
    writeConfig({});
    // Fresh counters, so only the 20 reads made after the reset count.
    Outcomes after;
    for (int n = 0; n < 20; ++n)
        spawn(readOption(&core, QStringLiteral("fault-key-%1").arg(n), QStringLiteral("value %1").arg(n), &after),
              QStringLiteral("read an option"));
    QTRY_COMPARE(after.ok, 20);
}

void TestDevcoreFaultMode::failuresAreLoggedOnce() {
    DevcoreWindow window;
    LogCapture log;
    // Only the "error" kind is on, so no answer is dropped and all 100 calls come to an end.
    writeConfig(faultConfig(0.4, 0, QJsonArray{"error"}));
    constexpr int kCalls = 100;
    int finished = 0;
    for (int n = 0; n < kCalls; ++n) {
        // The Count destructor runs when the coroutine frame is destroyed. That happens whether
        // mainSetOption returns or throws, so finished counts failed calls too.
        spawn([](Kestrine* c, int n, int* f) -> QCoro::Task<> {
            struct Count {
                int* f;
                ~Count() { ++*f; }
            } count{f};
            co_await c->mainSetOption(QStringLiteral("logged-%1").arg(n), QStringLiteral("x"));
        }(&window.core(), n, &finished), QStringLiteral("store a test option"));
    }
    QTRY_COMPARE(finished, kCalls);
    writeConfig({});
    // Each fault line is matched against the failure lines that begin "Failed to " followed by the
    // label given to spawn above. Equal counts mean each injected error was reported exactly once.
    const int faults = countStartingWith(log.lines(), QStringLiteral("[devcore] fault error main_set_option"));
    const int failures = countStartingWith(log.lines(), QStringLiteral("Failed to store a test option"));
    QVERIFY(faults > 0);
    QCOMPARE(failures, faults);
}

void TestDevcoreFaultMode::syncCallsUnderFaults() {
    DevcoreWindow window;
    Kestrine& core = window.core();
    // The set is spawned and not awaited, so QTRY_COMPARE polls the synchronous read until the
    // value is stored.
    spawn(core.mainSetOption(QStringLiteral("sync-key"), QStringLiteral("sync value")), QStringLiteral("set an option"));
    QTRY_COMPARE(core.mainGetOptionSync(QStringLiteral("sync-key")), QStringLiteral("sync value"));
    writeConfig(faultConfig(0.5, 0, kAllKinds));
    int ok = 0, refused = 0;
    for (int n = 0; n < 200; ++n) {
        // Only CoreCallError is caught. Under every fault kind, a synchronous read must either
        // return the stored value or throw that error; a wrong value or any other exception fails
        // the test.
        try {
            QCOMPARE(core.mainGetOptionSync(QStringLiteral("sync-key")), QStringLiteral("sync value"));
            ++ok;
        } catch (const CoreCallError&) {
            ++refused;
        }
    }
    writeConfig({});
    QVERIFY(ok > 0);
    QVERIFY(refused > 0);
}

void TestDevcoreFaultMode::clientEventsInBurstsAndOutOfOrder() {
    DevcoreWindow window(DesktopType::cm);
    DevcoreWindow::scriptAnswer("option_synced", "false");
    window.ctx().cmWindow().setControl(std::make_shared<FakeWindowControl>());
    FFI ffi(window.ctx());
    bool listening = false;
    // The listener is registered and awaited before faults are turned on, so client events reach
    // the model's session.
    spawn([](FFI* f, bool* l) -> QCoro::Task<> {
        co_await f->ffiModel->updateEventListener(f->sessionIdText(), QString());
        *l = true;
    }(&ffi, &listening), QStringLiteral("listen"));
    QTRY_VERIFY(listening);
    LogCapture log;
    // The call share is 0 and the event share is 0.4, so only the events carrying the clients get
    // damaged.
    writeConfig(faultConfig(0, 0.4, kAllKinds));
    auto addClient = reinterpret_cast<devcore_add_client_fn>(DevcoreWindow::library().resolve(DEVCORE_ADD_CLIENT));
    QVERIFY(addClient);
    constexpr int kClients = 30;
    // A return of 1 or more means the core took the client text.
    for (int id = 1; id <= kClients; ++id) QVERIFY(addClient(clientText(id).toUtf8().constData()) >= 1);
    ServerModel& server = *ffi.serverModel;
    // Waits until all 30 clients are in the model, however late or reordered their events came.
    QTRY_COMPARE_WITH_TIMEOUT(server.clients().size(), kClients, 20000);
    // Thirty distinct ids mean no repeated or reordered event added a client twice.
    QSet<qint64> ids;
    for (const Client& c : server.clients()) ids.insert(c.id);
    QCOMPARE(ids.size(), kClients);
    // The tab controller must hold one tab per client.
    QCOMPARE(server.tabController().length(), kClients);
    writeConfig({});
    // Malformed texts were mixed in and refused with a log line, not taken as clients.
    const QStringList lines = log.lines();
    QVERIFY(countStartingWith(lines, QStringLiteral("json.decode fail()")) +
                countStartingWith(lines, QStringLiteral("Failed to call loginRequest")) +
                countStartingWith(lines, QStringLiteral("onClientRemove failed")) >
            0);
}

void TestDevcoreFaultMode::secretsStayOutOfLogsAndFiles() {
    QTemporaryDir logDir;
    // The variable is set before the window exists, so the core writes its call log into the
    // temporary folder.
    const QString callLog = logDir.filePath(QStringLiteral("calls.jsonl"));
    qputenv("KESTRINE_DEVCORE_CALL_LOG", callLog.toUtf8());
    LogCapture log;
    {
        // The block ends the window and its core before the variable is cleared and the files are
        // read.
        DevcoreWindow window;
        Kestrine& core = window.core();
        writeConfig(faultConfig(0.3, 0.3, kAllKinds));
        const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
        int finished = 0;
        auto run = [&](QCoro::Task<> task, const char* what) { spawn(std::move(task), QString::fromLatin1(what)); };
        // Wraps a task like the Count in failuresAreLoggedOnce, so finished also counts calls that
        // threw.
        auto counted = [](QCoro::Task<> t, int* f) -> QCoro::Task<> {
            struct Count {
                int* f;
                ~Count() { ++*f; }
            } count{f};
            co_await std::move(t);
        };
        // Five rounds of five calls give the 25 calls awaited below.
        for (int round = 0; round < 5; ++round) {
            run(counted(core.mainSetSocks(QStringLiteral("socks5://proxy:1080"), QStringLiteral("user"), kPassword), &finished),
                "set the proxy");
            run(counted(core.mainSetLocalOption(QStringLiteral("access_token"), kToken), &finished), "store the token");
            run(counted(core.mainSetOption(QStringLiteral("unlock-pin"), kPin), &finished), "store the PIN");
            run(counted(core.sessionLogin(QUuid(session), QStringLiteral("admin"), kOsPassword, kPassword, false), &finished),
                "log in");
            run(counted(core.sessionSend2Fa(QUuid(session), kTwoFa, false), &finished), "send the code");
        }
        // Sends both secrets through the event path as well, so logging of events is checked too.
        DevcoreWindow::injectEvent(QStringLiteral("main"),
                                   QStringLiteral("{\"name\":\"fuzz\",\"password\":\"%1\",\"code\":\"%2\"}").arg(kPassword, kTwoFa));
        // Every call ended but the dropped ones (their answer never comes).
        auto dropped = [&] {
            int n = 0;
            // The lambda re-counts the log on each poll of QTRY, so drops logged late are
            // included.
            for (const char* op : {"main_set_socks", "main_set_local_option", "main_set_option", "session_login",
                                   "session_send2fa"})
                n += countStartingWith(log.lines(), QStringLiteral("[devcore] fault drop ") + QLatin1String(op));
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(finished + dropped(), 25, 20000);
        writeConfig({});
    }
    qunsetenv("KESTRINE_DEVCORE_CALL_LOG");
    const QStringList secrets{kPassword, kToken, kPin, kOsPassword, kTwoFa};
    // Every captured line is checked against every secret.
    for (const QString& line : log.lines())
        for (const QString& s : secrets) QVERIFY2(!line.contains(s), qPrintable(QStringLiteral("logged: ") + line));
    // The files checked are the call log plus every file under the state folder, including the
    // devcore.json written by writeConfig.
    QStringList files{callLog};
    QDirIterator it(DevcoreWindow::stateDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    QVERIFY(QFile::exists(callLog));
    for (const QString& path : files) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        // The secrets are plain ASCII, so their UTF-8 bytes match the text as stored in the files.
        for (const QString& s : secrets)
            QVERIFY2(!content.contains(s.toUtf8()), qPrintable(QStringLiteral("%1 holds a secret").arg(path)));
    }
}

QTEST_GUILESS_MAIN(TestDevcoreFaultMode)
#include "test_devcore_fault_mode.moc"
