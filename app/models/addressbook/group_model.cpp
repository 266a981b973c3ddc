/*
 * Loads the group panel's users and devices from the API server for the signed-in account, keeps
 * them in observable lists and mirrors them to the core's group cache. pull decides whether a
 * fetch is due and runs _pull. _pull asks the core for the API server, then reads the accessible
 * users and then the devices through fetchList and fetchPaged, and it replaces the lists only when
 * both reads succeed. After a pull the platform is told the groups were loaded; a 401 resets the
 * account, and any other result saves the cache. loadCache restores the cache once before the
 * first pull, and reset empties the lists and the core's cache.
 */
#include "models/addressbook/group_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/addressbook/api_paging.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/windows/native_model.h"
#include "models/account/user_model.h"

#include <QDebug>

namespace {

// The window is a QPointer because the save runs spawned after the caller returns; a failed save
// is only logged.
QCoro::Task<> saveGroup(QPointer<WindowContext> ctx, QString text) {
    try {
        if (ctx) co_await ctx->core().mainSaveGroup(text);
    } catch (...) {
        qDebug().noquote() << "group save:" + currentExceptionText();
    }
}

}  // namespace

GroupModel::GroupModel(QPointer<FFI> parent) : _parent(parent) {}

WindowContext* GroupModel::context() const { return _parent ? &_parent->context() : nullptr; }

QString GroupModel::userName() const { return _parent && _parent->userModel ? _parent->userModel->userName.value() : QString(); }

QCoro::Task<> GroupModel::pull(bool force) {
    QPointer<GroupModel> self(this);
    Q_EMIT pullRequested();
    WindowContext* ctx = context();
    if (!ctx || !_parent || !_parent->userModel) co_return;
    bool disabled = false;
    try {
        // When the core cannot answer, the panel counts as enabled.
        disabled = ctx->core().isDisableGroupPanel();
    } catch (...) {
        qDebug().noquote() << "Failed to ask whether the group panel is disabled: " + currentExceptionText();
    }
    // A disabled panel, no signed-in user or a network error on the account ends the pull here,
    // without pullFinished.
    if (disabled || userName().isEmpty() || !_parent->userModel->networkError.value().isEmpty()) co_return;
    if (loading.value()) {
        // Returns at once. The running pull goes once more only when the account changed since
        // it began: what it read belongs to the account before.
        if (accessToken() != _pullToken) _pullAgain = true;
        co_return;
    }
    // Without force, a pull after one has finished is skipped. initialized is set even when that
    // pull failed.
    if (!force && initialized) co_return;
    for (;;) {
        // The token is taken at the start of each round, so a pull asked for meanwhile under
        // another account is noticed and runs one more round.
        _pullToken = accessToken();
        loading.set(true);
        loadError.set(QString());
        // Whatever fails in a pull ends it with its error shown, never with the loading state
        // left on (which would turn every later pull away).
        try {
            co_await _pull();
        } catch (...) {
            const QString failure = currentExceptionText();
            qDebug().noquote() << "Failed to pull the groups: " + failure;
            if (self) loadError.set(translate(QStringLiteral("pull_group_failed_tip")) + QStringLiteral(": ") + translate(failure));
        }
        // A model destroyed during the fetch stops here, before its fields are touched.
        if (!self) co_return;
        loading.set(false);
        initialized = true;
        if (WindowContext* c = context(); c && c->hasPlatform()) {
            spawn([](PlatformFFI* platform, QPointer<WindowContext> guard) -> QCoro::Task<> {
                QJsonObject event;
                event.insert(QStringLiteral("name"), QStringLiteral("load_group_peers"));
                if (guard) co_await platform->tryHandle(event);
            }(&c->platform(), c), QStringLiteral("announce the groups"));
        }
        // lastStatusCode holds the last page's status. A 401 resets the account, skips the cache
        // save and drops any pending rerun.
        if (lastStatusCode == 401) {
            if (_parent && _parent->userModel) spawn(_parent->userModel->reset(true), QStringLiteral("reset the account"));
            _pullAgain = false;
        } else {
            _saveCache();
        }
        // A rerun also needs a signed-in user; with none, the loop ends.
        if (!_pullAgain || userName().isEmpty()) break;
        _pullAgain = false;
    }
    _pullAgain = false;
    Q_EMIT pullFinished();
}

QString GroupModel::accessToken() const {
    WindowContext* ctx = context();
    return ctx ? storedAccessToken(*ctx) : QString();
}

QCoro::Task<> GroupModel::_pull() {
    QPointer<GroupModel> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return;
    QString api;
    try {
        api = co_await ctx->core().mainGetApiServer();
    } catch (...) {
        if (self) loadError.set(translate(QStringLiteral("pull_group_failed_tip")) + QStringLiteral(": ") + translate(currentExceptionText()));
        co_return;
    }
    if (!self) co_return;
    QList<UserPayload> newUsers;
    QList<Peer> newPeers;
    // Users are read before devices. A failure of either leaves both lists as they were, with
    // loadError already set by fetchList.
    if (!co_await fetchList(ListKind::users, api, &newUsers, nullptr) || !self) co_return;
    if (!co_await fetchList(ListKind::devices, api, nullptr, &newPeers) || !self) co_return;
    const QString me = userName();
    // The signed-in user's entry moves to the front, and the rest keep the server's order.
    for (qsizetype i = 0; i < newUsers.size(); ++i) {
        if (newUsers.at(i).name == me) {
            newUsers.move(i, 0);
            break;
        }
    }
    users.assign(newUsers);
    peers.assign(newPeers);
    loadError.set(QString());
}

QCoro::Task<bool> GroupModel::fetchList(ListKind kind, QString api, QList<UserPayload>* userList, QList<Peer>* devices) {
    QPointer<GroupModel> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return false;
    HttpHeaders headers = getHttpHeaders(*ctx);
    const bool forUsers = kind == ListKind::users;
    PagedHooks hooks;
    // The status is recorded for every page, so pull can act on a 401 from whichever page came
    // last.
    hooks.onStatus = [self](int status) {
        if (self) self->lastStatusCode = status;
    };
    hooks.check = [forUsers](int status, const QJsonObject& reply) {
        const QJsonValue error = reply.value(QStringLiteral("error"));
        if (!error.isUndefined() && !error.isNull()) {
            const QString text = errorValueText(error);
            // For the users list only, these two error texts become the translated upgrade tip
            // instead of the raw text.
            if (forUsers && (text == QLatin1String("Admin required!") || text.contains(QLatin1String("ambiguous column name: status"))))
                throw ApiError(translate(QStringLiteral("upgrade_kestrine_server_pro_to_{1.1.10}_tip")));
            throw ApiError(text);
        }
        if (status != 200) throw ApiError(QStringLiteral("HTTP %1").arg(status));
    };
    // Users are merged by name, a later page's entry replacing an earlier one in place; devices
    // are merged through mergePeer.
    hooks.merge = [userList, devices](const QJsonArray& data) {
        for (const QJsonValue& v : data) {
            if (!v.isObject()) throw ApiError(QStringLiteral("a list item is not an object"));
            if (userList) {
                UserPayload u = UserPayload::fromJson(v.toObject());
                bool merged = false;
                for (UserPayload& existing : *userList) {
                    if (existing.name == u.name) {
                        existing = u;
                        merged = true;
                        break;
                    }
                }
                if (!merged) userList->append(u);
            } else {
                mergePeer(*devices, Peer::fromJson(PeerPayload::fromJson(v.toObject()).toPeer()));
            }
        }
    };
    // "accessible" goes out with an empty value, next to status=1.
    const QList<QPair<QString, QString>> query{{QStringLiteral("accessible"), QString()}, {QStringLiteral("status"), QStringLiteral("1")}};
    PagedRequest request{api, forUsers ? QStringLiteral("/api/users") : QStringLiteral("/api/peers"), HttpMethod::get, headers, query};
    const std::optional<QString> failure = co_await fetchPaged(*ctx, request, hooks);
    if (!self) co_return false;
    if (!failure) co_return true;
    qDebug().noquote() << (forUsers ? "get accessible users: " : "get accessible peers: ") + *failure;
    loadError.set(translate(QStringLiteral("pull_group_failed_tip")) + QStringLiteral(": ") + translate(*failure));
    co_return false;
}

void GroupModel::_saveCache() {
    WindowContext* ctx = context();
    if (!ctx || !ctx->hasCore()) return;
    try {
        // The token is read again at save time, so the cache is keyed to the account current then,
        // which may differ from _pullToken.
        const QString token = ctx->core().mainGetLocalOption(QStringLiteral("access_token"));
        spawn(saveGroup(ctx, groupCacheText(accessTokenDigest(token), users.items(), peers.items())),
              QStringLiteral("save the group cache"));
    } catch (...) {
        qDebug().noquote() << "group save:" + currentExceptionText();
    }
}

QCoro::Task<> GroupModel::loadCache() {
    QPointer<GroupModel> self(this);
    // Runs at most once per model and never once a pull has started or finished. cacheLoaded is
    // set before any await, so a second call during the load returns at once.
    if (cacheLoaded) co_return;
    if (loading.value() || initialized) co_return;
    cacheLoaded = true;
    WindowContext* ctx = context();
    if (!ctx) co_return;
    try {
        const QString token = ctx->core().mainGetLocalOption(QStringLiteral("access_token"));
        // Without a token nothing is read, since an empty digest can match no cache.
        if (token.isEmpty()) co_return;
        const QString text = co_await ctx->core().mainLoadGroup();
        // A pull running when the load returns wins, and the cache text is dropped.
        if (!self || loading.value()) co_return;
        const GroupCacheRead read = readGroupCache(text, accessTokenDigest(token));
        // A digest mismatch leaves the lists alone, while a partial read still applies what was
        // read before its failure.
        if (read.matches) {
            users.assign(read.users);
            peers.assign(read.peers);
        }
        if (read.failure) qDebug().noquote() << "load group cache: " + *read.failure;
    } catch (...) {
        qDebug().noquote() << "load group cache: " + currentExceptionText();
    }
}

QCoro::Task<> GroupModel::reset() {
    QPointer<GroupModel> self(this);
    // The lists are cleared first, so the panel empties even when clearing the core's cache fails;
    // resetDone follows either way unless the model is gone.
    loadError.set(QString());
    users.clear();
    peers.clear();
    WindowContext* ctx = context();
    if (!ctx) co_return;
    try {
        co_await ctx->core().mainClearGroup();
    } catch (...) {
        qDebug().noquote() << "Failed to clear the group cache: " + currentExceptionText();
    }
    if (self) Q_EMIT resetDone();
}
