/*
 * Implements fetching, syncing and pushing for a single address book of either kind.
 * BaseAb::pullAb wraps each kind's pullAbImpl: unless quiet it shows a loading state and clears
 * the last error, and it records in initialized whether the whole pull succeeded. Ab reads its
 * peers page by page and its tags with a separate request, both keyed by the profile guid, and
 * sends each peer change as its own PUT. LegacyAb reads and writes the whole book as one JSON text
 * under "data", with gzip possible in either direction. fetchFailed is the shared error path for
 * both kinds, and the model is reached through _model for the context, cache, toasts and sign-out.
 */
#include "models/addressbook/address_book.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/api_paging.h"
#include "models/windows/common_core.h"
#include "models/addressbook/gzip_codec.h"

#include <QDebug>
#include <QJsonDocument>

namespace {

// One-line JSON text, used for request bodies and for the nested "data" text of the legacy book.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

const char* boolText(bool b) { return b ? "true" : "false"; }

// The body of a reply that may have come gzipped (the legacy book asks for it).
QByteArray plainBody(const HttpReply& reply) {
    // Only a content-encoding header that contains "gzip" (in any case) triggers inflating; any
    // other body is returned as it came. A body that will not inflate throws, and callers turn
    // that into fetchFailed.
    if (!reply.headers.value(QStringLiteral("content-encoding")).contains(QLatin1String("gzip"), Qt::CaseInsensitive))
        return reply.body;
    const std::optional<QByteArray> inflated = gzip::decompress(reply.body);
    if (!inflated) throw ApiError(QStringLiteral("The reply is not valid gzip"));
    return *inflated;
}

}  // namespace

// ---- BaseAb ----

BaseAb::BaseAb(AbModel* model) : _model(model) {}

// Both the personal book and the legacy book count as personal.
bool BaseAb::isPersonal() const {
    const QString n = name();
    return n == kPersonalAddressBookName || n == kLegacyAddressBookName;
}

// Without a model there is no window context, so apiServer throws and the pull implementations
// stop early.
WindowContext* BaseAb::context() const { return _model ? _model->context() : nullptr; }

// Without a window context the headers carry only the JSON content type.
HttpHeaders BaseAb::headers() const {
    HttpHeaders h;
    if (WindowContext* ctx = context()) h = getHttpHeaders(*ctx);
    h.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return h;
}

QCoro::Task<QString> BaseAb::apiServer() {
    WindowContext* ctx = context();
    if (!ctx) throw ApiError(QStringLiteral("The window was closed"));
    co_return co_await ctx->core().mainGetApiServer();
}

// The QPointer is needed because the book can be destroyed while the pull is suspended.
// initialized stays false for the whole pull, and any exception from pullAbImpl counts as a failed
// pull.
QCoro::Task<> BaseAb::pullAb(bool quiet) {
    QPointer<BaseAb> self(this);
    qDebug().noquote() << QStringLiteral("pull ab \"%1\"").arg(name());
    // Only non-quiet pulls set abLoading, so a running non-quiet pull blocks every new pull. Two
    // quiet pulls can still overlap.
    if (abLoading.value()) co_return;
    if (!quiet) {
        abLoading.set(true);
        pullError.set(QString());
    }
    initialized = false;
    bool ok = false;
    try {
        ok = co_await pullAbImpl(quiet);
    } catch (...) {
        ok = false;
    }
    // If the book was destroyed meanwhile, no member may be touched.
    if (!self) co_return;
    initialized = ok;
    abLoading.set(false);
}

// A quiet failure is only logged and leaves pullError as it was.
void BaseAb::fetchFailed(const QString& error, bool quiet) {
    if (!quiet) {
        pullError.set(translate(QStringLiteral("pull_ab_failed_tip")) + QStringLiteral(": ") + translate(error));
        qDebug().noquote() << pullError.value();
    } else {
        qDebug().noquote() << QStringLiteral("pull ab \"%1\" quietly: %2").arg(name(), error);
    }
    // The account is signed out only when an error is shown and the last reply was a 401. During a
    // quiet pull, that error can be one left over from an earlier pull.
    if (!pullError.value().isEmpty() && lastStatusCode == 401 && _model) _model->resetAccount();
}

QCoro::Task<> BaseAb::syncFromRecent(QList<Peer>) { co_return; }
QCoro::Task<bool> BaseAb::changePersonalHashPassword(QString, QString) { co_return false; }

// ---- Ab ----

Ab::Ab(AbModel* model, AbProfile p, bool isPersonalBook) : BaseAb(model), profile(std::move(p)), personal(isPersonalBook) {}

// Runs in two stages, peers and then tags. The tags are fetched even when the peers failed. Each
// failure goes through fetchFailed, and the result is true only when both stages succeed.
QCoro::Task<bool> Ab::pullAbImpl(bool quiet) {
    QPointer<Ab> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return false;
    QPointer<WindowContext> ctxGuard(ctx);
    QString api;
    try {
        api = co_await apiServer();
    } catch (const std::exception& e) {
        if (self) fetchFailed(QString::fromUtf8(e.what()), quiet);
        co_return false;
    }
    if (!self || !ctxGuard) co_return false;

    // The peers: a new list that replaces the book's only when every page was read.
    QList<Peer> fresh;
    PagedHooks hooks;
    // The status of every page is recorded, so that fetchFailed can see a 401.
    hooks.onStatus = [self](int status) {
        if (self) self->lastStatusCode = status;
    };
    // Peers are collected into fresh through mergePeer, not into the held list. A non-object entry
    // throws from the hook.
    hooks.merge = [&fresh](const QJsonArray& data) {
        for (const QJsonValue& v : data) {
            if (!v.isObject()) throw ApiError(QStringLiteral("a peer of the address book is not an object"));
            mergePeer(fresh, Peer::fromJson(v.toObject()));
        }
    };
    // The peers request is a POST whose body names the book by its profile guid.
    PagedRequest request{api, QStringLiteral("/api/ab/peers"), HttpMethod::post, headers(), {{QStringLiteral("ab"), profile.guid}}};
    const std::optional<QString> peersFailure = co_await fetchPaged(*ctxGuard, request, hooks);
    if (!self || !ctxGuard) co_return false;
    // On failure the held peers stay as they were.
    if (peersFailure) fetchFailed(*peersFailure, quiet);
    else peers.assign(fresh);
    if (!self) co_return false;

    // The tags.
    bool tagsOk = false;
    try {
        const QString tagsUrl = api + QStringLiteral("/api/ab/tags/") + profile.guid;
        const HttpHeaders h = headers();
        // The tags request is a POST to /api/ab/tags/<guid> with an empty body.
        const HttpReply reply = co_await httpPost(*ctxGuard, tagsUrl, {}, h);
        if (!self) co_return false;
        lastStatusCode = reply.statusCode;
        // The body is decoded before the status is checked, so a readable error reply can throw
        // its own message. Any other non-200 reply throws "HTTP n".
        const QJsonArray list = jsonDecodeRespList(reply.statusCode, reply.body);
        if (reply.statusCode != 200) throw ApiError(QStringLiteral("HTTP %1").arg(reply.statusCode));
        QList<AbTag> read;
        for (const QJsonValue& v : list) {
            if (!v.isObject()) throw ApiError(QStringLiteral("a tag is not an object"));
            AbTag tag = AbTag::fromJson(v.toObject());
            // A repeated tag name overwrites the earlier entry in its first position. For example,
            // [a red, b, a blue] becomes [a blue, b].
            bool merged = false;
            for (AbTag& t : read) {
                if (t.name == tag.name) {
                    t = tag;
                    merged = true;
                }
            }
            if (!merged) read.append(tag);
        }
        QList<QString> names;
        TagColors colors;
        for (const AbTag& t : read) {
            names << t.name;
            colors.insert(t.name, t.color);
        }
        // Names and colors are assigned only after the whole list was read, so a broken list
        // leaves the held tags untouched.
        tags.assign(names);
        tagColors.set(colors);
        tagsOk = true;
    } catch (const std::exception& e) {
        if (!self) co_return false;
        fetchFailed(QString::fromUtf8(e.what()), quiet);
    }
    co_return !peersFailure && tagsOk;
}

// Takes username, hostname and platform from the recent session, unless the peer is marked as on
// the same server or the recent value is empty or already equal. The hash is taken only in the
// personal book. Only the changed fields and the id are sent, and the result is true only when the
// server reports no error.
QCoro::Task<bool> Ab::syncOnePeer(QString url, qsizetype index, Peer recent, bool* hashChanged) {
    QPointer<Ab> self(this);
    Peer p = peers.at(index);
    QJsonObject change;
    auto take = [&](QString Peer::*field, const char* key) {
        const QString& theirs = recent.*field;
        // An unset or false sameServer both allow the copy; only an explicit true blocks it.
        if (p.sameServer != std::optional<bool>(true) && !theirs.isEmpty() && theirs != p.*field) {
            p.*field = theirs;
            change.insert(QLatin1String(key), theirs);
        }
    };
    take(&Peer::username, "username");
    take(&Peer::hostname, "hostname");
    take(&Peer::platform, "platform");
    if (personal && !recent.hash.isEmpty() && recent.hash != p.hash) {
        p.hash = recent.hash;
        change.insert(QStringLiteral("hash"), recent.hash);
        *hashChanged = true;
    }
    // Nothing changed, so no request is sent.
    if (change.isEmpty()) co_return false;
    // The local copy takes the change before the PUT, whatever the reply turns out to be.
    peers.replace(index, p);
    change.insert(QStringLiteral("id"), p.id);
    WindowContext* ctx = context();
    if (!ctx) co_return false;
    const QString body = compact(change);
    const HttpHeaders h = headers();
    const HttpReply reply = co_await httpPut(*ctx, url, body, h);
    if (!self) co_return false;
    const QString error = jsonDecodeActionResp(reply.statusCode, reply.body);
    if (error.isEmpty()) co_return true;
    qDebug().noquote() << "syncOnePeer errMsg: " + error;
    co_return false;
}

// Errors from apiServer or a PUT are caught here and logged, which ends the remaining rounds.
QCoro::Task<> Ab::syncFromRecent(QList<Peer> recent) {
    QPointer<Ab> self(this);
    bool hashChanged = false;
    try {
        const QString api = co_await apiServer();
        if (!self) co_return;
        const QString url = api + QStringLiteral("/api/ab/peer/update/") + profile.guid;
        bool anySucceeded = false;
        // By id: the list may change while an update travels.
        QStringList ids;
        // The ids are snapshotted and each index is looked up again every round, because the
        // awaits can reorder or shrink peers.
        for (const Peer& p : peers) ids << p.id;
        for (const QString& id : ids) {
            const qsizetype r = indexOfPeer(recent, id);
            if (r < 0) continue;
            const qsizetype index = indexOf(id);
            if (index < 0) continue;
            const bool ok = co_await syncOnePeer(url, index, recent.at(r), &hashChanged);
            if (!self) co_return;
            anySucceeded = anySucceeded || ok;
        }
        // The list is redrawn only for the current book, and only when at least one update
        // succeeded.
        if (anySucceeded && _model && _model->currentName.value() == profile.name) Q_EMIT peers.changed();
    } catch (const std::exception& e) {
        qDebug().noquote() << "syncFromRecent err: " + QString::fromUtf8(e.what());
    }
    // Runs after the catch as well, so hash changes made before an error are still cached.
    if (self && hashChanged && _model) _model->_saveCache();
}

// A shared book refuses with false. An id the book does not hold returns true, since there is
// nothing to change. A server error is shown as a toast, while an exception is only logged.
QCoro::Task<bool> Ab::changePersonalHashPassword(QString id, QString hash) {
    QPointer<Ab> self(this);
    if (!personal) co_return false;
    if (indexOf(id) < 0) co_return true;
    try {
        const QString api = co_await apiServer();
        WindowContext* ctx = context();
        if (!self || !ctx) co_return false;
        const QString body = compact(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("hash"), hash}});
        const QString url = api + QStringLiteral("/api/ab/peer/update/") + profile.guid;
        const HttpHeaders h = headers();
        const HttpReply reply = co_await httpPut(*ctx, url, body, h);
        if (!self) co_return false;
        const QString error = jsonDecodeActionResp(reply.statusCode, reply.body);
        if (error.isEmpty()) co_return true;
        if (_model) _model->showToast(translate(error), true);
        co_return false;
    } catch (const std::exception& e) {
        qDebug().noquote() << "changeSharedPassword err: " + QString::fromUtf8(e.what());
    }
    co_return false;
}

// ---- LegacyAb ----

QCoro::Task<bool> LegacyAb::pullAbImpl(bool quiet) {
    // Fetches the whole book with a GET to /api/ab. Unlike Ab, it returns false without calling
    // fetchFailed for a "null", empty or data-less reply; only thrown errors reach fetchFailed.
    QPointer<LegacyAb> self(this);
    try {
        const QString api = co_await apiServer();
        WindowContext* ctx = context();
        if (!self || !ctx) co_return false;
        HttpHeaders h = headers();
        // A gzipped reply is inflated by plainBody.
        h.insert(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
        const QString url = api + QStringLiteral("/api/ab");
        const HttpReply reply = co_await httpGet(*ctx, url, h);
        if (!self) co_return false;
        lastStatusCode = reply.statusCode;
        const QByteArray body = plainBody(reply);
        const QString text = QString::fromUtf8(body);
        // A "null" body, in any case and with any status, empties the book and still counts as a
        // failed pull.
        if (text.toLower() == QLatin1String("null")) {
            tags.clear();
            tagColors.set({});
            peers.clear();
            co_return false;
        }
        if (text.isEmpty()) co_return false;
        const QJsonObject o = jsonDecodeRespMap(reply.statusCode, body);
        // An error object in the reply throws here.
        checkReply(reply.statusCode, o);
        if (!o.contains(QStringLiteral("data"))) co_return false;
        const QJsonValue licensed = o.value(QStringLiteral("licensed_devices"));
        // An integer becomes the limit; another value is ignored (with a log line when it is a number).
        if (licensed.isDouble()) {
            if (const auto n = checked::readInt<qint64>(licensed, "licensed_devices", checked::Rounding::Exact)) licensedDevices = *n;
        }
        const QJsonValue data = o.value(QStringLiteral("data"));
        if (!data.isString()) throw ApiError(QStringLiteral("\"data\" must be a text"));
        QJsonParseError parseError{};
        const QJsonDocument content = QJsonDocument::fromJson(data.toString().toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError) throw ApiError(parseError.errorString());
        // A "data" text that parses to a null document counts as success and keeps the held book.
        if (content.isNull()) co_return true;
        if (!content.isObject()) throw ApiError(QStringLiteral("the address book is not a JSON object"));
        // Read whole before anything is replaced: a broken book leaves the one held.
        LegacyAbContent read = LegacyAbContent::fromJson(content.object(), licensedDevices);
        tags.assign(read.tags);
        tagColors.set(read.tagColors);
        peers.assign(read.peers);
        co_return true;
    } catch (const std::exception& e) {
        if (self) fetchFailed(QString::fromUtf8(e.what()), quiet);
    }
    co_return false;
}

// Missing tag colors are filled in and stored back into tagColors, so serializing also changes the
// model.
QJsonObject LegacyAb::serialize() {
    TagColors colors = tagColors.value();
    assignMissingTagColors(tags.items(), colors);
    tagColors.set(colors);
    QJsonArray list;
    for (const Peer& p : peers) list.append(p.toCustomJson(true));
    return QJsonObject{{QStringLiteral("tags"), QJsonArray::fromStringList(tags.items())},
                       {QStringLiteral("peers"), list},
                       {QStringLiteral("tag_colors"), tagColorsText(colors)}};
}

// Does nothing without a signed-in user name. The push clears pushError and redraws the list
// before the request. Toasts are shown only when asked for.
QCoro::Task<bool> LegacyAb::pushAb(bool toastIfFail, bool toastIfSucc) {
    QPointer<LegacyAb> self(this);
    qDebug().noquote() << QStringLiteral("pushAb: toastIfFail:%1, toastIfSucc:%2").arg(boolText(toastIfFail), boolText(toastIfSucc));
    if (!_model || _model->userName().isEmpty()) co_return false;
    pushError.set(QString());
    Q_EMIT peers.changed();
    bool ok = false;
    try {
        const QString body = compact(QJsonObject{{QStringLiteral("data"), compact(serialize())}});
        const QString api = co_await apiServer();
        WindowContext* ctx = context();
        if (!self || !ctx) co_return false;
        HttpHeaders h = headers();
        HttpBody sent = body;
        // A request the core carries (a proxy is set) takes a text body only: the book then goes
        // uncompressed, which every server reads.
        const bool compress = licensedDevices > 0 && body.size() > kCompressAboveChars;
        bool throughCore = false;
        if (compress) {
            throughCore = co_await ctx->core().mainGetProxyStatus();
            // The context is read again after the await, since the book or window may be gone by
            // then.
            ctx = self ? context() : nullptr;
            if (!ctx) co_return false;
        }
        if (compress && !throughCore) {
            const QByteArray packed = gzip::compress(body.toUtf8());
            if (packed.isEmpty()) throw ApiError(QStringLiteral("Failed to compress the address book"));
            h.insert(QStringLiteral("Content-Encoding"), QStringLiteral("gzip"));
            sent = packed;
        }
        const QString url = api + QStringLiteral("/api/ab");
        const HttpReply reply = co_await httpPost(*ctx, url, sent, h);
        if (!self) co_return false;
        const QString text = QString::fromUtf8(reply.body);
        // A 200 with an empty or "null" body is success. Any other reply succeeds only if it
        // decodes as a JSON object and passes checkReply without throwing.
        if (reply.statusCode == 200 && (text.isEmpty() || text.toLower() == QLatin1String("null"))) {
            ok = true;
        } else {
            checkReply(reply.statusCode, jsonDecodeRespMap(reply.statusCode, reply.body));
            ok = true;
        }
    } catch (const std::exception& e) {
        if (!self) co_return false;
        pushError.set(translate(QStringLiteral("push_ab_failed_tip")) + QStringLiteral(": ") + translate(QString::fromUtf8(e.what())));
        qDebug().noquote() << pushError.value();
    }
    if (!_model) co_return ok;
    if (!ok && toastIfFail) _model->showToast(pushError.value(), true);
    if (ok && toastIfSucc) _model->showToast(translate(QStringLiteral("Successful")), false);
    co_return ok;
}

// Adds recent peers the book lacks, unless it is full. For peers it already holds, it copies every
// non-empty hash, username, hostname and platform, and fills the alias only when it is empty. When
// anything changed, the whole book is pushed without toasts.
QCoro::Task<> LegacyAb::syncFromRecent(QList<Peer> recent) {
    QPointer<LegacyAb> self(this);
    bool changed = false;
    for (const Peer& r : recent) {
        const qsizetype index = indexOf(r.id);
        if (index < 0) {
            if (isFull()) continue;
            peers.append(r);
            changed = true;
            continue;
        }
        Peer p = peers.at(index);
        const Peer before = p;
        auto take = [](QString& mine, const QString& theirs) {
            if (!theirs.isEmpty()) mine = theirs;
        };
        take(p.hash, r.hash);
        take(p.username, r.username);
        take(p.hostname, r.hostname);
        take(p.platform, r.platform);
        if (p.alias.isEmpty()) p.alias = r.alias;
        const bool syncEqual = p.hash == before.hash && p.username == before.username && p.platform == before.platform &&
                               p.hostname == before.hostname && p.alias == before.alias;
        if (!syncEqual) {
            peers.replace(index, p);
            changed = true;
        }
    }
    if (!changed) co_return;
    co_await pushAb(false, false);
    // The tab is refreshed whether or not the push succeeded.
    if (self && _model) _model->_refreshTab();
}

QCoro::Task<bool> LegacyAb::changePersonalHashPassword(QString id, QString hash) {
    const qsizetype index = indexOf(id);
    // An unknown id or an unchanged hash counts as done, and nothing is pushed.
    if (index < 0 || peers.at(index).hash == hash) co_return true;
    Peer p = peers.at(index);
    p.hash = hash;
    peers.replace(index, p);
    // The local change stays even when the push fails; the result is the push's.
    co_return co_await pushAb(false, false);
}
