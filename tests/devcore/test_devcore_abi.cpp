// The development core through its C exports alone: every export, the answer kinds, the option
// stores and their files, the global event streams, scripted answers, bad input, the call log,
// frames and the runner's exports.
#include "bridge/kestrine_abi.h"
#include "raw_core.h"
#include "raw_operations.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>
#include <memory>

using rawcore::RawCore;
using rawcore::Value;
using rawcore::OpCall;
using rawcore::allOperations;

namespace {

// One session in two forms: the QUuid that RawCore encodes, and the bare text the core prints in
// logs and exports.
const QUuid kSession = QUuid::fromString(QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8"));
const QString kSessionText = QStringLiteral("6ba7b810-9dad-41d1-80b4-00c04fd430c8");

QJsonValue parse(const QString& json) {
    // The text is wrapped in an array so that a bare scalar such as true or "x" parses too. For
    // example "true" becomes [true], and its first element is returned.
    return QJsonDocument::fromJson(("[" + json + "]").toUtf8()).array().first();
}

// JSON that is not an object gives an empty object, so a missing or bad payload makes the
// comparison fail instead of crashing.
QJsonObject parseObject(const QString& json) { return QJsonDocument::fromJson(json.toUtf8()).object(); }

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // QVERIFY returns from this void helper on failure, and the test function is then reported as
    // failed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// Whether a payload has a kind that its result type is read with.
bool fitsResult(const QString& result, const Value& payload) {
    const int kind = payload.kind;
    if (result == "String")
        return kind == KESTRINE_KIND_STRING;
    if (result == "StringList") {
        if (kind != KESTRINE_KIND_ARRAY)
            return false;
        for (const Value& item : payload.items)
            if (item.kind != KESTRINE_KIND_STRING)
                return false;
        return true;
    }
    if (result == "Bool")
        return kind == KESTRINE_KIND_BOOL;
    if (result == "I32" || result == "I64" || result == "Usize")
        return kind == KESTRINE_KIND_INT32 || kind == KESTRINE_KIND_INT64;
    if (result == "F64")
        return kind == KESTRINE_KIND_DOUBLE;
    if (result == "OptString")
        return kind == KESTRINE_KIND_NULL || kind == KESTRINE_KIND_STRING;
    if (result == "OptBool")
        return kind == KESTRINE_KIND_NULL || kind == KESTRINE_KIND_BOOL;
    if (result == "OptI32List")
        return kind == KESTRINE_KIND_NULL || (kind == KESTRINE_KIND_TYPED_DATA && payload.typedType == KESTRINE_TYPED_INT32);
    return result == "Unit";
}

// ---- stores ----

struct StoreAccess {
    // Most stores answer an empty text for a key never written; the input source has its own
    // default.
    QString unset;  // what the store answers for a key never written
    // Each store is reached through its own operations. set and get hide whether a store is keyed,
    // per peer or single-valued, so one test runs over all of them.
    std::function<void(RawCore&, const QString& key, const QString& value)> set;
    std::function<QString(RawCore&, const QString& key)> get;
};

const QMap<QString, StoreAccess>& stores() {
    static const QMap<QString, StoreAccess> all = {
        {"core options",
         {QString(),
          [](RawCore& c, const QString& k, const QString& v) { c.async("main_set_option", c.text(k), c.text(v)); },
          [](RawCore& c, const QString& k) {
              // The option is read three ways: async (payload at index 1 after the status), sync,
              // and inside the whole-options object. Any disagreement returns a marker text so
              // that the comparison fails and shows it.
              const QString viaAsync = c.async("main_get_option", c.text(k)).at(1).s;
              const QString viaSync = c.sync("main_get_option_sync", c.text(k)).at(0).s;
              const QString all = c.sync("main_get_options_sync").at(0).s;
              // An undefined value means the key is absent from the object, which is allowed, for
              // example while it is unset.
              const QJsonValue inObject = parseObject(all).value(k);
              if (viaSync != viaAsync || (!inObject.isUndefined() && inObject.toString() != viaAsync))
                  return QStringLiteral("<stores disagree>");
              return viaAsync;
          }}},
        {"local options",
         {QString(),
          [](RawCore& c, const QString& k, const QString& v) { c.async("main_set_local_option", c.text(k), c.text(v)); },
          [](RawCore& c, const QString& k) { return c.sync("main_get_local_option", c.text(k)).at(0).s; }}},
        {"user-default options",
         {QString(),
          [](RawCore& c, const QString& k, const QString& v) {
              c.async("main_set_user_default_option", c.text(k), c.text(v));
          },
          [](RawCore& c, const QString& k) { return c.sync("main_get_user_default_option", c.text(k)).at(0).s; }}},
        {"local UI options",
         {QString(),
          [](RawCore& c, const QString& k, const QString& v) { c.async("set_local_ui_option", c.text(k), c.text(v)); },
          [](RawCore& c, const QString& k) { return c.sync("get_local_ui_option", c.text(k)).at(0).s; }}},
        {"peer UI options",
         {QString(),
          [](RawCore& c, const QString& k, const QString& v) {
              // Writes always go to one fixed peer. The getter first checks that a different peer
              // sees nothing.
              c.sync("main_set_peer_ui_option_sync", c.text("123456789"), c.text(k), c.text(v));
          },
          [](RawCore& c, const QString& k) {
              // Values of one peer are not those of another.
              if (!c.sync("main_get_peer_ui_option_sync", c.text("987654321"), c.text(k)).at(0).s.isEmpty())
                  return QStringLiteral("<leaked to another peer>");
              return c.sync("main_get_peer_ui_option_sync", c.text("123456789"), c.text(k)).at(0).s;
          }}},
        {"keyboard layout type",
         {QString(), [](RawCore& c, const QString&, const QString& v) { c.async("set_local_kb_layout_type", c.text(v)); },
          [](RawCore& c, const QString&) { return c.sync("get_local_kb_layout_type").at(0).s; }}},
        {"voice-call input device",
         {QString(),
          [](RawCore& c, const QString&, const QString& v) { c.async("set_voice_call_input_device", true, c.text(v)); },
          [](RawCore& c, const QString&) { return c.async("get_voice_call_input_device", true).at(1).s; }}},
        {"input source",
         {QStringLiteral("Input source 2"),
          [](RawCore& c, const QString&, const QString& v) {
              // The input source is set through a session argument but read without one.
              c.async("main_set_input_source", c.session(kSession), c.text(v));
          },
          [](RawCore& c, const QString&) { return c.sync("main_get_input_source").at(0).s; }}},
    };
    // Built once on first use; the data function takes its row names from these keys.
    return all;
}

}  // namespace

// Drives the development core only through its C exports by way of RawCore: the operation table,
// answer kinds, option stores and files, event streams, scripted answers, bad input, the call log,
// frames and the runner's exports.
class TestDevcoreAbi : public QObject {
    Q_OBJECT

    std::unique_ptr<RawCore> core;
    // The temporary home lives for the whole test case, so the HOME set from it stays valid for
    // every function.
    QTemporaryDir home;

private Q_SLOTS:
    void initTestCase() {
        // Neutral arguments read "this computer"'s home folder, recursively too: give it one of the
        // test's own, so that the run does not depend on how much the machine's home holds.
        QVERIFY(home.isValid());
        // HOME is replaced before RawCore is created, so the core sees the test's folder from its
        // first call.
        qputenv("HOME", home.path().toUtf8());
        // One core serves the whole run; init() resets it between functions.
        core = std::make_unique<RawCore>();
    }
    // Each function starts from a reset core. Tests such as storesKeepValues depend on this,
    // reading the unset value before writing.
    void init() { core->reset(); }
    void cleanupTestCase() {
        core.reset();
    }

    // Counts the table by calling form and requires an export named wire_<operation> for each
    // entry. 166 async, 77 sync and 3 stream make the 246 entries.
    void tableTotalsAndExports() {
        int async = 0, sync = 0, stream = 0;
        for (const OpCall& op : allOperations(*core)) {
            const QString form = op.form;
            async += form == "ASYNC";
            sync += form == "SYNC";
            stream += form == "STREAM";
            QVERIFY2(core->symbol((QByteArray("wire_") + op.name).constData()), op.name);
        }
        QCOMPARE(allOperations(*core).size(), 246);
        QCOMPARE(async, 166);
        QCOMPARE(sync, 77);
        QCOMPARE(stream, 3);
        // These exports are outside the operation table: list allocators, the release of sync
        // returns, setup, frames and the runner.
        for (const char* name : {"new_uint_8_list_0", "new_int_32_list_0", "free_WireSyncReturn", KESTRINE_SETUP_EXPORT,
                                 KESTRINE_RGBA_EXPORT, "kestrine_core_main_args", "free_c_args", "get_kestrine_app_name"})
            QVERIFY2(core->symbol(name), name);
    }

    // Every operation answers neutral arguments with a payload of its result type; streams
    // answer nothing but their items.
    void everyOperationAnswersItsKind() {
        QList<int64_t> streamPorts;
        for (const OpCall& op : allOperations(*core)) {
            const QString form = op.form;
            if (form == "SYNC") {
                // A sync answer is a two-element array. A true second element marks success and
                // the first holds the payload; an error instead carries a message and false.
                const Value ret = op.call(0);
                QVERIFY2(ret.kind == KESTRINE_KIND_ARRAY && ret.items.size() == 2, op.name);
                QVERIFY2(ret.at(1).kind == KESTRINE_KIND_BOOL && ret.at(1).b, op.name);
                QVERIFY2(fitsResult(op.result, ret.at(0)), op.name);
            } else if (form == "ASYNC") {
                // An async reply is posted to the port given. The success form is [0, payload];
                // the error form [1, code, message, details] appears in the scripted-error test.
                const int64_t port = core->newPort();
                op.call(port);
                const Value reply = core->next(port);
                QVERIFY2(reply.kind == KESTRINE_KIND_ARRAY && reply.items.size() == 2 && reply.at(0).i == 0, op.name);
                QVERIFY2(fitsResult(op.result, reply.at(1)), op.name);
            } else {
                // Stream ports are only collected here; their messages are read after every
                // operation has run.
                const int64_t port = core->newPort();
                op.call(port);
                streamPorts.append(port);
            }
        }
        // A registered session's stream carries its simulated peer's items; every session ends
        // when it is closed, and nothing follows the end.
        for (int64_t port : streamPorts) {
            const QList<Value> messages = core->drained(port);
            for (qsizetype i = 0; i < messages.size(); ++i) {
                // Every message before the last is an item tagged 0, and the last is exactly [2],
                // the end of the stream.
                if (i + 1 == messages.size())
                    QCOMPARE(messages[i].json(), QJsonValue(QJsonArray{2}));
                else
                    QCOMPARE(messages[i].json().toArray().at(0).toInt(), 0);
            }
        }
        // The call log holds one entry per call, so 246 entries show that no operation was left
        // out or logged twice.
        QCOMPARE(core->callLog().size(), 246);
    }

    void storesKeepValues_data() {
        QTest::addColumn<QString>("store");
        // One data row per store, named by the keys of stores().
        for (const QString& name : stores().keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void storesKeepValues() {
        QFETCH(QString, store);
        const StoreAccess& access = stores().value(store);
        const QString key = QStringLiteral("wm_RemoteDesktop");
        // Non-ASCII letters, quotes and a symbol check that the value survives the store's file
        // encoding unchanged.
        const QString value = QStringLiteral("Grüße, \"quoted\" ✓");
        // The first read happens before any write and must give the store's unset answer.
        QCOMPARE(access.get(*core, key), access.unset);
        access.set(*core, key, value);
        QCOMPARE(access.get(*core, key), value);
        // After reload the value must come from the file, not from memory.
        core->reload();
        QCOMPARE(access.get(*core, key), value);
        // A fresh start over the same folder reads it back; another folder does not have it.
        const QString folder = core->stateFolder();
        QTemporaryDir other;
        // A reset over another folder must not see the value; switching back to the original
        // folder must find it again.
        core->reset(other.path());
        QCOMPARE(access.get(*core, key), access.unset);
        core->reset(folder);
        QCOMPARE(access.get(*core, key), value);
        // Writing an empty text returns the store to its unset answer.
        access.set(*core, key, QString());
        QCOMPARE(access.get(*core, key), access.unset);
    }

    void corruptFilesAreReportedAndReplaced() {
        const QString folder = core->stateFolder();
        core->async("main_set_option", core->text("direct-server"), core->text("Y"));
        core->async("main_set_local_option", core->text("theme"), core->text("dark"));
        // options.json is made syntactically broken, while devcore.json is valid JSON of the wrong
        // shape (an array where an object is read).
        writeFile(folder + "/options.json", "{\"direct-server\": \"Y\", broken");
        writeFile(folder + "/devcore.json", "[1, 2]");
        // The expected debug messages are announced before reload, so that they neither fail the
        // test nor show in its output.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Failed to read .*options.json"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Failed to read .*devcore.json"));
        core->reload();
        // The broken options file is set aside as .corrupt and the store starts empty; the local
        // options, kept in a separate file, are untouched.
        QCOMPARE(core->sync("main_get_option_sync", core->text("direct-server")).at(0).s, QString());
        QVERIFY(QFile::exists(folder + "/options.json.corrupt"));  // kept aside, not lost
        QCOMPARE(core->sync("main_get_local_option", core->text("theme")).at(0).s, QString("dark"));
        // With devcore.json rejected, the app name falls back to the core's built-in default.
        QCOMPARE(core->sync("main_get_app_name_sync").at(0).s, QString("Pallisant Remote"));
        // The store works again and writes a valid file.
        core->async("main_set_option", core->text("direct-server"), core->text("N"));
        // The reload after a new write shows that the replaced file is valid again.
        core->reload();
        QCOMPARE(core->sync("main_get_option_sync", core->text("direct-server")).at(0).s, QString("N"));
    }

    // Another process over the same state folder (the connection manager beside the main
    // window) writes a store: the next read sees it and the next write keeps it.
    void storesFollowAnotherProcess() {
        core->async("main_set_option", core->text("approve-mode"), core->text("click"));
        // The file is rewritten behind the core's back after its own write of approve-mode.
        writeFile(core->stateFolder() + "/options.json", "{\"approve-mode\": \"password\", \"stop-service\": \"Y\"}");
        // The read returns the file's value, not the one written earlier through the core.
        QCOMPARE(core->sync("main_get_option_sync", core->text("approve-mode")).at(0).s, QString("password"));
        // The next write merges into the file on disk, so the foreign stop-service key survives
        // next to the new key.
        core->async("main_set_option", core->text("whitelist"), core->text(","));
        QFile file(core->stateFolder() + "/options.json");
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(),
                 (QJsonObject{{"approve-mode", "password"}, {"stop-service", "Y"}, {"whitelist", ","}}));
    }

    void configurationAnswers_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QStringList>("args");
        // Expected payloads are JSON text, compared after parsing, so spacing does not matter.
        QTest::addColumn<QString>("expected");  // JSON of the payload
        QTest::newRow("app name") << "main_get_app_name_sync" << QStringList() << "\"Test Remote\"";
        QTest::newRow("custom client") << "is_custom_client" << QStringList() << "true";
        QTest::newRow("incoming only") << "is_incoming_only" << QStringList() << "true";
        QTest::newRow("outgoing only unset") << "is_outgoing_only" << QStringList() << "false";
        QTest::newRow("installed") << "main_is_installed" << QStringList() << "true";
        QTest::newRow("built-in option") << "main_get_buildin_option" << QStringList{"hide-security-settings"} << "\"Y\"";
        QTest::newRow("built-in unset") << "main_get_buildin_option" << QStringList{"hide-proxy-settings"} << "\"\"";
        QTest::newRow("fixed key") << "main_is_option_fixed" << QStringList{"access-mode"} << "true";
        QTest::newRow("free key") << "main_is_option_fixed" << QStringList{"whitelist"} << "false";
        QTest::newRow("environment") << "main_get_env" << QStringList{"DISABLE_KESTRINE_RESTORE_WINDOW_POSITION"} << "\"1\"";
        // The displays are answered as one JSON text with sorted, compact keys (h, w, x, y), even
        // though the configuration lists them as x, y, w, h.
        QTest::newRow("displays") << "main_get_displays" << QStringList()
                                  << "\"[{\\\"h\\\":720,\\\"w\\\":1280,\\\"x\\\":0,\\\"y\\\":0},{\\\"h\\\":600,\\\"w\\\":800,\\\"x\\\":1280,\\\"y\\\":0}]\"";
        QTest::newRow("main display") << "main_get_main_display" << QStringList() << "\"{\\\"h\\\":720,\\\"w\\\":1280,\\\"x\\\":0,\\\"y\\\":0}\"";
        QTest::newRow("translated") << "translate" << QStringList{"Cancel", "de"} << "\"Abbrechen\"";
        // A language missing from the translations gives back the source text unchanged.
        QTest::newRow("untranslated") << "translate" << QStringList{"Cancel", "fr"} << "\"Cancel\"";
        QTest::newRow("link prefix") << "main_uri_prefix_sync" << QStringList() << "\"testremote://\"";
        // The configuration's "answers" section scripts an async operation directly.
        QTest::newRow("async scripted") << "main_get_my_id" << QStringList() << "\"123 456 789\"";
        QTest::newRow("async version") << "main_get_version" << QStringList() << "\"9.8.7\"";
    }
    void configurationAnswers() {
        QFETCH(QString, op);
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // The configuration is rewritten for every row and only takes effect after the reload
        // below.
        writeFile(core->stateFolder() + "/devcore.json", R"({
            "app_name": "Test Remote", "version": "9.8.7",
            "flags": {"is_custom_client": true, "is_incoming_only": true, "main_is_installed": true},
            "buildin_options": {"hide-security-settings": "Y"},
            "fixed_keys": ["access-mode"],
            "env": {"DISABLE_KESTRINE_RESTORE_WINDOW_POSITION": "1"},
            "displays": [{"x": 0, "y": 0, "w": 1280, "h": 720}, {"x": 1280, "y": 0, "w": 800, "h": 600}],
            "translations": {"de": {"Cancel": "Abbrechen"}},
            "answers": {"main_get_my_id": "123 456 789"}})");
        core->reload();
        // Only these two rows are async; their payload sits after the status, at index 1.
        const bool isAsync = op == "main_get_my_id" || op == "main_get_version";
        Value payload;
        if (isAsync)
            payload = core->async(op).at(1);
        else if (args.isEmpty())
            payload = core->sync(op).at(0);
        else if (args.size() == 1)
            payload = core->sync(op, core->text(args[0])).at(0);
        else
            payload = core->sync(op, core->text(args[0]), core->text(args[1])).at(0);
        QCOMPARE(payload.json(), parse(expected));
    }

    void asyncRepliesInCallOrderFromTheCoreThread() {
        QList<int64_t> ports;
        for (int i = 0; i < 100; ++i) {
            // start only posts the call and returns its reply port; each setter is followed by a
            // getter of the same key.
            ports.append(core->start("main_set_option", core->text("k"), core->text(QString::number(i))));
            ports.append(core->start("main_get_option", core->text("k")));
        }
        // Replies reach their ports in the same order the calls were started.
        QCOMPARE(core->arrivalOrder(), ports);
        for (int i = 0; i < 100; ++i) {
            // Each setter replies [0, null], and each getter sees the value of the setter just
            // before it, so pair i reads the text of i.
            QCOMPARE(core->next(ports[2 * i]).json(), QJsonValue(QJsonArray{0, QJsonValue()}));
            QCOMPARE(core->next(ports[2 * i + 1]).at(1).s, QString::number(i));
        }
        // Replies are posted from at least one thread, and never from the calling test thread.
        QVERIFY(!core->postingThreads().isEmpty());
        QVERIFY(!core->postingThreads().contains(std::this_thread::get_id()));
    }

    // Several threads calling at once (windows of other processes share nothing, but one
    // process's threads may): every call is answered, each thread's answers in its call order.
    void concurrentCallers() {
        // Opened before the threads start, so that it receives all four injected events.
        const int64_t stream = core->start("start_global_event_stream", core->text("cm"));
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        for (int t = 0; t < 4; ++t) {
            // Each of the four threads writes its own key, so a wrong read can only come from
            // ordering between calls of the same thread.
            threads.emplace_back([this, t, &wrong] {
                const QString key = QStringLiteral("key-%1").arg(t);
                QList<int64_t> ports;
                for (int i = 0; i < 100; ++i) {
                    core->start("main_set_local_option", core->text(key), core->text(QString::number(i)));
                    ports.append(core->start("main_get_option", core->text("missing")));
                    // A sync read right after starting an async write on the same thread must
                    // already see that write.
                    if (core->sync("main_get_local_option", core->text(key)).at(0).s != QString::number(i))
                        ++wrong;
                }
                // Each thread injects one event into "cm", so the stream must hold exactly four
                // messages after the joins.
                core->injectEvent("cm", QStringLiteral("{\"name\":\"t%1\"}").arg(t));
                for (int64_t port : ports) {
                    // A getter of a missing key still succeeds with status 0.
                    if (core->next(port).at(0).i != 0)
                        ++wrong;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(core->drained(stream).size(), 4);
    }

    // A synchronous call never waits for the interface, even while the core thread is inside the
    // post function.
    void syncAnswersWhilePostingIsBusy() {
        // With posts held, the core thread blocks inside the post function once it has a reply;
        // waitForHeldPost waits until that happens.
        core->holdPosts(true);
        const int64_t port = core->start("main_set_option", core->text("access-mode"), core->text("view"));
        QVERIFY(core->waitForHeldPost());
        // The async write is already applied while its reply is held, and sync answers do not wait
        // for the post to finish.
        QCOMPARE(core->sync("main_get_option_sync", core->text("access-mode")).at(0).s, QString("view"));
        QCOMPARE(core->sync("is_custom_client").at(0).kind, int(KESTRINE_KIND_BOOL));
        // Releasing the hold lets the queued reply reach its port.
        core->holdPosts(false);
        QCOMPARE(core->next(port).at(0).i, 0);
    }

    void themeAndLanguageReachTheOtherWindows() {
        const int64_t main = core->start("start_global_event_stream", core->text("main"));
        const int64_t remote = core->start("start_global_event_stream", core->text("remote,3"));
        const int64_t cm = core->start("start_global_event_stream", core->text("cm"));
        // "*" counts streams of every window name.
        QCOMPARE(core->streamCount("*"), 3);
        QCOMPARE(core->async("main_change_theme", core->text("dark")).at(0).i, 0);
        QCOMPARE(core->async("main_change_language", core->text("de")).at(0).i, 0);
        // The remote and cm windows each receive a theme event and then a language event, both
        // tagged 0 with JSON text at index 1.
        for (int64_t port : {remote, cm}) {
            const QList<Value> events = core->drained(port);
            QCOMPARE(events.size(), 2);
            QCOMPARE(events[0].at(0).i, 0);
            QCOMPARE(parseObject(events[0].at(1).s), (QJsonObject{{"name", "theme"}, {"dark", "dark"}}));
            QCOMPARE(parseObject(events[1].at(1).s), (QJsonObject{{"name", "language"}, {"lang", "de"}}));
        }
        // The main window's stream receives neither event.
        QVERIFY(core->drained(main).isEmpty());
    }

    void injectedEventsAndClosedStreams() {
        const int64_t remote3 = core->start("start_global_event_stream", core->text("remote,3"));
        const int64_t remote4 = core->start("start_global_event_stream", core->text("remote,4"));
        const int64_t cm = core->start("start_global_event_stream", core->text("cm"));
        // injectEvent returns how many streams it reached; "remote,3" reaches only that stream.
        QCOMPARE(core->injectEvent("remote,3", R"({"name":"close_window"})"), 1);
        // "*" reaches all three streams, and the text is delivered as is even when it is not JSON.
        QCOMPARE(core->injectEvent("*", "not json"), 3);
        QCOMPARE(core->drained(remote3).size(), 2);
        QCOMPARE(core->drained(remote4).size(), 1);
        QCOMPARE(core->drained(cm).at(0).at(1).s, QString("not json"));
        // A stream whose port no longer accepts messages is forgotten.
        core->setRefusing(true);
        QCOMPARE(core->injectEvent("cm", R"({"name":"x"})"), 1);
        core->flush();
        core->setRefusing(false);
        QCOMPARE(core->streamCount("cm"), 0);
        QCOMPARE(core->injectEvent("cm", R"({"name":"x"})"), 0);
        // The two remote streams remain.
        QCOMPARE(core->streamCount("*"), 2);
    }

    void scriptedAnswersAndErrors() {
        // The answer is given as JSON text and converted to the operation's payload kind.
        QVERIFY(core->scriptAnswer("main_get_my_id", "\"42\""));
        QCOMPARE(core->async("main_get_my_id").at(1).s, QString("42"));
        // A JSON array of integers becomes typed int32 data for an optional int list result.
        QVERIFY(core->scriptAnswer("session_get_custom_image_quality", "[50, 60]"));
        const Value list = core->async("session_get_custom_image_quality", core->session(kSession)).at(1);
        QCOMPARE(list.kind, int(KESTRINE_KIND_TYPED_DATA));
        QCOMPARE(list.typed, (QList<qint64>{50, 60}));
        // The integer 3 is answered as a double, because that is the result kind of
        // main_get_mouse_time.
        QVERIFY(core->scriptAnswer("main_get_mouse_time", "3"));
        QCOMPARE(core->async("main_get_mouse_time").at(1).kind, int(KESTRINE_KIND_DOUBLE));
        // Invalid JSON is refused, and scriptAnswer returns false.
        QVERIFY(!core->scriptAnswer("main_get_my_id", "{broken"));

        // An async error reply is [1, code, message, details], with the details re-serialized as
        // compact JSON text.
        core->scriptError("main_get_uuid", "CODE", "went wrong", R"({"why": 1})");
        QCOMPARE(core->async("main_get_uuid").json(), parse("[1, \"CODE\", \"went wrong\", \"{\\\"why\\\":1}\"]"));
        // A sync error carries only the message and false; the code does not appear.
        core->scriptError("main_get_local_option", "CODE", "no store");
        QCOMPARE(core->sync("main_get_local_option", core->text("lang")).json(), parse(R"(["no store", false])"));

        // Without the script the core's own stable ID answers again.
        QVERIFY(core->scriptAnswer("main_get_my_id", nullptr));
        const QString id = core->async("main_get_my_id").at(1).s;
        QCOMPARE(id.size(), 9);
        QCOMPARE(core->async("main_get_my_id").at(1).s, id);
    }

    void badInputGivesErrors_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("null text") << "null text";
        QTest::newRow("invalid UTF-8") << "invalid UTF-8";
        QTest::newRow("foreign list") << "foreign list";
        QTest::newRow("oversized text") << "oversized text";
        QTest::newRow("short session id") << "short session id";
        QTest::newRow("null i32 list") << "null i32 list";
    }
    void badInputGivesErrors() {
        QFETCH(QString, what);
        // Two messages are expected, one for the async call and one for the sync call of each row.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Failed to call"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Failed to call"));
        // A list header the core's allocator did not make, with a null data pointer.
        wire_uint_8_list foreign{nullptr, 0};
        auto badText = [&]() -> wire_uint_8_list* {
            if (what == "null text")
                return nullptr;
            if (what == "invalid UTF-8")
                return core->bytes(QByteArray("\xff\xfe key"));
            if (what == "oversized text")
                return core->bytes(QByteArray(16 * 1024 * 1024 + 1, 'x'));
            return &foreign;
        };
        Value async, sync;
        if (what == "short session id") {
            // Three raw bytes are passed where a session id is expected.
            async = core->async("session_get_option", core->bytes("abc"), core->text("view-only"));
            sync = core->sync("session_get_toggle_option_sync", core->bytes("abc"), core->text("view-only"));
        } else if (what == "null i32 list") {
            // A null int list is passed where a list of displays is expected.
            async = core->async("session_switch_display", true, core->session(kSession), static_cast<wire_int_32_list*>(nullptr));
            sync = core->sync("session_add_existed_sync", core->text("1"), core->session(kSession),
                              static_cast<wire_int_32_list*>(nullptr));
        } else {
            async = core->async("main_get_option", badText());
            sync = core->sync("main_get_option_sync", badText());
        }
        // Bad input gives an async error reply with status 1, the code INVALID_ARGUMENT and a
        // non-empty message.
        QCOMPARE(async.at(0).i, 1);
        QCOMPARE(async.at(1).s, QString("INVALID_ARGUMENT"));
        QVERIFY(!async.at(2).s.isEmpty());
        // The sync form reports the same input with false and a non-empty message.
        QCOMPARE(sync.at(1).kind, int(KESTRINE_KIND_BOOL));
        QCOMPARE(sync.at(1).b, false);
        QVERIFY(!sync.at(0).s.isEmpty());
        // The core goes on answering.
        QCOMPARE(core->sync("main_get_option_sync", core->text("key")).at(1).b, true);
    }

    void listAllocatorsAndReleases() {
        auto newU8 = reinterpret_cast<kestrine_new_uint_8_list_fn>(core->symbol("new_uint_8_list_0"));
        auto newI32 = reinterpret_cast<kestrine_new_int_32_list_fn>(core->symbol("new_int_32_list_0"));
        // Negative lengths and the largest int32 length are refused with null instead of an
        // allocation.
        QCOMPARE(newU8(-1), nullptr);
        QCOMPARE(newU8(std::numeric_limits<int32_t>::max()), nullptr);
        QCOMPARE(newI32(-5), nullptr);
        QCOMPARE(newI32(std::numeric_limits<int32_t>::max()), nullptr);
        // A zero-length allocation succeeds and is read as an empty text.
        wire_uint_8_list* empty = newU8(0);
        QVERIFY(empty);
        QCOMPARE(empty->len, 0);
        QCOMPARE(core->sync("main_get_option_sync", empty).json(), parse(R"(["", true])"));
        // This only requires that releasing a null sync return comes back without failing.
        core->freeSync(nullptr);
    }

    void callLogMasksSecrets_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("expectedArgs");
        // The number in each row indexes the call list of callLogMasksSecrets, so rows and calls
        // must stay in the same order.
        QTest::newRow("permanent password") << 0 << R"(["***"])";
        QTest::newRow("unlock PIN") << 1 << R"(["***"])";
        QTest::newRow("two-factor code") << 2 << R"(["***"])";
        QTest::newRow("bot token") << 3 << R"(["***"])";
        QTest::newRow("access token option") << 4 << R"(["access_token", "***"])";
        QTest::newRow("two-factor option") << 5 << R"(["2fa", "***"])";
        QTest::newRow("plain option") << 6 << R"(["whitelist", "10.0.0.1"])";
        QTest::newRow("session login") << 7 << QString(R"(["%1", "admin", "***", "***", true])").arg(kSessionText);
        QTest::newRow("peer OS password") << 8 << QString(R"(["%1", "os-password", "***"])").arg(kSessionText);
        QTest::newRow("proxy") << 9 << R"(["socks.example:1080", "bob", "***"])";
        QTest::newRow("HTTP header")
            << 10 << "[\"https://api.example/api/ab\", \"post\", \"{}\", \"{\\\"Authorization\\\":\\\"***\\\",\\\"Content-Type\\\":\\\"application/json\\\"}\"]";
        QTest::newRow("address-book cache") << 11 << "[\"{\\\"ab_entries\\\":[],\\\"access_token\\\":\\\"***\\\"}\"]";
        QTest::newRow("session two-factor code") << 12 << QString(R"(["%1", "***", true])").arg(kSessionText);
        QTest::newRow("OS password input") << 13 << QString(R"(["%1", "***"])").arg(kSessionText);
        // The keys are the interface's own list (secret_keys.h).
        QTest::newRow("verification code option") << 14 << R"(["verification_code", "***"])";
        QTest::newRow("side-switch id in a JSON text") << 15 << "[\"{\\\"ab_entries\\\":[],\\\"switch_uuid\\\":\\\"***\\\"}\"]";
        QTest::newRow("harmless key") << 16 << R"(["custom-rendezvous-server", "rs.example.org"])";
        // A flag under a secret-looking key is no secret: the toolbar's pin stays readable.
        QTest::newRow("toolbar pin flag") << 17 << "[\"remoteMenubarState\", \"{\\\"pin\\\":true}\"]";
        QTest::newRow("PIN in a JSON text") << 18 << "[\"{\\\"pin\\\":\\\"***\\\"}\"]";
    }
    void callLogMasksSecrets() {
        QFETCH(int, row);
        QFETCH(QString, expectedArgs);
        RawCore& c = *core;
        // One call per data row, in row order; each must produce exactly one log entry.
        const QList<std::function<void()>> calls = {
            [&] { c.async("main_set_permanent_password", c.text("Secret123")); },
            [&] { c.sync("main_set_unlock_pin", c.text("4321")); },
            [&] { c.async("main_verify2fa", c.text("123456")); },
            [&] { c.async("main_verify_bot", c.text("bot-token")); },
            [&] { c.async("main_set_local_option", c.text("access_token"), c.text("tok")); },
            [&] { c.async("main_set_option", c.text("2fa"), c.text("JBSWY3DP")); },
            [&] { c.async("main_set_option", c.text("whitelist"), c.text("10.0.0.1")); },
            [&] {
                c.async("session_login", c.session(kSession), c.text("admin"), c.text("ospw"), c.text("pw"), true);
            },
            [&] { c.async("session_peer_option", c.session(kSession), c.text("os-password"), c.text("pw")); },
            [&] { c.async("main_set_socks", c.text("socks.example:1080"), c.text("bob"), c.text("pw")); },
            [&] {
                c.async("main_http_request", c.text("https://api.example/api/ab"), c.text("post"), c.text("{}"),
                        c.text(R"({"Authorization": "Bearer tok", "Content-Type": "application/json"})"));
            },
            [&] { c.async("main_save_ab", c.text(R"({"access_token": "tok", "ab_entries": []})")); },
            [&] { c.async("session_send2fa", c.session(kSession), c.text("654321"), true); },
            [&] { c.async("session_input_os_password", c.session(kSession), c.text("pw")); },
            [&] { c.async("main_set_local_option", c.text("verification_code"), c.text("987654")); },
            [&] { c.async("main_save_ab", c.text(R"({"switch_uuid": "u-1", "ab_entries": []})")); },
            [&] { c.async("main_set_option", c.text("custom-rendezvous-server"), c.text("rs.example.org")); },
            [&] { c.async("main_set_local_option", c.text("remoteMenubarState"), c.text(R"({"pin":true})")); },
            [&] { c.async("main_save_ab", c.text(R"({"pin": "4321"})")); },
        };
        // Clearing first leaves only this row's call in the log.
        c.clearCallLog();
        calls.at(row)();
        const QList<QJsonObject> log = c.callLog();
        QCOMPARE(log.size(), 1);
        // Only the logged arguments are compared: secret values appear as "***", and other values
        // stay as passed.
        QCOMPARE(log.first().value("args"), parse(expectedArgs));
    }

    void callLogFileCarriesFixedArguments() {
        QTemporaryDir dir;
        const QString logPath = dir.filePath("calls.jsonl");
        // The variable is read on reset, so it can be unset right after while the core keeps
        // writing to that file.
        qputenv("KESTRINE_DEVCORE_CALL_LOG", logPath.toUtf8());
        core->reset();
        qunsetenv("KESTRINE_DEVCORE_CALL_LOG");
        // The five calls here and the sync read below make the six lines of the file.
        core->sync("main_get_env", core->text("DISABLE_KESTRINE_RESTORE_WINDOW_POSITION"));
        core->async("session_switch_display", true, core->session(kSession), core->ints({0, 1}));
        // A uint64 argument is logged as the plain number 5.
        core->async("main_test_wallpaper", uint64_t(5));
        // uintptr_t(-1) is logged as -1, as the check on that line below shows.
        core->sync("session_get_rgba_size", core->session(kSession), uintptr_t(-1));
        core->async("main_set_local_option", core->text("access_token"), core->text("tok"));
        QCOMPARE(core->sync("main_get_local_option", core->text("access_token")).at(0).s, QString("tok"));
        // This reset closes the log file before it is read.
        core->reset();  // stops writing to the file

        QFile file(logPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        QCOMPARE(lines.size(), 6);
        auto line = [&](int i) { return QJsonDocument::fromJson(lines[i]).object(); };
        // The first line is compared byte for byte: compact JSON, with op before args.
        QCOMPARE(lines[0], QByteArray(R"({"op":"main_get_env","args":["DISABLE_KESTRINE_RESTORE_WINDOW_POSITION"]})"));
        QCOMPARE(line(1).value("args"), parse(QString(R"([true, "%1", [0, 1]])").arg(kSessionText)));
        QCOMPARE(line(2), parseObject(R"({"op": "main_test_wallpaper", "args": [5]})"));
        QCOMPARE(line(3).value("args"), parse(QString(R"(["%1", -1])").arg(kSessionText)));
        // The token is masked in the file just as in the in-memory log.
        QCOMPARE(line(4).value("args"), parse(R"(["access_token", "***"])"));
        // No JSON string value ends in tok anywhere in the file, so the secret was not written
        // unmasked.
        QVERIFY(!lines.join().contains("tok\""));
    }

    void framesAreServedOneAtATime() {
        // The frame export takes session text and a display index and returns a pointer to the
        // current frame's bytes, or null.
        auto getRgba = reinterpret_cast<kestrine_get_rgba_fn>(core->symbol(KESTRINE_RGBA_EXPORT));
        const int64_t stream = core->start("session_start", core->session(kSession), core->text("123456789"));
        auto size = [&](uintptr_t display) {
            return core->sync("session_get_rgba_size", core->session(kSession), display).at(0).i;
        };
        auto release = [&](uintptr_t display) { core->sync("session_next_rgba", core->session(kSession), display); };

        // Before any frame there is a size of 0 and a null pointer.
        QCOMPARE(size(0), 0);
        QCOMPARE(getRgba(kSessionText.toUtf8().constData(), 0), nullptr);
        QVERIFY(core->setFrame(kSessionText, 0, QByteArray(8, 'a')));
        // The second frame waits behind the first until the first is released.
        QVERIFY(core->setFrame(kSessionText, 0, QByteArray(12, 'b')));
        // A negative display is refused.
        QVERIFY(!core->setFrame(kSessionText, -1, QByteArray(4, 'c')));
        // The stream is notified once, for the frame that is current, not for the one waiting.
        QCOMPARE(core->drained(stream).size(), 1);  // only the current frame is announced
        QCOMPARE(size(0), 8);
        QCOMPARE(size(1), 0);
        QCOMPARE(size(uintptr_t(-1)), 0);
        // The session id is matched regardless of letter case.
        const uint8_t* first = getRgba(kSessionText.toUpper().toUtf8().constData(), 0);
        QVERIFY(first);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(first), 8), QByteArray(8, 'a'));
        QCOMPARE(getRgba(nullptr, 0), nullptr);

        // Releasing makes the waiting frame current and posts one notice for it.
        release(0);
        const QList<Value> notices = core->drained(stream);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().json(), parse("[0, [1, 0]]"));
        QCOMPARE(size(0), 12);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(getRgba(kSessionText.toUtf8().constData(), 0)), 12),
                 QByteArray(12, 'b'));
        // After the second release nothing is left, so the size is 0 and the pointer null.
        release(0);
        QCOMPARE(size(0), 0);
        QCOMPARE(getRgba(kSessionText.toUtf8().constData(), 0), nullptr);
        // Releasing with nothing queued is accepted.
        release(0);  // nothing to release

        // A frame without bytes reads as no frame and is released like any other.
        QVERIFY(core->setFrame(kSessionText, 1, QByteArray()));
        QCOMPARE(size(1), 0);
        QCOMPARE(getRgba(kSessionText.toUtf8().constData(), 1), nullptr);
        release(1);
        // After that release a real frame can be set on the same display.
        QVERIFY(core->setFrame(kSessionText, 1, QByteArray(4, 'd')));
        QCOMPARE(size(1), 4);

        // Closing the session ends its stream.
        core->async("session_close", core->session(kSession));
        // session_close ends the session's stream with [2].
        const QList<Value> end = core->drained(stream);
        QCOMPARE(end.last().json(), parse("[2]"));
    }

    void mouseTimeIsSettable() {
        // The mouse-time check succeeds with status 0 before any time is set.
        QCOMPARE(core->async("main_check_mouse_time").at(0).i, 0);
        // The value set through the test hook is answered as a double.
        core->setMouseTime(12.5);
        const Value time = core->async("main_get_mouse_time").at(1);
        QCOMPARE(time.kind, int(KESTRINE_KIND_DOUBLE));
        QCOMPARE(time.d, 12.5);
    }

    void peersAndLinks() {
        // A peer record is given as JSON text with info, options and port forwards.
        QVERIFY(core->putPeer("123456789", R"({"info": {"hostname": "office-pc", "platform": "Linux"},
                                               "options": {"alias": "Office"},
                                               "port_forwards": [[8080, "localhost", 80]]})"));
        // An array is refused as a peer record.
        QVERIFY(!core->putPeer("1", "[]"));
        // After reload the record must come from the state folder.
        core->reload();
        const QJsonObject record = parseObject(core->sync("main_get_peer_sync", core->text("123456789")).at(0).s);
        QCOMPARE(record.value("info").toObject().value("hostname").toString(), QString("office-pc"));
        QCOMPARE(record.value("port_forwards"), parse("[[8080, \"localhost\", 80]]"));
        QCOMPARE(core->sync("main_get_peer_option_sync", core->text("123456789"), core->text("alias")).at(0).s,
                 QString("Office"));
        // An unknown peer answers an empty object, and its options answer empty text.
        QCOMPARE(core->sync("main_get_peer_sync", core->text("999")).at(0).s, QString("{}"));
        QCOMPARE(core->sync("main_get_peer_option_sync", core->text("999"), core->text("alias")).at(0).s, QString());
        // Recent peers list the stored peer together with the alias from its options.
        const QJsonObject recent = parseObject(core->sync("main_load_recent_peers_sync").at(0).s);
        QCOMPARE(recent.value("peers").toArray().size(), 1);
        QCOMPARE(recent.value("peers").toArray().first().toObject().value("alias").toString(), QString("Office"));
        // A "/r" suffix is removed from the id, and an id without it is returned as is.
        QCOMPARE(core->async("main_handle_relay_id", core->text("123456789/r")).at(1).s, QString("123456789"));
        QCOMPARE(core->async("main_handle_relay_id", core->text("123456789")).at(1).s, QString("123456789"));
    }

    void versionsAndCounters() {
        // Versions map to numbers that compare in version order.
        auto number = [&](const QString& v) { return core->sync("version_to_number", core->text(v)).at(0).i; };
        QVERIFY(number("1.2.0") < number("1.2.2"));
        QVERIFY(number("1.2.4") < number("1.3.0"));
        // A build suffix such as +46 ranks above the same version without one.
        QVERIFY(number("1.3.0") < number("1.3.0+46"));
        // Parts are compared as numbers, so 1.10.0 ranks above 1.9.9.
        QVERIFY(number("1.10.0") > number("1.9.9"));
        // Text that is not a version maps to 0.
        QCOMPARE(number("garbage"), 0);
        // Multi-UI session support begins at version 1.2.4.
        QCOMPARE(core->sync("is_support_multi_ui_session", core->text("1.2.4")).at(0).b, true);
        QCOMPARE(core->sync("is_support_multi_ui_session", core->text("1.2.3")).at(0).b, false);
        const qint64 key = core->sync("get_next_texture_key").at(0).i;
        // Each call hands out the next texture key, one above the previous.
        QCOMPARE(core->sync("get_next_texture_key").at(0).i, key + 1);
    }

    void runnerExports() {
        auto mainArgs = reinterpret_cast<kestrine_core_main_args_fn>(core->symbol("kestrine_core_main_args"));
        auto freeArgs = reinterpret_cast<kestrine_free_c_args_fn>(core->symbol("free_c_args"));
        auto appName = reinterpret_cast<kestrine_get_app_name_fn>(core->symbol("get_kestrine_app_name"));

        // count starts at -1 so that the check below shows it was written.
        int32_t count = -1;
        char** args = mainArgs(&count);
        QVERIFY(args);
        // By default the array is non-null with zero arguments, and it is still released through
        // freeArgs.
        QCOMPARE(count, 0);
        freeArgs(args, count);

        uint16_t buffer[512] = {};
        // The name is written as UTF-16 into the buffer, and 0 means success.
        QCOMPARE(appName(buffer, 512), 0);
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)), QString("Pallisant Remote"));
        // A buffer of 5 units is too small for the name, and a null buffer fails too; both give a
        // nonzero result.
        QVERIFY(appName(buffer, 5) != 0);
        QVERIFY(appName(nullptr, 512) != 0);

        // Arguments and app name come from devcore.json; non-ASCII arguments come back as UTF-8.
        writeFile(core->stateFolder() + "/devcore.json", R"({"main_args": ["--cm", "Grüße"], "app_name": "Other"})");
        core->reload();
        args = mainArgs(&count);
        QCOMPARE(count, 2);
        QCOMPARE(QString::fromUtf8(args[0]), QString("--cm"));
        QCOMPARE(QString::fromUtf8(args[1]), QString("Grüße"));
        freeArgs(args, count);
        QCOMPARE(appName(buffer, 512), 0);
        QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer)), QString("Other"));

        // A null main_args gives a null array and a count of 0.
        writeFile(core->stateFolder() + "/devcore.json", R"({"main_args": null})");
        core->reload();
        count = -1;
        QCOMPARE(mainArgs(&count), nullptr);
        QCOMPARE(count, 0);
    }
};

// A core application without a GUI is enough for these tests.
QTEST_GUILESS_MAIN(TestDevcoreAbi)
#include "test_devcore_abi.moc"
