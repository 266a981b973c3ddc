/*
 * Keeps a session's job table and turns the core's job events into row changes. addAll and
 * loadLastJob append rows under fresh ids; tryUpdateJobProgress, jobDone, jobError and
 * updateFolderFiles find a row by id and change it. Every change goes through changeTable, with
 * the view signals announced before it and confirmed after. Integers in events may come as strings
 * or JSON numbers; eventInteger takes both and refuses anything that is not a whole number. A
 * JobResultListener lets one caller await the job_done of one action id, and jobDone offers each
 * event to it first.
 */
#include "models/files/job_controller.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/files/path_util.h"

#include <QDebug>
#include <QJsonDocument>
#include <cmath>

namespace {

// Compact JSON of an event, for log lines.
QString mapText(const QJsonObject& evt) { return QString::fromUtf8(QJsonDocument(evt).toJson(QJsonDocument::Compact)); }

QString textOf(const QJsonObject& evt, const char* key) {
    const QJsonValue v = evt.value(QLatin1String(key));
    // A value that is not a string reads as empty, so a numeric err or speed counts as missing.
    return v.isString() ? v.toString() : QString();
}

}  // namespace

std::optional<qint64> eventInteger(const QJsonValue& v) {
    if (v.isString()) {
        bool ok = false;
        // Strings are trimmed and read in base 10: " 42 " gives 42, "4.2" or "0x2A" give nothing.
        const qint64 n = v.toString().trimmed().toLongLong(&ok, 10);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    if (v.isDouble()) {
        const double d = v.toDouble();
        // A number must be finite, whole and no larger in size than 2^53, where a double holds
        // every integer exactly: 3.0 gives 3, 3.5 gives nothing.
        if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) <= double(1LL << 53)) return qint64(d);
    }
    return std::nullopt;
}

std::optional<int> eventInt(const QJsonValue& v, const char* what) {
    const std::optional<qint64> n = eventInteger(v);
    if (!n) return std::nullopt;
    // Narrows to int through checked::readInt, with `what` naming the value.
    return checked::readInt<int>(double(*n), what);
}

QString jobStateDisplay(JobState state) {
    switch (state) {
    case JobState::none: return translate(QStringLiteral("Waiting"));
    case JobState::inProgress: return translate(QStringLiteral("Transfer file"));
    case JobState::done: return translate(QStringLiteral("Finished"));
    case JobState::error: return translate(QStringLiteral("Error"));
    // A paused row has no state text here.
    case JobState::paused: return QString();
    }
    return {};
}

QString JobProgress::display() const {
    // A done row carrying the skipped or cancelled marker shows that instead of Finished.
    if (state == JobState::done && err == kJobSkipped) return translate(QStringLiteral("Skipped"));
    if (state == JobState::done && err == kJobCancelled) return translate(QStringLiteral("Cancelled"));
    return jobStateDisplay(state);
}

JobID& JobID::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<JobID>(QStringLiteral("file-job-id"), [] { return std::make_unique<JobID>(); }, true);
}

// ---- JobResultListener ----

JobResultListener::JobResultListener(Clock* clock, QObject* parent) : QObject(parent), _timer(clock, this) {}

JobResultListener::~JobResultListener() {
    // A wait still open when the listener is destroyed fails, so its caller resumes.
    if (_pending) _pending->fail(QStringLiteral("Closed"));
}

QCoro::Task<QJsonObject> JobResultListener::start(int id) {
    // Only one wait at a time.
    if (_pending) throw std::runtime_error("Already start listen");
    auto pending = std::make_shared<Pending<QJsonObject>>();
    _pending = pending;
    _id = id;
    // On timeout the Pending is failed and dropped, so a job_done arriving later is not taken by
    // the listener and goes to the table.
    _timer.start(kTimeoutMs, [this]() {
        if (_pending) _pending->fail(QStringLiteral("Time out"));
        _pending.reset();
    }, false);
    co_return co_await awaitPending(pending);
}

bool JobResultListener::complete(const QJsonObject& evt) {
    if (!_pending) return false;
    // Only the awaited action's result ends the wait: another job finishing meanwhile is that
    // job's own news.
    if (eventInteger(evt.value(QLatin1String("id"))) != std::optional<qint64>(_id)) return false;
    _timer.stop();
    // The Pending is moved out and the member reset before completing, so the listener is free
    // again before the waiter is completed.
    std::shared_ptr<Pending<QJsonObject>> pending = std::move(_pending);
    _pending.reset();
    pending->complete(evt);
    return true;
}

// ---- JobController ----

JobController::JobController(std::function<QUuid()> getSessionID, std::function<Kestrine*()> core,
                             std::function<int()> nextId, Clock* clock, QObject* parent)
    : QObject(parent),
      jobResultListener(clock, this),
      _getSessionID(std::move(getSessionID)),
      _core(std::move(core)),
      _nextId(std::move(nextId)) {}

int JobController::add(const Entry& entry, bool isRemote, const QString& to) {
    // One entry, with a destination only when one is given; gives the new job's id.
    return addAll({entry}, isRemote, to.isEmpty() ? QStringList() : QStringList{to}).value(0);
}

QList<int> JobController::addAll(const QList<Entry>& entries, bool isRemote, const QStringList& destinations) {
    QList<JobProgress> rows;
    QList<int> ids;
    rows.reserve(entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry& entry = entries.at(i);
        const int id = nextId();
        // value(i) is empty past the end of destinations, so an entry without one records none.
        const QString to = destinations.value(i);
        if (!to.isEmpty()) _destinations.insert(id, to);
        JobProgress row;
        // Rows start in progress, sized from the entry; updateFolderFiles can set the size later.
        row.state = JobState::inProgress;
        row.id = id;
        row.isRemote = isRemote;
        row.jobName = entry.path;
        row.fileName = PathUtil::lastComponent(entry.path);
        row.totalSize = entry.size;
        rows.append(std::move(row));
        ids.append(id);
    }
    appendRows(rows);
    return ids;
}

void JobController::changeTable(const std::function<void(QList<JobProgress>&)>& change, const std::function<void()>& done) {
    // _changing is raised for the length of the update, and the after signal is emitted inside it,
    // once the change is made.
    ++_changing;
    jobTable.update([&](QList<JobProgress>& table) {
        change(table);
        done();
    });
    --_changing;
}

void JobController::appendRows(const QList<JobProgress>& rows) {
    if (rows.isEmpty()) return;
    // The new rows take indexes first..last: 3 rows onto a table of 5 give 5..7.
    const int first = int(jobTable.size());
    const int last = first + int(rows.size()) - 1;
    Q_EMIT rowsAboutToBeAppended(first, last);
    changeTable([&](QList<JobProgress>& table) { table.append(rows); }, [&] { Q_EMIT rowsAppended(first, last); });
}

void JobController::removeRow(int index) {
    // An index out of range is ignored.
    if (index < 0 || index >= jobTable.size()) return;
    // The job's destination is forgotten with its row.
    _destinations.remove(jobTable.at(index).id);
    Q_EMIT rowAboutToBeRemoved(index);
    changeTable([&](QList<JobProgress>& table) { table.removeAt(index); }, [&] { Q_EMIT rowRemoved(index); });
}

QCoro::Task<> JobController::cancelJob(int id) {
    // Without a core nothing is sent; a core failure is thrown to the caller.
    if (Kestrine* c = core()) co_await c->sessionCancelJob(sessionId(), id);
}

void JobController::resumeJob(int id) {
    const int i = getJob(id);
    if (i < 0) {
        qDebug().noquote() << QStringLiteral("jobId %1 is not exists").arg(id);
        return;
    }
    // The resume request runs on its own, and the row shows in progress at once without waiting
    // for it.
    if (Kestrine* c = core()) spawn(c->sessionResumeJob(sessionId(), id, jobTable.at(i).isRemote), QStringLiteral("resume a job"));
    updateRow(i, [](JobProgress& r) { r.state = JobState::inProgress; });
}

int JobController::getJob(int id) const {
    // A linear search by id; -1 when no row has it.
    for (int i = 0; i < jobTable.size(); ++i)
        if (jobTable.at(i).id == id) return i;
    return -1;
}

void JobController::updateRow(int index, const std::function<void(JobProgress&)>& fn) {
    if (index < 0 || index >= jobTable.size()) return;
    changeTable([&](QList<JobProgress>& rows) { fn(rows[index]); }, [&] { Q_EMIT rowChanged(index); });
}

void JobController::tryUpdateJobProgress(const QJsonObject& evt) {
    const std::optional<int> id = eventInt(evt.value(QLatin1String("id")), "a job id");
    const int i = id ? getJob(*id) : -1;
    // An event without a usable id is logged; a well-formed id of a job not in the table is
    // ignored quietly.
    if (!id) {
        qDebug().noquote() << "Failed to tryUpdateJobProgress, evt: " + mapText(evt);
        return;
    }
    if (i < 0) return;
    bool speedOk = false;
    // speed comes as text and must read as a finite double; file_num is only checked, and
    // finished_size must be an integer.
    const double speed = textOf(evt, "speed").toDouble(&speedOk);
    const std::optional<qint64> fileNum = eventInteger(evt.value(QLatin1String("file_num")));
    const std::optional<qint64> finished = eventInteger(evt.value(QLatin1String("finished_size")));
    if (!speedOk || !std::isfinite(speed) || !fileNum || !finished) {
        qDebug().noquote() << "Failed to tryUpdateJobProgress, evt: " + mapText(evt);
        return;
    }
    updateRow(i, [&](JobProgress& r) {
        r.speed = speed;
        r.finishedSize = *finished;
    });
    qDebug().noquote() << QStringLiteral("update job %1 with ").arg(*id) + mapText(evt);
}

void JobController::jobDone(const QJsonObject& evt) {
    // An event taken by the listener's awaited action does not touch the table.
    if (jobResultListener.complete(evt)) return;
    const std::optional<int> id = eventInt(evt.value(QLatin1String("id")), "a job id");
    const int i = id ? getJob(*id) : -1;
    if (i < 0) return;
    updateRow(i, [](JobProgress& r) {
        // A finished job shows its whole size as done.
        r.finishedSize = r.totalSize;
        r.state = JobState::done;
    });
}

void JobController::jobError(const QJsonObject& evt) {
    const QString err = textOf(evt, "err");
    const std::optional<int> id = eventInt(evt.value(QLatin1String("id")), "a job id");
    const int i = id ? getJob(*id) : -1;
    if (i >= 0) {
        updateRow(i, [&](JobProgress& r) {
            r.err = err;
            // A skipped file ends its job as done with the full size; any other error marks it as
            // an error.
            if (err == kJobSkipped) {
                r.state = JobState::done;
                r.finishedSize = r.totalSize;
            } else {
                r.state = JobState::error;
            }
        });
    }
    // Every error event is logged, whether or not it matched a row.
    qDebug().noquote() << "jobError " + mapText(evt);
}

void JobController::loadLastJob(const QJsonObject& evt) {
    qDebug().noquote() << "load last job: " + mapText(evt);
    // value is itself JSON text; text that is not a JSON object fails the checks below.
    const QJsonDocument doc = QJsonDocument::fromJson(textOf(evt, "value").toUtf8());
    const QJsonObject v = doc.object();
    const QJsonValue remote = v.value(QLatin1String("remote")), to = v.value(QLatin1String("to"));
    const QJsonValue isRemoteV = v.value(QLatin1String("is_remote")), hidden = v.value(QLatin1String("show_hidden"));
    const std::optional<qint64> fileNum = eventInteger(v.value(QLatin1String("file_num")));
    // file_num must also fit in an int before it is narrowed.
    if (!doc.isObject() || !remote.isString() || !to.isString() || !isRemoteV.isBool() || !hidden.isBool() ||
        !fileNum || *fileNum < INT_MIN || *fileNum > INT_MAX) {
        qDebug().noquote() << "Failed to load last job: malformed value";
        return;
    }
    const bool isRemote = isRemoteV.toBool();
    // A remote job goes from "remote" to "to"; a local one from "to" to "remote".
    const QString source = isRemote ? remote.toString() : to.toString();
    const QString destination = isRemote ? to.toString() : remote.toString();
    const int id = nextId();
    JobProgress row;
    // The row stays paused until resumeJob starts it.
    row.state = JobState::paused;
    row.id = id;
    row.isRemote = isRemote;
    row.jobName = source;
    row.fileName = PathUtil::lastComponent(source);
    _destinations.insert(id, destination);
    appendRows({row});
    // The row is shown even without a core; the job is handed to the core only when there is one.
    if (Kestrine* c = core())
        spawn(c->sessionAddJob(sessionId(), id, source, destination, int(*fileNum), hidden.toBool(), isRemote),
              QStringLiteral("add the last job"));
}

void JobController::updateFolderFiles(const QJsonObject& evt) {
    // info is itself JSON text holding the job id and its sizes.
    const QJsonDocument doc = QJsonDocument::fromJson(textOf(evt, "info").toUtf8());
    const QJsonObject info = doc.object();
    const std::optional<int> id = eventInt(info.value(QLatin1String("id")), "a job id");
    const QJsonValue total = info.value(QLatin1String("total_size"));
    // A size is a size whether the core wrote it as 1048576 or 1048576.0.
    const std::optional<qint64> t =
        total.isDouble() ? checked::readInt<qint64>(total.toDouble(), "a folder's total size", checked::Rounding::TowardZero, 0, 1LL << 53)
                         : std::nullopt;
    // num_entries must be an integer, though only total_size is used.
    if (!doc.isObject() || !id || !t || !eventInteger(info.value(QLatin1String("num_entries")))) {
        qDebug().noquote() << "Failed to update folder files: malformed info";
        return;
    }
    qDebug().noquote() << "update folder files: " + mapText(info);
    const int i = getJob(*id);
    if (i < 0) return;
    // Only the row's total size changes; finished size and state stay.
    updateRow(i, [&](JobProgress& r) { r.totalSize = *t; });
}
