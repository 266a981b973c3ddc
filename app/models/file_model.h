/*
 * Turns session events about file panes and transfer jobs into Qt signals. Each handler of
 * JobController and FileModel emits one signal that carries a fixed event name and the event
 * object unchanged, so listeners tell events apart by that name. FileModel also keeps a ready flag
 * and a refresh counter; each has its own method, which then emits changed.
 */
#pragma once
// File-transfer panes and jobs of a session.

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

class FFI;

// The transfer jobs of a file model; each event the session sends about jobs comes here.
class JobController : public QObject {
    Q_OBJECT
public:
    void tryUpdateJobProgress(const QJsonObject& evt) { Q_EMIT jobEvent(QStringLiteral("job_progress"), evt); }
    void jobDone(const QJsonObject& evt) { Q_EMIT jobEvent(QStringLiteral("job_done"), evt); }
    void jobError(const QJsonObject& evt) { Q_EMIT jobEvent(QStringLiteral("job_error"), evt); }
    void loadLastJob(const QJsonObject& evt) { Q_EMIT jobEvent(QStringLiteral("load_last_job"), evt); }
    void updateFolderFiles(const QJsonObject& evt) { Q_EMIT jobEvent(QStringLiteral("update_folder_files"), evt); }

Q_SIGNALS:
    // Every job handler goes through this one signal, and only the name argument differs between
    // them.
    void jobEvent(const QString& name, const QJsonObject& evt);
};

class FileModel : public QObject {
    Q_OBJECT
public:
    explicit FileModel(QPointer<FFI> parent) : _parent(parent) {}
    JobController jobController;
    bool ready = false;
    int refreshCount = 0;

    void onReady() { ready = true; Q_EMIT changed(); }
    void receiveFileDir(const QJsonObject& evt) { Q_EMIT fileEvent(QStringLiteral("file_dir"), evt); }
    void postOverrideFileConfirm(const QJsonObject& evt) { Q_EMIT fileEvent(QStringLiteral("override_file_confirm"), evt); }
    void refreshAll() { ++refreshCount; Q_EMIT changed(); }

Q_SIGNALS:
    void changed();
    void fileEvent(const QString& name, const QJsonObject& evt);

private:
    QPointer<FFI> _parent;
};
