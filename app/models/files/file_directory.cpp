/*
 * Parses a folder listing from JSON text into FileDirectory and Entry values and throws
 * FileListingError on any missing key, wrong type or number out of range. format then drops
 * entries whose names fail the path checks, sets each kept entry's path from the listing's path,
 * and can sort. sortEntries puts folders before files and orders each group by the chosen key.
 */
#include "models/files/file_directory.h"

#include "models/files/path_util.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

QString sortByText(SortBy s) {
    switch (s) {
    case SortBy::name: return QStringLiteral("Name");
    case SortBy::type: return QStringLiteral("Type");
    case SortBy::modified: return QStringLiteral("Modified");
    case SortBy::size: return QStringLiteral("Size");
    }
    return {};
}

namespace {

// Whole numbers only, within the exact range of a double.
qint64 integerOf(const QJsonObject& json, const char* key, qint64 min = -(1LL << 53)) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined()) throw FileListingError(std::string("missing key \"") + key + "\"");
    // A number must be whole and within min..2^53: 2.5 fails the trunc test, 2^53+2 fails the
    // upper bound, and a text fails isDouble.
    const double d = v.toDouble();
    if (!v.isDouble() || !std::isfinite(d) || std::trunc(d) != d || d < double(min) || d > double(1LL << 53))
        throw FileListingError(std::string("\"") + key + "\" is not a whole number in range");
    return static_cast<qint64>(d);
}

QString textOf(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined()) throw FileListingError(std::string("missing key \"") + key + "\"");
    if (!v.isString()) throw FileListingError(std::string("\"") + key + "\" is not a text");
    return v.toString();
}

QString extensionOf(const QString& lowerName) {
    const int dot = lowerName.lastIndexOf(QLatin1Char('.'));
    // With no dot the whole name serves as the type key, e.g. "readme"; "a.tar.gz" gives "gz".
    return dot < 0 ? lowerName : lowerName.mid(dot + 1);
}

}  // namespace

QDateTime Entry::lastModified() const { return QDateTime::fromSecsSinceEpoch(modifiedTime).toLocalTime(); }

Entry Entry::fromJson(const QJsonObject& json) {
    Entry e;
    const qint64 type = integerOf(json, "entry_type", 0);
    // Only 0 to 1000 is accepted, so the int cast below keeps the exact value.
    if (type > 1000) throw FileListingError("\"entry_type\" is out of range");
    e.entryType = int(type);
    e.modifiedTime = integerOf(json, "modified_time");
    e.name = textOf(json, "name");
    e.size = integerOf(json, "size", 0);
    return e;
}

FileDirectory FileDirectory::fromJson(const QJsonObject& json) {
    FileDirectory d;
    const qint64 id = integerOf(json, "id");
    // integerOf allows ids down to -2^53, so the value is narrowed to int only after this check.
    if (id < INT_MIN || id > INT_MAX) throw FileListingError("\"id\" is out of range");
    d.id = int(id);
    d.path = textOf(json, "path");
    const QJsonValue entries = json.value(QLatin1String("entries"));
    if (entries.isUndefined()) throw FileListingError("missing key \"entries\"");
    if (!entries.isArray()) throw FileListingError("\"entries\" is not a list");
    const QJsonArray list = entries.toArray();
    d.entries.reserve(list.size());
    for (const QJsonValue& v : list) {
        if (!v.isObject()) throw FileListingError("an entry is not an object");
        d.entries.append(Entry::fromJson(v.toObject()));
    }
    return d;
}

FileDirectory FileDirectory::decode(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Parse errors and non-object documents throw the same error type as field errors, so callers
    // need only one catch.
    if (error.error != QJsonParseError::NoError) throw FileListingError("not JSON: " + error.errorString().toStdString());
    if (!doc.isObject()) throw FileListingError("not a JSON object");
    return fromJson(doc.object());
}

void FileDirectory::format(bool isWindows, std::optional<SortBy> sortBy, bool ascending, bool recursive) {
    QList<Entry> kept;
    kept.reserve(entries.size());
    for (Entry& e : entries) {
        // Recursive listings carry relative paths as names and get the relative-path check. An
        // entry that fails its check is logged with its name JSON-quoted and dropped.
        const QString reason = recursive ? PathUtil::unsafeRelativeReason(e.name, isWindows)
                                         : PathUtil::unsafeNameReason(e.name, isWindows);
        // A drive of a Windows drive list ("/") is named "C:" and is joined to "/".
        const bool drive = isWindows && path == QLatin1String("/") && e.isDrive() && e.name.size() == 2 && e.name.at(1) == QLatin1Char(':') &&
                           e.name.at(0).isLetter() && e.name.at(0).unicode() < 128;
        if (!reason.isEmpty() && !drive) {
            qDebug().noquote() << QStringLiteral("Failed to list an entry of ") + path + QStringLiteral(": ") + reason +
                                      QStringLiteral(", name ") +
                                      QString::fromUtf8(QJsonDocument(QJsonArray{e.name}).toJson(QJsonDocument::Compact));
            continue;
        }
        // This is the only place a kept entry's path is set: from the listing's path and the
        // checked name.
        e.path = PathUtil::join(path, e.name, isWindows);
        kept.append(std::move(e));
    }
    entries = std::move(kept);
    // With no sort key the entries keep the order they arrived in.
    if (sortBy) sortEntries(entries, *sortBy, ascending);
}

void FileDirectory::changeSortStyle(SortBy sortBy, bool ascending) { sortEntries(entries, sortBy, ascending); }

void sortEntries(QList<Entry>& entries, SortBy sortBy, bool ascending) {
    // Modified sorts folders and files together, and ascending puts the newest first: a time of
    // 200 comes before 100.
    if (sortBy == SortBy::modified) {
        std::stable_sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
            return ascending ? a.modifiedTime > b.modifiedTime : a.modifiedTime < b.modifiedTime;
        });
        return;
    }
    QList<Entry> folders, files;
    // Entries with entryType 3 or less form the folder group, which is ordered by name for every
    // key but modified.
    for (Entry& e : entries) (e.entryType <= 3 ? folders : files).append(std::move(e));
    auto byName = [](const Entry& a, const Entry& b) { return a.name.toLower() < b.name.toLower(); };
    std::stable_sort(folders.begin(), folders.end(), byName);
    switch (sortBy) {
    case SortBy::name:
        std::stable_sort(files.begin(), files.end(), byName);
        break;
    case SortBy::type:
        std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
            return extensionOf(a.name.toLower()) < extensionOf(b.name.toLower());
        });
        break;
    case SortBy::size:
        // Size puts the largest file first when ascending.
        std::stable_sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
        break;
    case SortBy::modified:
        break;
    }
    // Descending reverses each group but still keeps folders before files.
    if (!ascending) {
        std::reverse(folders.begin(), folders.end());
        std::reverse(files.begin(), files.end());
    }
    entries = folders + files;
}
