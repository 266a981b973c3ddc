// Folder listings of a file transfer and the path and name rules they meet: the strict listing
// reader with its unsafe-name filter and sorting, the path routines of both platforms, and the
// incoming file log's records.
//
// Input: the first byte picks the check (its two low bits) and carries its flags; the rest is
// the text.
//
// Checks: a formatted listing holds only entries whose path is the folder joined with a safe name
// (for a recursive listing, a relative path of safe names), never more entries than it read, and
// sorting keeps them all; a safe name joined to any path stays the last component under that
// path; dirname of a root is the root; file-log rows never report more done than in all.
#include "fuzz_support.h"

#include "models/cm/cm_file_model.h"
#include "models/files/file_directory.h"
#include "models/files/path_util.h"

#include <QJsonObject>

namespace {

void checkListing(const QByteArray& text, uint8_t flags) {
    const bool windows = flags & 0x10;
    const bool recursive = flags & 0x20;
    const bool ascending = flags & 0x40;
    const SortBy sort = SortBy((flags >> 2) & 3);
    FileDirectory d;
    try {
        d = FileDirectory::decode(QString::fromUtf8(text));
    } catch (const FileListingError&) {
        return;
    }
    const qsizetype read = d.entries.size();
    d.format(windows, sort, ascending, recursive);
    fuzz::check(d.entries.size() <= read, QStringLiteral("formatting added entries"));
    for (const Entry& e : d.entries) {
        fuzz::check(e.path == PathUtil::join(d.path, e.name, windows), QStringLiteral("an entry's path is not its folder and name"));
        const bool drive = windows && d.path == QLatin1String("/") && e.isDrive();
        if (drive) continue;
        const QString reason = recursive ? PathUtil::unsafeRelativeReason(e.name, windows) : PathUtil::unsafeNameReason(e.name, windows);
        fuzz::check(reason.isEmpty(), QStringLiteral("an unsafe name was kept: ") + e.name);
        fuzz::check(e.size >= 0, QStringLiteral("a negative size was kept"));
        (void)e.lastModified();
    }
    const qsizetype kept = d.entries.size();
    for (SortBy s : {SortBy::name, SortBy::type, SortBy::modified, SortBy::size}) {
        d.changeSortStyle(s, !ascending);
        fuzz::check(d.entries.size() == kept, QStringLiteral("sorting lost entries"));
    }
}

void checkPaths(fuzz::Input& in, uint8_t flags) {
    const bool windows = flags & 0x10;
    const QString path = in.text(512);
    const QString name = in.text(300);
    const int root = PathUtil::rootLength(path, windows);
    fuzz::check(root >= 0 && root <= path.size(), QStringLiteral("a root longer than its path"));
    if (root > 0) {
        const QString r = path.left(root);
        fuzz::check(PathUtil::dirname(r, windows) == r, QStringLiteral("a root is not its own dirname: ") + r);
    }
    const QStringList parts = PathUtil::split(path, windows);
    for (qsizetype i = root > 0 ? 1 : 0; i < parts.size(); ++i) {
        fuzz::check(!parts[i].isEmpty(), QStringLiteral("an empty component"));
        fuzz::check(!parts[i].contains(QLatin1Char('/')) && !(windows && parts[i].contains(QLatin1Char('\\'))),
                    QStringLiteral("a component holds a separator"));
    }
    (void)PathUtil::dirname(path, windows);
    (void)PathUtil::validName(name, windows);
    if (PathUtil::isSafeName(name, windows)) {
        const QString joined = PathUtil::join(path, name, windows);
        fuzz::check(joined.startsWith(path), QStringLiteral("joining left the folder"));
        fuzz::check(PathUtil::lastComponent(joined) == name, QStringLiteral("a safe name is not the last component"));
        fuzz::check(PathUtil::validName(name, windows), QStringLiteral("a safe name that is not valid"));
        fuzz::check(PathUtil::isSafeName(name, !windows) || name.contains(QLatin1Char(':')) || name.contains(QLatin1Char('"')) ||
                        name.contains(QLatin1Char('<')) || name.contains(QLatin1Char('>')) || name.contains(QLatin1Char('|')) ||
                        name.contains(QLatin1Char('?')) || name.contains(QLatin1Char('*')) || name.endsWith(QLatin1Char(' ')) ||
                        name.endsWith(QLatin1Char('.')),
                    QStringLiteral("the platforms disagree on a plain name: ") + name);
    }
}

void checkFileLog(const QByteArray& text, uint8_t flags) {
    static const char* const keys[] = {"transfer", "remove", "create_dir", "rename"};
    CmFileModel model;
    qint64 now = 0;
    model.elapsedMs = [&now] { return now += 700; };
    const QString value = QString::fromUtf8(text);
    model.onFileTransferLog(QJsonObject{{QLatin1String(keys[(flags >> 2) & 3]), value}});
    model.onFileTransferLog(QJsonObject{{QLatin1String(keys[(flags >> 4) & 3]), value}});
    for (qint64 id : {qint64(0), qint64(1), qint64(-1)}) {
        if (const CmFileLogTable* list = model.jobTable(id))
            for (const CmFileLog& row : *list) fuzz::check(row.finishedSize <= row.totalSize || row.totalSize < 0 || row.finishedSize <= 0,
                                                           QStringLiteral("a row with more done than in all"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 16384) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    switch (pick & 3) {
        case 0: checkListing(in.rest(), pick); break;
        case 1: checkPaths(in, pick); break;
        default: checkFileLog(in.rest(), pick); break;
    }
    return 0;
}
