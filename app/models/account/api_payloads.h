#pragma once
// The records of the API server: the user, a device of the device list, the login request and
// the login reply, and the exception of a failed API call. Readers are strict: a key present
// with the wrong JSON type fails the whole record with PayloadError naming the key; they never
// guess a value.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

enum class HttpMethod { get, post, put, delete_ };
// "get", "post", "put", "delete".
QString httpMethodName(HttpMethod method);

// A failed API call: the HTTP status (0 for a 200 reply that carried "error") and the error text.
class RequestException : public std::runtime_error {
public:
    RequestException(int statusCode, QString error);
    int statusCode;
    QString error;
    // "RequestException, statusCode: <status>, error: <error>".
    QString text() const;
};

// A record of the API that does not have the expected form.
class PayloadError : public std::runtime_error {
public:
    explicit PayloadError(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    QString text() const { return _text; }

private:
    QString _text;
};

enum class UserStatus { kDisabled = 0, kNormal = 1, kUnverified = -1 };

struct UserPayload {
    QString name;
    QString email;
    UserStatus status = UserStatus::kNormal;
    bool isAdmin = false;

    static UserPayload fromJson(const QJsonObject& json);
    // {"name", "status"}: the form stored as the local option "user_info".
    QJsonObject toJson() const;
    QJsonObject toGroupCacheJson() const;
};

struct PeerPayload {
    QString id;
    QJsonObject info;
    QString loginName;

    static PeerPayload fromJson(const QJsonObject& json);
    // The peer record's JSON map (id, loginName, username, platform, hostname).
    QJsonObject toPeer() const;
};

// The platform name from a device's "os" text; none when it names no known platform.
std::optional<QString> platformFromOs(const std::optional<QString>& os);

struct LoginRequest {
    std::optional<QString> username;
    std::optional<QString> password;
    QString id;
    QString uuid;
    QString type;  // "account" or "email_code"
    std::optional<QString> verificationCode;
    std::optional<QString> tfaCode;
    std::optional<QString> secret;
    QJsonObject deviceInfo;

    // The keys in their fixed order.
    QByteArray toJsonText() const;
    QJsonObject toJson() const;
};

// Decodes the core's device-information text; an empty object (and a debug line) when it is not
// a JSON object.
QJsonObject decodeLoginDeviceInfo(const QString& text);

struct LoginResponse {
    std::optional<QString> accessToken;
    std::optional<QString> type;
    std::optional<QString> tfaType;
    std::optional<QString> secret;
    std::optional<UserPayload> user;

    static LoginResponse fromJson(const QJsonObject& json);
};

// ---- Reply bodies ----------------------------------------------------------------------------

// A reply body as a JSON object; none and the decoding error ("not a JSON object" for JSON of
// another kind).
std::optional<QJsonObject> decodeJsonObject(const QByteArray& body, QString* error);

// The object of a login reply, to read a LoginResponse from. Fails with PayloadError (the
// decoding error) when the body is not a JSON object, with RequestException(status, its "error"
// text or the empty text) for a status other than 200, and with RequestException(0, "error") for
// a 200 reply that carries "error".
QJsonObject loginReplyObject(int statusCode, const QByteArray& body);

// The user of a 200 current-user reply; none and the reason for a body that is not a JSON
// object, one that carries "error" (the reason is its text) or a user record of the wrong form.
std::optional<UserPayload> readCurrentUserReply(const QByteArray& body, QString* error);

// The identity providers of a login-options reply (a JSON list of texts): the JSON list after
// "common-oidc/" when an entry begins with it, else {"name": rest} for each entry "oidc/" + rest,
// in reply order. Fails with PayloadError when the body is not of that form.
QJsonArray readLoginOptions(const QByteArray& body);
