#pragma once
// The account: who is signed in to the API server, whether that user is an administrator, and
// whether the last check of the account failed on the network. The core keeps the token and
// the user record as the local options "access_token" and "user_info"; the model keeps
// observable copies for the screens. After every change of the account the address books and
// the groups are pulled again.
//
// A 401 reply to the current-user check signs out and resets the address books and groups; a 400
// signs out and keeps them; any other reply that is not 200 leaves the account as it was.

#include "foundation/observable.h"
#include "models/account/api_payloads.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class WindowContext;

class UserModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kLogOutTimeoutMs = 2000;

    explicit UserModel(QPointer<FFI> parent);

    // The signed-in user's name; the empty text while nobody is signed in.
    Observable<QString> userName;
    Observable<bool> isAdmin{false};
    Observable<QString> networkError;
    bool isLogin() const { return !userName.value().isEmpty(); }

    // Confirms the stored account with the server (once at start-up).
    QCoro::Task<> refreshCurrentUser();
    // Sends a login request. Fails with RequestException for an answer of the server that is a
    // refusal, PayloadError for a reply that is not a login reply, HttpError without a reply.
    QCoro::Task<LoginResponse> login(LoginRequest request);
    // Reads a login reply; PayloadError when it is not one. The reply's user becomes the signed-in
    // user only when the reply completes the sign-in (an access token): a reply that asks for a
    // verification code signs nobody in until the code is verified.
    LoginResponse getLoginResponseFromAuthBody(const QJsonObject& body);
    // The user of a verified code step whose reply carried no user of its own.
    void signedInAs(const UserPayload& user) { _parseAndUpdateUser(user); }
    // Signs out at the server (giving up after 2 s) and always locally.
    QCoro::Task<> logOut(std::optional<QString> apiServer = std::nullopt);
    QCoro::Task<> reset(bool resetOther);

    // Pulls the address books and the groups of the window's global bundle, together.
    static QCoro::Task<> updateOtherModels(WindowContext& ctx);
    // The stored user as a JSON object; none when nothing (or no object) is stored.
    static std::optional<QJsonObject> getLocalUserInfo(WindowContext& ctx);
    // The external identity providers the server offers, as maps with "name" (and "icon").
    static QCoro::Task<QJsonArray> queryOidcLoginOptions(WindowContext& ctx);


Q_SIGNALS:
    void changed();
    // A failure that the interface shows as a red toast.
    void errorToast(const QString& text);

private:
    void _parseAndUpdateUser(const UserPayload& user);
    WindowContext* context() const;

    QPointer<FFI> _parent;
    bool _refreshing = false;
};
