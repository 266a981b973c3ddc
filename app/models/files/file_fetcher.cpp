/*
 * Implements the waiting reads: fetchDirectory and fetchDirectoryRecursive send a request through
 * the core, register a shared Pending under the path (plain read) or the action id (recursive
 * read), arm a timer and await the Pending. tryCompleteTask, given the text of a listing event,
 * decodes it and completes the matching Pending. A waiting slot leaves its map through the
 * listing, the timer or a failed request, and the timer and failure paths first check that the
 * slot still holds their own Pending. The destructor fails every read still waiting.
 */
#include "models/files/file_fetcher.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

// A null clock falls back to Clock::system(), so armTimeout always has a clock to schedule on.
FileFetcher::FileFetcher(std::function<QUuid()> getSessionID, std::function<Kestrine*()> core, Clock* clock,
                         QObject* parent)
    : QObject(parent), _getSessionID(std::move(getSessionID)), _core(std::move(core)), _clock(clock ? clock : Clock::system()) {}

FileFetcher::~FileFetcher() {
    // Fails each read still waiting, so every awaiting coroutine resumes with an error once the
    // fetcher is gone.
    for (const Waiting& w : std::as_const(_readTasks)) w->fail(QStringLiteral("Failed to read dir, closed"));
    for (const RecursiveRead& r : std::as_const(_readRecursiveTasks)) r.waiting->fail(QStringLiteral("Failed to read dir, closed"));
}

void FileFetcher::armTimeout(const Waiting& waiting, std::function<void()> removeIfOwn) {
    // The timer keeps only a weak pointer: once the read is done and its owners drop the Pending,
    // the timer finds nothing to fail.
    std::weak_ptr<Pending<FileDirectory>> weak = waiting;
    _clock->schedule(kReadTimeoutMs, this, [weak, removeIfOwn = std::move(removeIfOwn)]() {
        const Waiting w = weak.lock();
        // A read already completed or failed is neither failed again nor removed, so a newer read
        // registered under the same key stays.
        if (!w || w->isDone()) return;
        removeIfOwn();
        w->fail(kReadTimeout);
    });
}

namespace {

// Writes the text as a compact one-element JSON array, giving it quoted and escaped for the log;
// a"b becomes ["a\"b"].
QString quotedText(const QString& text) { return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)); }

// The same folder, written with or without a closing separator.
bool samePath(QString a, QString b) {
    // Chops trailing separators but keeps at least one character, so "/home/u/" and "/home/u"
    // compare equal and "/" stays "/".
    auto trim = [](QString& p) {
        while (p.size() > 1 && (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))) p.chop(1);
    };
    trim(a);
    trim(b);
    return a == b;
}

// Waits for the request, then for its answer; a failed request forgets its waiting read.
QCoro::Task<FileDirectory> awaitRead(QCoro::Task<> request, std::shared_ptr<Pending<FileDirectory>> waiting,
                                     QPointer<FileFetcher> self, std::function<void()> removeOwn) {
    try {
        co_await std::move(request);
    } catch (...) {
        // A request that throws means no answer is coming: the own slot is dropped (only while the
        // fetcher lives) and the Pending failed so the timer sees it done, then the error goes on
        // to the caller.
        if (self) removeOwn();
        waiting->fail(QStringLiteral("cancelled"));
        throw;
    }
    co_return co_await awaitPending(waiting);
}
}  // namespace

QCoro::Task<FileDirectory> FileFetcher::fetchDirectory(QString path, bool isLocal, bool showHidden) {
    Kestrine* core = _core();
    // The core is looked up on each call; without one no request is sent and nothing is
    // registered.
    if (!core) throw std::runtime_error("Failed to read dir, the session is gone");
    if (isLocal) {
        // A local listing is the call's own result, so no waiting read is registered for it.
        const QString text = co_await core->sessionReadLocalDirSync(_getSessionID(), path, showHidden);
        co_return FileDirectory::decode(text);
    }
    // The request goes out first; the waiting read is registered before its answer can arrive.
    QCoro::Task<> request = core->sessionReadRemoteDir(_getSessionID(), path, showHidden);
    // A second read of an awaited path sends its request without awaiting it and registers
    // nothing; the caller gets kAlreadyReading.
    if (_readTasks.contains(path)) {
        // The request has gone out; its answer serves the earlier waiting read.
        spawn(std::move(request), QStringLiteral("read a remote folder"));
        throw std::runtime_error(kAlreadyReading.toStdString());
    }
    auto waiting = std::make_shared<Pending<FileDirectory>>();
    _readTasks.insert(path, waiting);
    // Removes the slot only while it holds this read's Pending, compared by raw pointer, so this
    // read's timeout or failure never drops a later read of the same path.
    auto removeOwn = [this, path, raw = waiting.get()]() {
        auto it = _readTasks.find(path);
        if (it != _readTasks.end() && it->get() == raw) _readTasks.erase(it);
    };
    // The timer is armed before the await, so a read whose answer never comes fails after
    // kReadTimeoutMs (2 s).
    armTimeout(waiting, removeOwn);
    co_return co_await awaitRead(std::move(request), waiting, QPointer<FileFetcher>(this), removeOwn);
}

QCoro::Task<FileDirectory> FileFetcher::fetchDirectoryRecursive(int id, QString path, bool isLocal) {
    Kestrine* core = _core();
    if (!core) throw std::runtime_error("Failed to read dir, the session is gone");
    QCoro::Task<> request = core->sessionReadDirRecursive(_getSessionID(), id, path, !isLocal);
    if (_readRecursiveTasks.contains(id)) {
        spawn(std::move(request), QStringLiteral("read a folder recursively"));
        throw std::runtime_error("Failed to registerRemoveTask, already have same ReadRecursive job");
    }
    auto waiting = std::make_shared<Pending<FileDirectory>>();
    // Side and folder are kept so tryCompleteTask can refuse a listing from the other side or of
    // another folder.
    _readRecursiveTasks.insert(id, RecursiveRead{waiting, isLocal, path});
    auto removeOwn = [this, id, raw = waiting.get()]() {
        auto it = _readRecursiveTasks.find(id);
        if (it != _readRecursiveTasks.end() && it->waiting.get() == raw) _readRecursiveTasks.erase(it);
    };
    armTimeout(waiting, removeOwn);
    co_return co_await awaitRead(std::move(request), waiting, QPointer<FileFetcher>(this), removeOwn);
}

void FileFetcher::tryCompleteTask(const std::optional<QString>& value, const std::optional<QString>& isLocal) {
    // Both fields are required; a listing that fails to decode is logged and dropped, leaving its
    // read to the timer.
    if (!value || !isLocal) return;
    FileDirectory listing;
    try {
        listing = FileDirectory::decode(*value);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("tryCompleteJob err: ") + QString::fromUtf8(e.what());
        return;
    }
    const bool local = *isLocal == QLatin1String("true");
    // is_local must be exactly "true" or "false"; any other text is logged and ignored.
    if (!local && *isLocal != QLatin1String("false")) {
        qDebug().noquote() << QStringLiteral("tryCompleteJob err: is_local is neither true nor false");
        return;
    }
    if (listing.id < 1) {
        // Plain reads are the peer's only (a local listing is read at once).
        if (listing.path.isEmpty() || local) return;
        // take removes the slot as it completes it, so one listing completes one read; the key
        // must match the listing path exactly.
        if (Waiting w = _readTasks.take(listing.path)) w->complete(listing);
        return;
    }
    auto it = _readRecursiveTasks.find(listing.id);
    if (it == _readRecursiveTasks.end()) return;
    if (it->isLocal != local) {
        qDebug().noquote() << QStringLiteral("Failed to take the listing of %1: it answers the %2 side, the read %3 asked the %4 side")
                                  .arg(quotedText(listing.path), local ? QStringLiteral("local") : QStringLiteral("remote"))
                                  .arg(listing.id)
                                  .arg(it->isLocal ? QStringLiteral("local") : QStringLiteral("remote"));
        return;
    }
    // An empty listing path skips the folder check; otherwise trailing separators are ignored, so
    // "/data/" answers a read of "/data".
    if (!listing.path.isEmpty() && !samePath(listing.path, it->path)) {
        qDebug().noquote() << QStringLiteral("Failed to take the listing of %1: read %2 asked for %3")
                                  .arg(quotedText(listing.path))
                                  .arg(listing.id)
                                  .arg(quotedText(it->path));
        return;
    }
    // The Pending is copied out before the erase so it stays alive while it is completed.
    const Waiting w = it->waiting;
    _readRecursiveTasks.erase(it);
    w->complete(listing);
}
