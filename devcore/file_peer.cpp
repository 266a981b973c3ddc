// File transfer of the development core: this computer's folders are the real file system, the
// peer's are a folder tree in a sandbox, with real file I/O for listings, transfers, removals,
// renames and new folders, and the job events a real core sends (progress, done, errors,
// overwrite questions, folder totals).
//
// The peer is configured under "peer" in devcore.json (every key optional):
//   {"platform": "Windows", "files_root": "/tmp/peer-tree", "files_home": "C:\\Users"}
// "files_root" is the folder that holds the peer's tree (default: "peer_files" in the state
// folder, made with a few sample files). A Windows peer shows it as drive C: ("C:\..." paths,
// "/" lists the drives); a POSIX peer as "/". Every peer path is resolved inside the sandbox: a
// ".." or a name the peer's rules refuse is an error, never a path outside it.
#include "core.h"
#include "session_peer.h"
#include "../app/foundation/secret_keys.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace devcore {

namespace {

constexpr qint64 kChunk = 1 << 20;
constexpr qint64 kProgressMs = 100;

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// ---- sides and paths ----

struct Side {
    bool peer = false;     // the simulated peer's sandbox, else this computer
    bool windows = false;  // peer only: Windows paths
    QString root;          // peer only: the sandbox folder
    QString home;          // the home folder in the side's own form
};

QString peerPlatform(Core& core) {
    return core.config().peer.value(QStringLiteral("platform")).toString(QStringLiteral("Linux"));
}

void writeSample(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

Side sideOf(Core& core, bool peer) {
    Side s;
    s.peer = peer;
    if (!peer) {
        s.home = QDir::homePath();
        return s;
    }
    const QJsonObject cfg = core.config().peer;
    s.windows = peerPlatform(core) == QLatin1String("Windows");
    s.root = cfg.value(QStringLiteral("files_root")).toString();
    if (s.root.isEmpty()) {
        s.root = core.folder() + QStringLiteral("/peer_files");
        if (!QFileInfo::exists(s.root)) {
            writeSample(s.root + QStringLiteral("/Documents/report.txt"), "Quarterly report\n");
            writeSample(s.root + QStringLiteral("/Documents/notes.md"), "# Notes\n");
            writeSample(s.root + QStringLiteral("/Pictures/readme.txt"), "Pictures go here\n");
            writeSample(s.root + QStringLiteral("/hello.txt"), "Hello from the devcore peer\n");
            writeSample(s.root + QStringLiteral("/.hidden"), "hidden\n");
        }
    }
    QDir().mkpath(s.root);
    s.home = cfg.value(QStringLiteral("files_home")).toString(s.windows ? QStringLiteral("C:\\") : QStringLiteral("/"));
    return s;
}

// The real path of a side's path, or none with the reason. On this computer a path is used as
// given (it must be absolute); on the peer it is resolved component by component in the sandbox.
std::optional<QString> realPath(const Side& side, const QString& path, QString* why) {
    if (path.contains(QChar(0))) {
        *why = QStringLiteral("a path with NUL");
        return std::nullopt;
    }
    if (!side.peer) {
        if (!QDir::isAbsolutePath(path)) {
            *why = QStringLiteral("not an absolute path: ") + path;
            return std::nullopt;
        }
        return QDir::cleanPath(path);
    }
    QString rest = path;
    if (side.windows) {
        if (rest.size() < 2 || rest.at(1) != QLatin1Char(':') || rest.at(0).toUpper() != QLatin1Char('C')) {
            *why = QStringLiteral("no such drive: ") + path;
            return std::nullopt;
        }
        rest = rest.mid(2);
    } else if (!rest.startsWith(QLatin1Char('/'))) {
        *why = QStringLiteral("not an absolute path: ") + path;
        return std::nullopt;
    }
    QString out = side.root;
    QString part;
    auto flush = [&]() -> bool {
        if (part.isEmpty() || part == QLatin1String(".")) return true;
        if (part == QLatin1String("..") ||
            (side.windows && (part.contains(QRegularExpression(QStringLiteral("[<>:\"|?*]"))) || part.endsWith(QLatin1Char(' ')) ||
                              part.endsWith(QLatin1Char('.'))))) {
            *why = QStringLiteral("a path outside the shared folders: ") + path;
            return false;
        }
        out += QLatin1Char('/') + part;
        return true;
    };
    for (const QChar c : rest) {
        if (c == QLatin1Char('/') || (side.windows && c == QLatin1Char('\\'))) {
            if (!flush()) return std::nullopt;
            part.clear();
        } else {
            part.append(c);
        }
    }
    if (!flush()) return std::nullopt;
    return out;
}

QString sideJoin(const Side& side, const QString& path, const QString& name) {
    const QChar sep = side.peer && side.windows ? QLatin1Char('\\') : QLatin1Char('/');
    if (path.isEmpty()) return name;
    if (path.endsWith(sep) || path.endsWith(QLatin1Char('/'))) return path + name;
    return path + sep + name;
}

// A link is listed as a link to a file, whatever it points to: a folder kind would be read
// recursively and emptied file by file, which would empty the folder it points to.
constexpr int kEntryFolder = 1;
constexpr int kEntryFile = 4;
constexpr int kEntryFileLink = 5;

QJsonObject entryOf(const QFileInfo& info, const QString& name) {
    const bool link = info.isSymLink();
    const bool folder = info.isDir() && !link;
    // QFileInfo answers for what a link points to: a link to a file has that file's size (what a
    // transfer of it copies), a link to a folder none.
    const bool sized = info.isFile();
    return QJsonObject{{"entry_type", link ? kEntryFileLink : folder ? kEntryFolder : kEntryFile},
                       {"modified_time", double(info.lastModified().toSecsSinceEpoch())},
                       {"name", name},
                       {"size", sized ? double(info.size()) : 0.0}};
}

// A listing of one folder, or of every file under it (recursive: names relative to the folder).
std::optional<QJsonObject> listing(const Side& side, int id, QString path, bool showHidden, bool recursive, QString* why) {
    if (path.isEmpty()) path = side.home;
    QJsonArray entries;
    if (side.peer && side.windows && (path == QLatin1String("/") || path == QLatin1String("\\"))) {
        entries.append(QJsonObject{{"entry_type", 3}, {"modified_time", 0}, {"name", "C:"}, {"size", 0}});
        return QJsonObject{{"id", id}, {"path", path}, {"entries", entries}};
    }
    const std::optional<QString> real = realPath(side, path, why);
    if (!real) return std::nullopt;
    const QFileInfo info(*real);
    if (!info.isDir()) {
        *why = QStringLiteral("not a folder: ") + path;
        return std::nullopt;
    }
    // A recursive read lists what lies in the folder itself: it never goes through a link, the
    // folder's own or one inside it (a removal empties what its listing names).
    if (recursive && info.isSymLink()) {
        *why = QStringLiteral("a link, not a folder: ") + path;
        return std::nullopt;
    }
    QDir::Filters filters = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System;
    if (showHidden) filters |= QDir::Hidden;
    if (recursive) {
        // Without FollowSymlinks the walk does not descend through a link; the link itself is
        // listed as a file, so that removing the folder removes the link and nothing behind it.
        QDirIterator it(*real, filters, QDirIterator::Subdirectories);
        const QChar sep = side.peer && side.windows ? QLatin1Char('\\') : QLatin1Char('/');
        while (it.hasNext()) {
            it.next();
            const QFileInfo f = it.fileInfo();
            if (f.isDir() && !f.isSymLink()) continue;
            QString relative = QDir(*real).relativeFilePath(f.filePath());
            relative.replace(QLatin1Char('/'), sep);
            entries.append(entryOf(f, relative));
        }
    } else {
        for (const QFileInfo& f : QDir(*real).entryInfoList(filters, QDir::Name)) entries.append(entryOf(f, f.fileName()));
    }
    return QJsonObject{{"id", id}, {"path", path}, {"entries", entries}};
}

// ---- sessions, jobs ----

struct Job {
    QString sessionId;
    int id = 0;
    QString from, to;  // the sides' own path forms
    bool includeHidden = false;
    bool isRemote = false;  // a download: from the peer to this computer
    int fileNum = 0;
    Side source, destination;

    std::mutex m;
    std::condition_variable wake;
    std::optional<bool> answer;    // to the current overwrite question
    std::optional<bool> remember;  // a remembered answer for the rest of the job
    bool cancelled = false;
};

struct FileState {
    QHash<QString, QString> peerOf;  // session -> peer id
    QHash<QPair<QString, int>, std::shared_ptr<Job>> jobs;
    QHash<QPair<QString, int>, std::shared_ptr<Job>> paused;
};

// Guarded by the core's state lock. Never destroyed: the core's own destructor still uses it.
FileState& state() {
    static FileState* s = new FileState;
    return *s;
}

struct Workers {
    std::mutex m;
    std::condition_variable done;
    int count = 0;
};
Workers& workers() {
    static Workers* w = new Workers;
    return *w;
}

void post(Core& core, const QString& sessionId, const QJsonObject& event) {
    std::lock_guard lock(core.stateMutex());
    core.postSessionEvent(sessionId, compact(event));
}

bool cancelled(Job& job) {
    std::lock_guard lock(job.m);
    return job.cancelled;
}

// Asks the interface whether to overwrite; true to go on with the file.
bool askOverwrite(Core& core, Job& job, int fileNum, const QString& readPath, const QString& source, const QString& target) {
    {
        std::lock_guard lock(job.m);
        if (job.remember) return *job.remember;
        job.answer.reset();
    }
    QFile a(source), b(target);
    bool identical = false;
    if (QFileInfo(source).size() == QFileInfo(target).size() && a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly)) {
        identical = true;
        while (identical && !a.atEnd()) identical = a.read(kChunk) == b.read(kChunk);
    }
    post(core, job.sessionId,
         QJsonObject{{"name", "override_file_confirm"}, {"id", QString::number(job.id)}, {"file_num", QString::number(fileNum)},
                     {"read_path", readPath}, {"is_upload", job.isRemote ? "false" : "true"},
                     {"is_identical", identical ? "true" : "false"}});
    std::unique_lock lock(job.m);
    job.wake.wait(lock, [&] { return job.answer.has_value() || job.cancelled; });
    return !job.cancelled && *job.answer;
}

// Copies one file in chunks through a temporary file; false with the reason on failure.
bool copyFile(Core& core, Job& job, int fileNum, const QString& source, const QString& target, qint64& done, QString* why) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("Failed to open ") + source + QStringLiteral(": ") + in.errorString();
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    const QString part = target + QStringLiteral(".part");
    QFile out(part);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *why = QStringLiteral("Failed to write ") + target + QStringLiteral(": ") + out.errorString();
        return false;
    }
    QElapsedTimer since;
    since.start();
    qint64 lastDone = done;
    while (!in.atEnd()) {
        if (cancelled(job)) {
            out.close();
            QFile::remove(part);
            return false;
        }
        const QByteArray bytes = in.read(kChunk);
        if (bytes.isEmpty() && in.error() != QFile::NoError) {
            *why = QStringLiteral("Failed to read ") + source;
            break;
        }
        if (out.write(bytes) != bytes.size()) {
            *why = QStringLiteral("Failed to write ") + target;
            break;
        }
        done += bytes.size();
        if (since.elapsed() >= kProgressMs) {
            const double speed = double(done - lastDone) * 1000.0 / double(std::max<qint64>(1, since.elapsed()));
            post(core, job.sessionId,
                 QJsonObject{{"name", "job_progress"}, {"id", QString::number(job.id)}, {"file_num", QString::number(fileNum)},
                             {"speed", QString::number(speed, 'f', 1)}, {"finished_size", QString::number(done)}});
            since.restart();
            lastDone = done;
        }
    }
    out.close();
    if (!why->isEmpty()) {
        QFile::remove(part);
        return false;
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        *why = QStringLiteral("Failed to write ") + target;
        QFile::remove(part);
        return false;
    }
    return true;
}

void runJob(std::shared_ptr<Job> job) {
    Core& core = Core::instance();
    QString why;
    const std::optional<QString> src = realPath(job->source, job->from, &why);
    const std::optional<QString> dst = src ? realPath(job->destination, job->to, &why) : std::nullopt;
    struct Item {
        QString source, target, readPath;
        qint64 size;
    };
    QList<Item> items;
    if (src && dst) {
        const QFileInfo info(*src);
        if (info.isSymLink() && info.isDir()) {
            // Sending a folder reads it recursively, and a recursive read never goes through a link.
            why = QStringLiteral("Failed to send ") + job->from + QStringLiteral(": a link to a folder");
        } else if (info.isDir()) {
            QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks;
            if (job->includeHidden) filters |= QDir::Hidden;
            QDirIterator it(*src, filters, QDirIterator::Subdirectories);
            qint64 total = 0;
            while (it.hasNext()) {
                it.next();
                const QString relative = QDir(*src).relativeFilePath(it.filePath());
                items.append({it.filePath(), *dst + QLatin1Char('/') + relative,
                              sideJoin(job->source, job->from, relative), it.fileInfo().size()});
                total += it.fileInfo().size();
            }
            QDir().mkpath(*dst);
            post(core, job->sessionId,
                 QJsonObject{{"name", "update_folder_files"},
                             {"info", compact(QJsonObject{{"id", job->id}, {"num_entries", int(items.size())},
                                                          {"total_size", double(total)}})}});
        } else if (info.isFile()) {
            items.append({*src, *dst, job->from, info.size()});
            // A single file's total too, as a real core reports it: a job restored from an
            // earlier run knows no size until this.
            post(core, job->sessionId,
                 QJsonObject{{"name", "update_folder_files"},
                             {"info", compact(QJsonObject{{"id", job->id}, {"num_entries", 1}, {"total_size", double(info.size())}})}});
        } else {
            why = QStringLiteral("No such file: ") + job->from;
        }
    }
    qint64 done = 0;
    int fileNum = 0;
    for (int i = 0; i < items.size() && why.isEmpty(); ++i) {
        fileNum = i;
        const Item& item = items.at(i);
        if (QFileInfo::exists(item.target)) {
            if (!askOverwrite(core, *job, i, item.readPath, item.source, item.target)) {
                if (cancelled(*job)) break;
                done += item.size;
                continue;
            }
        }
        if (!copyFile(core, *job, i, item.source, item.target, done, &why) && cancelled(*job)) break;
    }
    {
        std::lock_guard lock(core.stateMutex());
        state().jobs.remove({job->sessionId, job->id});
    }
    if (!cancelled(*job)) {
        if (why.isEmpty())
            post(core, job->sessionId,
                 QJsonObject{{"name", "job_done"}, {"id", QString::number(job->id)}, {"file_num", QString::number(fileNum)}});
        else
            post(core, job->sessionId,
                 QJsonObject{{"name", "job_error"}, {"id", QString::number(job->id)}, {"err", why},
                             {"file_num", QString::number(fileNum)}});
    }
    std::lock_guard lock(workers().m);
    --workers().count;
    workers().done.notify_all();
}

void startJob(std::shared_ptr<Job> job) {
    state().jobs.insert({job->sessionId, job->id}, job);
    {
        std::lock_guard lock(workers().m);
        ++workers().count;
    }
    std::thread(runJob, std::move(job)).detach();
}

Answer unit() { return Answer::of(QJsonValue()); }

// Posts the result of a file action: job_done, or job_error with the reason.
void actionResult(Core& core, const QString& sessionId, int id, int fileNum, const QString& why) {
    QJsonObject e{{"id", QString::number(id)}, {"file_num", QString::number(fileNum)}};
    e.insert(QStringLiteral("name"), why.isEmpty() ? QStringLiteral("job_done") : QStringLiteral("job_error"));
    if (!why.isEmpty()) e.insert(QStringLiteral("err"), why);
    core.postSessionEvent(sessionId, compact(e));
}

// Removes the empty folders under dir and dir itself when it ends empty. Never goes through a
// link: a link is not empty, and the folder it points to is not this one's.
bool removeEmptyDirs(const QString& dir) {
    if (QFileInfo(dir).isSymLink()) return false;
    bool empty = true;
    for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (f.isDir() && !f.isSymLink()) empty = removeEmptyDirs(f.filePath()) && empty;
        else empty = false;
    }
    return empty && QDir().rmdir(dir);
}

}  // namespace

void cancelFileJobs() {
    for (const std::shared_ptr<Job>& job : std::as_const(state().jobs)) {
        std::lock_guard lock(job->m);
        job->cancelled = true;
        job->wake.notify_all();
    }
    state().jobs.clear();
    state().paused.clear();
    state().peerOf.clear();
}

void stopFileJobs() {
    {
        std::lock_guard lock(Core::instance().stateMutex());
        cancelFileJobs();
    }
    std::unique_lock lock(workers().m);
    workers().done.wait_for(lock, std::chrono::seconds(5), [] { return workers().count == 0; });
}

void registerFilePeerHandlers(QHash<QString, Handler>& h) {
    const Handler add = h.value(QStringLiteral("session_add_sync"));
    h["session_add_sync"] = [add](Core& core, const Call& call) {
        state().peerOf.insert(call.text(0), call.text(1));
        return add ? add(core, call) : Answer::of(QString());
    };
    const Handler close = h.value(QStringLiteral("session_close"));
    h["session_close"] = [close](Core& core, const Call& call) {
        for (auto it = state().jobs.begin(); it != state().jobs.end();) {
            if (it.key().first == call.text(0)) {
                std::lock_guard lock(it.value()->m);
                it.value()->cancelled = true;
                it.value()->wake.notify_all();
                it = state().jobs.erase(it);
            } else {
                ++it;
            }
        }
        return close ? close(core, call) : unit();
    };
    // Per-peer options of a session (kept in the peer's record, beside main_get_peer_option_sync).
    h["session_get_peer_option"] = [](Core& core, const Call& call) {
        const QString peer = state().peerOf.value(call.text(0));
        return Answer::of(core.peers().data().value(peer).toObject().value(QStringLiteral("options")).toObject().value(call.text(1)).toString());
    };
    // A secret (the OS password) stays in the session simulation's memory only; other options
    // are kept in the peer's record as well.
    const Handler inMemory = h.value(QStringLiteral("session_peer_option"));
    h["session_peer_option"] = [inMemory](Core& core, const Call& call) {
        if (inMemory) inMemory(core, call);
        if (kestrine_secrets::isSecretKey(call.text(1).toStdString())) return unit();
        const QString peer = state().peerOf.value(call.text(0));
        if (peer.isEmpty()) return unit();
        QJsonObject& all = core.peers().data();
        QJsonObject record = all.value(peer).toObject();
        QJsonObject options = record.value(QStringLiteral("options")).toObject();
        options.insert(call.text(1), call.text(2));
        record.insert(QStringLiteral("options"), options);
        all.insert(peer, record);
        core.peers().save();
        return unit();
    };
    h["session_get_platform"] = [](Core& core, const Call& call) {
        return Answer::of(call.flag(1) ? peerPlatform(core) : QStringLiteral("Linux"));
    };
    h["session_read_local_dir_sync"] = [](Core& core, const Call& call) {
        QString why;
        const std::optional<QJsonObject> l = listing(sideOf(core, false), 0, call.text(1), call.flag(2), false, &why);
        if (!l) return Answer::error(QStringLiteral("IO"), why);
        return Answer::of(compact(*l));
    };
    h["session_read_remote_dir"] = [](Core& core, const Call& call) {
        QString why;
        const std::optional<QJsonObject> l = listing(sideOf(core, true), 0, call.text(1), call.flag(2), false, &why);
        if (l)
            core.postSessionEvent(call.text(0), compact(QJsonObject{{"name", "file_dir"}, {"is_local", "false"}, {"value", compact(*l)}}));
        else
            qDebug().noquote() << "[devcore] Failed to read the peer's folder:" << why;
        return unit();
    };
    h["session_read_dir_recursive"] = [](Core& core, const Call& call) {
        QString why;
        const bool remote = call.flag(3);
        const int id = int(call.number(1));
        const std::optional<QJsonObject> l = listing(sideOf(core, remote), id, call.text(2), call.flag(4), true, &why);
        if (l)
            core.postSessionEvent(call.text(0), compact(QJsonObject{{"name", "file_dir"}, {"is_local", remote ? "false" : "true"},
                                                                    {"value", compact(*l)}}));
        else
            actionResult(core, call.text(0), id, 0, why);
        return unit();
    };
    h["session_create_dir"] = [](Core& core, const Call& call) {
        QString why;
        const std::optional<QString> real = realPath(sideOf(core, call.flag(3)), call.text(2), &why);
        if (real && !QDir().mkpath(*real)) why = QStringLiteral("Failed to create ") + call.text(2);
        actionResult(core, call.text(0), int(call.number(1)), 0, why);
        return unit();
    };
    h["session_remove_file"] = [](Core& core, const Call& call) {
        QString why;
        const std::optional<QString> real = realPath(sideOf(core, call.flag(4)), call.text(2), &why);
        // A link is removed itself (whatever it points to, also nothing); a folder never here.
        const QFileInfo info = real ? QFileInfo(*real) : QFileInfo();
        if (real && ((!info.isFile() && !info.isSymLink()) || !QFile::remove(*real)))
            why = QStringLiteral("Failed to remove ") + call.text(2);
        actionResult(core, call.text(0), int(call.number(1)), int(call.number(3)), why);
        return unit();
    };
    h["session_remove_all_empty_dirs"] = [](Core& core, const Call& call) {
        QString why;
        const std::optional<QString> real = realPath(sideOf(core, call.flag(3)), call.text(2), &why);
        if (real) removeEmptyDirs(*real);
        actionResult(core, call.text(0), int(call.number(1)), 0, why);
        return unit();
    };
    h["session_rename_file"] = [](Core& core, const Call& call) {
        QString why;
        const Side side = sideOf(core, call.flag(4));
        const QString newName = call.text(3);
        const std::optional<QString> real = realPath(side, call.text(2), &why);
        if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") || newName.contains(QLatin1Char('/')) ||
            newName.contains(QLatin1Char('\\')) || newName.contains(QChar(0))) {
            why = QStringLiteral("Invalid name");
        } else if (real) {
            const QString target = QFileInfo(*real).absolutePath() + QLatin1Char('/') + newName;
            if (QFileInfo::exists(target) || !QFile::rename(*real, target)) why = QStringLiteral("Failed to rename ") + call.text(2);
        }
        actionResult(core, call.text(0), int(call.number(1)), 0, why);
        return unit();
    };
    auto makeJob = [](Core& core, const QString& sessionId, int id, const QString& from, const QString& to, int fileNum,
                      bool includeHidden, bool isRemote) {
        auto job = std::make_shared<Job>();
        job->sessionId = sessionId;
        job->id = id;
        job->from = from;
        job->to = to;
        job->fileNum = fileNum;
        job->includeHidden = includeHidden;
        job->isRemote = isRemote;
        job->source = sideOf(core, isRemote);
        job->destination = sideOf(core, !isRemote);
        return job;
    };
    h["session_send_files"] = [makeJob](Core& core, const Call& call) {
        startJob(makeJob(core, call.text(0), int(call.number(1)), call.text(2), call.text(3), int(call.number(4)), call.flag(5),
                         call.flag(6)));
        return unit();
    };
    h["session_add_job"] = [makeJob](Core& core, const Call& call) {
        auto job = makeJob(core, call.text(0), int(call.number(1)), call.text(2), call.text(3), int(call.number(4)), call.flag(5),
                           call.flag(6));
        state().paused.insert({job->sessionId, job->id}, job);
        return unit();
    };
    h["session_resume_job"] = [](Core&, const Call& call) {
        if (std::shared_ptr<Job> job = state().paused.take({call.text(0), int(call.number(1))})) startJob(job);
        return unit();
    };
    h["session_cancel_job"] = [](Core&, const Call& call) {
        if (std::shared_ptr<Job> job = state().jobs.value({call.text(0), int(call.number(1))})) {
            std::lock_guard lock(job->m);
            job->cancelled = true;
            job->wake.notify_all();
        }
        state().paused.remove({call.text(0), int(call.number(1))});
        return unit();
    };
    h["session_set_confirm_override_file"] = [](Core&, const Call& call) {
        if (std::shared_ptr<Job> job = state().jobs.value({call.text(0), int(call.number(1))})) {
            std::lock_guard lock(job->m);
            job->answer = call.flag(3);
            if (call.flag(4)) job->remember = call.flag(3);
            job->wake.notify_all();
        }
        return unit();
    };
}

}  // namespace devcore
