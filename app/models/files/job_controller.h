#pragma once
// The transfer jobs of a file-transfer session: the job table, action ids, the job events of the
// core, a restored unfinished job, and the one-shot wait for a finished action.

#include "foundation/clock.h"
#include "foundation/observable.h"
#include "models/files/file_directory.h"
#include "models/files/pending_result.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class Kestrine;
class WindowContext;

enum class JobState { none, inProgress, done, error, paused };
// "Waiting", "Transfer file", "Finished", "Error" (translated); the empty text for paused.
QString jobStateDisplay(JobState state);

// The err text of a job the user cancelled (its row shows "Cancelled", not "Finished").
inline const QString kJobCancelled = QStringLiteral("cancelled");
// The err text of a skipped job, as the core reports it.
inline const QString kJobSkipped = QStringLiteral("skipped");

struct JobProgress {
    JobState state = JobState::none;
    int id = 0;
    double speed = 0;
    qint64 finishedSize = 0;
    qint64 totalSize = 0;
    bool isRemote = false;  // reads from the peer: a download
    QString jobName;        // full path of the source
    QString fileName;       // its last component
    QString err;
    // "Skipped" or "Cancelled" for such a finished job, else the state's text (translated).
    QString display() const;
};

// The action ids of one window: the first is 1; every job and file action takes the next one.
class JobID {
public:
    int next() { return ++_value; }
    int value() const { return _value; }
    // The window's counter (kept in its registry).
    static JobID& of(WindowContext& ctx);

private:
    int _value = 0;
};

// A one-shot wait for the job_done event of one action.
class JobResultListener : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 5000;
    explicit JobResultListener(Clock* clock, QObject* parent = nullptr);
    ~JobResultListener() override;
    // Waits for the job_done event whose "id" is the given action id. Fails at once with
    // "Already start listen" while armed, and with "Time out" after 5 s.
    QCoro::Task<QJsonObject> start(int id);
    // Completes the wait when armed for the event's id; true when it did.
    bool complete(const QJsonObject& evt);
    bool isArmed() const { return _pending != nullptr; }

private:
    ClockTimer _timer;
    std::shared_ptr<Pending<QJsonObject>> _pending;
    int _id = 0;
};

class JobController : public QObject {
    Q_OBJECT
public:
    JobController(std::function<QUuid()> getSessionID, std::function<Kestrine*()> core, std::function<int()> nextId,
                  Clock* clock, QObject* parent = nullptr);

    ObservableList<JobProgress> jobTable;
    JobResultListener jobResultListener;

    QUuid sessionId() const { return _getSessionID(); }
    int nextId() { return _nextId(); }
    // Appends a row in progress for the entry and returns its new action id. `to` is where the
    // job writes (on the other side), kept for the overwrite question.
    int add(const Entry& entry, bool isRemote, const QString& to = QString());
    // One row per entry in one change (destinations[i] is entry i's), their ids in order.
    QList<int> addAll(const QList<Entry>& entries, bool isRemote, const QStringList& destinations = {});
    // Removes the row at the index.
    void removeRow(int index);
    // The destination path of a job added with one, else the empty text.
    QString destinationOf(int id) const { return _destinations.value(id); }
    QCoro::Task<> cancelJob(int id);
    void resumeJob(int id);
    // The index of the first row with the id, or -1.
    int getJob(int id) const;
    // Changes the row in place and notifies the table.
    void updateRow(int index, const std::function<void(JobProgress&)>& fn);

    void tryUpdateJobProgress(const QJsonObject& evt);
    void jobDone(const QJsonObject& evt);
    void jobError(const QJsonObject& evt);
    void loadLastJob(const QJsonObject& evt);
    void updateFolderFiles(const QJsonObject& evt);

    // True while the controller itself changes the table: a view that follows the finer signals
    // below ignores the table's `changed` then, and rebuilds on any other change of it.
    bool changingRows() const { return _changing > 0; }

Q_SIGNALS:
    // Finer news than the table's `changed`, around each change the controller makes: an
    // "about to" signal while the table is still as it was, the other one once the change is
    // made, both before the table's `changed` (which still follows every change), so that what
    // reacts to `changed` finds the change fully told, even when it changes the table again.
    // Rows first..last appended, one row changed in place, one row removed.
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended(int first, int last);
    void rowChanged(int index);
    void rowAboutToBeRemoved(int index);
    void rowRemoved(int index);

private:
    void appendRows(const QList<JobProgress>& rows);
    // Makes `change` to the table and then sends `done`, before the table's `changed`.
    void changeTable(const std::function<void(QList<JobProgress>&)>& change, const std::function<void()>& done);
    Kestrine* core() const { return _core(); }
    std::function<QUuid()> _getSessionID;
    std::function<Kestrine*()> _core;
    std::function<int()> _nextId;
    QHash<int, QString> _destinations;
    int _changing = 0;
};

// A decimal integer text (or a JSON whole number) of an event; none for anything else.
std::optional<qint64> eventInteger(const QJsonValue& v);
// An action id or file number of an event as an int: none (and a log line naming `what`) for
// anything that is not an integer or lies outside the int range.
std::optional<int> eventInt(const QJsonValue& v, const char* what);
