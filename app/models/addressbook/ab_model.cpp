/*
 * Keeps the window's address books, which book is current, and the state of pulling and syncing
 * them. A clock timer on the main window drives tick, which retries a failed list pull with a
 * growing delay and syncs the current book from recent sessions. pullAb serializes pulls and
 * repeats one when the access token changed meanwhile. pullList asks for the personal book to
 * choose legacy or shared mode, reads the settings and shared profiles, reconciles _books, then
 * loads the current book. The personal and current books are cached in the core under a digest of
 * the token, and loadCache restores them once.
 */
#include "models/addressbook/ab_model.h"

#include "bridge/kestrine.h"
#include "foundation/checked_number.h"
#include "foundation/clock.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/addressbook/api_paging.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/account/user_model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Any exception reads as an empty option, so each comparison with "Y" below is false when the core
// fails.
QString optionText(WindowContext& ctx, const QString& key) {
    try {
        return ctx.core().mainGetLocalOption(key);
    } catch (...) {
        qDebug().noquote() << "Failed to read the local option " + key + ": " + currentExceptionText();
        return QString();
    }
}

// Runs detached after _saveCache returns; the window is checked again because it may be gone by
// then.
QCoro::Task<> saveAb(QPointer<WindowContext> ctx, QString text) {
    try {
        if (ctx) co_await ctx->core().mainSaveAb(text);
    } catch (...) {
        qDebug().noquote() << "ab save:" + currentExceptionText();
    }
}

}  // namespace

QString forcePullAbText(std::optional<ForcePullAb> force) {
    if (!force) return QStringLiteral("null");
    return *force == ForcePullAb::listAndCurrent ? QStringLiteral("ForcePullAb.listAndCurrent") : QStringLiteral("ForcePullAb.current");
}

// The options are read only when a core exists, and only the main window runs the sync timer.
AbModel::AbModel(QPointer<FFI> parent) : _parent(parent), _dummy(std::make_unique<DummyAb>(this)) {
    WindowContext* ctx = context();
    if (ctx && ctx->hasCore()) {
        sortTags.set(optionText(*ctx, QStringLiteral("sync-ab-tags")) == QLatin1String("Y"));
        filterByIntersection.set(optionText(*ctx, QStringLiteral("filter-ab-by-intersection")) == QLatin1String("Y"));
    }
    if (ctx && ctx->desktopType == DesktopType::main) {
        _timer = new ClockTimer(ctx->clock(), this);
        _timer->start(kSyncTickMs, [this] { tick(); });
    }
}

AbModel::~AbModel() = default;

WindowContext* AbModel::context() const { return _parent ? &_parent->context() : nullptr; }

// No parent or no user model reads as nobody signed in.
QString AbModel::userName() const { return _parent && _parent->userModel ? _parent->userModel->userName.value() : QString(); }

void AbModel::resetAccount() {
    // On the next turn: the reset empties the books, and the book that asked is still running.
    QTimer::singleShot(0, this, [this] {
        if (_parent && _parent->userModel) spawn(_parent->userModel->reset(true), QStringLiteral("reset the account"));
    });
}

HttpHeaders AbModel::headers() const {
    HttpHeaders h;
    // Headers come from the window context when there is one; the JSON content type is set either
    // way.
    if (WindowContext* ctx = context()) h = getHttpHeaders(*ctx);
    h.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return h;
}

QStringList AbModel::bookNames() const {
    QStringList out;
    for (const auto& b : _books) out << b->name();
    return out;
}

BaseAb* AbModel::book(const QString& name) const {
    for (const auto& b : _books) {
        if (b->name() == name) return b.get();
    }
    return nullptr;
}

BaseAb& AbModel::current() const {
    BaseAb* b = book(currentName.value());
    // When no book has the current name, the dummy is returned, so callers always get a reference;
    // syncAllowed refuses the dummy.
    return b ? *b : *_dummy;
}

// A book with the same name is replaced in its place in the list, keeping the order; otherwise the
// book is appended. Either way booksChanged is emitted.
void AbModel::putBook(std::unique_ptr<BaseAb> b) {
    for (auto& existing : _books) {
        if (existing->name() == b->name()) {
            existing = std::move(b);
            Q_EMIT booksChanged();
            return;
        }
    }
    _books.push_back(std::move(b));
    Q_EMIT booksChanged();
}

void AbModel::removeBooksIf(const std::function<bool(const BaseAb&)>& pred) {
    const auto before = _books.size();
    std::erase_if(_books, [&pred](const std::unique_ptr<BaseAb>& b) { return pred(*b); });
    // booksChanged is emitted only when at least one book was removed.
    if (_books.size() != before) Q_EMIT booksChanged();
}

// The dummy never syncs. A non-personal shared book syncs only when its profile rule is 2 or 3;
// the personal and legacy books always may.
bool AbModel::syncAllowed(const BaseAb& b) {
    if (b.kind() == BaseAb::Kind::dummy) return false;
    if (b.kind() == BaseAb::Kind::ab) {
        const auto& ab = static_cast<const Ab&>(b);
        if (!ab.personal && ab.profile.rule != 2 && ab.profile.rule != 3) return false;
    }
    return true;
}

// ---- Timer and sync ----

void AbModel::tick() {
    // The post-increment makes the first tick (n = 0) act, and after that every kSyncEveryTicks-th
    // tick.
    const int n = syncTickCount++;
    if (n % kSyncEveryTicks != 0) return;
    // _listRetryRounds counts acting ticks down from the delay set by scheduleListRetry. When it
    // reaches zero a full pull starts, but only when someone is signed in and no pull is running.
    if (_listRetryRounds > 0 && --_listRetryRounds == 0 && !userName().isEmpty() && !pulling)
        spawn(pullAb(ForcePullAb::listAndCurrent), QStringLiteral("pull the address books again"));
    // Syncing needs a signed-in user, a pulled list, and a current book that is loaded and allowed
    // to sync.
    if (userName().isEmpty() || !listPulled || !current().initialized || !syncAllowed(current())) return;
    spawn(syncFromRecentSessions(), QStringLiteral("sync the address book with the recent sessions"));
}

QCoro::Task<> AbModel::syncFromRecentSessions() {
    QPointer<AbModel> self(this);
    // The busy flag drops any sync that overlaps one already running. It is cleared only while the
    // model is alive.
    if (syncFromRecentBusy) co_return;
    syncFromRecentBusy = true;
    try {
        WindowContext* ctx = context();
        if (ctx && optionText(*ctx, QStringLiteral("sync-ab-with-recent-sessions")) == QLatin1String("Y")) {
            const QList<Peer> recent = co_await getRecentPeers();
            if (self && !recent.isEmpty()) {
                qDebug().noquote() << QStringLiteral("sync from recent, len: %1").arg(recent.size());
                // Held by QPointer because the await in getRecentPeers may have replaced or
                // removed the book.
                QPointer<BaseAb> cur(&current());
                if (syncAllowed(*cur) && cur->initialized) co_await cur->syncFromRecent(recent);
            }
        }
    } catch (...) {
        qDebug().noquote() << "_syncFromRecentWithoutLock: " + currentExceptionText();
    }
    if (self) syncFromRecentBusy = false;
}

QCoro::Task<QList<Peer>> AbModel::getRecentPeers() {
    QPointer<AbModel> self(this);
    QList<Peer> out;
    try {
        WindowContext* ctx = context();
        if (!ctx) co_return out;
        QPointer<WindowContext> guard(ctx);
        QJsonArray ids;
        // Set by setCurrentName after a switch: this run sends an empty id list instead of the
        // newly stored ids, and the flag is cleared for the next run.
        if (syncAllFromRecent) {
            syncAllFromRecent = false;
        } else {
            const QString text = co_await ctx->core().mainGetNewStoredPeers();
            if (!self || !guard || text.isEmpty()) co_return out;
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (!doc.isArray()) throw ApiError(QStringLiteral("the new stored peers are not a JSON list"));
            for (const QJsonValue& v : doc.array()) {
                if (!v.isString()) throw ApiError(QStringLiteral("a stored peer id is not a text"));
                ids.append(v);
            }
            // No new stored peers means nothing to sync, and the core is not asked for peers at
            // all.
            if (ids.isEmpty()) co_return out;
        }
        const QString filter = QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
        const QString text = co_await guard->core().mainLoadRecentPeersForAb(filter);
        if (!self || text.isEmpty()) co_return out;
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) throw ApiError(error.errorString());
        if (!doc.isArray()) throw ApiError(QStringLiteral("the recent peers are not a JSON list"));
        for (const QJsonValue& v : doc.array()) {
            // Entries that are not objects are skipped, whereas a non-text id in the stored-peers
            // list above throws and empties the result.
            if (v.isObject()) out.append(Peer::fromJson(v.toObject()));
        }
    } catch (...) {
        // Any failure yields an empty list, so a partly read answer is never synced.
        qDebug().noquote() << "getRecentPeers: " + currentExceptionText();
        out.clear();
    }
    co_return out;
}

// ---- Pull ----

QCoro::Task<> AbModel::pullAb(std::optional<ForcePullAb> force) {
    // A pull that starts while another runs returns at once; the running one loops again if its
    // account changed. Only the first caller clears pulling and emits pullFinished.
    QPointer<AbModel> self(this);
    Q_EMIT pullRequested();
    if (pulling) {
        // Returns at once. The running pull goes once more only when the account changed since
        // it began (signed in, out or as someone else meanwhile): what it read belongs to the
        // account before, and the new one's books would be lost.
        if (accessToken() != _pullToken) _pullAgain = true;
        co_return;
    }
    pulling = true;
    for (;;) {
        // The token is recorded each round so that later callers can see whether the account
        // changed since this round began.
        _pullToken = accessToken();
        bool failed = false;
        try {
            co_await _pullAb(force);
        } catch (...) {
            failed = true;
            qDebug().noquote() << "Failed to pull the address books: " + currentExceptionText();
        }
        if (!self) co_return;
        // The tab is told to reload only after a pull that did not throw.
        if (!failed) _refreshTab();
        if (!_pullAgain) break;
        _pullAgain = false;
        // A repeated round always pulls the whole list, since the account's books may all differ.
        force = ForcePullAb::listAndCurrent;
    }
    pulling = false;
    Q_EMIT pullFinished();
}

QString AbModel::accessToken() const {
    WindowContext* ctx = context();
    return ctx ? storedAccessToken(*ctx) : QString();
}

// Does nothing when the address book is disabled, nobody is signed in, or the last current-user
// check failed on the network. A failing disabled query counts as enabled.
QCoro::Task<> AbModel::_pullAb(std::optional<ForcePullAb> force) {
    QPointer<AbModel> self(this);
    WindowContext* ctx = context();
    if (!ctx || !_parent || !_parent->userModel) co_return;
    bool disabled = false;
    try {
        disabled = ctx->core().isDisableAb();
    } catch (...) {
        qDebug().noquote() << "Failed to ask whether the address book is disabled: " + currentExceptionText();
    }
    if (disabled || userName().isEmpty() || !_parent->userModel->networkError.value().isEmpty()) co_return;
    // Without force, a pulled list with a loaded current book is left as it is.
    if (!force && listPulled && current().initialized) co_return;
    qDebug().noquote() << QStringLiteral("pullAb, force: %1, quiet: false").arg(forcePullAbText(force));
    // The list is pulled the first time or with listAndCurrent; otherwise only the current book,
    // when it is unloaded or explicitly forced.
    if (!listPulled || force == ForcePullAb::listAndCurrent) {
        co_await pullList();
    } else if (!current().initialized || force == ForcePullAb::current) {
        try {
            co_await current().pullAb(false);
        } catch (...) {
            qDebug().noquote() << "pull current Ab error: " + currentExceptionText();
        }
    }
    if (!self) co_return;
    // The cache is written only when both the list and the current book are in place.
    if (listPulled && current().initialized) _saveCache();
}

QCoro::Task<> AbModel::pullList() {
    QPointer<AbModel> self(this);
    try {
        // Cleared before asking, so a legacy or failed answer leaves no guid from an earlier
        // account.
        personalAbGuid.reset();
        const PersonalAnswer answer = co_await getPersonalAb();
        if (!self) co_return;
        if (answer == PersonalAnswer::failed) {
            // A server that did not answer is not a legacy server: the books stay as they are.
            qDebug().noquote() << "pull ab list error: the personal address book could not be read; the books are kept";
            scheduleListRetry();
            co_return;
        }
        // A readable answer ends the retry countdown and restarts the delay at one round.
        _listRetryRounds = 0;
        _listRetryDelay = 1;
        // Legacy mode exactly when the server gave no personal guid.
        legacyMode.set(!personalAbGuid.has_value());
        // Settings are fetched while maxPeerOneAb is 0, so a server that keeps reporting none is
        // asked again on each list pull.
        if (!legacyMode.value() && maxPeerOneAb == 0) {
            co_await getAbSettings();
            if (!self) co_return;
        }
        if (legacyMode.value()) {
            // In legacy mode every other book is dropped and the single legacy book is created
            // when missing.
            removeBooksIf([](const BaseAb& b) { return b.name() != kLegacyAddressBookName; });
            if (!hasBook(kLegacyAddressBookName)) putBook(std::make_unique<LegacyAb>(this));
        } else {
            qDebug().noquote() << "pull ab list";
            // The personal book is listed first; shared profiles are merged after it.
            QList<AbProfile> profiles{AbProfile{*personalAbGuid, kPersonalAddressBookName, userName(), 1}};
            const bool sharedOk = co_await getSharedAbProfiles(&profiles);
            if (!self) co_return;
            QStringList names;
            for (const AbProfile& p : profiles) names << p.name;
            if (sharedOk) {
                // After a full shared listing, every book the server no longer lists is removed,
                // the legacy book included. After a failure only the non-Ab books are dropped.
                removeBooksIf([&names](const BaseAb& b) { return !names.contains(b.name()); });
            } else {
                // The shared books already known stay until the server lists them again.
                removeBooksIf([](const BaseAb& b) { return b.kind() != BaseAb::Kind::ab; });
            }
            for (const AbProfile& p : profiles) {
                BaseAb* existing = book(p.name);
                // An existing Ab only gets the new profile, so its loaded peers and tags stay.
                // Otherwise a new Ab is made, marked personal when its guid is the personal one.
                if (existing && existing->kind() == BaseAb::Kind::ab) {
                    static_cast<Ab*>(existing)->setSharedProfile(p);
                } else {
                    putBook(std::make_unique<Ab>(this, p, p.guid == *personalAbGuid));
                }
            }
        }
        // Part two.
        if (!listPulled) {
            // Only the first successful list restores the book that was current last time.
            listPulled = true;
            trySetCurrentToLast();
        }
        if (!hasBook(currentName.value()))
            spawn(setCurrentName(legacyMode.value() ? kLegacyAddressBookName : kPersonalAddressBookName),
                  QStringLiteral("set the current address book"));
        QPointer<BaseAb> cur(&current());
        co_await cur->pullAb(false);
        if (!self) co_return;
        // When the current book is a shared one, the personal book is loaded too if it has not
        // been yet.
        if (!current().isPersonal()) {
            QPointer<BaseAb> personal(book(kPersonalAddressBookName));
            if (personal && !personal->initialized) co_await personal->pullAb(false);
        }
    } catch (...) {
        qDebug().noquote() << "pull ab list error: " + currentExceptionText();
    }
}

// Each failure waits the current delay in acting ticks, then doubles it up to kMaxListRetryRounds:
// consecutive failures wait 1, 2, 4, 8 … rounds until the cap.
void AbModel::scheduleListRetry() {
    _listRetryRounds = _listRetryDelay;
    _listRetryDelay = std::min(_listRetryDelay * 2, kMaxListRetryRounds);
}

// Maps the answer to three cases: 404 or a null or absent guid means legacy, a text guid means
// found, and any thrown error (including a guid of another type) means failed.
QCoro::Task<AbModel::PersonalAnswer> AbModel::getPersonalAb() {
    QPointer<AbModel> self(this);
    try {
        WindowContext* ctx = context();
        if (!ctx) co_return PersonalAnswer::failed;
        QPointer<WindowContext> guard(ctx);
        const QString api = co_await ctx->core().mainGetApiServer();
        if (!self || !guard) co_return PersonalAnswer::failed;
        const QString url = api + QStringLiteral("/api/ab/personal");
        const HttpHeaders h = headers();
        const HttpReply reply = co_await httpPost(*guard, url, {}, h);
        if (!self) co_return PersonalAnswer::failed;
        if (reply.statusCode == 404) {
            qDebug().noquote() << "HTTP 404, current api server is legacy mode";
            co_return PersonalAnswer::legacy;
        }
        // A decoding error or an error status caught by checkReply lands in the catch below and
        // reports failed.
        const QJsonObject o = jsonDecodeRespMap(reply.statusCode, reply.body);
        checkReply(reply.statusCode, o);
        const QJsonValue guid = o.value(QStringLiteral("guid"));
        if (guid.isString()) personalAbGuid = guid.toString();
        else if (!guid.isNull() && !guid.isUndefined()) throw ApiError(QStringLiteral("\"guid\" must be a text"));
        co_return personalAbGuid ? PersonalAnswer::found : PersonalAnswer::legacy;
    } catch (...) {
        qDebug().noquote() << "get personal ab err: " + currentExceptionText();
    }
    co_return PersonalAnswer::failed;
}

// A 404 leaves maxPeerOneAb unchanged. A null or absent value sets 0; anything that is not an
// exact integer throws. All errors are only logged.
QCoro::Task<> AbModel::getAbSettings() {
    QPointer<AbModel> self(this);
    try {
        WindowContext* ctx = context();
        if (!ctx) co_return;
        QPointer<WindowContext> guard(ctx);
        const QString api = co_await ctx->core().mainGetApiServer();
        if (!self || !guard) co_return;
        const QString url = api + QStringLiteral("/api/ab/settings");
        const HttpHeaders h = headers();
        const HttpReply reply = co_await httpPost(*guard, url, {}, h);
        if (!self) co_return;
        if (reply.statusCode == 404) {
            qDebug().noquote() << "HTTP 404, api server doesn't support shared address book";
            co_return;
        }
        const QJsonObject o = jsonDecodeRespMap(reply.statusCode, reply.body);
        checkReply(reply.statusCode, o);
        const QJsonValue max = o.value(QStringLiteral("max_peer_one_ab"));
        if (max.isNull() || max.isUndefined()) maxPeerOneAb = 0;
        else if (const auto n = checked::readInt<qint64>(max, "max_peer_one_ab", checked::Rounding::Exact)) maxPeerOneAb = *n;
        else throw ApiError(QStringLiteral("\"max_peer_one_ab\" must be an integer"));
    } catch (...) {
        qDebug().noquote() << "get ab settings err: " + currentExceptionText();
    }
}

// Collects every page of shared profiles into profiles, after the personal entry. On any failure
// it returns false, and the profiles merged before the failure stay in the list.
QCoro::Task<bool> AbModel::getSharedAbProfiles(QList<AbProfile>* profiles) {
    QPointer<AbModel> self(this);
    try {
        WindowContext* ctx = context();
        if (!ctx) co_return false;
        QPointer<WindowContext> guard(ctx);
        const QString api = co_await ctx->core().mainGetApiServer();
        if (!self || !guard) co_return false;
        PagedHooks hooks;
        hooks.merge = [profiles](const QJsonArray& data) {
            for (const QJsonValue& v : data) {
                if (!v.isObject()) throw ApiError(QStringLiteral("a profile is not an object"));
                mergeProfile(*profiles, AbProfile::fromJson(v.toObject()));
            }
        };
        PagedRequest request{api, QStringLiteral("/api/ab/shared/profiles"), HttpMethod::post, headers(), {}};
        const std::optional<QString> failure = co_await fetchPaged(*guard, request, hooks);
        if (failure) throw ApiError(*failure);
        co_return true;
    } catch (...) {
        qDebug().noquote() << "_getSharedAbProfiles err: " + currentExceptionText();
    }
    co_return false;
}

// ---- Current book ----

QCoro::Task<> AbModel::setCurrentName(QString name) {
    // Falls back from the requested name to the personal book, then the legacy book, then the
    // empty name, which makes current() the dummy.
    QPointer<AbModel> self(this);
    const QString old = currentName.value();
    if (hasBook(name)) currentName.set(name);
    else if (hasBook(kPersonalAddressBookName)) currentName.set(kPersonalAddressBookName);
    else if (hasBook(kLegacyAddressBookName)) currentName.set(kLegacyAddressBookName);
    else currentName.set(QString());
    QPointer<BaseAb> cur(&current());
    // The new current book is loaded before the tab is refreshed, so the tab shows its peers.
    if (!cur->initialized) co_await cur->pullAb(false);
    if (!self) co_return;
    _refreshTab();
    // Only a real switch saves the cache, which holds the current book, and makes the next sync
    // send all recent peers.
    if (currentName.value() != old) {
        syncAllFromRecent = true;
        _saveCache();
    }
}

void AbModel::trySetCurrentToLast() {
    WindowContext* ctx = context();
    if (!ctx || !ctx->hasCore()) return;
    try {
        const QString name = ctx->core().getLocalUiOption(QStringLiteral("current-ab-name"));
        // A stored name that is no longer a book is ignored, and the current name stays as it is.
        if (hasBook(name)) currentName.set(name);
    } catch (...) {
        qDebug().noquote() << "Failed to read the last address book: " + currentExceptionText();
    }
}

void AbModel::_refreshTab() {
    WindowContext* ctx = context();
    if (!ctx || !ctx->hasPlatform()) return;
    // The event is sent detached; the window guard is checked when the coroutine runs, since the
    // window may be gone by then.
    spawn([](PlatformFFI* platform, QPointer<WindowContext> guard) -> QCoro::Task<> {
        QJsonObject event;
        event.insert(QStringLiteral("name"), QStringLiteral("load_address_book_peers"));
        if (guard) co_await platform->tryHandle(event);
    }(&ctx->platform(), ctx), QStringLiteral("announce the address books"));
}

// ---- Cache ----

void AbModel::_saveCache() {
    WindowContext* ctx = context();
    if (!ctx || !ctx->hasCore()) return;
    try {
        const QString token = ctx->core().mainGetLocalOption(QStringLiteral("access_token"));
        const QString currentBook = current().name();
        QList<AbCacheEntry> entries;
        for (const auto& b : _books) {
            // Only the personal book and the current book are cached; only the personal book is
            // written with its hash.
            if (!b->isPersonal() && b->name() != currentBook) continue;
            AbCacheEntry e;
            e.guid = b->kind() == BaseAb::Kind::ab ? static_cast<const Ab&>(*b).profile.guid : QString();
            e.name = b->name();
            e.tags = b->tags.items();
            e.peers = b->peers.items();
            e.tagColors = b->tagColors.value();
            e.withHash = b->isPersonal();
            entries << e;
        }
        // The cache is keyed by a digest of the access token, so loadCache can refuse a cache that
        // belongs to another account.
        spawn(saveAb(ctx, abCacheText(accessTokenDigest(token), entries)), QStringLiteral("save the address-book cache"));
    } catch (...) {
        qDebug().noquote() << "ab save:" + currentExceptionText();
    }
}

QCoro::Task<> AbModel::loadCache() {
    QPointer<AbModel> self(this);
    // The cache is read at most once per model, even when no token is stored. It is skipped while
    // the current book is loading, so a fresh pull is not overwritten.
    if (cacheLoaded || currentAbLoading()) co_return;
    cacheLoaded = true;
    WindowContext* ctx = context();
    if (!ctx) co_return;
    try {
        const QString token = ctx->core().mainGetLocalOption(QStringLiteral("access_token"));
        if (token.isEmpty()) co_return;
        const QString text = co_await ctx->core().mainLoadAb();
        if (!self || currentAbLoading()) co_return;
        // Books are restored only when the cache's digest matches the current token. A reported
        // failure is logged whether or not it matched.
        const AbCacheRead read = readAbCache(text, accessTokenDigest(token));
        if (read.matches) {
            restore(read);
            // Legacy mode follows from whether the cache held the legacy book, and the last
            // current book is restored on top.
            legacyMode.set(hasBook(kLegacyAddressBookName));
            trySetCurrentToLast();
        }
        if (read.failure) qDebug().noquote() << "load ab cache: " + *read.failure;
    } catch (...) {
        qDebug().noquote() << "load ab cache: " + currentExceptionText();
    }
}

// Replaces every book with the cached ones and clears listPulled, so the next pull still fetches
// the list from the server. The personal book is recognized by its name.
void AbModel::restore(const AbCacheRead& read) {
    qDebug().noquote() << "reset ab model";
    _books.clear();
    currentName.set(QString());
    listPulled = false;
    for (const AbCacheEntry& e : read.entries) {
        std::unique_ptr<BaseAb> b;
        if (e.name == kLegacyAddressBookName) b = std::make_unique<LegacyAb>(this);
        else b = std::make_unique<Ab>(this, AbProfile{e.guid, e.name, QString(), 1}, e.name == kPersonalAddressBookName);
        b->tags.assign(e.tags);
        b->peers.assign(e.peers);
        b->tagColors.set(e.tagColors);
        putBook(std::move(b));
    }
    Q_EMIT booksChanged();
}

QCoro::Task<> AbModel::reset() {
    QPointer<AbModel> self(this);
    qDebug().noquote() << "reset ab model";
    // The books are emptied and announced before the core clears its cache. listPulled is reset
    // only if the model survives that await.
    _books.clear();
    Q_EMIT booksChanged();
    currentName.set(QString());
    if (WindowContext* ctx = context()) {
        try {
            co_await ctx->core().mainClearAb();
        } catch (...) {
            qDebug().noquote() << "Failed to clear the address-book cache: " + currentExceptionText();
        }
    }
    if (!self) co_return;
    listPulled = false;
    Q_EMIT resetDone();
}

// The personal book is preferred and pulled again after the change; otherwise the legacy book is
// used. The cache is saved in both cases while the model is alive.
QCoro::Task<bool> AbModel::changePersonalHashPassword(QString id, QString hash) {
    QPointer<AbModel> self(this);
    bool result = false;
    if (QPointer<BaseAb> personal = book(kPersonalAddressBookName)) {
        result = co_await personal->changePersonalHashPassword(id, hash);
        if (personal) co_await personal->pullAb(true);
    } else if (QPointer<BaseAb> legacy = book(kLegacyAddressBookName)) {
        result = co_await legacy->changePersonalHashPassword(id, hash);
    }
    if (self) _saveCache();
    co_return result;
}
