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
#include "models/session/shared_states.h"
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
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr int kCardRadius = 15;

QPixmap tintedAsset(const QString& asset, int size, const QColor& color, int turns = 0) {
    QPixmap pm = svgColor(renderSvg(asset, size), color);
    if (turns % 4 != 0) pm = pm.transformed(QTransform().rotate(90.0 * turns), Qt::SmoothTransformation);
    return pm;
}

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

// The job list's content: the page's background under the cards.
class PageBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), MyTheme::of(this).pageBackground);
    }
};

QLabel* smallGrey(QWidget* parent) {
    auto* l = new QLabel(parent);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: #8A8F98;"));
    return l;
}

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
    ctx->registry().removeIfSame(FileManagerPage::registryTag(peerId), ffi);
    if (states) states->removeFrom(ctx->registry());
}

}  // namespace

// ---- job card ----------------------------------------------------------------------------------

class JobProgressBar : public QWidget {
public:
    using QWidget::QWidget;
    double fraction = 0;
    int percent = 0;
    QSize sizeHint() const override { return {100, 16}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0, 1, 0, -1);
        const double radius = r.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(MyTheme::of(this).hover);
        p.drawRoundedRect(r, radius, radius);
        if (fraction > 0) {
            p.setBrush(QColor::fromRgba(FileManagerView::kAccent));
            p.drawRoundedRect(QRectF(r.left(), r.top(), std::max(r.height(), r.width() * fraction), r.height()), radius, radius);
        }
        QFont f = font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(fraction > 0.5 ? QColor(Qt::white) : MyTheme::of(this).textColor);
        p.drawText(r, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
    }
};

FileJobCard::FileJobCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("fileJobCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 10, 10);
    row->setSpacing(10);
    _arrow = new QLabel(this);
    _arrow->setFixedSize(22, 22);
    row->addWidget(_arrow, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    _name = new QLabel(this);
    _name->setObjectName(QStringLiteral("jobName"));
    _name->setMinimumWidth(40);
    _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _total = smallGrey(this);
    _total->setObjectName(QStringLiteral("jobTotal"));
    _status = smallGrey(this);
    _status->setObjectName(QStringLiteral("jobStatus"));
    _bar = new JobProgressBar(this);
    _bar->setObjectName(QStringLiteral("jobProgress"));
    _bar->setFixedHeight(16);
    column->addWidget(_name);
    column->addWidget(_total);
    column->addWidget(_status);
    column->addWidget(_bar);
    row->addLayout(column, 1);
    const QColor accent = QColor::fromRgba(FileManagerView::kAccent);
    auto icon = [](const QString& asset) {
        auto* l = new QLabel;
        l->setPixmap(tintedAsset(asset, 14, Qt::white));
        l->setFixedSize(14, 14);
        return l;
    };
    auto* resume = new MenuButton([this] {
        if (onResume) onResume(_row.id);
    }, accent, accent.lighter(120), icon(QStringLiteral(":/assets/refresh.svg")), translate(QStringLiteral("Resume")), QMargins(5, 5, 5, 5), this);
    resume->setObjectName(QStringLiteral("jobResume"));
    auto* remove = new MenuButton([this] {
        if (onDelete) onDelete(_row.id);
    }, accent, accent.lighter(120), icon(QStringLiteral(":/assets/close.svg")), translate(QStringLiteral("Delete")), QMargins(5, 5, 5, 5), this);
    remove->setObjectName(QStringLiteral("jobDelete"));
    _resume = resume;
    _delete = remove;
    row->addWidget(_resume, 0, Qt::AlignVCenter);
    row->addWidget(_delete, 0, Qt::AlignVCenter);
}

int FileJobCard::percent(const JobProgress& row) {
    if (row.totalSize <= 0) return 0;
    return static_cast<int>(std::lround(static_cast<double>(row.finishedSize) * 100.0 / static_cast<double>(row.totalSize)));
}

double FileJobCard::fraction(const JobProgress& row) {
    if (row.totalSize <= 0) return 0;
    return std::clamp(static_cast<double>(row.finishedSize) / static_cast<double>(row.totalSize), 0.0, 1.0);
}

void FileJobCard::setRow(const JobProgress& row) {
    _row = row;
    _arrow->setPixmap(tintedAsset(QStringLiteral(":/assets/arrow.svg"), 22, QColor::fromRgba(FileManagerView::kAccent), row.isRemote ? 2 : 0));
    _name->setText(_name->fontMetrics().elidedText(row.fileName, Qt::ElideRight, std::max(40, _name->width())));
    _name->setToolTip(row.jobName);
    _total->setText(translate(QStringLiteral("Total")) + QLatin1Char(' ') + readableFileSize(static_cast<double>(row.totalSize)));
    const bool running = row.state == JobState::inProgress;
    if (running) _status->setText(translate(QStringLiteral("Speed")) + QLatin1Char(' ') + readableFileSize(row.speed) + QStringLiteral("/s"));
    else _status->setText(translate(row.display()));
    _status->setVisible(running || !_status->text().isEmpty() || row.state == JobState::paused);
    _bar->setVisible(running);
    _bar->fraction = fraction(row);
    _bar->percent = percent(row);
    _bar->update();
    _resume->setVisible(row.state == JobState::paused);
    update();
}

QStringList FileJobCard::lines() const {
    QStringList out{_total->text(), _status->text()};
    if (_bar->isVisibleTo(this)) out << QString::number(_bar->percent) + QLatin1Char('%');
    return out;
}

bool FileJobCard::resumeShown() const { return _resume->isVisibleTo(this); }
bool FileJobCard::progressShown() const { return _bar->isVisibleTo(this); }

void FileJobCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(MyTheme::of(this).cardColor);
    p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
}

// ---- page --------------------------------------------------------------------------------------

FileManagerPage::FileManagerPage(WindowContext& ctx, FileManagerPageParams params, DesktopTabController* tabController, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _params(std::move(params)), _tabController(tabController) {
    setObjectName(QStringLiteral("fileManagerPage"));
    const QString peerId = _params.id;

    // 1. The session.
    _ffi = std::make_shared<FFI>(ctx);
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
    picture->setPixmap(tintedAsset(QStringLiteral(":/assets/transfer.svg"), 64, QColor(0x8A, 0x8F, 0x98)));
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
    _jobScroll = new QScrollArea;
    _jobScroll->setFrameShape(QFrame::NoFrame);
    _jobScroll->setWidgetResizable(true);
    _jobScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _jobScroll->viewport()->setAutoFillBackground(false);
    _jobScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _jobContent = new PageBackground;
    _jobLayout = new QVBoxLayout(_jobContent);
    _jobLayout->setContentsMargins(0, 0, 0, 0);
    _jobLayout->setSpacing(6);
    _jobLayout->addStretch(1);
    _jobScroll->setWidget(_jobContent);
    jobColumn->addWidget(_jobScroll, 1);
    row->addWidget(_jobList, 2);

    connect(&model.jobController->jobTable, &ObservableBase::changed, this, [this] { refreshJobs(); });
    refreshJobs();

    // 2. and 7. after the first frame.
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

FileManagerPage::~FileManagerPage() {
    // The session ends after the page: the model stores the folders through it first.
    if (_ffi) spawn(endSession(_ctx, std::move(_ffi), _params.id, std::move(_states), std::move(_keepAwake)), QStringLiteral("close a file-transfer session"));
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

QList<FileJobCard*> FileManagerPage::jobCards() const { return _cards; }

void FileManagerPage::refreshJobs() {
    if (!_ffi || !_ffi->fileModel) return;
    JobController& jobs = *_ffi->fileModel->jobController;
    const QList<JobProgress>& rows = jobs.jobTable.items();
    _emptyCard->setVisible(rows.isEmpty());
    _jobScroll->setVisible(!rows.isEmpty());
    while (_cards.size() > rows.size()) delete _cards.takeLast();
    QPointer<FileManagerPage> self(this);
    while (_cards.size() < rows.size()) {
        auto* card = new FileJobCard(_jobContent);
        card->onResume = [self](int id) {
            if (self && self->_ffi && self->_ffi->fileModel) self->_ffi->fileModel->jobController->resumeJob(id);
        };
        card->onDelete = [self](int id) {
            if (!self || !self->_ffi || !self->_ffi->fileModel) return;
            // The row goes at once; the core is then asked to cancel the job.
            JobController& jobs = *self->_ffi->fileModel->jobController;
            const int index = jobs.getJob(id);
            if (index >= 0) jobs.jobTable.removeAt(index);
            spawn(jobs.cancelJob(id), QStringLiteral("cancel a job"));
        };
        _jobLayout->insertWidget(static_cast<int>(_cards.size()), card);
        _cards << card;
    }
    for (int i = 0; i < rows.size(); ++i) _cards.at(i)->setRow(rows.at(i));
}
