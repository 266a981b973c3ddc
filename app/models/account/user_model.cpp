/*
 * Tracks the signed-in account against the API server and mirrors it into observables.
 * refreshCurrentUser checks the stored token at the server. login and getLoginResponseFromAuthBody
 * read login replies. _parseAndUpdateUser publishes the user and stores it as "user_info". logOut
 * and reset clear the token and the stored user, and reset can also clear the address books and
 * groups. Each coroutine checks its QPointer guards after every await, because the model or its
 * window can be destroyed while it is suspended. Most paths end in updateOtherModels, which pulls
 * the address books and groups for whatever account is now in place.
 */
#include "models/account/user_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/addressbook/ab_model.h"
#include "models/session/bundle_dialogs.h"
#include "models/windows/common_core.h"
#include "models/addressbook/group_model.h"
#include "models/account/http_service.h"
#include "models/session/model.h"

#include <QDebug>
#include <QScopeGuard>
#include <QJsonDocument>

namespace {

QString jsonText(const QJsonObject& object) {
    // Compact JSON text, the form used both for request bodies and for the stored "user_info"
    // option.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The body of the current-user and log-out requests: the device id and uuid from the core.
QString idBody(const QString& id, const QString& uuid) { return jsonText({{"id", id}, {"uuid", uuid}}); }

}  // namespace

UserModel::UserModel(QPointer<FFI> parent) : _parent(parent) {
    // Any change of the user name clears the network error, so a failed check does not outlive the
    // account it was about.
    connect(&userName, &ObservableBase::changed, this, [this]() {
        networkError.set(QString());
        Q_EMIT changed();
    });
    connect(&isAdmin, &ObservableBase::changed, this, &UserModel::changed);
}

WindowContext* UserModel::context() const { return _parent ? &_parent->context() : nullptr; }

QCoro::Task<> UserModel::refreshCurrentUser() {
    QPointer<UserModel> self(this);
    WindowContext* ctx = context();
    if (!ctx) co_return;
    QPointer<WindowContext> ctxGuard(ctx);
    Kestrine& core = ctx->core();
    if (core.isDisableAccount()) co_return;
    networkError.set(QString());
    const QString token = core.mainGetLocalOption(QStringLiteral("access_token"));
    // Without a token there is nobody to confirm, but the other models are still pulled and check
    // the signed-in state themselves.
    if (token.isEmpty()) {
        co_await updateOtherModels(*ctx);
        co_return;
    }
    // The stored name is shown at once, before the server has answered.
    if (const auto stored = getLocalUserInfo(*ctx)) {
        const QJsonValue name = stored->value(QStringLiteral("name"));
        if (name.isString()) userName.set(name.toString());
    }
    const QString apiServer = co_await core.mainGetApiServer();
    const QString id = co_await core.mainGetMyId();
    const QString uuid = co_await core.mainGetUuid();
    // After three awaits the model or the window may be gone, and nothing below may touch either
    // of them then.
    if (!self || !ctxGuard) co_return;
    // The flag is set only after the awaits, so a second call that overlaps this one in flight
    // returns here without sending a second request.
    if (_refreshing) co_return;
    _refreshing = true;

    HttpReply reply;
    std::optional<QString> failure;
    HttpHeaders headers;
    headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    const QString url = apiServer + QStringLiteral("/api/currentUser");
    const QString body = idBody(id, uuid);
    // A thrown failure becomes networkError, and while that text is set the address-book pull in
    // AbModel::_pullAb does nothing.
    try {
        reply = co_await httpPost(*ctx, url, body, headers);
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !ctxGuard) co_return;
    if (failure) {
        networkError.set(*failure);
        qDebug().noquote() << "Failed to refreshCurrentUser: " + *failure;
        _refreshing = false;
        co_await updateOtherModels(*ctx);
        co_return;
    }
    _refreshing = false;

    if (reply.statusCode == 401 || reply.statusCode == 400) {
        // reset runs detached, so updateOtherModels starts while the reset may still be clearing.
        // A 401 gives reset(true) and also empties the books and groups; a 400 gives reset(false).
        spawn(reset(reply.statusCode == 401), QStringLiteral("reset the account"));
        co_await updateOtherModels(*ctx);
        co_return;
    }
    if (reply.statusCode != 200) {
        // Only a confirmed answer changes the account: a server error keeps the stored user.
        qDebug().noquote() << QStringLiteral("Failed to refreshCurrentUser: HTTP %1").arg(reply.statusCode);
    } else {
        QString error;
        // Only a 200 that decodes as a user updates the account; a reply that does not decode is
        // logged and the old user stays.
        if (const std::optional<UserPayload> user = readCurrentUserReply(reply.body, &error)) _parseAndUpdateUser(*user);
        else qDebug().noquote() << "Failed to refreshCurrentUser: " + error;
    }
    co_await updateOtherModels(*ctx);
}

QCoro::Task<LoginResponse> UserModel::login(LoginRequest request) {
    QPointer<UserModel> self(this);
    WindowContext* ctx = context();
    // The error surfaces to whoever awaits the login, the same way a closed window is reported
    // after each await below.
    if (!ctx) throw HttpError(QStringLiteral("The window was closed"));
    const QString apiServer = co_await ctx->core().mainGetApiServer();
    if (!self) throw HttpError(QStringLiteral("The window was closed"));
    const QString url = apiServer + QStringLiteral("/api/login");
    const QString requestBody = QString::fromUtf8(request.toJsonText());
    const HttpReply reply = co_await httpPost(*ctx, url, requestBody);
    if (!self) throw HttpError(QStringLiteral("The window was closed"));
    QJsonObject body;
    try {
        // loginReplyObject throws PayloadError when the reply is not a login object. When the
        // status is not 200, the status is also shown as a toast before the error is rethrown.
        body = loginReplyObject(reply.statusCode, reply.body);
    } catch (const PayloadError& e) {
        qDebug().noquote() << "login: jsonDecode resp body failed: " + e.text();
        if (reply.statusCode != 200) Q_EMIT errorToast(QStringLiteral("HTTP %1").arg(reply.statusCode));
        throw;
    }
    co_return getLoginResponseFromAuthBody(body);
}

LoginResponse UserModel::getLoginResponseFromAuthBody(const QJsonObject& body) {
    LoginResponse response;
    try {
        response = LoginResponse::fromJson(body);
    } catch (const PayloadError& e) {
        qDebug().noquote() << "login: jsonDecode LoginResponse failed: " + e.text();
        throw;
    }
    // Only a reply of type "access_token" that carries a token signs the user in; any other type
    // is returned to the caller without touching the account.
    const bool signedIn = response.type == QStringLiteral("access_token") && response.accessToken;
    if (response.user && signedIn) _parseAndUpdateUser(*response.user);
    return response;
}

// Publishes the name and the admin flag at once, then stores the record detached. The name change
// also clears networkError through the constructor's connection.
void UserModel::_parseAndUpdateUser(const UserPayload& user) {
    userName.set(user.name);
    isAdmin.set(user.isAdmin);
    WindowContext* ctx = context();
    if (!ctx) return;
    spawn(ctx->core().mainSetLocalOption(QStringLiteral("user_info"), jsonText(user.toJson())),
          QStringLiteral("store the user"));
}

QCoro::Task<> UserModel::logOut(std::optional<QString> apiServer) {
    QPointer<UserModel> self(this);
    WindowContext* ctx = context();
    if (!ctx || !_parent) co_return;
    QPointer<FFI> globalFfi(ctx->findGlobalFfi());
    // The loading dialog appears only when the window has a global bundle; an empty tag tells the
    // guard there is nothing to dismiss.
    const QString tag = globalFfi ? globalFfi->dialogManager().showLoading(QStringLiteral("Waiting")) : QString();
    // The waiting dialog goes however the log-out ends: a failing reset or a closed model too.
    const auto dismiss = qScopeGuard([globalFfi, tag] {
        if (globalFfi && !tag.isEmpty()) globalFfi->dialogManager().dismissByTag(tag);
    });
    Kestrine& core = ctx->core();
    // Any failure of the server call is logged only, so the local reset below still runs after a
    // timeout or refusal.
    try {
        QString server;
        if (apiServer) server = *apiServer;
        else server = co_await core.mainGetApiServer();
        const QString id = co_await core.mainGetMyId();
        const QString uuid = co_await core.mainGetUuid();
        if (!self) co_return;
        HttpHeaders headers = getHttpHeaders(*ctx);
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        const QString url = server + QStringLiteral("/api/logout");
        const QString body = idBody(id, uuid);
        // The request is cut off after kLogOutTimeoutMs, so a server that does not answer cannot
        // hold up the log-out.
        co_await httpPost(*ctx, url, body, headers, kLogOutTimeoutMs);
    } catch (const std::exception& e) {
        qDebug().noquote() << "request /api/logout failed: err=" + QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    try {
        // reset(true) clears the token, the stored user, the address books and the groups.
        co_await reset(true);
    } catch (const std::exception& e) {
        qDebug().noquote() << "Failed to reset the account: " + QString::fromUtf8(e.what());
    }
}

// The token and the stored user are cleared in the core first, then the other models, and the name
// last, so isLogin stays true until the books and groups are emptied.
QCoro::Task<> UserModel::reset(bool resetOther) {
    QPointer<UserModel> self(this);
    QPointer<FFI> parent = _parent;
    WindowContext* ctx = context();
    if (!ctx) co_return;
    Kestrine& core = ctx->core();
    co_await core.mainSetLocalOption(QStringLiteral("access_token"), QString());
    co_await core.mainSetLocalOption(QStringLiteral("user_info"), QString());
    if (!self || !parent) co_return;
    if (resetOther) {
        if (parent->abModel) co_await parent->abModel->reset();
        if (!self || !parent) co_return;
        // Each reset is awaited in turn, and the model and parent are rechecked between them,
        // since either can go while the address books are clearing.
        if (parent->groupModel) co_await parent->groupModel->reset();
        if (!self) co_return;
    }
    userName.set(QString());
}

QCoro::Task<> UserModel::updateOtherModels(WindowContext& ctx) {
    FFI* ffi = ctx.findGlobalFfi();
    if (!ffi) co_return;
    // Both pulls start at once; the pulls check the signed-in state themselves.
    if (!ffi->abModel || !ffi->groupModel) co_return;
    // Both tasks are created before either is awaited; they are then awaited in order, address
    // books first.
    auto ab = ffi->abModel->pullAb(ForcePullAb::listAndCurrent);
    auto groups = ffi->groupModel->pull();
    co_await std::move(ab);
    co_await std::move(groups);
}

std::optional<QJsonObject> UserModel::getLocalUserInfo(WindowContext& ctx) {
    const QString text = ctx.core().mainGetLocalOption(QStringLiteral("user_info"));
    // An empty option means nothing is stored. Text that is not a JSON object is logged and also
    // gives none.
    if (text.isEmpty()) return std::nullopt;
    QString error;
    const std::optional<QJsonObject> user = decodeJsonObject(text.toUtf8(), &error);
    if (!user) qDebug().noquote() << "Failed to get local user info \"" + text + "\": " + error;
    return user;
}

QCoro::Task<QJsonArray> UserModel::queryOidcLoginOptions(WindowContext& ctx) {
    QPointer<WindowContext> guard(&ctx);
    try {
        const QString apiServer = co_await ctx.core().mainGetApiServer();
        // A blank server address, a closed window or any thrown failure gives an empty list of
        // options.
        if (!guard || apiServer.trimmed().isEmpty()) co_return QJsonArray();
        const QString url = apiServer + QStringLiteral("/api/login-options");
        const HttpReply reply = co_await httpGet(ctx, url);
        co_return readLoginOptions(reply.body);
    } catch (const std::exception& e) {
        qDebug().noquote() << "queryOidcLoginOptions: jsonDecode resp body failed: " + QString::fromUtf8(e.what());
    }
    co_return QJsonArray();
}
