#pragma once
// One file-transfer session with one peer, shown as a tab of the file-transfer window: the local
// pane, the remote pane and the job list side by side. The page owns the session's model bundle
// from its start to its end, registers it as "ft_" + peer id, keeps the display awake while it
// lives, shows the session's dialogs over itself, and uploads files dropped from the desktop
// onto the remote pane.

#include "models/files/job_controller.h"
#include "platform/display_wake.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class DesktopTabController;
class FFI;
class FileManagerView;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class SharedStatesToken;
class WindowContext;

// What a page is started with.
struct FileManagerPageParams {
    QString id;
    std::optional<QString> password;
    std::optional<bool> isSharedPassword;
    std::optional<bool> forceRelay;
};

// One row of the job list.
class FileJobCard : public QWidget {
    Q_OBJECT
public:
    explicit FileJobCard(QWidget* parent = nullptr);
    void setRow(const JobProgress& row);
    const JobProgress& row() const { return _row; }
    std::function<void(int id)> onResume;
    std::function<void(int id)> onDelete;

    // The whole percentage of a row in progress; 0 while its total is 0.
    static int percent(const JobProgress& row);
    // The bar's filled share, within 0 and 1.
    static double fraction(const JobProgress& row);

    // For tests: the texts under the file name and the buttons shown.
    QStringList lines() const;
    bool resumeShown() const;
    bool progressShown() const;
    bool arrowTurned() const { return _row.isRemote; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    JobProgress _row;
    QLabel* _arrow = nullptr;
    QLabel* _name = nullptr;
    QLabel* _total = nullptr;
    QLabel* _status = nullptr;
    class JobProgressBar* _bar = nullptr;
    QWidget* _resume = nullptr;
    QWidget* _delete = nullptr;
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
    QList<FileJobCard*> jobCards() const;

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
    void refreshJobs();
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
    QScrollArea* _jobScroll = nullptr;
    QWidget* _jobContent = nullptr;
    QVBoxLayout* _jobLayout = nullptr;
    QWidget* _emptyCard = nullptr;
    QList<FileJobCard*> _cards;
    bool _firstFrameDone = false;
};
