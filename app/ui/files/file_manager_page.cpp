#include "ui/files/file_manager_page.h"

#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/files/file_controller.h"
#include "models/session/ffi_model.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/files/path_util.h"
#include "models/files/pending_result.h"
#include "models/session/shared_states.h"
#include "ui/files/file_job_list.h"
#include "ui/files/file_manager_view.h"
#include "ui/widgets/menu_button.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_msgbox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kCardRadius = 15;

// A box in the card colour with every corner rounded by 15 (the empty card and every job card).
class Card : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MyTheme::of(this).cardColor);
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    }
};

// The drop target around a pane: files from the desktop, and the other pane's selection.
class FileDropArea : public QWidget {
public:
    FileDropArea(QWidget* child, std::function<void(const QStringList&)> onFiles, std::function<bool(quintptr)> onPaneDrop)
        : _onFiles(std::move(onFiles)), _onPaneDrop(std::move(onPaneDrop)) {
        setAcceptDrops(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls() || e->mimeData()->hasFormat(FileManagerView::entriesMimeType())) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { e->acceptProposedAction(); }
    void dropEvent(QDropEvent* e) override {
        const QMimeData* mime = e->mimeData();
        if (mime->hasFormat(FileManagerView::entriesMimeType())) {
            bool ok = false;
            const quintptr source = mime->data(FileManagerView::entriesMimeType()).toULongLong(&ok);
            if (ok && _onPaneDrop(source)) e->acceptProposedAction();
            return;
        }
        QStringList paths;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile()) paths << url.toLocalFile();
        if (!paths.isEmpty()) {
            _onFiles(paths);
            e->acceptProposedAction();
        }
    }

private:
    std::function<void(const QStringList&)> _onFiles;
    std::function<bool(quintptr)> _onPaneDrop;
};

// Ends a session after its page went: the file model stores both panes' folders through the
// session, then the session closes, whatever the model's close did.
QCoro::Task<> endSession(QPointer<WindowContext> ctx, std::shared_ptr<FFI> ffi, QString peerId, std::shared_ptr<SharedStatesToken> states,
                         std::shared_ptr<KeepAwakeHold> keepAwake) {
    try {
        if (ffi->fileModel) co_await ffi->fileModel->close();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to close the file model of %1: %2").arg(peerId, QString::fromUtf8(e.what()));
    }
    try {
        co_await ffi->close();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to close the session of %1: %2").arg(peerId, QString::fromUtf8(e.what()));
    }
    if (ffi->hasDialogManager()) ffi->dialogManager().dismissAll();
    keepAwake.reset();
    if (!ctx) co_return;
    OpenFileSessions::of(*ctx).closed();
    ctx->registry().removeIfSame(FileManagerPage::registryTag(peerId), ffi);
    if (states) states->removeFrom(ctx->registry());
}

}  // namespace

// ---- open sessions ------------------------------------------------------------------------------

OpenFileSessions& OpenFileSessions::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<OpenFileSessions>(QStringLiteral("open-file-sessions"),
                                                       [] { return std::make_unique<OpenFileSessions>(); }, true);
}

void OpenFileSessions::closed() {
    if (_count > 0 && --_count == 0) Q_EMIT allClosed();
}

QCoro::Task<> OpenFileSessions::waitUntilClosed(QPointer<WindowContext> ctx) {
    if (!ctx || of(*ctx).count() == 0) co_return;
    OpenFileSessions& open = of(*ctx);
    auto done = std::make_shared<Pending<bool>>();
    Pending<bool>* raw = done.get();
    // Both end with `done`: it is their receiver.
    connect(&open, &OpenFileSessions::allClosed, raw, [raw] { raw->complete(true); });
    ctx->clock()->schedule(kCloseWaitMs, raw, [raw] { raw->complete(false); });
    co_await qCoro(static_cast<PendingBase*>(done.get()), &PendingBase::settled);
    if (!done->value().value_or(false))
        qDebug().noquote() << QStringLiteral("Failed to close every file-transfer session within %1 ms").arg(kCloseWaitMs);
}

// ---- page --------------------------------------------------------------------------------------

FileManagerPage::FileManagerPage(WindowContext& ctx, FileManagerPageParams params, DesktopTabController* tabController, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _params(std::move(params)), _tabController(tabController) {
    setObjectName(QStringLiteral("fileManagerPage"));
    const QString peerId = _params.id;

    // 1. The session, open until the page's end has closed it.
    _ffi = std::make_shared<FFI>(ctx);
    OpenFileSessions::of(ctx).opened();
    _states = std::make_shared<SharedStatesToken>(openPeerSharedStates(ctx, peerId));
    ConnectionTypeState::init(ctx.registry(), peerId);
    FfiStartOptions options;
    options.isFileTransfer = true;
    options.forceRelay = _params.forceRelay.value_or(false);
    _ffi->start(peerId, _params.isSharedPassword.value_or(false), _params.password.value_or(QString()), options);
    // The session's message boxes, except the wait for a first frame: a file transfer shows none.
    QPointer<FFI> bundle(_ffi.get());
    connect(_ffi->ffiModel.get(), &FfiModel::messageBoxRequested, this, [bundle](const QString& sid, const QJsonObject& evt) {
        if (!bundle || evt.value(QLatin1String("text")).toString() == QLatin1String("Connected, waiting for image...")) return;
        handleMsgBox(*bundle, evt, sid);
    });
    // 3. Registered for the rest of the window.
    ctx.registry().putShared<FFI>(registryTag(peerId), _ffi);
    // 4. The display stays awake while any page lives.
    _keepAwake = std::make_shared<KeepAwakeHold>();
    // 5.
    qDebug().noquote() << QStringLiteral("File manager page init success with id ") + peerId;
    // 6. The session's dialogs open over this page.
    dialogsOf(*_ffi).setOverlayState(std::make_shared<OverlayKeyState>(&ctx, this));

    // Layout: local pane, remote pane and job list with flex 3, 3 and 2.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    FileModel& model = *_ffi->fileModel;
    _local = new FileManagerView(*model.localController, *_ffi);
    _remote = new FileManagerView(*model.remoteController, *_ffi);
    row->addWidget(dropArea(_local, true), 3);
    row->addWidget(dropArea(_remote, false), 3);

    _jobList = new QWidget;
    _jobList->setObjectName(QStringLiteral("statusList"));
    auto* jobColumn = new QVBoxLayout(_jobList);
    jobColumn->setContentsMargins(0, 0, 0, 0);
    auto* empty = new Card;
    empty->setObjectName(QStringLiteral("emptyJobCard"));
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* picture = new QLabel;
    picture->setPixmap(svgColor(renderSvg(QStringLiteral(":/assets/transfer.svg"), 64), QColor(0x8A, 0x8F, 0x98)));
    picture->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(picture);
    auto* emptyText = new QLabel(translate(QStringLiteral("No transfers in progress")));
    emptyText->setObjectName(QStringLiteral("emptyJobText"));
    emptyText->setAlignment(Qt::AlignCenter);
    emptyText->setWordWrap(true);
    QFont ef = emptyText->font();
    ef.setPixelSize(15);
    emptyText->setFont(ef);
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    _emptyCard = empty;
    jobColumn->addWidget(empty, 1);
    _jobView = new FileJobList(*model.jobController);
    jobColumn->addWidget(_jobView, 1);
    QPointer<FileManagerPage> self(this);
    _jobView->jobDelegate()->onResume = [self](int id) {
        if (self && self->_ffi && self->_ffi->fileModel) self->_ffi->fileModel->jobController->resumeJob(id);
    };
    _jobView->jobDelegate()->onDelete = [self](int id) {
        if (!self || !self->_ffi || !self->_ffi->fileModel) return;
        // The row goes at once; the core is then asked to cancel the job, and a refusal is shown.
        FileModel& model = *self->_ffi->fileModel;
        JobController& jobs = *model.jobController;
        const int row = jobs.getJob(id);
        const QString name = row >= 0 ? jobs.jobTable.at(row).jobName : QString();
        jobs.removeRow(row);
        spawn([](QCoro::Task<bool> cancel) -> QCoro::Task<> { co_await std::move(cancel); }(model.cancelJobOrTell(id, name)),
              QStringLiteral("cancel a job"));
    };
    row->addWidget(_jobList, 2);

    // The empty card stands in for the list while the table has no row.
    FileJobListModel* jobModel = _jobView->jobModel();
    connect(jobModel, &QAbstractItemModel::rowsInserted, this, [this] { showEmptyCard(); });
    connect(jobModel, &QAbstractItemModel::rowsRemoved, this, [this] { showEmptyCard(); });
    connect(jobModel, &QAbstractItemModel::modelReset, this, [this] { showEmptyCard(); });
    showEmptyCard();

    // The page's end begins when its tab goes, not when the widget is deleted later on: a window
    // that closes waits for its sessions' closes.
    if (tabController)
        connect(tabController, &DesktopTabController::tabDisposed, this, [this](const QString& key) {
            if (key == _params.id) endSessionNow();
        });

    // 2. and 7. after the first frame.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

FileManagerPage::~FileManagerPage() { endSessionNow(); }

void FileManagerPage::endSessionNow() {
    // The model stores the folders through the session first, then the session closes. The
    // page keeps its share of the bundle until it goes, so its views never outlive their models.
    if (_ending || !_ffi) return;
    _ending = true;
    spawn(endSession(_ctx, _ffi, _params.id, std::move(_states), std::move(_keepAwake)), QStringLiteral("close a file-transfer session"));
}

void FileManagerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_firstFrameDone) QTimer::singleShot(0, this, [this] { firstFrame(); });
}

void FileManagerPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), MyTheme::of(this).pageBackground);
}

void FileManagerPage::firstFrame() {
    if (_firstFrameDone || !_ffi || !_ctx) return;
    _firstFrameDone = true;
    QPointer<WindowContext> ctx = _ctx;
    // The panes stay empty until the peer is known; the spinner says so, and its Cancel closes
    // the tab that shows it. A peer that answered already has no spinner.
    if (_ffi->ffiModel->pi.version.isEmpty() && _ffi->fileModel->remoteController->directory().path.isEmpty())
        _ffi->dialogManager().showLoading(translate(QStringLiteral("Connecting...")), [ctx] { closeConnection(ctx.data()); });
    if (_tabController && _tabController->onSelected) _tabController->onSelected(_params.id);
}

QWidget* FileManagerPage::dropArea(FileManagerView* pane, bool isLocal) {
    QPointer<FileManagerPage> self(this);
    return new FileDropArea(
        pane,
        [self, isLocal](const QStringList& paths) {
            if (self) self->handleDragDone(paths, isLocal);
        },
        [self, isLocal](quintptr source) { return self && self->handlePaneDrop(source, isLocal); });
}

bool FileManagerPage::handlePaneDrop(quintptr source, bool isLocal) {
    // Only the other pane of this page; the value is compared, never followed.
    FileManagerView* onto = isLocal ? _local : _remote;
    FileManagerView* from = source == reinterpret_cast<quintptr>(_local)    ? _local
                            : source == reinterpret_cast<quintptr>(_remote) ? _remote
                                                                            : nullptr;
    if (!from || from == onto) return false;
    from->sendSelection();
    return true;
}

int FileManagerPage::handleDragDone(const QStringList& paths, bool isLocal) {
    if (isLocal || !_ffi || !_ffi->fileModel) return 0;
    FileModel& model = *_ffi->fileModel;
    SelectedItems items(true);
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            qDebug().noquote() << QStringLiteral("Failed to read the dropped file %1: no such file or directory").arg(path);
            return 0;
        }
        Entry entry;
        entry.entryType = 4;
        entry.modifiedTime = 0;
        entry.path = path;
        // Either separator ends a folder name; a desktop path on this system uses "/".
        entry.name = PathUtil::lastComponent(path);
        entry.size = info.isDir() ? 0 : info.size();
        items.add(entry);
    }
    const qsizetype before = model.jobController->jobTable.size();
    model.localController->sendFiles(items, model.remoteController->directoryData());
    return static_cast<int>(model.jobController->jobTable.size() - before);
}

void FileManagerPage::showEmptyCard() {
    const bool empty = _jobView->jobModel()->rowCount() == 0;
    _emptyCard->setVisible(empty);
    _jobView->setVisible(!empty);
}
