/*
 * Ties a file-transfer session together: the constructor builds the fetcher, the job controller,
 * both pane controllers and the overwrite-question loop, giving each lambdas that reach the model
 * through a QPointer and yield null or empty values once it is gone. receiveFileDir hands a
 * listing event to the remote pane and to the fetcher. postOverrideFileConfirm queues an overwrite
 * question, and the loop answers queued questions through overrideFileConfirm, with an answer the
 * user chose to remember. onReady and close step through the loop and the two panes in turn,
 * checking after each await that the model still exists.
 */
#include "models/files/file_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/files/file_dialogs.h"
#include "models/files/path_util.h"
#include "models/session/model.h"

#include <QDebug>

namespace {
// Log text of an optional bool: "true", "false", or "null" when unset.
QString optionalText(const std::optional<bool>& v) { return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null"); }

// One question to its end; whatever fails in it is logged here, so the queue goes on with the
// next question instead of stopping with it.
QCoro::Task<> answerGuarded(QPointer<FileModel> model, QJsonObject data, std::optional<bool> confirm, bool skip) {
    // The model may be gone by the time the question leaves the queue.
    if (!model) co_return;
    try {
        co_await model->overrideFileConfirm(std::move(data), confirm, skip);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to handle an overwrite question: ") + currentExceptionText();
    }
}
}  // namespace

// ---- the overwrite question queue ----

FileDialogEvent::Callback FileDialogEvent::findCallback(const FileDialogType& type) {
    // There is only the overwrite type, so the type does not change the callback.
    Q_UNUSED(type);
    QPointer<FileModel> model = _model;
    const std::optional<bool> confirm = overrideConfirm;
    const bool skipIt = skip;
    // The model pointer and this event's answer settings are captured by value, so the callback
    // does not read the event when it runs.
    return [model, confirm, skipIt](QJsonObject data) { return answerGuarded(model, std::move(data), confirm, skipIt); };
}

QCoro::Task<> FileDialogEventLoop::onPreConsume(Event& event) {
    auto& e = static_cast<FileDialogEvent&>(event);
    // Stamps the loop's remembered answer onto the event as it is consumed, so a question queued
    // before the user ticked remember still uses that answer.
    e.overrideConfirm = overrideConfirm;
    e.skip = skip;
    qDebug().noquote() << QStringLiteral("FileDialogEventLoop: consuming<jobId: ") + e.data.value(QLatin1String("id")).toString() +
                              QStringLiteral(" overrideConfirm: ") + optionalText(overrideConfirm) +
                              QStringLiteral(", skip: ") + (skip ? QStringLiteral("true") : QStringLiteral("false")) +
                              QStringLiteral(">");
    co_return;
}

QCoro::Task<> FileDialogEventLoop::onEventsClear() {
    // Once the queue is empty the remembered answer and skip are dropped, so the next batch of
    // questions asks again.
    overrideConfirm.reset();
    skip = false;
    co_return;
}

// ---- FileModel ----

FileModel::FileModel(QPointer<FFI> parentFfi)
    : parent(std::move(parentFfi)), _clock(parent ? parent->context().clock() : Clock::system()) {
    QPointer<FileModel> self(this);
    // Both lambdas give an empty id or a null core once the model is destroyed.
    auto sid = [self]() { return self ? self->sessionId() : QUuid(); };
    auto coreOf = [self]() { return self ? self->core() : nullptr; };
    QPointer<FFI> ffi = parent;
    // Job ids come from the JobID kept in the window context, one per context.
    auto nextId = [ffi]() {
        static thread_local JobID orphan;  // only for a bundle without a window (never in use)
        return ffi ? JobID::of(ffi->context()).next() : orphan.next();
    };
    fileFetcher = std::make_unique<FileFetcher>(sid, coreOf, _clock);
    jobController = std::make_unique<JobController>(sid, coreOf, nextId, _clock);
    // Each pane gets the other pane's data through the model at call time, since the remote
    // controller does not exist yet when the local one is built.
    localController = std::make_unique<FileController>(true, *this, [self]() {
        return self ? self->remoteController->directoryData() : DirectoryData();
    });
    remoteController = std::make_unique<FileController>(false, *this, [self]() {
        return self ? self->localController->directoryData() : DirectoryData();
    });
    evtLoop = std::make_unique<FileDialogEventLoop>(_clock);
}

FileModel::~FileModel() = default;

QUuid FileModel::sessionId() const { return parent ? parent->sessionId : QUuid(); }

Kestrine* FileModel::core() const {
    if (!parent) return nullptr;
    try {
        // context().core() throws when there is no core; that becomes null, so callers test a
        // single case.
        return &parent->context().core();
    } catch (const std::exception&) {
        return nullptr;
    }
}

FileDialogs* FileModel::dialogs() const {
    if (!parent) return nullptr;
    // Made on first use and kept; setDialogs can put others in place first.
    if (!_dialogs) _dialogs = FileDialogs::make();
    return _dialogs.get();
}

bool FileModel::hostIsWindows() {
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}

QCoro::Task<> FileModel::onReady() {
    QPointer<FileModel> self(this);
    // The question loop is readied before the local pane, then the remote pane.
    co_await evtLoop->onReady();
    if (!self) co_return;
    co_await localController->onReady();
    if (!self) co_return;
    co_await remoteController->onReady();
}

QCoro::Task<> FileModel::close() {
    QPointer<FileModel> self(this);
    co_await evtLoop->close();
    if (!self) co_return;
    if (parent) {
        // Open dialogs are dismissed before the panes close.
        if (FileDialogs* d = dialogs()) d->dismissAll(*parent);
    }
    co_await localController->close();
    if (!self) co_return;
    co_await remoteController->close();
}

QCoro::Task<> FileModel::refreshAll() {
    QPointer<FileModel> self(this);
    ++refreshCount;
    // A burst of finished jobs (a selection of 2,000 files) asks for as many reads of both
    // panes; while a read runs the next ones merge into a single read after it, which still
    // shows every job that finished before it.
    if (_refreshing) {
        _refreshAgain = true;
        co_return;
    }
    _refreshing = true;
    // _refreshAgain is cleared at the start of each round, so calls arriving during it ask for
    // exactly one more round; three calls during the first round give one second round.
    do {
        _refreshAgain = false;
        co_await localController->refresh();
        if (!self) co_return;
        co_await remoteController->refresh();
        if (!self) co_return;
    } while (_refreshAgain);
    _refreshing = false;
}

void FileModel::receiveFileDir(const QJsonObject& evt) {
    const QJsonValue isLocal = evt.value(QLatin1String("is_local"));
    const QJsonValue value = evt.value(QLatin1String("value"));
    // Only a peer listing (is_local "false") also goes to the remote pane's initDirAndHome; a
    // field that is absent or not a string reaches the fetcher as nullopt, which it ignores.
    if (isLocal.toString() == QLatin1String("false")) remoteController->initDirAndHome(evt);
    fileFetcher->tryCompleteTask(value.isString() ? std::optional<QString>(value.toString()) : std::nullopt,
                                 isLocal.isString() ? std::optional<QString>(isLocal.toString()) : std::nullopt);
}

void FileModel::postOverrideFileConfirm(const QJsonObject& evt) {
    evtLoop->pushEvent(std::make_shared<FileDialogEvent>(evt, QPointer<FileModel>(this)));
}

QCoro::Task<> FileModel::overrideFileConfirm(QJsonObject evt, std::optional<bool> overrideConfirm, bool skip) {
    QPointer<FileModel> self(this);
    std::optional<bool> answer = overrideConfirm;
    // A remembered answer is used without asking. With skip set and no answer, the question falls
    // to the branch below with needOverride false, so the file is not overwritten.
    if (!answer && !skip) {
        answer = co_await showFileConfirmDialog(translate(QStringLiteral("Overwrite")), overwriteTarget(evt),
                                                evt.value(QLatin1String("is_identical")).toString() == QLatin1String("true"));
        if (!self) co_return;
    }
    // A missing or non-integer id becomes 0.
    const int id = eventInt(evt.value(QLatin1String("id")), "a job id").value_or(0);
    // Only an explicit No cancels the job; Yes, or a dialog closed without an answer, goes to the
    // core as an overwrite choice.
    if (answer == std::optional<bool>(false)) {
        if (jobController->getJob(id) >= 0) {
            // A failed call is this question's failure only: the queue goes on with the next. The
            // job was not cancelled, so its row stays as it is and the user is told.
            const bool cancelled = co_await cancelJobOrTell(id, jobController->jobTable.at(jobController->getJob(id)).jobName);
            if (!self) co_return;
            // The row is looked up again after the await, since the table may have changed
            // meanwhile.
            const int i = jobController->getJob(id);
            if (cancelled && i >= 0)
                jobController->updateRow(i, [](JobProgress& r) {
                    r.state = JobState::done;
                    r.err = kJobCancelled;
                });
        }
    } else {
        const bool needOverride = answer == std::optional<bool>(true);
        // With remember ticked, skip is set whenever this file was not overwritten, so later
        // questions take the same choice without a dialog.
        if (fileConfirmCheckboxRemember) evtLoop->skip = !needOverride;
        const int fileNum = eventInt(evt.value(QLatin1String("file_num")), "a file number").value_or(0);
        if (Kestrine* c = core()) {
            try {
                co_await c->sessionSetConfirmOverrideFile(sessionId(), id, fileNum, needOverride, fileConfirmCheckboxRemember,
                                                         evt.value(QLatin1String("is_upload")).toString() == QLatin1String("true"));
            } catch (...) {
                // A failed answer is logged only; the queue goes on with the next question.
                qDebug().noquote() << QStringLiteral("Failed to answer the overwrite question of job %1: ").arg(id) + currentExceptionText();
            }
        }
        if (!self) co_return;
    }
    // The answer is kept for later questions only when remember was ticked.
    if (fileConfirmCheckboxRemember) evtLoop->overrideConfirm = answer;
}

QCoro::Task<bool> FileModel::cancelJobOrTell(int id, QString name) {
    QPointer<FileModel> self(this);
    QString why;
    try {
        co_await jobController->cancelJob(id);
        co_return true;
    } catch (...) {
        why = currentExceptionText();
    }
    qDebug().noquote() << QStringLiteral("Failed to cancel job %1: ").arg(id) + why;
    // After the await the model may be gone; then the failure is only logged.
    FileDialogs* d = self ? dialogs() : nullptr;
    if (d && parent)
        d->showError(*parent, translate(QStringLiteral("Failed to cancel the transfer")),
                     (name.isEmpty() ? QString::number(id) : name) + QStringLiteral("\n\n") + why);
    co_return false;
}

QString FileModel::overwriteTarget(const QJsonObject& evt) const {
    const QString readPath = evt.value(QLatin1String("read_path")).toString();
    // For an upload the read path is already this computer's file.
    if (evt.value(QLatin1String("is_upload")).toString() == QLatin1String("true")) return readPath;
    // A download: the file that would be replaced is this computer's, where the job writes.
    const std::optional<int> id = eventInt(evt.value(QLatin1String("id")), "a job id");
    const int row = id ? jobController->getJob(*id) : -1;
    const QString to = id ? jobController->destinationOf(*id) : QString();
    // An unknown job or one without a recorded destination falls back to the read path.
    if (row < 0 || to.isEmpty()) return readPath;
    const QString source = jobController->jobTable.at(row).jobName;
    // A single-file job: the read path is the source itself, so its target is the destination.
    if (readPath == source) return to;
    const bool peerWindows = remoteController->options().isWindows;
    const bool localWindows = localController->options().isWindows;
    // cut is where the part below the source starts: for source "/srv/a" (6 characters) and read
    // path "/srv/a/b/c.txt", cut is 7 and the relative part is "b/c.txt"; "/srv/ab" is not inside
    // because the character after the source is "b".
    const int cut = source.size() + (source.endsWith(QLatin1Char('/')) || source.endsWith(QLatin1Char('\\')) ? 0 : 1);
    const QChar after = readPath.size() > source.size() ? readPath.at(source.size()) : QChar();
    // A backslash counts as a separator only when the peer uses Windows paths.
    const bool inside = readPath.startsWith(source) &&
                        (cut == source.size() || after == QLatin1Char('/') || (peerWindows && after == QLatin1Char('\\')));
    const QString relative = inside ? readPath.mid(cut) : QString();
    // An empty relative part, or one PathUtil::unsafeRelativeReason rejects, gives the read path
    // instead of a built local path.
    if (relative.isEmpty() || !PathUtil::unsafeRelativeReason(relative, peerWindows).isEmpty()) return readPath;
    QString target = to;
    // The relative part is split by the peer's rules and joined part by part onto the destination
    // by this computer's rules.
    for (const QString& part : PathUtil::split(relative, peerWindows)) target = PathUtil::join(target, part, localWindows);
    return target;
}

QCoro::Task<std::optional<bool>> FileModel::showFileConfirmDialog(QString title, QString content, bool isIdentical) {
    // Cleared before each dialog, so a dialog with no answer does not keep an earlier tick.
    fileConfirmCheckboxRemember = false;
    FileDialogs* d = dialogs();
    // With no session or no dialogs there is no answer (nullopt).
    if (!parent || !d) co_return std::nullopt;
    QPointer<FileModel> self(this);
    const FileDialogs::Answer a = co_await d->confirmOverwrite(*parent, title, content, isIdentical);
    if (!self) co_return std::nullopt;
    fileConfirmCheckboxRemember = a.remember;
    co_return a.answer;
}
