// The incoming file log: transfer rows with sizes, states and speed samples, removals folded into
// their folder, created folders and renames, unread counts, and malformed events.
#include "models/cm/cm_file_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Feeds cm_file_transfer_log events into CmFileModel and checks the per-client job tables it
// builds. It checks the row fields, the unread counts and the single updated signal each event
// sends, with its changed, appended and removed ranges. The Log fixture below supplies the clock,
// side-page visibility and unread counters the model reads, so each test controls time and
// visibility directly. This helper turns a record into the compact JSON text that the event
// carries as a string.
QString text(const QJsonValue& v) {
    return v.isArray() ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                       : QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// The record travels as text under the event-kind key (transfer, remove, create_dir, rename), next
// to the event name.
QJsonObject logEvent(const char* key, const QJsonValue& record) { return QJsonObject{{"name", "cm_file_transfer_log"}, {key, text(record)}}; }

// A log whose stopwatch and connection-manager state the test sets.
struct Log {
    CmFileModel model;
    // Milliseconds returned by elapsedMs; tests move it by hand to control speed sampling.
    qint64 now = 0;
    // When true, sidePageShows reports the side page as visible, and new rows are then not counted
    // as unread.
    bool sidePage = false;
    QHash<qint64, std::shared_ptr<Observable<int>>> unread;
    Log() {
        model.elapsedMs = [this] { return now; };
        model.sidePageShows = [this](qint64) { return sidePage; };
        model.unreadOf = [this](qint64 id) { return unread.value(id); };
        // Only client 1 has a counter; for any other id unreadOf returns an empty pointer.
        unread.insert(1, std::make_shared<Observable<int>>(0));
    }
    // Throws when the client has no table yet, so a test fails loudly instead of reading through a
    // null pointer.
    const CmFileLogTable& rows(qint64 id = 1) {
        const CmFileLogTable* l = model.jobTable(id);
        if (!l) throw std::runtime_error("no list");
        return *l;
    }
};

}  // namespace

class TestCmFileModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transferListUpdatesRowsInOneRefresh() {
        Log log;
        log.model.updateCurrentClientId(1);
        // The table switch happens on a later event-loop turn, so the loop runs once before any
        // events arrive.
        QCoreApplication::processEvents();
        log.model.onFileTransferLog(logEvent("transfer", QJsonObject{{"connId", 1}, {"id", 1}, {"path", "/a"}, {"totalSize", 100}}));
        log.model.onFileTransferLog(logEvent("transfer", QJsonObject{{"connId", 1}, {"id", 2}, {"path", "/b"}, {"totalSize", 100}}));
        QCOMPARE(log.unread[1]->value(), 2);
        QSignalSpy refreshed(log.model.jobTable(1), &CmFileLogTable::updated);
        // Row 1 goes to 50 of 100 and stays in progress. The text id "2" matches row 2, whose 120
        // finished is capped at its 100 total, so it is done. Id 3 is new, remote and not yet
        // started.
        log.model.onFileTransferLog(logEvent("transfer", QJsonArray{
            QJsonObject{{"connId", 1}, {"id", 1}, {"path", "/a"}, {"totalSize", 100}, {"finishedSize", 50}},
            QJsonObject{{"connId", 1}, {"id", "2"}, {"path", "/b"}, {"totalSize", 100}, {"finishedSize", 120}},
            QJsonObject{{"connId", 1}, {"id", 3}, {"path", "/c"}, {"totalSize", 10}, {"isRemote", true}}}));
        QCOMPARE(log.rows().size(), 3);
        // Only the new job adds to unread; updates to rows already there do not.
        QCOMPARE(log.unread[1]->value(), 3);  // one new job among three
        QCOMPARE(log.rows().at(0).state, JobState::inProgress);
        QCOMPARE(log.rows().at(1).finishedSize, 100);
        QCOMPARE(log.rows().at(1).state, JobState::done);
        QCOMPARE(log.rows().at(2).state, JobState::none);
        QCOMPARE(log.rows().at(2).action, CmFileAction::remoteToLocal);
        QCOMPARE(log.rows().at(0).action, CmFileAction::localToRemote);
        QCOMPARE(log.rows().at(2).path, QStringLiteral("/c"));
        QCOMPARE(log.model.currentJobTable().size(), 3);
        // One refresh: the two rows that were there changed, the third was appended.
        QCOMPARE(refreshed.count(), 1);
        // The one update covers changed rows 0 to 1 and appended rows from 2, with nothing
        // removed.
        const auto update = refreshed.first().first().value<CmFileLogUpdate>();
        QCOMPARE(update.changedFirst, 0);
        QCOMPARE(update.changedLast, 1);
        QCOMPARE(update.appendedFirst, 2);
        QVERIFY(update.removed.isEmpty());
    }

    // A progress event names its row only, however long the log; an event that changes nothing
    // announces nothing.
    void aProgressEventNamesItsRowOnly() {
        Log log;
        QJsonArray jobs;
        for (int i = 1; i <= 2000; ++i)
            jobs.append(QJsonObject{{"connId", 1}, {"id", i}, {"path", QString("/f%1").arg(i)}, {"totalSize", 1000}});
        log.model.onFileTransferLog(logEvent("transfer", jobs));
        QCOMPARE(log.rows().size(), 2000);
        QSignalSpy refreshed(log.model.jobTable(1), &CmFileLogTable::updated);
        // Job 1500 sits at row 1499, so the update names that row alone, and appendedFirst is -1
        // because nothing was added.
        const QJsonObject progress{{"connId", 1}, {"id", 1500}, {"path", "/f1500"}, {"totalSize", 1000}, {"finishedSize", 400}};
        log.model.onFileTransferLog(logEvent("transfer", progress));
        QCOMPARE(refreshed.count(), 1);
        const auto update = refreshed.first().first().value<CmFileLogUpdate>();
        QCOMPARE(update.changedFirst, 1499);
        QCOMPARE(update.changedLast, 1499);
        QCOMPARE(update.appendedFirst, -1);
        QCOMPARE(log.rows().at(1499).finishedSize, 400);
        // The same progress again changes nothing, so no second signal is sent.
        log.model.onFileTransferLog(logEvent("transfer", progress));
        QCOMPARE(refreshed.count(), 1);
    }

    // A record that fails leaves the rows before it changed, and they are announced.
    void aBadRecordAnnouncesTheRowsChangedBeforeIt() {
        Log log;
        log.model.onFileTransferLog(logEvent("transfer", QJsonObject{{"connId", 1}, {"id", 1}, {"totalSize", 10}}));
        QSignalSpy updated(log.model.jobTable(1), &CmFileLogTable::updated);
        // The first record updates row 0 before the second one, with totalSize "x", fails; that
        // change stays, the bad job is not added, and one signal announces it.
        log.model.onFileTransferLog(logEvent("transfer", QJsonArray{QJsonObject{{"connId", 1}, {"id", 1}, {"totalSize", 10}, {"finishedSize", 5}},
                                                                  QJsonObject{{"connId", 1}, {"id", 2}, {"totalSize", "x"}}}));
        QCOMPARE(log.rows().at(0).finishedSize, 5);
        QCOMPARE(log.rows().size(), 1);
        QCOMPARE(updated.count(), 1);
    }

    void endStates() {
        Log log;
        auto send = [&](QJsonObject r) {
            r.insert("connId", 1);
            r.insert("id", 9);
            log.model.onFileTransferLog(logEvent("transfer", r));
        };
        // A cancelled job counts as done but is shown as Skipped.
        send(QJsonObject{{"totalSize", 10}, {"cancel", true}});
        QCOMPARE(log.rows().at(0).state, JobState::done);
        QCOMPARE(log.rows().at(0).display(), QString("Skipped"));
        send(QJsonObject{{"totalSize", 10}, {"error", "Permission denied"}});
        QCOMPARE(log.rows().at(0).state, JobState::error);
        QCOMPARE(log.rows().at(0).display(), QString("Error"));
        // A later done moves the row out of error but keeps the earlier error text.
        send(QJsonObject{{"totalSize", 10}, {"done", true}});
        QCOMPARE(log.rows().at(0).state, JobState::done);
        QCOMPARE(log.rows().at(0).err, QString("Permission denied"));
    }

    void speedIsSampledOncePerSecond() {
        Log log;
        auto send = [&](qint64 transferred) {
            log.model.onFileTransferLog(logEvent("transfer", QJsonObject{{"connId", 1}, {"id", 1}, {"totalSize", 1000},
                                                                      {"finishedSize", transferred}, {"transferred", transferred}}));
        };
        // The first sample takes the transferred amount itself as the speed, here 100.
        log.now = 1000;
        send(100);  // first sample
        QCOMPARE(log.rows().at(0).speed, 100.0);
        log.now = 1500;
        // Only 500 ms have passed since the last sample, so the speed stays 100.
        send(300);
        QCOMPARE(log.rows().at(0).speed, 100.0);
        log.now = 2001;
        // 1001 ms after the sample at 1000, speed becomes the 600 transferred since then (700 −
        // 100).
        send(700);
        QCOMPARE(log.rows().at(0).speed, 600.0);
    }

    void folderRemovalFoldsItsFiles() {
        Log log;
        auto remove = [&](const char* path, bool dir) {
            log.model.onFileTransferLog(logEvent("remove", QJsonObject{{"connId", 1}, {"id", 5}, {"path", path}, {"dir", dir}}));
        };
        remove("C:\\a\\x.txt", false);
        remove("C:\\a\\y.txt", false);
        // C:\ab shares the prefix C:\a but is another folder, so removing C:\a must not fold its
        // file.
        remove("C:\\ab\\z.txt", false);
        log.unread[1]->set(2);
        QSignalSpy refreshed(log.model.jobTable(1), &CmFileLogTable::updated);
        remove("C:\\a", true);
        QCOMPARE(refreshed.count(), 1);
        const auto update = refreshed.first().first().value<CmFileLogUpdate>();
        // Rows 0 and 1, the two files of C:\a, are removed, and the folder row is appended at
        // index 1, after z.txt.
        QCOMPARE(update.removed, (QList<qsizetype>{0, 1}));
        QCOMPARE(update.appendedFirst, 1);
        QCOMPARE(log.rows().size(), 2);
        QCOMPARE(log.rows().at(0).path, QString("C:\\ab\\z.txt"));
        QCOMPARE(log.rows().at(1).path, QString("C:\\a"));
        QCOMPARE(log.rows().at(1).action, CmFileAction::remove);
        // The count was set to 2; the two folded rows subtract 2 and the folder row adds 1.
        QCOMPARE(log.unread[1]->value(), 1);  // 2 - 2 + 1
        // In view, nothing is counted.
        log.sidePage = true;
        remove("/tmp/q", false);
        QCOMPARE(log.unread[1]->value(), 1);
        // A folder with nothing of it in the log folds nothing and leaves every row as it was.
        remove("C:\\q", true);
        // Now four rows: z.txt, C:\a, /tmp/q and the new C:\q, with z.txt still first.
        QCOMPARE(log.rows().size(), 4);
        QCOMPARE(log.rows().at(0).path, QString("C:\\ab\\z.txt"));
        QCOMPARE(log.rows().at(2).path, QString("/tmp/q"));
    }

    void createFolderAndRename() {
        Log log;
        log.model.onFileTransferLog(logEvent("create_dir", QJsonObject{{"connId", 1}, {"id", 4}, {"path", "/tmp/new"}}));
        // A rename has no id, so its row gets id 0, and its path shows as "old -> new name".
        log.model.onFileTransferLog(logEvent("rename", QJsonObject{{"connId", 1}, {"path", "/tmp/a"}, {"newName", "b"}}));
        QCOMPARE(log.rows().at(0).action, CmFileAction::createDir);
        QCOMPARE(log.rows().at(1).path, QString("/tmp/a -> b"));
        QCOMPARE(log.rows().at(1).action, CmFileAction::rename);
        QCOMPARE(log.rows().at(1).id, 0);
        // Both the created folder and the rename add to unread.
        QCOMPARE(log.unread[1]->value(), 2);
    }

    void rowsOfAClientNeverSelectedAreKept() {
        Log log;
        // Client 7 has no unread counter, yet its table is created and keeps the row while it is
        // not the current client.
        log.model.onFileTransferLog(logEvent("create_dir", QJsonObject{{"connId", 7}, {"id", 4}, {"path", "/x"}}));
        QVERIFY(log.model.jobTable(7));
        QCOMPARE(log.rows(7).size(), 1);
        QCOMPARE(log.model.currentJobTable().size(), 0);
        QSignalSpy switched(&log.model, &CmFileModel::currentJobTableChanged);
        // The table switch waits for the next event-loop turn, so it is polled and announced once.
        log.model.updateCurrentClientId(7);
        QCOMPARE(log.model.currentJobTable().size(), 0);  // switches on the next turn
        QTRY_COMPARE(log.model.currentJobTable().size(), 1);
        QCOMPARE(switched.count(), 1);
        // Rows of the shown client arrive in its table, which the view follows.
        log.model.onFileTransferLog(logEvent("create_dir", QJsonObject{{"connId", 7}, {"id", 5}, {"path", "/y"}}));
        // The view follows the table itself, so a new row for client 7 shows without another
        // switch signal.
        QCOMPARE(log.model.currentJobTable().size(), 2);
        QCOMPARE(switched.count(), 1);
    }

    void malformedEventsChangeNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("not json") << "transfer" << "{";
        QTest::newRow("size as text") << "transfer" << R"({"connId":1,"id":1,"totalSize":"10"})";
        QTest::newRow("done as text") << "transfer" << R"({"connId":1,"id":1,"done":"true"})";
        // A bad record inside a list, a number where a record should be, or any field of the wrong
        // type leaves no row and no unread count.
        QTest::newRow("list with a bad record") << "transfer" << R"([{"connId":1,"id":1,"path":5}])";
        QTest::newRow("remove dir as number") << "remove" << R"({"connId":1,"path":"/a","dir":1})";
        QTest::newRow("create conn as text") << "create_dir" << R"({"connId":"1","path":"/a"})";
        QTest::newRow("rename list") << "rename" << R"([1])";
        QTest::newRow("transfer number") << "transfer" << "5";
    }
    void malformedEventsChangeNothing() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        Log log;
        log.model.onFileTransferLog(QJsonObject{{"name", "cm_file_transfer_log"}, {key, value}});
        // An event that fails may or may not create the table, but it must leave no rows in it.
        QVERIFY(!log.model.jobTable(1) || log.rows().isEmpty());
        QCOMPARE(log.unread[1]->value(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCmFileModel)
#include "test_cm_file_model.moc"
