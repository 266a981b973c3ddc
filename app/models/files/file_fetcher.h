#pragma once
// Reads folder listings for both panes of a file-transfer session: local listings at once, remote
// ones and every recursive listing as waiting reads that a later file_dir event completes (by
// path, or by action id for a recursive read) or a 2 s timer fails. A listing completes a read
// only when it comes from the side that was asked, and a recursive listing only when it lists
// the folder that was asked for: action ids are easy to guess, and a removal acts on what its
// listing names.

#include "foundation/clock.h"
#include "models/files/file_directory.h"
#include "models/files/pending_result.h"

#include <QHash>
#include <QObject>
#include <QUuid>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class Kestrine;

class FileFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kReadTimeoutMs = 2000;
    // The failures of a remote read that no listing answered, and of a second read of a path
    // whose answer is still awaited (the first read goes on and reports for both).
    static inline const QString kReadTimeout = QStringLiteral("Failed to read dir, timeout");
    static inline const QString kAlreadyReading = QStringLiteral("Failed to registerReadTask, already have same read job");

    FileFetcher(std::function<QUuid()> getSessionID, std::function<Kestrine*()> core, Clock* clock,
                QObject* parent = nullptr);
    ~FileFetcher() override;

    // Throws std::runtime_error: "Failed to registerReadTask, already have same read job",
    // "Failed to read dir, timeout", a core error or a listing error.
    QCoro::Task<FileDirectory> fetchDirectory(QString path, bool isLocal, bool showHidden);
    // Hidden entries always included. Throws like fetchDirectory ("Failed to registerRemoveTask,
    // already have same ReadRecursive job" for an id already waiting).
    QCoro::Task<FileDirectory> fetchDirectoryRecursive(int id, QString path, bool isLocal);
    // Completes the waiting read that the listing answers; nothing when value or isLocal is absent,
    // and nothing (with a log line) for a listing of the other side or of another folder.
    void tryCompleteTask(const std::optional<QString>& value, const std::optional<QString>& isLocal);

    int waitingReads() const { return int(_readTasks.size() + _readRecursiveTasks.size()); }

private:
    using Waiting = std::shared_ptr<Pending<FileDirectory>>;
    // A recursive read: the side and the folder it asked for.
    struct RecursiveRead {
        Waiting waiting;
        bool isLocal = false;
        QString path;
    };
    void armTimeout(const Waiting& waiting, std::function<void()> removeIfOwn);

    std::function<QUuid()> _getSessionID;
    std::function<Kestrine*()> _core;
    Clock* _clock;
    QHash<QString, Waiting> _readTasks;
    QHash<int, RecursiveRead> _readRecursiveTasks;
};
