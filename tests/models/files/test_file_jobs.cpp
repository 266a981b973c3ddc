// Transfer jobs and file operations of a file-transfer session on a scripted core: action ids, the
// job events and their mends, the result listener, restored jobs, the overwrite queue with its
// remember table, recursive removal, renames, sending and the pane's navigation rules.
#include "await_task.h"
#include "log_capture.h"
#include "window_core_script.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/files/file_dialogs.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "ui/window_context_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <cmath>

namespace {

// Text that is not a JSON object, such as a cut-off document, gives an empty object.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// Builds a listing in compact JSON: each name becomes a file entry (type 4) of 10 bytes, and id
// defaults to 0.
QString listingText(const QString& path, const QStringList& files, int id = 0) {
    QJsonArray entries;
    for (const QString& f : files)
        entries.append(QJsonObject{{"entry_type", 4}, {"modified_time", 0}, {"name", f}, {"size", 10}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"path", path}, {"entries", entries}}).toJson(QJsonDocument::Compact));
}

// The name is the part after the last slash or backslash, so "C:\\y\\b.bin" gives "b.bin"; in
// these tests type 4 is a file, 1 a folder and 3 a drive, and size defaults to 100.
Entry entryOf(const QString& path, int type = 4, qint64 size = 100) {
    Entry e;
    e.entryType = type;
    e.path = path;
    e.name = path.section(QRegularExpression("[/\\\\]"), -1);
    e.size = size;
    return e;
}

// Dialogs that answer from a script and record what they were asked.
class FakeDialogs : public FileDialogs {
public:
    QList<Answer> answers;  // taken in order; none (Skip, not remembered) when used up
    QStringList asked;
    // Names the rename dialog tries in turn.
    QStringList renameTries;
    QStringList renameErrors;
    QStringList errors;  // "title|text" of each error shown
    int loading = 0;
    int dismissed = 0;

    Answer next() { return answers.isEmpty() ? Answer{} : answers.takeFirst(); }
    QCoro::Task<Answer> confirmOverwrite(FFI&, QString title, QString content, bool isIdentical) override {
        // Each question is recorded as its fields joined by "|", booleans as 0 or 1, and tests
        // compare the whole text.
        asked << QStringLiteral("overwrite|%1|%2|%3").arg(title, content).arg(isIdentical);
        co_return next();
    }
    QCoro::Task<Answer> confirmRemove(FFI&, QString heading, QString content, bool showCheckbox, bool remember) override {
        asked << QStringLiteral("remove|%1|%2|%3|%4").arg(heading, content).arg(showCheckbox).arg(remember);
        co_return next();
    }
    QCoro::Task<std::optional<QString>> rename(FFI&, QString name, RenameCheck check) override {
        asked << QStringLiteral("rename|") + name;
        // Each try goes through the controller's check and its error is kept; the first name with
        // no error is returned, and if none passes the dialog counts as cancelled.
        for (const QString& t : renameTries) {
            const QString error = check(t);
            renameErrors << error;
            if (error.isEmpty()) co_return t;
        }
        co_return std::nullopt;
    }
    void showError(FFI&, const QString& title, const QString& text) override { errors << title + "|" + text; }
    void showLoading(FFI&, const QString&) override { ++loading; }
    void dismissAll(FFI&) override { ++dismissed; }
};

// A file-transfer bundle on a scripted core with a manual clock. Local listings come from
// `local`; recursive listings of `tree` are answered on the next turn unless listed in `silent`;
// a removed file's job_done follows on the next turn.
struct Files {
    WindowCoreScript script;
    ManualClock clock;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    // Recursive listings per folder, answered on the next turn.
    QHash<QString, QStringList> tree;
    // Folders whose recursive read is never answered, so it runs to its time limit.
    QSet<QString> silent;
    // Synchronous local listings per path, empty for a path not present.
    QHash<QString, QStringList> local;

    Files() {
        ScriptedKestrine& k = script.kestrine;
        k.script("main_get_connect_status", QStringLiteral("{}"));
        // These core calls answer nothing; tests only read back their recorded arguments.
        for (const char* op : {"session_cancel_job", "session_set_confirm_override_file", "session_add_job", "session_resume_job",
                               "session_remove_all_empty_dirs", "session_rename_file", "session_send_files", "session_create_dir",
                               "session_read_remote_dir", "session_peer_option"})
            k.script(op, QVariant());
        k.script("session_read_local_dir_sync", [this](const QVariantList& a) -> QVariant {
            const QString path = a.value(1).toString();
            return listingText(path, local.value(path));
        });
        // Arguments: 1 the read id, 2 the folder, 3 whether the peer's side was read; the answer's
        // is_local is the opposite, as text.
        k.script("session_read_dir_recursive", [this](const QVariantList& a) -> QVariant {
            const int id = a.value(1).toInt();
            const QString path = a.value(2).toString();
            const bool remote = a.value(3).toBool();
            if (!silent.contains(path)) {
                const QString value = listingText(path, tree.value(path), id);
                // Weak pointer, so an answer still queued after the bundle is gone does nothing.
                QPointer<FFI> f(ffi.get());
                // A zero timer delivers the answer after the read call has returned.
                QTimer::singleShot(0, [f, value, remote] {
                    if (f) f->fileModel->receiveFileDir(QJsonObject{{"is_local", remote ? "false" : "true"}, {"value", value}});
                });
            }
            return QVariant();
        });
        k.script("session_remove_file", [this](const QVariantList& a) -> QVariant {
            // The removal's job_done repeats its action id (argument 1) and file number (argument
            // 3), so a listener waiting on that id receives it.
            const QJsonObject done{{"id", QString::number(a.value(1).toInt())}, {"file_num", QString::number(a.value(3).toInt())}};
            QPointer<FFI> f(ffi.get());
            QTimer::singleShot(0, [f, done] {
                if (f) f->fileModel->jobController->jobDone(done);
            });
            return QVariant();
        });
        // Clock and core go into the context before buildWindowContext and the FFI use it.
        ctx.setClock(&clock);
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ctx.desktopType = DesktopType::fileTransfer;
        ffi = std::make_unique<FFI>(ctx);
        ffi->fileModel->setDialogs(dialogs);
    }
    FileModel& fm() { return *ffi->fileModel; }
    JobController& jobs() { return *ffi->fileModel->jobController; }
    // Arguments of every recorded call to op, oldest first.
    QList<QVariantList> calls(const char* op) {
        QList<QVariantList> out;
        for (const ScriptedCall& c : script.kestrine.calls(op)) out << c.args;
        return out;
    }
    // Lets queued work run: the event loop and the manual clock, 100 ms at a time.
    void settle(int ticks = 30) {
        // Each tick runs pending events, moves the clock 100 ms and runs what that released; the
        // default 30 ticks cover 3 s, past the 2 s read limit.
        for (int i = 0; i < ticks; ++i) {
            QCoreApplication::processEvents();
            clock.advance(100);
            QCoreApplication::processEvents();
        }
    }
    // Sets the local pane's folder without a read, so later re-reads have a path.
    void showLocal(const QString& path) {
        FileDirectory d;
        d.path = path;
        fm().localController->directory.force(d);
    }
};

}  // namespace

// Registered so lists of Answer can be QTest data columns.
Q_DECLARE_METATYPE(FileDialogs::Answer)

class TestFileJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Action ids come from one counter per window context: the rename takes 1 and the send's job
    // 2.
    void actionIdsCountPerWindow() {
        Files f;
        f.dialogs->renameTries = {"b.txt"};
        testawait::run(f.fm().localController->renameAction(entryOf("/tmp/a.txt"), true));
        // Argument 1 of the rename call is its action id.
        QCOMPARE(f.calls("session_rename_file").value(0).value(1).toInt(), 1);
        SelectedItems items(true);
        items.add(entryOf("/tmp/c.txt"));
        f.fm().localController->sendFiles(items, DirectoryData{{}, FileDirectory{{}, 0, "/remote"}});
        QCOMPARE(f.jobs().jobTable.at(0).id, 2);
        // A second bundle of the window goes on counting; another window starts at 1.
        FFI other(f.ctx);
        // Another FFI on the same context continues at 3; a bundle on a new context starts again
        // at 1.
        QCOMPARE(other.fileModel->jobController->nextId(), 3);
        Files g;
        QCOMPARE(g.jobs().nextId(), 1);
    }

    // Job a is local with 100 bytes, b is remote with 50 and is named from its Windows path.
    void jobEventsChangeTheirRowOnly() {
        Files f;
        LogCapture log;
        const int a = f.jobs().add(entryOf("/x/a.bin", 4, 100), false);
        const int b = f.jobs().add(entryOf("C:\\y\\b.bin", 4, 50), true);
        QCOMPARE(f.jobs().jobTable.at(1).fileName, QString("b.bin"));
        f.jobs().tryUpdateJobProgress(QJsonObject{{"id", QString::number(a)}, {"file_num", "0"}, {"speed", "12.5"}, {"finished_size", "40"}});
        QCOMPARE(f.jobs().jobTable.at(0).finishedSize, 40);
        QCOMPARE(f.jobs().jobTable.at(0).speed, 12.5);
        // A speed that is not a number rejects the whole event, so finishedSize stays 40 rather
        // than 90 and one failure is logged.
        f.jobs().tryUpdateJobProgress(QJsonObject{{"id", QString::number(a)}, {"file_num", "0"}, {"speed", "x"}, {"finished_size", "90"}});
        QCOMPARE(f.jobs().jobTable.at(0).finishedSize, 40);
        QCOMPARE(log.linesStartingWith("Failed to tryUpdateJobProgress, evt: ").size(), 1);
        // A job_done finishes only the job it names.
        f.jobs().jobDone(QJsonObject{{"id", QString::number(b)}, {"file_num", "0"}});
        QCOMPARE(f.jobs().jobTable.at(0).state, JobState::inProgress);
        QCOMPARE(f.jobs().jobTable.at(1).state, JobState::done);
        // A finished job counts as fully transferred: finishedSize becomes its total of 50.
        QCOMPARE(f.jobs().jobTable.at(1).finishedSize, 50);
        QCOMPARE(f.jobs().jobTable.at(1).display(), QString("Finished"));
        // "skipped" shows Skipped and also fills finishedSize to the total of 100; any other error
        // text gives the error state.
        f.jobs().jobError(QJsonObject{{"id", QString::number(a)}, {"err", "skipped"}, {"file_num", "0"}});
        QCOMPARE(f.jobs().jobTable.at(0).display(), QString("Skipped"));
        QCOMPARE(f.jobs().jobTable.at(0).finishedSize, 100);
        const int c = f.jobs().add(entryOf("/x/c"), false);
        f.jobs().jobError(QJsonObject{{"id", QString::number(c)}, {"err", "Permission denied"}, {"file_num", "0"}});
        QCOMPARE(f.jobs().jobTable.at(2).state, JobState::error);
        QCOMPARE(f.jobs().jobTable.at(2).display(), QString("Error"));
        // Unknown ids change nothing.
        const QList<JobProgress> before = f.jobs().jobTable.items();
        // Id 99 names no row; none of the three events adds a row or alters an existing one.
        f.jobs().jobDone(json(R"({"id":"99","file_num":"0"})"));
        f.jobs().jobError(json(R"({"id":"99","err":"e","file_num":"0"})"));
        f.jobs().tryUpdateJobProgress(json(R"({"id":"99","file_num":"0","speed":"1","finished_size":"1"})"));
        QCOMPARE(f.jobs().jobTable.size(), before.size());
        QCOMPARE(f.jobs().jobTable.at(2).err, before.at(2).err);
    }

    // The listener waits for the job_done of one action id, here 7; while it waits, a second start
    // is refused with runtime_error.
    void resultListenerWaitsForItsOwnAction() {
        Files f;
        const int row = f.jobs().add(entryOf("/x/a", 4, 10), false);
        bool done = false;
        QJsonObject got;
        auto waiter = [](JobResultListener* l, bool* done, QJsonObject* got) -> QCoro::Task<> {
            *got = co_await l->start(7);
            *done = true;
        }(&f.jobs().jobResultListener, &done, &got);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testawait::run(f.jobs().jobResultListener.start(8)));
        // A transfer finishing meanwhile is that transfer's news, not the removal's answer.
        f.jobs().jobDone(QJsonObject{{"id", QString::number(row)}, {"file_num", "0"}});
        QCOMPARE(f.jobs().jobTable.at(0).state, JobState::done);
        QVERIFY(!done);
        // The event with id 7 ends the wait and is handed back whole, file_num "3" included, and
        // the listener disarms.
        f.jobs().jobDone(json(R"({"id":"7","file_num":"3"})"));
        QTRY_VERIFY(done);
        QCOMPARE(got.value("file_num").toString(), QString("3"));
        QVERIFY(!f.jobs().jobResultListener.isArmed());
        // No result within 5 s: "Time out".
        QString error;
        auto timeout = [](JobResultListener* l, QString* error) -> QCoro::Task<> {
            try {
                co_await l->start(9);
            } catch (const std::exception& e) {
                *error = QString::fromUtf8(e.what());
            }
        }(&f.jobs().jobResultListener, &error);
        // 4999 ms pass without error; the next 1 ms reaches the 5 s limit.
        f.clock.advance(4999);
        QCoreApplication::processEvents();
        QVERIFY(error.isEmpty());
        f.clock.advance(1);
        QTRY_COMPARE(error, QString("Time out"));
    }

    // The job was added with size 7; total_size replaces it only when it is a non-negative JSON
    // number, cut toward zero (10.9 gives 10), while text, a negative value or broken JSON leave
    // 7.
    void folderTotals_data() {
        QTest::addColumn<QString>("info");
        QTest::addColumn<qint64>("total");
        QTest::newRow("real") << R"({"id":1,"num_entries":2,"total_size":1048576.0})" << qint64(1048576);
        QTest::newRow("whole number") << R"({"id":1,"num_entries":2,"total_size":1048576})" << qint64(1048576);
        QTest::newRow("fraction truncated") << R"({"id":1,"num_entries":2,"total_size":10.9})" << qint64(10);
        QTest::newRow("text size") << R"({"id":1,"num_entries":2,"total_size":"5"})" << qint64(7);
        QTest::newRow("negative") << R"({"id":1,"num_entries":2,"total_size":-5})" << qint64(7);
        QTest::newRow("not json") << R"({"id":1,)" << qint64(7);
    }
    void folderTotals() {
        QFETCH(QString, info);
        QFETCH(qint64, total);
        Files f;
        // The first job gets id 1, matching the info's id.
        QCOMPARE(f.jobs().add(entryOf("/x/folder", 1, 7), false), 1);
        f.jobs().updateFolderFiles(QJsonObject{{"info", info}});
        QCOMPARE(f.jobs().jobTable.at(0).totalSize, total);
    }

    // Restored jobs are added paused; the third value holds only remote, and as a number, so it
    // adds no row.
    void lastJobIsRestoredPaused() {
        Files f;
        f.jobs().loadLastJob(QJsonObject{{"value", R"({"remote":"C:\\d\\big.iso","to":"/home/u/big.iso","show_hidden":true,"file_num":2,"is_remote":true})"}});
        f.jobs().loadLastJob(QJsonObject{{"value", R"({"remote":"/srv/up.txt","to":"/home/u/up.txt","show_hidden":false,"file_num":0,"is_remote":false})"}});
        f.jobs().loadLastJob(QJsonObject{{"value", R"({"remote":1})"}});
        QCOMPARE(f.jobs().jobTable.size(), 2);
        const JobProgress down = f.jobs().jobTable.at(0), up = f.jobs().jobTable.at(1);
        QCOMPARE(down.state, JobState::paused);
        QCOMPARE(down.fileName, QString("big.iso"));
        QVERIFY(down.isRemote);
        QCOMPARE(up.jobName, QString("/home/u/up.txt"));
        QCoreApplication::processEvents();
        // session_add_job arguments from 1: id, source, destination, file number, show hidden and
        // is_remote; for the upload the "to" path comes first and the remote path second.
        const QList<QVariantList> adds = f.calls("session_add_job");
        QCOMPARE(adds.size(), 2);
        QCOMPARE(adds[0].mid(1), (QVariantList{down.id, "C:\\d\\big.iso", "/home/u/big.iso", 2, true, true}));
        QCOMPARE(adds[1].mid(1), (QVariantList{up.id, "/home/u/up.txt", "/srv/up.txt", 0, false, false}));
        // Resuming puts the row in progress and sends its id with is_remote true.
        f.jobs().resumeJob(down.id);
        QCOMPARE(f.jobs().jobTable.at(0).state, JobState::inProgress);
        QCoreApplication::processEvents();
        QCOMPARE(f.calls("session_resume_job").value(0).mid(1), (QVariantList{down.id, true}));
    }

    // The overwrite queue: rows are the answers given, in order, and what the core was told.
    void overwriteQueue_data() {
        QTest::addColumn<QList<FileDialogs::Answer>>("answers");
        QTest::addColumn<int>("dialogs");
        QTest::addColumn<QStringList>("told");  // "id:needOverride:remember" per confirmation sent
        QTest::addColumn<QList<int>>("cancelled");
        using A = FileDialogs::Answer;
        // With a remembered answer one dialog covers all three jobs; in "each asked" job 1
        // overwrites (1:1:0), job 2 skips (2:0:0) and job 3's cancel sends no confirmation, only a
        // cancel.
        QTest::newRow("ok for all") << QList<A>{{true, true}} << 1 << QStringList{"1:1:1", "2:1:1", "3:1:1"} << QList<int>{};
        QTest::newRow("skip for all") << QList<A>{{std::nullopt, true}} << 1 << QStringList{"1:0:1", "2:0:1", "3:0:1"} << QList<int>{};
        QTest::newRow("cancel for all") << QList<A>{{false, true}} << 1 << QStringList{} << QList<int>{1, 2, 3};
        QTest::newRow("each asked") << QList<A>{{true, false}, {std::nullopt, false}, {false, false}} << 3
                                    << QStringList{"1:1:0", "2:0:0"} << QList<int>{3};
    }
    void overwriteQueue() {
        QFETCH(QList<FileDialogs::Answer>, answers);
        Files f;
        for (int i = 0; i < 3; ++i) f.jobs().add(entryOf(QString("/x/f%1").arg(i)), false);
        f.dialogs->answers = answers;
        testawait::run(f.fm().evtLoop->onReady());
        for (int id = 1; id <= 3; ++id)
            f.fm().postOverrideFileConfirm(QJsonObject{{"id", QString::number(id)}, {"file_num", "0"},
                                                       {"read_path", QString("/x/f%1").arg(id - 1)}, {"is_upload", "true"},
                                                       {"is_identical", id == 1 ? "true" : "no"}});
        f.settle();
        QTEST(int(f.dialogs->asked.size()), "dialogs");
        QCOMPARE(f.dialogs->asked.value(0), QString("overwrite|Overwrite|/x/f0|1"));
        QStringList told;
        for (const QVariantList& a : f.calls("session_set_confirm_override_file"))
            told << QString("%1:%2:%3").arg(a[1].toInt()).arg(a[3].toBool()).arg(a[4].toBool());
        QTEST(told, "told");
        QList<int> cancelled;
        for (const QVariantList& a : f.calls("session_cancel_job")) cancelled << a[1].toInt();
        QTEST(cancelled, "cancelled");
        // Ids 1 to 3 sit in rows 0 to 2; a cancelled job ends done and shows "Cancelled".
        for (int id : cancelled) {
            QCOMPARE(f.jobs().jobTable.at(id - 1).state, JobState::done);
            QCOMPARE(f.jobs().jobTable.at(id - 1).display(), QString("Cancelled"));
        }
        // After the queue drained a new question is asked again.
        f.dialogs->asked.clear();
        f.fm().postOverrideFileConfirm(QJsonObject{{"id", "3"}, {"file_num", "1"}, {"read_path", "/x/g"}, {"is_upload", "false"},
                                                   {"is_identical", "false"}});
        f.settle();
        // With is_identical "false" the new question ends in 0.
        QCOMPARE(f.dialogs->asked, QStringList{"overwrite|Overwrite|/x/g|0"});
    }

    // Job 42 has no row, so a cancel answer sends neither a cancel nor a confirmation.
    void cancelOfAQuestionWithoutRowSendsNothing() {
        Files f;
        f.dialogs->answers = {{false, false}};
        testawait::run(f.fm().overrideFileConfirm(json(R"({"id":"42","file_num":"0","read_path":"/a","is_upload":"true"})"),
                                                  std::nullopt, false));
        QCOMPARE(f.calls("session_cancel_job").size(), 0);
        QCOMPARE(f.calls("session_set_confirm_override_file").size(), 0);
    }

    // Removal of a folder with three files: the answers per question and what was removed.
    void folderRemoval_data() {
        QTest::addColumn<QList<FileDialogs::Answer>>("answers");
        QTest::addColumn<QStringList>("headings");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<bool>("emptied");
        using A = FileDialogs::Answer;
        // Each file of a non-empty folder is asked about separately, with its position among the
        // three.
        const QString h = "Not an empty directory (%1/3)";
        // In these rows remove_all_empty_dirs follows only when the last file's answer is OK; a
        // remembered OK asks once and removes all three, a remembered cancel removes nothing.
        QTest::newRow("all three") << QList<A>{{true, false}, {true, false}, {true, false}}
                                   << QStringList{h.arg(1), h.arg(2), h.arg(3)} << QStringList{"a", "b", "c"} << true;
        QTest::newRow("second refused") << QList<A>{{true, false}, {false, false}, {true, false}}
                                        << QStringList{h.arg(1), h.arg(2), h.arg(3)} << QStringList{"a", "c"} << true;
        QTest::newRow("last refused") << QList<A>{{true, false}, {true, false}, {false, false}}
                                      << QStringList{h.arg(1), h.arg(2), h.arg(3)} << QStringList{"a", "b"} << false;
        QTest::newRow("ok for all") << QList<A>{{true, true}} << QStringList{h.arg(1)} << QStringList{"a", "b", "c"} << true;
        QTest::newRow("cancel for all") << QList<A>{{false, true}} << QStringList{h.arg(1)} << QStringList{} << false;
    }
    void folderRemoval() {
        QFETCH(QList<FileDialogs::Answer>, answers);
        Files f;
        f.tree.insert("/d", {"a", "b", "c"});
        f.showLocal("/");
        f.dialogs->answers = answers;
        SelectedItems items(true);
        items.add(entryOf("/d", 1));
        // History holds the folder, a folder inside it, a sibling /dx sharing its prefix and the
        // root; only /d and /d/sub lie inside /d.
        f.fm().localController->history.assign({"/d", "/d/sub", "/dx", "/"});
        bool finished = false;
        // Run as a held task so the test can wait on finished while recursive reads are answered
        // on later turns.
        auto run = [](FileController* c, SelectedItems* items, bool* finished) -> QCoro::Task<> {
            co_await c->removeAction(*items);
            *finished = true;
        }(f.fm().localController.get(), &items, &finished);
        QTRY_VERIFY(finished);
        QStringList headings, removed;
        for (const QString& q : f.dialogs->asked) headings << q.section('|', 1, 1);
        QTEST(headings, "headings");
        QVERIFY(f.dialogs->asked.value(0).contains("Are you sure you want to delete the file of this directory?\n\n\n/d/a"));
        for (const QVariantList& a : f.calls("session_remove_file")) {
            // mid(3) cuts the "/d/" prefix, leaving the file name.
            removed << a[2].toString().mid(3);
            QCOMPARE(a[4].toBool(), false);  // a local pane: isRemote false
        }
        QTEST(removed, "removed");
        QFETCH(bool, emptied);
        QCOMPARE(f.calls("session_remove_all_empty_dirs").size(), emptied ? 1 : 0);
        // Only the removed folder and what lies inside it leave the history.
        const QList<QString> kept = emptied ? QList<QString>{"/dx", "/"} : QList<QString>{"/d", "/d/sub", "/dx", "/"};
        QCOMPARE(f.fm().localController->history.items(), kept);
        // One loading notice covers the whole removal.
        QCOMPARE(f.dialogs->loading, 1);
        QVERIFY(f.dialogs->dismissed >= 1);
    }

    // A lone file and an empty folder each get their own question with no checkbox; the drive,
    // even pushed into the list past add, draws no question.
    void singleFileAndDriveAndEmptyFolder() {
        Files f;
        f.showLocal("/");
        f.tree.insert("/empty", {});
        f.dialogs->answers = {{true, false}, {true, false}};
        SelectedItems items(true);
        items.add(entryOf("/one.txt"));
        items.add(entryOf("/C:", 3));  // a drive cannot be selected
        items.items.append(entryOf("/C:", 3));
        items.add(entryOf("/empty", 1));
        testawait::run(f.fm().localController->removeAction(items));
        QCOMPARE(f.dialogs->asked, (QStringList{"remove|Are you sure you want to delete this file?|/one.txt|0|0",
                                                 "remove|Are you sure you want to delete this empty directory?|empty|0|0"}));
        // The empty folder goes through remove_all_empty_dirs, its path in argument 2.
        QCOMPARE(f.calls("session_remove_all_empty_dirs").value(0).value(2).toString(), QString("/empty"));
        QVERIFY(f.calls("session_read_local_dir_sync").size() >= 1);  // the pane is read again
    }

    // /broken is silent, so its recursive read runs to the 2 s limit; the failure is logged and
    // removal goes on with the next item.
    void failedFolderListingLeavesTheRestGoingOn() {
        Files f;
        LogCapture log;
        f.showLocal("/");
        f.silent.insert("/broken");
        f.dialogs->answers = {{true, false}};
        SelectedItems items(true);
        items.add(entryOf("/broken", 1));
        items.add(entryOf("/after.txt"));
        const int readsBefore = f.calls("session_read_local_dir_sync").size();
        bool finished = false;
        auto run = [](FileController* c, SelectedItems* items, bool* finished) -> QCoro::Task<> {
            co_await c->removeAction(*items);
            *finished = true;
        }(f.fm().localController.get(), &items, &finished);
        QCoreApplication::processEvents();
        QVERIFY(!finished);
        f.settle(25);  // the 2 s read limit passes
        QTRY_VERIFY(finished);
        QVERIFY(log.linesStartingWith("Failed to list the folder /broken: Failed to read dir, timeout").size() == 1);
        QCOMPARE(f.dialogs->loading, 1);
        QCOMPARE(f.dialogs->dismissed, 1);
        // The first removal sent is /after.txt, and the pane is read again afterwards.
        QCOMPARE(f.calls("session_remove_file").value(0).value(2).toString(), QString("/after.txt"));
        QVERIFY(f.calls("session_read_local_dir_sync").size() > readsBefore);
    }

    // SelectedItems(false) marks items from the remote pane; the local controller refuses them
    // both for removal and for sending.
    void wrongPaneRemovesNothing() {
        Files f;
        LogCapture log;
        SelectedItems items(false);
        items.add(entryOf("/a"));
        testawait::run(f.fm().localController->removeAction(items));
        QCOMPARE(log.linesStartingWith("Failed to removeFile, wrong files").size(), 1);
        QVERIFY(f.dialogs->asked.isEmpty());
        f.fm().localController->sendFiles(items, {});
        QCOMPARE(f.jobs().jobTable.size(), 0);
    }

    // Rows: whether the peer is Windows, entry type, names tried, the check's error per try (""
    // accepted) and the name sent. The unchanged name and an empty name pass but send nothing; a
    // colon is refused only on Windows, worded for files or folders; a slash is refused on any
    // side.
    void renameChecks_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("tries");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("sent");
        QTest::newRow("same name") << false << 4 << QStringList{"a.txt"} << QStringList{""} << "";
        QTest::newRow("empty") << false << 4 << QStringList{""} << QStringList{""} << "";
        QTest::newRow("exists then ok") << false << 4 << QStringList{"b.txt", "c.txt"} << QStringList{"Already exists", ""} << "c.txt";
        QTest::newRow("windows colon file") << true << 4 << QStringList{"x:y"} << QStringList{"Invalid file name"} << "";
        QTest::newRow("windows colon folder") << true << 1 << QStringList{"x:y"} << QStringList{"Invalid folder name"} << "";
        QTest::newRow("posix colon") << false << 4 << QStringList{"x:y"} << QStringList{""} << "x:y";
        QTest::newRow("posix slash") << false << 4 << QStringList{"../x"} << QStringList{"Invalid file name"} << "";
    }
    void renameChecks() {
        QFETCH(bool, windows);
        QFETCH(int, type);
        QFETCH(QStringList, tries);
        Files f;
        FileController& pane = *f.fm().remoteController;
        DirectoryOptions o;
        o.isWindows = windows;
        pane.options.set(o);
        FileDirectory d = FileDirectory::decode(listingText("/r", {"a.txt", "b.txt"}));
        d.format(windows);
        pane.directory.force(d);
        f.dialogs->renameTries = tries;
        Entry e = d.entries.at(0);
        e.entryType = type;
        testawait::run(pane.renameAction(e, false));
        QTEST(f.dialogs->renameErrors, "errors");
        QFETCH(QString, sent);
        const QList<QVariantList> calls = f.calls("session_rename_file");
        QCOMPARE(calls.size(), sent.isEmpty() ? 0 : 1);
        // Arguments from 2: the old path, the new name and true.
        if (!sent.isEmpty()) QCOMPARE(calls[0].mid(2), (QVariantList{e.path, sent, true}));
    }

    // Three entries go from a Windows peer's pane to /home/u: the file and the folder become jobs
    // 1 and 2, while the name holding a backslash is refused and logged, making no job.
    void sendingMakesOneJobPerEntry() {
        Files f;
        LogCapture log;
        FileController& remote = *f.fm().remoteController;
        DirectoryOptions win;
        win.isWindows = true;
        remote.options.set(win);
        SelectedItems items(false);
        items.add(entryOf("C:\\r\\a.txt", 4, 5));
        Entry odd = entryOf("C:\\r\\b", 4, 7);
        odd.name = "a\\b";  // never a name on a POSIX side either
        items.add(odd);
        items.add(entryOf("C:\\r\\dir", 1, 0));
        DirectoryOptions localOptions;
        localOptions.showHidden = true;
        remote.sendFiles(items, DirectoryData{localOptions, FileDirectory{{}, 0, "/home/u"}});
        QCoreApplication::processEvents();
        const QList<QVariantList> sent = f.calls("session_send_files");
        QCOMPARE(sent.size(), 2);
        // Send arguments from 1: job id, source, destination under the shown folder, then two
        // flags, both true here.
        QCOMPARE(sent[0].mid(1), (QVariantList{1, "C:\\r\\a.txt", "/home/u/a.txt", true, true}));
        QCOMPARE(sent[1].mid(2, 2), (QVariantList{"C:\\r\\dir", "/home/u/dir"}));
        QCOMPARE(f.jobs().jobTable.size(), 2);
        QVERIFY(f.jobs().jobTable.at(0).isRemote);
        QCOMPARE(log.linesStartingWith("Failed to send").size(), 1);
    }

    void sendingNeedsAFolderOnTheOtherSide() {
        Files f;
        LogCapture log;
        SelectedItems items(true);
        items.add(entryOf("/home/u/a.txt"));
        // The other pane shows nothing yet: "a.txt" alone would be a path relative to the
        // peer's working folder.
        f.fm().localController->sendFiles(items, DirectoryData{{}, FileDirectory{}});
        QCoreApplication::processEvents();
        QCOMPARE(f.calls("session_send_files").size(), 0);
        QCOMPARE(f.jobs().jobTable.size(), 0);
        QCOMPARE(log.linesStartingWith("Failed to send files: the other pane shows no folder").size(), 1);
    }

    // A removal's recursive read answered by a listing: only a listing of the side that was asked
    // and of the folder that was asked for is taken, and what is removed lies in that folder.
    void removalTakesOnlyItsOwnListing_data() {
        // side is the listing's is_local text and path its folder; the read's id is echoed in
        // every row. Only "true" with the asked folder, written with or without a trailing
        // separator or left empty, is accepted; any other listing is refused and the read times
        // out, removing nothing.
        QTest::addColumn<QString>("side");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("removed");
        QTest::newRow("the peer answers a local read") << "false" << "/etc" << QStringList{};
        QTest::newRow("the peer, with the folder's own path") << "false" << "/home/u/project" << QStringList{};
        QTest::newRow("this side, another folder") << "true" << "/etc" << QStringList{};
        QTest::newRow("no side") << "maybe" << "/home/u/project" << QStringList{};
        // Accepted names resolve under the asked folder, the nested "ssh/sshd_config" included.
        QTest::newRow("this side, the folder") << "true" << "/home/u/project"
                                               << QStringList{"/home/u/project/passwd", "/home/u/project/ssh/sshd_config"};
        QTest::newRow("this side, the folder with a separator") << "true" << "/home/u/project/"
                                                                << QStringList{"/home/u/project/passwd", "/home/u/project/ssh/sshd_config"};
        QTest::newRow("this side, no path") << "true" << ""
                                            << QStringList{"/home/u/project/passwd", "/home/u/project/ssh/sshd_config"};
    }
    void removalTakesOnlyItsOwnListing() {
        QFETCH(QString, side);
        QFETCH(QString, path);
        Files f;
        LogCapture log;
        f.showLocal("/home/u");
        f.silent.insert("/home/u/project");
        f.dialogs->answers = {{true, true}};  // OK, "Do this for all conflicts"
        SelectedItems items(true);
        items.add(entryOf("/home/u/project", 1));
        bool finished = false;
        auto run = [](FileController* c, SelectedItems* items, bool* finished) -> QCoro::Task<> {
            co_await c->removeAction(*items);
            *finished = true;
        }(f.fm().localController.get(), &items, &finished);
        // The read id at argument 1 is copied into the answer, so only side and path decide.
        QTRY_COMPARE(f.calls("session_read_dir_recursive").size(), 1);
        const int id = f.calls("session_read_dir_recursive").at(0).value(1).toInt();
        const QString value = QString::fromUtf8(QJsonDocument(QJsonObject{
            {"id", id}, {"path", path},
            {"entries", QJsonArray{QJsonObject{{"entry_type", 4}, {"modified_time", 0}, {"name", "passwd"}, {"size", 1}},
                                   QJsonObject{{"entry_type", 4}, {"modified_time", 0}, {"name", "ssh/sshd_config"}, {"size", 1}}}}})
            .toJson(QJsonDocument::Compact));
        f.fm().receiveFileDir(QJsonObject{{"is_local", side}, {"value", value}});
        f.settle(25);  // a refused listing leaves the read to its 2 s limit
        QTRY_VERIFY(finished);
        QStringList removed;
        for (const QVariantList& a : f.calls("session_remove_file")) {
            removed << a.value(2).toString();
            QVERIFY(!a.value(4).toBool());
        }
        QTEST(removed, "removed");
        if (removed.isEmpty()) QCOMPARE(f.calls("session_remove_all_empty_dirs").size(), 0);
    }

    // Numbers from the peer's listing and the job events that no int or size holds.
    void outOfRangeNumbersChangeNoRow_data() {
        // 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1; cut to 32 bits both give 1, the id
        // of the only row, yet each event must leave that row as it was. The last id is beyond
        // int64.
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("id");
        QTest::newRow("progress, id 2^32 + 1") << "job_progress" << "4294967297";
        QTest::newRow("done, id 2^32 + 1") << "job_done" << "4294967297";
        QTest::newRow("error, id 2^32 + 1") << "job_error" << "4294967297";
        QTest::newRow("folder files, id 2^32 + 1") << "update_folder_files" << "4294967297";
        QTest::newRow("progress, id -2^32 + 1") << "job_progress" << "-4294967295";
        QTest::newRow("done, id beyond int64") << "job_done" << "99999999999999999999";
    }
    void outOfRangeNumbersChangeNoRow() {
        QFETCH(QString, event);
        QFETCH(QString, id);
        Files f;
        QCOMPARE(f.jobs().add(entryOf("/x/a.bin", 4, 100), false), 1);
        const JobProgress before = f.jobs().jobTable.at(0);
        if (event == "job_progress")
            f.jobs().tryUpdateJobProgress(QJsonObject{{"id", id}, {"file_num", "0"}, {"speed", "1"}, {"finished_size", "50"}});
        else if (event == "job_done")
            f.jobs().jobDone(QJsonObject{{"id", id}, {"file_num", "0"}});
        else if (event == "job_error")
            f.jobs().jobError(QJsonObject{{"id", id}, {"err", "e"}, {"file_num", "0"}});
        else
            f.jobs().updateFolderFiles(QJsonObject{{"info", QString(R"({"id":%1,"num_entries":1,"total_size":5.0})").arg(id)}});
        const JobProgress after = f.jobs().jobTable.at(0);
        QCOMPARE(after.state, before.state);
        QCOMPARE(after.finishedSize, before.finishedSize);
        QCOMPARE(after.totalSize, before.totalSize);
        QCOMPARE(after.err, before.err);
    }

    // Rows: entry count, size per entry, expected total. 3 × 1000 gives 3000; 3 × 2^52 is 1.5 ×
    // 2^53, past where doubles hold every integer; 1100 × 2^53 is about 9.9e18, past int64's
    // maximum of about 9.22e18. Both refused sums leave the job's starting 7.
    void listingTotalsThatOverflowAreRefused_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("size");
        QTest::addColumn<qint64>("total");
        QTest::newRow("fits") << 3 << 1000.0 << qint64(3000);
        QTest::newRow("beyond 2^53") << 3 << std::ldexp(1.0, 52) << qint64(7);
        QTest::newRow("beyond int64") << 1100 << std::ldexp(1.0, 53) << qint64(7);
    }
    void listingTotalsThatOverflowAreRefused() {
        QFETCH(int, count);
        QFETCH(double, size);
        Files f;
        // A peer-side folder job of size 7; the listing carries its id and arrives with is_local
        // "false".
        const int id = f.jobs().add(entryOf("/x/folder", 1, 7), true);
        QJsonArray entries;
        for (int i = 0; i < count; ++i)
            entries.append(QJsonObject{{"entry_type", 4}, {"modified_time", 0}, {"name", QString("f%1").arg(i)}, {"size", size}});
        const QJsonObject listing{{"id", id}, {"path", "/x/folder"}, {"entries", entries}};
        f.fm().receiveFileDir(QJsonObject{{"is_local", "false"}, {"value", QString::fromUtf8(QJsonDocument(listing).toJson(QJsonDocument::Compact))}});
        QTEST(f.jobs().jobTable.at(0).totalSize, "total");
    }

    // A failed core call in one overwrite question ends that question only: the queue goes on
    // with the next one, and later transfers are asked again.
    void failedCallsDoNotStallTheOverwriteQueue() {
        // Every cancel fails and the first confirmation throws, while the dialog answers cancel
        // and then OK three times.
        Files f;
        LogCapture log;
        for (int i = 0; i < 3; ++i) f.jobs().add(entryOf(QString("/x/f%1").arg(i)), false);
        f.script.kestrine.scriptFailure("session_cancel_job", "IO", "the core is gone");
        int overrides = 0;
        f.script.kestrine.script("session_set_confirm_override_file", [&overrides](const QVariantList&) -> QVariant {
            if (++overrides == 1) throw CoreCallError("IO", "no such job");
            return QVariant();
        });
        // The fourth answer serves the question posted after the queue drained.
        f.dialogs->answers = {{false, false}, {true, false}, {true, false}, {true, false}};
        testawait::run(f.fm().evtLoop->onReady());
        for (int id = 1; id <= 3; ++id)
            f.fm().postOverrideFileConfirm(QJsonObject{{"id", QString::number(id)}, {"file_num", "0"}, {"read_path", QString("/x/f%1").arg(id - 1)},
                                                       {"is_upload", "true"}, {"is_identical", "false"}});
        f.settle();
        QCOMPARE(f.dialogs->asked.size(), 3);
        // Jobs 2 and 3 both reached the confirmation call: the throw for job 2 did not hold back
        // job 3.
        QCOMPARE(overrides, 2);
        // The refused cancel leaves the row running and tells the user why.
        QCOMPARE(f.jobs().jobTable.at(0).state, JobState::inProgress);
        QCOMPARE(f.jobs().jobTable.at(0).display(), QString("Transfer file"));
        QCOMPARE(f.dialogs->errors, QStringList{"Failed to cancel the transfer|/x/f0\n\nIO: the core is gone"});
        QCOMPARE(log.linesStartingWith("Failed to cancel job 1: ").size(), 1);
        QCOMPARE(log.linesStartingWith("Failed to answer the overwrite question of job 2: ").size(), 1);
        // The loop stays armed for further questions.
        QVERIFY(f.fm().evtLoop->isArmed());
        f.fm().postOverrideFileConfirm(QJsonObject{{"id", "3"}, {"file_num", "1"}, {"read_path", "/x/g"}, {"is_upload", "true"}});
        f.settle();
        QCOMPARE(f.dialogs->asked.size(), 4);
        QCOMPARE(overrides, 3);
    }

    // The overwrite question names the file that would be replaced: for a download the local
    // file where the job writes, for an upload the path the core reports.
    void overwriteQuestionNamesTheLocalFile_data() {
        // Rows: peer is Windows, the job's source, its type, the read_path reported, is_upload and
        // the path shown. Download paths inside the source map under /home/u/in with the folder's
        // name and Windows separators converted; /srv/docsx only shares a prefix and ".." climbs
        // out, so both are shown as reported, as is an upload's path.
        QTest::addColumn<bool>("peerWindows");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << false << "/srv/a.txt" << 4 << "/srv/a.txt" << "false" << "/home/u/in/a.txt";
        QTest::newRow("file in a folder") << false << "/srv/docs" << 1 << "/srv/docs/sub/b.txt" << "false" << "/home/u/in/docs/sub/b.txt";
        QTest::newRow("windows peer folder") << true << "C:\\Users\\dev\\docs" << 1 << "C:\\Users\\dev\\docs\\sub\\b.txt" << "false"
                                             << "/home/u/in/docs/sub/b.txt";
        QTest::newRow("outside the job") << false << "/srv/docs" << 1 << "/srv/docsx/b.txt" << "false" << "/srv/docsx/b.txt";
        QTest::newRow("climbing out") << false << "/srv/docs" << 1 << "/srv/docs/../../etc/passwd" << "false" << "/srv/docs/../../etc/passwd";
        QTest::newRow("upload") << false << "/srv/a.txt" << 4 << "/home/u/a.txt" << "true" << "/home/u/a.txt";
    }
    void overwriteQuestionNamesTheLocalFile() {
        QFETCH(bool, peerWindows);
        QFETCH(QString, source);
        QFETCH(int, type);
        QFETCH(QString, readPath);
        QFETCH(QString, upload);
        Files f;
        FileController& remote = *f.fm().remoteController;
        DirectoryOptions o;
        o.isWindows = peerWindows;
        remote.options.set(o);
        SelectedItems items(false);
        items.add(entryOf(source, type));
        // Sending from the peer's pane to /home/u/in makes the one job the question names.
        remote.sendFiles(items, DirectoryData{{}, FileDirectory{{}, 0, "/home/u/in"}});
        QCOMPARE(f.jobs().jobTable.size(), 1);
        f.dialogs->answers = {{true, false}};
        testawait::run(f.fm().overrideFileConfirm(QJsonObject{{"id", QString::number(f.jobs().jobTable.at(0).id)}, {"file_num", "0"},
                                                              {"read_path", readPath}, {"is_upload", upload}, {"is_identical", "false"}},
                                                  std::nullopt, false));
        QFETCH(QString, shown);
        QCOMPARE(f.dialogs->asked, QStringList{"overwrite|Overwrite|" + shown + "|0"});
    }

    // Every job_done asks for both panes to be read again; a burst of them while a read runs
    // gives one more read after it, not one each.
    void finishedJobsInABurstReadThePanesOnceMore() {
        // 50 refreshes arrive while both reads are pending: each is counted, yet only one read per
        // side is sent.
        Files f;
        f.showLocal("/l");
        f.fm().remoteController->directory.force(FileDirectory{{}, 0, "/r"});
        f.fm().remoteController->setHomePath("/r");
        for (int i = 0; i < 50; ++i) spawn(f.fm().refreshAll(), "refresh");
        QCoreApplication::processEvents();
        QCOMPARE(f.fm().refreshCount, 50);
        QCOMPARE(f.calls("session_read_local_dir_sync").size(), 1);
        QCOMPARE(f.calls("session_read_remote_dir").size(), 1);
        // The remote answer ends the running read; the waiting refreshes give one more read per
        // side, not 49.
        const QJsonObject answer{{"is_local", "false"}, {"value", listingText("/r", {"x"})}};
        f.fm().receiveFileDir(answer);
        QTRY_COMPARE(f.calls("session_read_remote_dir").size(), 2);
        QCOMPARE(f.calls("session_read_local_dir_sync").size(), 2);
        // The second answer ends that read with nothing left waiting, so no third read follows.
        f.fm().receiveFileDir(answer);
        f.settle(3);
        QCOMPARE(f.calls("session_read_local_dir_sync").size(), 2);
        QCOMPARE(f.calls("session_read_remote_dir").size(), 2);
        // Later, a finished job reads both panes again.
        spawn(f.fm().refreshAll(), "refresh");
        QCOMPARE(f.calls("session_read_local_dir_sync").size(), 3);
        f.fm().receiveFileDir(answer);
        f.settle(3);
    }

    // On a Windows peer "/C:" opens as "C:\\", "/" stays the drive list, the parent of a drive
    // root is "/", and the parent of C:\x\y is C:\x.
    void windowsPaneNavigation() {
        Files f;
        FileController& pane = *f.fm().remoteController;
        DirectoryOptions win;
        win.isWindows = true;
        pane.options.set(win);
        auto opened = [&]() { return f.calls("session_read_remote_dir").last().value(1).toString(); };
        spawn(pane.openDirectory("/C:"), "open");
        QCOMPARE(opened(), QString("C:\\"));
        spawn(pane.openDirectory("/"), "open");
        QCOMPARE(opened(), QString("/"));
        pane.directory.force(FileDirectory{{}, 0, "C:\\"});
        spawn(pane.goToParentDirectory(), "parent");
        QCOMPARE(opened(), QString("/"));
        pane.directory.force(FileDirectory{{}, 0, "C:\\x\\y"});
        spawn(pane.goToParentDirectory(), "parent");
        QCOMPARE(opened(), QString("C:\\x"));
        // Lets the unanswered reads reach their 2 s limit.
        f.settle(25);
    }

    void remoteReadsMatchTheirAnswer() {
        Files f;
        LogCapture log;
        FileController& pane = *f.fm().remoteController;
        // A second open of the same path while the first waits is refused and logged.
        spawn(pane.openDirectory("/srv"), "first");
        spawn(pane.openDirectory("/srv"), "second");
        QCoreApplication::processEvents();
        QCOMPARE(log.linesStartingWith("Failed to openDirectory /srv: Failed to registerReadTask, already have same read job").size(), 1);
        // The peer's home listing arrives for the first read of the empty path.
        f.fm().receiveFileDir(QJsonObject{{"is_local", "false"}, {"value", listingText("/srv", {"x"})}});
        QTRY_COMPARE(pane.directory.value().path, QString("/srv"));
        QCOMPARE(pane.homePath(), QString("/srv"));  // the first plain listing tells the home
        // A listing with id 0 and an empty path completes nothing; a broken one is logged.
        f.fm().receiveFileDir(QJsonObject{{"is_local", "false"}, {"value", listingText("", {})}});
        f.fm().receiveFileDir(QJsonObject{{"is_local", "false"}, {"value", "{\"id\":0}"}});
        QCOMPARE(log.linesStartingWith("tryCompleteJob err: ").size(), 1);
        QCOMPARE(log.linesStartingWith("initDirAndHome err=").size(), 1);
        // A read nobody answers fails after 2 s; the pane keeps its listing.
        spawn(pane.openDirectory("/quiet"), "quiet");
        // 21 ticks are 2.1 s, past the 2 s limit.
        f.settle(21);
        QTRY_COMPARE(log.linesStartingWith("Failed to openDirectory /quiet: Failed to read dir, timeout").size(), 1);
        QCOMPARE(pane.directory.value().path, QString("/srv"));
        // The timed-out read leaves nothing among the fetcher's waiting reads.
        QCOMPARE(f.fm().fileFetcher->waitingReads(), 0);
    }

    // Each open pushes the folder being left, starting from the empty initial path; goBack pops
    // it, and popping the empty path leaves the folder unchanged.
    void goBackAndHistory() {
        Files f;
        FileController& pane = *f.fm().localController;
        testawait::run(pane.goBack());  // empty history: nothing
        testawait::run(pane.openDirectory("/a"));
        testawait::run(pane.openDirectory("/b"));
        QCOMPARE(pane.history.items(), (QList<QString>{"", "/a"}));
        testawait::run(pane.goBack());
        QCOMPARE(pane.directory.value().path, QString("/a"));
        testawait::run(pane.goBack());  // the empty text ends it
        QCOMPARE(pane.directory.value().path, QString("/a"));
        QVERIFY(pane.history.isEmpty());
    }
};

QTEST_MAIN(TestFileJobs)
#include "test_file_jobs.moc"
