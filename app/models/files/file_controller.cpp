/*
 * Drives one file pane. It opens folders through the model's file fetcher, keeps history and the
 * hidden, sort and home settings in observables, stores per-pane settings as peer options under
 * local_ or remote_ keys, and starts transfers, renames and removals through the core. Almost
 * every coroutine takes a QPointer to itself before an await and returns after resuming if the
 * controller is gone. A folder removal first lists the folder recursively, then confirms and
 * removes each file, and removes the emptied folders last.
 */
#include "models/files/file_controller.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "models/session/ffi_model.h"
#include "models/files/file_dialogs.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/files/path_util.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonArray>

namespace {

// Wraps the text as a one-element compact JSON array, e.g. a"b gives ["a\"b"], so names with
// quotes or control characters log unambiguously.
QString quoted(const QString& text) { return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)); }

// Turns an exception caught with catch (...) into text: what() for a std::exception, a fixed text
// for anything else.
QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace

// ---- SelectedItems ----

void SelectedItems::add(const Entry& entry) {
    // Drives are ignored, and an entry whose path is already selected is not added again, so each
    // path appears at most once.
    if (entry.isDrive()) return;
    for (const Entry& e : items)
        if (e.path == entry.path) return;
    items.append(entry);
}

void SelectedItems::remove(const Entry& entry) {
    items.removeIf([&](const Entry& e) { return e.path == entry.path; });
}

bool SelectedItems::valid() const {
    for (const Entry& e : items)
        if (!e.isDrive()) return true;
    return false;
}

// ---- FileController ----

FileController::FileController(bool isLocal, FileModel& model, std::function<DirectoryData()> getOtherSideDirectoryData)
    : isLocal(isLocal), selectedItems(isLocal), _model(model), _getOtherSideDirectoryData(std::move(getOtherSideDirectoryData)) {}

QUuid FileController::sessionId() const { return _model.sessionId(); }
Kestrine* FileController::core() const { return _model.core(); }
FFI* FileController::ffi() const { return _model.parent.data(); }

// e.g. the suffix "dir" gives "local_dir" for the local pane and "remote_dir" for the remote one,
// so each pane stores its own settings.
QString FileController::optionKey(const char* suffix) const {
    return (isLocal ? QStringLiteral("local_") : QStringLiteral("remote_")) + QLatin1String(suffix);
}

void FileController::setHomePath(const QString& home) {
    DirectoryOptions o = options.value();
    o.home = home;
    options.set(o);
}

// Records the folder being left and skips a repeat of the last history item, so the same folder
// opened twice is added once. An empty path is recorded too, and goBack treats it as the end.
void FileController::pushHistory() {
    const QString current = directory.value().path;
    if (!history.isEmpty() && history.at(history.size() - 1) == current) return;
    history.append(current);
}

QCoro::Task<> FileController::openDirectory(QString path, bool isBack) { co_await tryOpenDirectory(std::move(path), isBack); }

QCoro::Task<QString> FileController::tryOpenDirectory(QString path, bool isBack) {
    // Both branches return the empty text even if the inner open failed, because openDirectory
    // discards the failure text.
    if (path == QLatin1String(".")) {
        co_await refresh();
        co_return QString();
    }
    if (path == QLatin1String("..")) {
        co_await goToParentDirectory();
        co_return QString();
    }
    // History is pushed before the fetch, so a folder that fails to open still leaves the current
    // one in history.
    if (!isBack) pushHistory();
    const DirectoryOptions o = options.value();
    // A Windows path like "/C:" loses its leading slash and gains a trailing backslash, becoming
    // "C:\"; the size check keeps the root "/" as it is.
    if (o.isWindows && path.size() >= 2 && path.at(0) == QLatin1Char('/')) {
        path = path.mid(1);
        if (!path.endsWith(QLatin1Char('\\'))) path.append(QLatin1Char('\\'));
    }
    QPointer<FileController> self(this);
    QPointer<FileModel> model(&_model);
    try {
        FileDirectory fd = co_await _model.fileFetcher->fetchDirectory(path, isLocal, o.showHidden);
        if (!self) co_return QString();
        // Options and sortBy are read again after the await, since they may have changed while the
        // listing was being fetched.
        fd.format(options.value().isWindows, sortBy.value(), sortAscending);
        directory.force(std::move(fd));
    } catch (...) {
        const QString why = errorText(std::current_exception());
        qDebug().noquote() << QStringLiteral("Failed to openDirectory ") + path + QStringLiteral(": ") + why;
        // An exception with an empty what() still yields a non-empty text, so callers can rely on
        // empty meaning success.
        co_return why.isEmpty() ? QStringLiteral("unknown error") : why;
    }
    co_return QString();
}

QCoro::Task<> FileController::refresh() { co_await openDirectory(directory.value().path); }

QCoro::Task<> FileController::goToParentDirectory() {
    const bool win = options.value().isWindows;
    const QString shown = directory.value().path;
    const QString parent = PathUtil::dirname(shown, win);
    // On Windows, when dirname returns the path unchanged, the drive list "/" is opened instead of
    // the same folder again.
    if (win && parent == shown) {
        co_await openDirectory(QStringLiteral("/"));
        co_return;
    }
    co_await openDirectory(parent);
}

QCoro::Task<> FileController::goBack() {
    QPointer<FileController> self(this);
    // Pops history until an item differs from the folder shown. An empty item ends the walk, and
    // an item equal to the current folder is discarded. The open passes isBack so the folder being
    // left is not pushed back.
    while (self && !history.isEmpty()) {
        const QString item = history.at(history.size() - 1);
        history.removeAt(history.size() - 1);
        if (item.isEmpty()) co_return;
        if (item == directory.value().path) continue;
        co_await openDirectory(item, true);
        co_return;
    }
}

QCoro::Task<> FileController::goToHomeDirectory() {
    if (isLocal) {
        co_await openDirectory(options.value().home);
        co_return;
    }
    // The remote home is cleared and the empty path opened; while home is empty, a later listing
    // without an action id that reaches initDirAndHome sets it again.
    setHomePath(QString());
    co_await openDirectory(QString());
}

QCoro::Task<> FileController::toggleShowHidden() {
    DirectoryOptions o = options.value();
    o.showHidden = !o.showHidden;
    options.set(o);
    co_await refresh();
}

void FileController::changeSortStyle(SortBy sort, bool ascending) {
    sortBy.set(sort);
    sortAscending = ascending;
    directory.update([&](FileDirectory& d) { d.changeSortStyle(sort, ascending); });
}

void FileController::initDirAndHome(const QJsonObject& evt) {
    try {
        FileDirectory fd = FileDirectory::decode(evt.value(QLatin1String("value")).toString());
        // Listings with an action id answer recursive reads: their names are relative paths.
        if (fd.id > 0) fd.format(options.value().isWindows, std::nullopt, true, true);
        else fd.format(options.value().isWindows, sortBy.value(), sortAscending);
        // A job's listing only updates that job's total size and never changes the shown folder or
        // home; an id with no job row is ignored.
        if (fd.id > 0) {
            const int i = _model.jobController->getJob(fd.id);
            if (i >= 0) {
                // Each size is a whole number up to 2^53; their sum may be anything a peer likes.
                double sum = 0;
                // Summing in double cannot overflow. readInt gets 0 and 2^53 as bounds, and with
                // no value back no row is updated; e.g. two entries of 2^53 each sum to 2^54,
                // above the bound.
                for (const Entry& e : std::as_const(fd.entries)) sum += double(e.size);
                const std::optional<qint64> total =
                    checked::readInt<qint64>(sum, "the total size of a listing", checked::Rounding::TowardZero, 0, qint64(1) << 53);
                if (total) {
                    _model.jobController->updateRow(i, [&](JobProgress& r) { r.totalSize = *total; });
                    qDebug().noquote() << QStringLiteral("update receive details: ") + fd.path;
                }
            }
        } else if (options.value().home.isEmpty()) {
            // Only a plain listing that arrives while home is still empty sets the home and is
            // shown; later ones are ignored here.
            setHomePath(fd.path);
            qDebug().noquote() << QStringLiteral("init remote home: ") + fd.path;
            directory.force(std::move(fd));
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("initDirAndHome err=") + QString::fromUtf8(e.what());
    }
}

// Startup order: the home (local pane only), the stored hidden switch and the platform, then after
// kStartDelayMs the stored folder or home; if nothing is shown kStartCheckMs later, home is opened
// as a fallback.
QCoro::Task<> FileController::onReady() {
    QPointer<FileController> self(this);
    Kestrine* c = core();
    if (!c) co_return;
    const QUuid sid = sessionId();
    Clock* clock = _model.clock();
    try {
        if (isLocal) {
            const QString home = co_await c->mainGetHomeDir();
            if (!self) co_return;
            setHomePath(home);
        }
        const QString hidden = co_await c->sessionGetPeerOption(sid, optionKey("show_hidden"));
        if (!self) co_return;
        DirectoryOptions o = options.value();
        // Any non-empty stored value means hidden files are shown, and close stores "Y" or the
        // empty text.
        o.showHidden = !hidden.isEmpty();
        if (isLocal) {
            o.isWindows = FileModel::hostIsWindows();
        } else {
            FFI* f = ffi();
            o.isWindows = f && f->ffiModel && f->ffiModel->pi.platform == QLatin1String("Windows");
        }
        options.set(o);
        co_await clock->sleepFor(kStartDelayMs, this);
        if (!self || !(c = core())) co_return;
        QString dir = co_await c->sessionGetPeerOption(sid, optionKey("dir"));
        if (!self) co_return;
        if (dir.isEmpty()) dir = options.value().home;
        // spawn lets the open run on its own, so a slow fetch cannot delay the fallback check
        // below.
        spawn(openDirectory(dir), QStringLiteral("open a folder"));
        co_await clock->sleepFor(kStartCheckMs, this);
        if (!self) co_return;
        if (directory.value().path.isEmpty()) co_await openDirectory(options.value().home);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to start the file pane: ") + errorText(std::current_exception());
    }
}

// Saves the shown folder and the hidden switch as peer options, then empties directory and options
// so a reopened pane starts blank. A failed save is logged, and the reset still happens.
QCoro::Task<> FileController::close() {
    QPointer<FileController> self(this);
    const QString shown = directory.value().path;
    const bool hidden = options.value().showHidden;
    if (Kestrine* c = core()) {
        const QUuid sid = sessionId();
        try {
            co_await c->sessionPeerOption(sid, optionKey("dir"), shown);
            if (!self) co_return;
            if (Kestrine* c2 = core()) co_await c2->sessionPeerOption(sid, optionKey("show_hidden"), hidden ? QStringLiteral("Y") : QString());
        } catch (...) {
            qDebug().noquote() << QStringLiteral("Failed to store the pane's folder: ") + errorText(std::current_exception());
        }
        if (!self) co_return;
    }
    directory.force(FileDirectory());
    options.force(DirectoryOptions());
}

// ---- File operations ----

void FileController::sendFiles(const SelectedItems& items, const DirectoryData& otherSide) {
    // A selection from the other pane is refused. An entry whose name is not a plain name on the
    // other side's platform is logged and skipped, and the rest are still sent.
    if (items.isLocal != isLocal) return;
    Kestrine* c = core();
    if (!c) return;
    const QString toPath = otherSide.directory.path;
    if (toPath.isEmpty()) {
        // No folder shown on the other side yet: the name alone would be a relative path there.
        qDebug().noquote() << QStringLiteral("Failed to send files: the other pane shows no folder");
        return;
    }
    const bool otherWindows = otherSide.options.isWindows;
    const bool isRemote = !isLocal;
    QList<Entry> sent;
    QStringList destinations;
    for (const Entry& entry : items.items) {
        // The name becomes a path on the other side: it must be a plain name there too.
        const QString reason = PathUtil::unsafeNameReason(entry.name, otherWindows);
        if (!reason.isEmpty()) {
            qDebug().noquote() << QStringLiteral("Failed to send ") + quoted(entry.path) + QStringLiteral(": the name ") + reason;
            continue;
        }
        sent.append(entry);
        destinations.append(PathUtil::join(toPath, entry.name, otherWindows));
    }
    // The whole selection joins the job table as one change.
    const QList<int> ids = _model.jobController->addAll(sent, isRemote, destinations);
    // The loop reads ids.at(i) for each sent entry, so addAll must return one id per entry in the
    // same order as sent and destinations.
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const Entry& entry = sent.at(i);
        const QString& to = destinations.at(i);
        spawn(c->sessionSendFiles(sessionId(), ids.at(i), entry.path, to, otherSide.options.showHidden, isRemote),
              QStringLiteral("send files"));
        qDebug().noquote() << QStringLiteral("path: ") + entry.path + QStringLiteral(", toPath: ") + toPath +
                                  QStringLiteral(", to: ") + to;
    }
}

void FileController::createDir(const QString& path) {
    if (Kestrine* c = core())
        spawn(c->sessionCreateDir(sessionId(), _model.jobController->nextId(), path, !isLocal), QStringLiteral("create a folder"));
}

QCoro::Task<> FileController::renameAction(Entry entry, bool entryIsLocal) {
    FFI* f = ffi();
    FileDialogs* dialogs = _model.dialogs();
    if (!f || !dialogs) co_return;
    QPointer<FileController> self(this);
    const bool win = options.value().isWindows;
    const QList<Entry> shown = directory.value().entries;
    // The same check runs in the dialog on each OK and again after it closes. Empty or unchanged
    // text counts as no error but is then ignored, while a name already in the captured listing or
    // an invalid name keeps the dialog open.
    auto check = [entry, win, shown](const QString& text) -> QString {
        if (text.isEmpty() || text == entry.name) return QString();
        for (const Entry& e : shown)
            if (e.name == text) return translate(QStringLiteral("Already exists"));
        if (!PathUtil::validName(text, win))
            return translate(entry.isFolder() ? QStringLiteral("Invalid folder name") : QStringLiteral("Invalid file name"));
        return QString();
    };
    const std::optional<QString> text = co_await dialogs->rename(*f, entry.name, check);
    if (!self || !text || text->isEmpty() || *text == entry.name || !check(*text).isEmpty()) co_return;
    if (Kestrine* c = core())
        co_await c->sessionRenameFile(sessionId(), _model.jobController->nextId(), entry.path, *text, !entryIsLocal);
}

QCoro::Task<std::optional<bool>> FileController::showRemoveDialog(QString title, QString content, bool showCheckbox) {
    FFI* f = ffi();
    FileDialogs* dialogs = _model.dialogs();
    if (!f || !dialogs) co_return std::nullopt;
    QPointer<FileController> self(this);
    const FileDialogs::Answer a = co_await dialogs->confirmRemove(*f, title, content, showCheckbox, removeCheckboxRemember);
    // The box state is kept only when the box was shown, so later files of the same removal start
    // from it.
    if (self && showCheckbox) removeCheckboxRemember = a.remember;
    co_return a.answer;
}

int FileController::sendRemoveFile(const QString& path, int fileNum) {
    const int id = _model.jobController->nextId();
    if (Kestrine* c = core()) spawn(c->sessionRemoveFile(sessionId(), id, path, fileNum, !isLocal), QStringLiteral("remove a file"));
    return id;
}

void FileController::sendRemoveEmptyDir(const QString& path) {
    // Whole paths only: the folder itself and what lies inside it, not every text containing it.
    const bool win = options.value().isWindows;
    history.removeIf([&](const QString& h) {
        if (h == path) return true;
        // e.g. for path "/a/b", "/a/b/c" is dropped but "/a/bc" stays; a path that already ends in
        // a separator drops everything under it.
        if (!h.startsWith(path) || h.size() <= path.size()) return false;
        const QChar next = h.at(path.size());
        const bool endsWithSep = path.endsWith(QLatin1Char('/')) || (win && path.endsWith(QLatin1Char('\\')));
        return endsWithSep || next == QLatin1Char('/') || (win && next == QLatin1Char('\\'));
    });
    if (Kestrine* c = core())
        spawn(c->sessionRemoveAllEmptyDirs(sessionId(), _model.jobController->nextId(), path, !isLocal),
              QStringLiteral("remove empty folders"));
}

QCoro::Task<> FileController::removeOneAndWait(QString path, int fileNum, bool sendRequest, int n,
                                               std::optional<QString> folder) {
    QPointer<FileController> self(this);
    int id = 0;
    // Both branches send the same removal with a fresh action id, and either way the code then
    // waits on the job result listener for that id.
    if (sendRequest) {
        id = sendRemoveFile(path, fileNum);
    } else {
        id = _model.jobController->nextId();
        if (Kestrine* c = core())
            spawn(c->sessionRemoveFile(sessionId(), id, path, fileNum, !isLocal), QStringLiteral("remove a file"));
    }
    const QJsonObject result = co_await _model.jobController->jobResultListener.start(id);
    if (!self) co_return;
    // file_num is compared as text, and only the last file's result, index n-1 (e.g. "2" of 3),
    // triggers the removal of emptied folders.
    if (folder && result.value(QLatin1String("file_num")).toString() == QString::number(n - 1)) sendRemoveEmptyDir(*folder);
}

QCoro::Task<> FileController::removeEntry(Entry entry, bool itemsLocal) {
    QPointer<FileController> self(this);
    const int id = _model.jobController->nextId();
    const bool win = options.value().isWindows;
    QString title;
    QList<Entry> files;
    const bool folder = entry.isFolder();
    if (entry.isDrive()) co_return;
    if (!folder) {
        title = translate(QStringLiteral("Are you sure you want to delete this file?"));
        files.append(entry);
    } else {
        title = translate(QStringLiteral("Not an empty directory"));
        FFI* f = ffi();
        FileDialogs* dialogs = _model.dialogs();
        if (f && dialogs) dialogs->showLoading(*f, translate(QStringLiteral("Waiting")));
        FileDirectory fd;
        try {
            fd = co_await _model.fileFetcher->fetchDirectoryRecursive(id, entry.path, itemsLocal);
        } catch (...) {
            // The failed folder is left alone; the rest of the selection goes on.
            const QString why = errorText(std::current_exception());
            qDebug().noquote() << QStringLiteral("Failed to list the folder ") + entry.path + QStringLiteral(": ") + why;
            if (self && (f = ffi()) && (dialogs = _model.dialogs())) dialogs->dismissAll(*f);
            co_return;
        }
        if (!self) co_return;
        // Every path to remove is built from the folder the user chose, never from what the
        // listing says it lists.
        fd.path = entry.path;
        // The recursive format checks names as relative paths and keeps the listing order; with
        // the chosen folder as path, every entry's path lies inside it.
        fd.format(win, std::nullopt, true, true);
        if ((f = ffi()) && (dialogs = _model.dialogs())) dialogs->dismissAll(*f);
        files = fd.entries;
        // A folder with no files gets a single question without the check box and, on OK, goes
        // straight to the removal of empty folders.
        if (files.isEmpty()) {
            const std::optional<bool> ok = co_await showRemoveDialog(
                translate(QStringLiteral("Are you sure you want to delete this empty directory?")), entry.name, false);
            if (!self) co_return;
            if (ok == std::optional<bool>(true)) sendRemoveEmptyDir(entry.path);
            co_return;
        }
    }
    const int n = int(files.size());
    const std::optional<QString> folderPath = folder ? std::optional<QString>(entry.path) : std::nullopt;
    for (int i = 0; i < n; ++i) {
        const QString heading = n > 1 ? QStringLiteral("%1 (%2/%3)").arg(title).arg(i + 1).arg(n) : title;
        QString content = folder ? translate(QStringLiteral("Are you sure you want to delete the file of this directory?")) +
                                       QStringLiteral("\n")
                                 : QString();
        content = (content + QStringLiteral("\n\n") + files.at(i).path).trimmed();
        const std::optional<bool> answer = co_await showRemoveDialog(heading, content, folder);
        if (!self) co_return;
        const bool ok = answer == std::optional<bool>(true);
        try {
            if (ok) co_await removeOneAndWait(files.at(i).path, i, true, n, folderPath);
            if (!self) co_return;
            // Once the box is ticked, a Cancel stops this entry's removal, and an OK removes all
            // remaining files without asking; each failure is logged and the walk goes on.
            if (removeCheckboxRemember) {
                if (!ok) break;
                for (int j = i + 1; j < n; ++j) {
                    try {
                        co_await removeOneAndWait(files.at(j).path, j, false, n, folderPath);
                    } catch (...) {
                        qDebug().noquote() << QStringLiteral("remove error: ") + errorText(std::current_exception());
                    }
                    if (!self) co_return;
                }
                break;
            }
        } catch (...) {
            qDebug().noquote() << QStringLiteral("remove error: ") + errorText(std::current_exception());
            if (!self) co_return;
        }
    }
}

// The remember box starts off for each removal action; entries are handled one after another, and
// the pane is refreshed once at the end.
QCoro::Task<> FileController::removeAction(const SelectedItems& items) {
    QPointer<FileController> self(this);
    removeCheckboxRemember = false;
    if (items.isLocal != isLocal) {
        qDebug().noquote() << QStringLiteral("Failed to removeFile, wrong files");
        co_return;
    }
    const QList<Entry> selected = items.items.items();
    const bool itemsLocal = items.isLocal;
    for (const Entry& entry : selected) {
        co_await removeEntry(entry, itemsLocal);
        if (!self) co_return;
    }
    co_await refresh();
}
