#pragma once
// The incoming side's file log: one list of rows per client connection, filled from the core's
// "cm_file_transfer_log" events (transfers with progress and speed, removals, created folders,
// renames), and the list of the selected client that the connection manager's side page shows.

#include "foundation/observable.h"
#include "models/files/job_controller.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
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
    bool operator==(const CmFileLog& o) const {
        return state == o.state && id == o.id && speed == o.speed && finishedSize == o.finishedSize &&
               totalSize == o.totalSize && action == o.action && path == o.path && err == o.err &&
               lastTransferred == o.lastTransferred;
    }
};

using CmFileLogList = ObservableList<CmFileLog>;

class CmFileModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSampleMs = 999;

    // Without a bundle (tests) the side page counts as closed and no client has an unread count.
    explicit CmFileModel(QPointer<FFI> parent = {});

    // The rows of the selected client.
    CmFileLogList currentJobTable;

    // Handles "cm_file_transfer_log": the first of "transfer", "remove", "create_dir", "rename".
    void onFileTransferLog(const QJsonObject& event);
    // Makes the client's list when it has none; the shown list switches on the next turn.
    void updateCurrentClientId(qint64 id);
    // The client's list, or null.
    CmFileLogList* jobTable(qint64 connId) const;

    // Seams of the connection manager (defaults read the bundle's chat and server models).
    std::function<bool(qint64 connId)> sidePageShows;
    std::function<std::shared_ptr<Observable<int>>(qint64 connId)> unreadOf;
    // The stopwatch's reading in milliseconds (a monotonic clock by default).
    std::function<qint64()> elapsedMs;

private:
    CmFileLogList& listOf(qint64 connId);
    void addUnread(qint64 connId);
    void onFileTransfer(const QString& text);
    void dealOneJob(const QJsonObject& record, bool sampling);
    void onFileRemove(const QString& text);
    void onDirCreate(const QString& text);
    void onRename(const QString& text);

    QPointer<FFI> _parent;
    QHash<qint64, std::shared_ptr<CmFileLogList>> _jobTables;
    QElapsedTimer _stopwatch;
    bool _stopwatchStarted = false;
    qint64 _lastElapsed = 0;
    qint64 _currentId = -1;
};
