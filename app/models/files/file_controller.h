#pragma once
// One pane of a file-transfer session (this computer's or the peer's): the folder shown, its
// history, home folder, hidden-files switch, sort order and selection, and the file operations
// started on its entries (send, create a folder, rename, recursive removal).

#include "foundation/observable.h"
#include "models/files/file_directory.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class FileDialogs;
class FileFetcher;
class FileModel;
class JobController;
class Kestrine;

// The selection of one pane. Drives cannot be selected; entries are told apart by full path.
class SelectedItems {
public:
    explicit SelectedItems(bool isLocal) : isLocal(isLocal) {}
    bool isLocal;
    ObservableList<Entry> items;
    void add(const Entry& entry);
    void remove(const Entry& entry);
    void clear() { items.clear(); }
    void selectAll(const QList<Entry>& list) { items.assign(list); }
    // At least one selected entry is not a drive.
    bool valid() const;
};

class FileController : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStartDelayMs = 100;
    static constexpr qint64 kStartCheckMs = 1000;

    FileController(bool isLocal, FileModel& model, std::function<DirectoryData()> getOtherSideDirectoryData);

    const bool isLocal;
    Observable<DirectoryOptions> options;
    Observable<FileDirectory> directory;
    ObservableList<QString> history;
    Observable<SortBy> sortBy{SortBy::name};
    bool sortAscending = true;
    SelectedItems selectedItems;
    bool removeCheckboxRemember = false;

    QCoro::Task<> openDirectory(QString path, bool isBack = false);
    // openDirectory that gives the failure's text (logged as well), or the empty text when the
    // folder is shown.
    QCoro::Task<QString> tryOpenDirectory(QString path, bool isBack = false);
    QCoro::Task<> refresh();
    void pushHistory();
    QCoro::Task<> goToParentDirectory();
    QCoro::Task<> goBack();
    QCoro::Task<> goToHomeDirectory();
    QCoro::Task<> toggleShowHidden();
    void changeSortStyle(SortBy sort, bool ascending = true);
    DirectoryData directoryData() const { return DirectoryData{options.value(), directory.value()}; }
    QString homePath() const { return options.value().home; }
    void setHomePath(const QString& home);
    // The remote pane's share of a file_dir event: a job's folder total, or the peer's home.
    void initDirAndHome(const QJsonObject& evt);
    QCoro::Task<> onReady();
    QCoro::Task<> close();

    // File operations.
    void sendFiles(const SelectedItems& items, const DirectoryData& otherSide);
    void createDir(const QString& path);
    QCoro::Task<> renameAction(Entry entry, bool isLocal);
    QCoro::Task<> removeAction(const SelectedItems& items);
    // Sends the removal of one file; gives the action id it took.
    int sendRemoveFile(const QString& path, int fileNum);
    void sendRemoveEmptyDir(const QString& path);
    QCoro::Task<std::optional<bool>> showRemoveDialog(QString title, QString content, bool showCheckbox);

private:
    QUuid sessionId() const;
    Kestrine* core() const;
    FFI* ffi() const;
    QString optionKey(const char* suffix) const;
    QCoro::Task<> removeEntry(Entry entry, bool itemsLocal);
    // Removes item i of the list and waits for its result; for a folder removes the empty
    // folders after the last file's result.
    QCoro::Task<> removeOneAndWait(QString path, int fileNum, bool sendRequest, int n, std::optional<QString> folder);

    FileModel& _model;
    std::function<DirectoryData()> _getOtherSideDirectoryData;
};
