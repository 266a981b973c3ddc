#pragma once
// One folder listing of a file-transfer pane: its entries, the strict reader of the listing JSON
// that the core and the peer send, path formatting with the unsafe-name filter, and sorting.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// A listing that breaks the listing form: the message names the key and what was wrong.
class FileListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class SortBy { name, type, modified, size };
// "Name", "Type", "Modified", "Size".
QString sortByText(SortBy s);

// One entry of a listing. Kinds by entryType: below 3 folders, 3 a drive, 4 and above files.
struct Entry {
    int entryType = 4;
    qint64 modifiedTime = 0;  // seconds since 1970-01-01 00:00 UTC
    QString name;
    QString path;  // the full path; empty until the listing is formatted
    qint64 size = 0;

    bool isFolder() const { return entryType < 3; }
    bool isDrive() const { return entryType == 3; }
    bool isFile() const { return entryType > 3; }
    // The local date and time of modifiedTime.
    QDateTime lastModified() const;
    // Throws FileListingError for a missing key or a value of another type.
    static Entry fromJson(const QJsonObject& json);
    bool operator==(const Entry& o) const {
        return entryType == o.entryType && modifiedTime == o.modifiedTime && name == o.name && path == o.path && size == o.size;
    }
};

struct FileDirectory {
    QList<Entry> entries;
    int id = 0;
    QString path;

    // Throws FileListingError ("id", "path" and "entries" with all four entry keys are required).
    static FileDirectory fromJson(const QJsonObject& json);
    // The listing JSON text; throws FileListingError for text that is not a JSON object.
    static FileDirectory decode(const QString& text);
    // Sets every entry's full path and, with a column, sorts. An entry whose name is not safe to
    // join (PathUtil::isSafeName; with recursive, a relative path of safe names) is dropped and
    // logged: a peer's listing never names a place outside the folder listed.
    void format(bool isWindows, std::optional<SortBy> sortBy = std::nullopt, bool ascending = true, bool recursive = false);
    void changeSortStyle(SortBy sortBy, bool ascending = true);
    void clear() { *this = FileDirectory(); }
    bool operator==(const FileDirectory& o) const { return entries == o.entries && id == o.id && path == o.path; }
};

struct DirectoryOptions {
    QString home;
    bool showHidden = false;
    bool isWindows = false;
    void clear() { *this = DirectoryOptions(); }
    bool operator==(const DirectoryOptions& o) const { return home == o.home && showHidden == o.showHidden && isWindows == o.isWindows; }
};

// One pane's options and listing at one moment, handed to operations on the other pane.
struct DirectoryData {
    DirectoryOptions options;
    FileDirectory directory;
};

// Sorts entries in place by the pane rules: folders and drives first except by modified time.
void sortEntries(QList<Entry>& entries, SortBy sortBy, bool ascending);
