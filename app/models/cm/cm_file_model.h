#pragma once
// The incoming side's file log: one table of rows per client connection, filled from the core's
// "cm_file_transfer_log" events (transfers with progress and speed, removals, created folders,
// renames), and the table of the selected client that the connection manager's side page shows.
//
// Each event changes its table in place and says which rows go, which changed and which are
// appended, so that a view touches only those rows: a progress event of one job in a log of
// thousands repaints one row, and a "transfer" list of many jobs is one insertion. Rows that go
// or come are announced before and after the table changes, as Qt's item models need it.

#include "foundation/observable.h"
#include "models/files/job_controller.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class FFI;

enum class CmFileAction { none, remoteToLocal, localToRemote, remove, createDir, rename };

struct CmFileLog {
    JobState state = JobState::none;
    qint64 id = 0;
    double speed = 0;
    qint64 finishedSize = 0;
    qint64 totalSize = 0;
    CmFileAction action = CmFileAction::none;
    QString path;
    QString err;
    qint64 lastTransferred = 0;
    // "Skipped" for a skipped or cancelled job, else the job-state text (translated).
    QString display() const;
    // The same text before translation.
    QString displayKey() const;
    bool operator==(const CmFileLog& o) const {
        return state == o.state && id == o.id && speed == o.speed && finishedSize == o.finishedSize &&
               totalSize == o.totalSize && action == o.action && path == o.path && err == o.err &&
               lastTransferred == o.lastTransferred;
    }
};

// What one event did to a table, applied in this order: the rows at `removed` (their indexes
// before the event, ascending) went; the rows from `changedFirst` to `changedLast` (indexes after
// the removals; none when changedFirst is -1) changed in place; rows from `appendedFirst` to the
// end (none when -1) were appended.
struct CmFileLogUpdate {
    QList<qsizetype> removed;
    qsizetype changedFirst = -1;
    qsizetype changedLast = -1;
    qsizetype appendedFirst = -1;
    bool isEmpty() const { return removed.isEmpty() && changedFirst < 0 && appendedFirst < 0; }
};
Q_DECLARE_METATYPE(CmFileLogUpdate)

// The rows of one client connection, oldest first.
//
// An event's changes are announced in this order: each run of removed rows (from the last run;
// `rowsAboutToBeRemoved` while the rows are still there, `rowsRemoved` once they went), the rows
// changed in place (`rowsChanged`, indexes after the removals), the appended rows
// (`rowsAboutToBeAppended` before they are there, `rowsAppended` after), then `updated` with
// the whole event.
class CmFileLogTable : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<CmFileLog>& rows() const { return _rows; }
    qsizetype size() const { return _rows.size(); }
    bool isEmpty() const { return _rows.isEmpty(); }
    const CmFileLog& at(qsizetype i) const { return _rows.at(i); }
    auto begin() const { return _rows.cbegin(); }
    auto end() const { return _rows.cend(); }

Q_SIGNALS:
    void rowsAboutToBeRemoved(qsizetype first, qsizetype last);
    void rowsRemoved(qsizetype first, qsizetype last);
    void rowsChanged(qsizetype first, qsizetype last);
    void rowsAboutToBeAppended(qsizetype first, qsizetype last);
    void rowsAppended(qsizetype first, qsizetype last);
    // Once per event that changed the table, after the signals above.
    void updated(const CmFileLogUpdate& update);

private:
    friend class CmFileModel;
    friend class CmFileLogEdit;
    // The first row with this id, or -1.
    qsizetype indexOfId(qint64 id) const { return _firstOfId.value(id, -1); }

    QList<CmFileLog> _rows;
    QHash<qint64, qsizetype> _firstOfId;
};

class CmFileModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSampleMs = 999;

    // Without a bundle (tests) the side page counts as closed and no client has an unread count.
    explicit CmFileModel(QPointer<FFI> parent = {});
    ~CmFileModel() override;

    // The rows of the selected client (an empty table while none is selected).
    const CmFileLogTable& currentJobTable() const;

    // Handles "cm_file_transfer_log": the first of "transfer", "remove", "create_dir", "rename".
    void onFileTransferLog(const QJsonObject& event);
    // Makes the client's table when it has none; the shown table switches on the next turn.
    void updateCurrentClientId(qint64 id);
    // The client's table, or null.
    const CmFileLogTable* jobTable(qint64 connId) const;

    // Seams of the connection manager (defaults read the bundle's chat and server models).
    std::function<bool(qint64 connId)> sidePageShows;
    std::function<std::shared_ptr<Observable<int>>(qint64 connId)> unreadOf;
    // The stopwatch's reading in milliseconds (a monotonic clock by default).
    std::function<qint64()> elapsedMs;

Q_SIGNALS:
    // `currentJobTable` now stands for another client's table.
    void currentJobTableChanged();

private:
    CmFileLogTable& tableOf(qint64 connId);
    void addUnread(qint64 connId, int rows = 1);
    void onFileTransfer(const QString& text);
    void onFileRemove(const QString& text);
    void onDirCreate(const QString& text);
    void onRename(const QString& text);

    QPointer<FFI> _parent;
    QHash<qint64, std::shared_ptr<CmFileLogTable>> _jobTables;
    CmFileLogTable _noClient;
    QElapsedTimer _stopwatch;
    qint64 _lastElapsed = 0;
    qint64 _currentId = -1;
};
