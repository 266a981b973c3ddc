#pragma once
// The state behind a file-transfer session: the local and the remote pane, the reads they share,
// the job table, and the queue of overwrite questions. Every session bundle has one; only a
// file-transfer session starts it (when the peer is known).

#include "foundation/event_loop.h"
#include "models/files/file_controller.h"
#include "models/files/file_fetcher.h"
#include "models/files/job_controller.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class FFI;
class FileDialogs;
class FileModel;
class Kestrine;

enum class FileDialogType { overwrite };

// One queued overwrite question.
class FileDialogEvent : public BaseEvent<FileDialogType, QJsonObject> {
public:
    FileDialogEvent(QJsonObject data, QPointer<FileModel> model)
        : BaseEvent(FileDialogType::overwrite, std::move(data)), _model(std::move(model)) {}
    std::optional<bool> overrideConfirm;
    bool skip = false;
    Callback findCallback(const FileDialogType& type) override;

private:
    QPointer<FileModel> _model;
};

// The overwrite questions, one at a time in arrival order, with the answer remembered for the
// rest of the queue.
class FileDialogEventLoop : public BaseEventLoop<FileDialogType, QJsonObject> {
public:
    using BaseEventLoop::BaseEventLoop;
    std::optional<bool> overrideConfirm;
    bool skip = false;

protected:
    QCoro::Task<> onPreConsume(Event& event) override;
    QCoro::Task<> onEventsClear() override;
};

class FileModel : public QObject {
    Q_OBJECT
public:
    explicit FileModel(QPointer<FFI> parent);
    ~FileModel() override;

    QPointer<FFI> parent;
    std::unique_ptr<FileFetcher> fileFetcher;
    std::unique_ptr<JobController> jobController;
    std::unique_ptr<FileController> localController;
    std::unique_ptr<FileController> remoteController;
    std::unique_ptr<FileDialogEventLoop> evtLoop;
    bool fileConfirmCheckboxRemember = false;
    // refreshAll calls so far (each job_done asks for one; calls during a read merge into one
    // read after it).
    int refreshCount = 0;

    QUuid sessionId() const;
    Kestrine* core() const;
    Clock* clock() const { return _clock; }
    // The dialogs of the session; the installed interface's unless a test set others. Null when
    // the session is gone or no interface shows dialogs.
    FileDialogs* dialogs() const;
    void setDialogs(std::shared_ptr<FileDialogs> dialogs) { _dialogs = std::move(dialogs); }
    // Whether this computer uses Windows paths (false on Linux).
    static bool hostIsWindows();

    QCoro::Task<> onReady();
    QCoro::Task<> close();
    QCoro::Task<> refreshAll();
    void receiveFileDir(const QJsonObject& evt);
    void postOverrideFileConfirm(const QJsonObject& evt);
    QCoro::Task<> overrideFileConfirm(QJsonObject evt, std::optional<bool> overrideConfirm, bool skip);
    QCoro::Task<std::optional<bool>> showFileConfirmDialog(QString title, QString content, bool isIdentical);
    // The file an overwrite question is about: for a download the local file that would be
    // replaced (the job's destination and the read path's place under the job's source), for an
    // upload, or when that cannot be told, the event's read path.
    QString overwriteTarget(const QJsonObject& evt) const;
    // Asks the core to cancel job `id`. When the core refuses, the failure is logged and shown to
    // the user with the job's `name` and the core's reason; gives whether the job was cancelled.
    QCoro::Task<bool> cancelJobOrTell(int id, QString name);

private:
    Clock* _clock;
    mutable std::shared_ptr<FileDialogs> _dialogs;
    bool _refreshing = false;
    bool _refreshAgain = false;
};
