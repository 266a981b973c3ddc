// The connection manager's file log page: what each card shows, and that the view follows the
// log row by row (a progress event repaints its own row, a list of new jobs is one insertion).
#include "foundation/translate.h"
#include "models/cm/cm_file_model.h"
#include "ui/cm/file_transfer_log_page.h"
#include "ui/widgets/refresh_wrapper.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Serializes the value as compact JSON; anything that is neither array nor object goes through
// toObject, which in Qt gives an empty object, so it is sent as "{}".
QString text(const QJsonValue& v) {
    return v.isArray() ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                       : QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// Delivers one record to the model as a single-entry log whose key names the kind of event
// ("transfer", "remove", "rename", "create_dir" below), with the record as JSON text.
void send(CmFileModel& model, const char* key, const QJsonValue& record) { model.onFileTransferLog({{key, text(record)}}); }

// Builds a transfer record for client 1 whose path is derived from the id and whose transferred
// count equals finished; for example, job(7, 100) is "C:/dados/arquivo7.txt" with 100 of 1000
// bytes done.
QJsonObject job(int id, qint64 finished = 0, qint64 total = 1000) {
    return QJsonObject{{"connId", 1}, {"id", id}, {"path", QString("C:/dados/arquivo%1.txt").arg(id)}, {"isRemote", true},
                       {"totalSize", total}, {"finishedSize", finished}, {"transferred", finished}};
}

// Collects what the viewport repaints.
struct PaintLog : QObject {
    // Union of every region the viewport was asked to repaint since the filter was installed.
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        // Returning false lets the paint event reach the viewport, so the filter only observes.
        return false;
    }
};

// A page over a model whose client 1 is shown; its item model keeps Qt's contract throughout.
struct Page {
    // Declaration order is initialization order: the page takes the model by reference and the
    // tester reads the page's item model, so these three must stay in this order.
    CmFileModel model;
    FileTransferLogPage page{model};
    QAbstractItemModelTester tester{page.itemModel(), QAbstractItemModelTester::FailureReportingMode::QtTest};
    Page() {
        // A fixed clock keeps time-based card text the same on every run.
        model.elapsedMs = [] { return qint64(5000); };
        // Shows client 1, the connId every record in these tests carries.
        model.updateCurrentClientId(1);
        page.resize(320, 520);
        page.show();
        // Waits until the page has switched to client 1's table, which must be the very table
        // jobTable(1) returns and must start empty.
        QTRY_VERIFY(model.currentJobTable().isEmpty() && &model.currentJobTable() == model.jobTable(1));
    }
};

}  // namespace

class TestFileTransferLogPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a log entry's action, state, sizes and error, and the four texts its card
    // must show; an empty expected string means the field is empty or, for percent, absent.
    void cardTexts_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("state");
        QTest::addColumn<qint64>("finished");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QStringList>("expected");  // action, total, status, percent ("" for none)
        // These locals shadow the file's send helper inside this method; they only name action
        // values for the rows below.
        const int send = int(CmFileAction::remoteToLocal), receive = int(CmFileAction::localToRemote);
        // 400 of 1000 bytes gives a percent of 40; only this in-progress row expects a percent.
        QTest::newRow("sending") << send << int(JobState::inProgress) << qint64(400) << qint64(1000) << ""
                                 << QStringList{"Send", "Total 1000.00 B", "Speed 0.00 B/s", "40"};
        QTest::newRow("received") << receive << int(JobState::done) << qint64(1000) << qint64(1000) << ""
                                  << QStringList{"Receive", "Total 1000.00 B", "Finished", ""};
        // An error state shows "Error" whatever the error text is.
        QTest::newRow("failed") << receive << int(JobState::error) << qint64(0) << qint64(10) << "Permission denied"
                                << QStringList{"Receive", "Total 10.00 B", "Error", ""};
        // A done job whose error text is "skipped" shows "Skipped" instead of "Finished".
        QTest::newRow("skipped") << send << int(JobState::done) << qint64(0) << qint64(10) << "skipped"
                                 << QStringList{"Send", "Total 10.00 B", "Skipped", ""};
        // A total size of zero leaves the total text empty.
        QTest::newRow("waiting, size unknown") << send << int(JobState::none) << qint64(0) << qint64(0) << ""
                                               << QStringList{"Send", "", "Waiting", ""};
        // Rows that are not transfers show only their action and path, with no total, status or
        // percent.
        QTest::newRow("folder removed") << int(CmFileAction::remove) << int(JobState::done) << qint64(0) << qint64(0) << ""
                                        << QStringList{"Delete", "", "", ""};
        QTest::newRow("folder made") << int(CmFileAction::createDir) << int(JobState::done) << qint64(0) << qint64(0) << ""
                                     << QStringList{"Create Folder", "", "", ""};
        QTest::newRow("renamed") << int(CmFileAction::rename) << int(JobState::done) << qint64(0) << qint64(0) << ""
                                 << QStringList{"Rename", "", "", ""};
    }
    void cardTexts() {
        QFETCH(int, action);
        QFETCH(int, state);
        QFETCH(qint64, finished);
        QFETCH(qint64, total);
        QFETCH(QString, err);
        QFETCH(QStringList, expected);
        CmFileLog row;
        row.action = CmFileAction(action);
        row.state = JobState(state);
        row.finishedSize = finished;
        row.totalSize = total;
        row.err = err;
        row.path = "C:/a.txt";
        // Default texts, so the expectations are the untranslated English strings.
        FixedTexts texts;
        const CmFileLogCard card = cmFileLogCard(row, texts);
        QCOMPARE(card.action, expected[0]);
        QCOMPARE(card.path, QStringLiteral("C:/a.txt"));
        QCOMPARE(card.total, expected[1]);
        QCOMPARE(card.status, expected[2]);
        // The percent is optional; an absent one is compared as an empty string.
        QCOMPARE(card.percent ? QString::number(*card.percent) : QString(), expected[3]);
    }

    // The view hears of a progress event as one changed row and repaints that row only; a list of
    // new jobs arrives as one insertion, a mixed list as one change and one insertion.
    void theViewFollowsTheLogRowByRow() {
        Page p;
        QVERIFY(p.page.showsEmptyNote());
        CmFileLogItemModel& items = *p.page.itemModel();
        QSignalSpy inserted(&items, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&items, &QAbstractItemModel::modelReset);
        QJsonArray jobs;
        // Three hundred new jobs in one record, ids 1 to 300, so the row of a job is its id minus
        // one.
        for (int i = 1; i <= 300; ++i) jobs.append(job(i));
        send(p.model, "transfer", jobs);
        QCOMPARE(inserted.count(), 1);
        // rowsInserted carries parent, first and last, so rows 0 to 299 must arrive in one signal.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(inserted.first().at(2).toInt(), 299);
        QVERIFY(!p.page.showsEmptyNote());
        QCOMPARE(items.rowCount(), 300);

        // The log followed its end: the last rows are in view.
        QListView* view = p.page.view();
        // Row 298 holds job 299, near the end of the log.
        const QModelIndex shown = items.index(298);
        // Retries because scrolling to the end can follow layout; on failure the message reports
        // the row's rectangle, the viewport size and the scroll position.
        QTRY_VERIFY2(view->viewport()->rect().contains(view->visualRect(shown)),
                     qPrintable(QStringLiteral("row %1,%2 %3x%4 in %5x%6, scrolled %7 of %8")
                                    .arg(view->visualRect(shown).x()).arg(view->visualRect(shown).y())
                                    .arg(view->visualRect(shown).width()).arg(view->visualRect(shown).height())
                                    .arg(view->viewport()->width()).arg(view->viewport()->height())
                                    .arg(view->verticalScrollBar()->value()).arg(view->verticalScrollBar()->maximum())));
        // Flushes pending paints so the filter installed next records only the repaint caused by
        // the progress event.
        QCoreApplication::processEvents();
        PaintLog log;
        view->viewport()->installEventFilter(&log);
        changed.clear();
        // Moves job 299 to 500 of 1000 bytes, a change to an existing row.
        send(p.model, "transfer", job(299, 500));
        QCOMPARE(changed.count(), 1);
        // dataChanged carries top-left and bottom-right indexes; both must be row 298.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 298);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 298);
        QTRY_VERIFY(log.paints > 0);
        // Every painted region together must fit inside that row's rectangle, so no other row was
        // repainted.
        QVERIFY2(QRegion(view->visualRect(shown)).contains(log.painted.boundingRect()),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4").arg(log.painted.boundingRect().x()).arg(log.painted.boundingRect().y())
                                .arg(log.painted.boundingRect().width()).arg(log.painted.boundingRect().height())));

        inserted.clear();
        changed.clear();
        // Jobs 3 and 7 already exist at rows 2 and 6 while 301 and 302 are new: the changes must
        // come as one dataChanged spanning rows 2 to 6 and the new jobs as one insertion of rows
        // 300 and 301.
        send(p.model, "transfer", QJsonArray{job(3, 1000), job(7, 100), job(301), job(302)});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 2);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 6);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 300);
        QCOMPARE(inserted.first().at(2).toInt(), 301);
        // No reset at any point since the spy was made.
        QCOMPARE(reset.count(), 0);
    }

    // A folder's removal replaces the rows of its files with its own: the view drops exactly
    // those rows.
    void aFolderRemovalDropsItsFilesRows() {
        Page p;
        // Three file removals, all with id 1, put C:/a/x, C:/b and C:/a/y at rows 0, 1 and 2.
        for (const char* path : {"C:/a/x", "C:/b", "C:/a/y"})
            send(p.model, "remove", QJsonObject{{"connId", 1}, {"id", 1}, {"path", path}});
        CmFileLogItemModel& items = *p.page.itemModel();
        QSignalSpy removed(&items, &QAbstractItemModel::rowsRemoved);
        send(p.model, "remove", QJsonObject{{"connId", 1}, {"id", 2}, {"path", "C:/a"}, {"dir", true}});
        // The folder's files sit at rows 0 and 2, which are not adjacent, so they go in two
        // removals; the folder's own row is then appended after C:/b.
        QCOMPARE(removed.count(), 2);
        QCOMPARE(items.rowCount(), 2);
        QCOMPARE(items.index(0).data().toString(), QStringLiteral("C:/b"));
        QCOMPARE(items.index(1).data().toString(), QStringLiteral("C:/a"));
    }

    // Painting the log asks the core for a fixed text once per language: progress events repaint
    // their row without a call; a window rebuild (a language change) asks again.
    void fixedTextsAreTranslatedOncePerLanguage() {
        // The translator counts its calls and prefixes the language and a colon to each name, so a
        // change of language shows in the texts.
        int calls = 0;
        QString language = QStringLiteral("pt");
        setCoreTranslator([&](const QString& name, const QString&) {
            ++calls;
            return language + QLatin1Char(':') + name;
        });
        // Clears the translator on leaving the test, even when a failed check returns early; being
        // declared before the page, it is destroyed after it and before the captured locals.
        struct Restore {
            ~Restore() { setCoreTranslator({}); }
        } restore;
        Page p;
        send(p.model, "transfer", QJsonArray{job(1), job(2, 500), job(3, 1000)});
        send(p.model, "rename", QJsonObject{{"connId", 1}, {"path", "C:/a"}, {"newName", "b"}});
        // Painting the page makes it fetch its fixed texts.
        p.page.grab();
        QVERIFY(calls > 0);
        calls = 0;
        // Twenty progress updates to job 2, each painted, must not ask the translator again.
        for (int i = 1; i <= 20; ++i) {
            send(p.model, "transfer", job(2, 500 + i));
            p.page.grab();
        }
        QCOMPARE(calls, 0);
        // Row 1 is job 2, total 1000 bytes, still showing the Portuguese text.
        QCOMPARE(cmFileLogCard(p.model.currentJobTable().at(1), p.page.texts()).total, QStringLiteral("pt:Total 1000.00 B"));
        language = QStringLiteral("en");
        // A rebuild event, sent synchronously, makes the page fetch its texts again, now in
        // English.
        RebuildEvent rebuild;
        QCoreApplication::sendEvent(&p.page, &rebuild);
        p.page.grab();
        QVERIFY(calls > 0);
        // Job 1 has finished nothing and shows Waiting; job 3 has finished all 1000 bytes and
        // shows Finished.
        QCOMPARE(cmFileLogCard(p.model.currentJobTable().at(0), p.page.texts()).status, QStringLiteral("en:Waiting"));
        QCOMPARE(cmFileLogCard(p.model.currentJobTable().at(2), p.page.texts()).status, QStringLiteral("en:Finished"));
    }

    // Saves two images, the empty page and a page with one entry of each kind, only when the
    // directory variable is set.
    void screenshot() {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        if (dir.isEmpty()) QSKIP("PALLISANT_SCREENSHOT_DIR is not set");
        Page p;
        QVERIFY(p.page.grab().save(QDir(dir).filePath("cm_file_log_empty.png")));
        send(p.model, "transfer", QJsonObject{{"connId", 1}, {"id", 1}, {"path", "C:\\Users\\ada\\Videos\\holiday.mp4"}, {"isRemote", true},
                                             {"totalSize", 734003200}, {"finishedSize", 293601280}, {"transferred", 293601280}});
        send(p.model, "transfer", QJsonObject{{"connId", 1}, {"id", 2}, {"path", "C:\\Users\\ada\\report.pdf"}, {"totalSize", 1048576},
                                             {"finishedSize", 1048576}, {"done", true}});
        send(p.model, "transfer", QJsonObject{{"connId", 1}, {"id", 3}, {"path", "C:\\Users\\ada\\locked.db"}, {"totalSize", 4096},
                                             {"error", "Permission denied"}});
        send(p.model, "remove", QJsonObject{{"connId", 1}, {"id", 4}, {"path", "C:\\Users\\ada\\old"}, {"dir", true}});
        send(p.model, "create_dir", QJsonObject{{"connId", 1}, {"id", 5}, {"path", "C:\\Users\\ada\\new"}});
        // A path holding angle-bracket tags, captured so its drawing can be inspected in the
        // image.
        send(p.model, "rename", QJsonObject{{"connId", 1}, {"path", "C:\\Users\\ada\\<b>a</b>.txt"}, {"newName", "b.txt"}});
        // Lets pending layout and paint events run before the page is captured.
        QCoreApplication::processEvents();
        QVERIFY(p.page.grab().save(QDir(dir).filePath("cm_file_log.png")));
    }
};

// Creates the application object and runs every private slot above as a test.
QTEST_MAIN(TestFileTransferLogPage)
#include "test_file_transfer_log_page.moc"
