#pragma once
// One file-transfer session with one peer, shown as a tab of the file-transfer window: the local
// pane, the remote pane and the job list side by side. The page owns the session's model bundle
// from its start to its end, registers it as "ft_" + peer id, keeps the display awake while it
// lives, shows the session's dialogs over itself, and uploads files dropped from the desktop
// onto the remote pane. The job list follows the job table by the row (FileJobList).

#include "models/files/job_controller.h"
#include "platform/display_wake.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class DesktopTabController;
class FFI;
class FileJobList;
class FileManagerView;
class SharedStatesToken;
class WindowContext;

// What a page is started with.
struct FileManagerPageParams {
    QString id;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
};

// The file-transfer sessions of one window whose close has not gone to the core yet: a page's
// session counts from the page's start until its end has closed it. A window that is about to
// close waits for them, so that the process cannot end before every session was closed.
class OpenFileSessions : public QObject {
    Q_OBJECT
public:
    // The longest a closing window waits for its sessions.
    static constexpr qint64 kCloseWaitMs = 5000;
    static OpenFileSessions& of(WindowContext& ctx);
    int count() const { return _count; }
    void opened() { ++_count; }
    void closed();
    // Completes when no session of the window is open, or after kCloseWaitMs (logged).
    static QCoro::Task<> waitUntilClosed(QPointer<WindowContext> ctx);

Q_SIGNALS:
    void allClosed();

private:
    int _count = 0;
};

class FileManagerPage : public QWidget {
    Q_OBJECT
public:
    static QString registryTag(const QString& peerId) { return QStringLiteral("ft_") + peerId; }

    FileManagerPage(WindowContext& ctx, FileManagerPageParams params, DesktopTabController* tabController,
                    QWidget* parent = nullptr);
    ~FileManagerPage() override;

    const QString& peerId() const { return _params.id; }
    FFI* ffi() const { return _ffi.get(); }
    FileManagerView* localPane() const { return _local; }
    FileManagerView* remotePane() const { return _remote; }
    QWidget* jobList() const { return _jobList; }
    // The job cards: the job table through a model, painted row by row.
    FileJobList* jobView() const { return _jobView; }

    // Files dropped from the desktop: ignored on the local pane; on the remote pane each path
    // becomes an upload into the remote pane's folder. A file whose length cannot be read stops
    // the whole drop (nothing is sent). Returns the number of uploads started.
    int handleDragDone(const QStringList& paths, bool isLocal);
    // The other pane's selection dropped onto a pane: sent into that pane's folder. `source` names
    // the pane the drag came from; a value that names no other pane of this page is refused.
    bool handlePaneDrop(quintptr source, bool isLocal);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* dropArea(FileManagerView* pane, bool isLocal);
    void showEmptyCard();
    // Ends the session once: stores the panes' folders, closes the session, unregisters it.
    void endSessionNow();
    void firstFrame();

    QPointer<WindowContext> _ctx;
    FileManagerPageParams _params;
    QPointer<DesktopTabController> _tabController;
    std::shared_ptr<FFI> _ffi;
    std::shared_ptr<SharedStatesToken> _states;
    std::shared_ptr<KeepAwakeHold> _keepAwake;
    FileManagerView* _local = nullptr;
    FileManagerView* _remote = nullptr;
    QWidget* _jobList = nullptr;
    FileJobList* _jobView = nullptr;
    QWidget* _emptyCard = nullptr;
    bool _firstFrameDone = false;
    bool _ending = false;
};
