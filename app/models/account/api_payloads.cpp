/*
 * Reads and writes the account server's JSON. User, device and login records are read field by
 * field, and a field of the wrong type throws a PayloadError naming the record, the key and the
 * kind that was found. Login requests are written both as a QJsonObject and as text. Reply bodies
 * are checked in a fixed order, parsing first and the server's error second, and a failure comes
 * back as a PayloadError, a RequestException or an error text, depending on the reader.
 */
#include "models/account/api_payloads.h"

#include "foundation/ordered_json.h"

#include <QDebug>
#include <QJsonDocument>
#include <cmath>

namespace {

// Names a value's JSON kind for refusal messages; an absent key (Undefined) falls to the default
// and reads "absent".
QString kindOf(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("an object");
    default: return QStringLiteral("absent");
    }
}

// Throws, for example, a PayloadError with the text: user: "status" must be an integer, not a
// text.
[[noreturn]] void refuse(const char* record, const QString& key, const QString& expected, const QJsonValue& v) {
    throw PayloadError(QStringLiteral("%1: \"%2\" must be %3, not %4").arg(QLatin1String(record), key, expected, kindOf(v)));
}

// A text under the key: none when absent, the text when it is one, else a refusal.
std::optional<QString> optText(const char* record, const QJsonObject& json, const QString& key) {
    const QJsonValue v = json.value(key);
    // An absent key is allowed, but a present null is refused as null.
    if (v.isUndefined()) return std::nullopt;
    if (!v.isString()) refuse(record, key, QStringLiteral("a text"), v);
    return v.toString();
}

// An integer under the key, or none when the key is absent; a non-number, a fraction such as 1.5,
// or a magnitude above 2^53 (where doubles stop holding every integer) is refused.
std::optional<qint64> optInteger(const char* record, const QJsonObject& json, const QString& key) {
    const QJsonValue v = json.value(key);
    if (v.isUndefined()) return std::nullopt;
    if (!v.isDouble()) refuse(record, key, QStringLiteral("an integer"), v);
    const double d = v.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9007199254740992.0) refuse(record, key, QStringLiteral("an integer"), v);
    return qint64(d);
}

}  // namespace

// Gives lower-case method names; a value outside the enumerators falls through the switch to
// "get".
QString httpMethodName(HttpMethod method) {
    switch (method) {
    case HttpMethod::get: return QStringLiteral("get");
    case HttpMethod::post: return QStringLiteral("post");
    case HttpMethod::put: return QStringLiteral("put");
    case HttpMethod::delete_: return QStringLiteral("delete");
    }
    return QStringLiteral("get");
}

// For status 401 and error "Unauthorized" the message reads "RequestException, statusCode: 401,
// error: Unauthorized"; text() returns it as a QString.
RequestException::RequestException(int status, QString err)
    : std::runtime_error(QStringLiteral("RequestException, statusCode: %1, error: %2").arg(status).arg(err).toStdString()),
      statusCode(status),
      error(std::move(err)) {}

QString RequestException::text() const { return QString::fromStdString(what()); }

UserPayload UserPayload::fromJson(const QJsonObject& json) {
    UserPayload user;
    user.name = optText("user", json, QStringLiteral("name")).value_or(QString());
    user.email = optText("user", json, QStringLiteral("email")).value_or(QString());
    // The note is kept nowhere; it is read only so that a non-text note refuses the record, as are
    // the device's status, user and note below.
    optText("user", json, QStringLiteral("note"));
    // An absent status leaves the default; 0 is disabled, -1 is unverified, and every other
    // integer, 1 or 2 alike, is normal.
    if (const auto status = optInteger("user", json, QStringLiteral("status"))) {
        user.status = *status == 0 ? UserStatus::kDisabled : *status == -1 ? UserStatus::kUnverified : UserStatus::kNormal;
    }
    // Only the boolean true makes an administrator; any other value is not one.
    user.isAdmin = json.value(QStringLiteral("is_admin")) == QJsonValue(true);
    return user;
}

QJsonObject UserPayload::toJson() const { return {{"name", name}, {"status", int(status)}}; }
QJsonObject UserPayload::toGroupCacheJson() const { return {{"name", name}}; }

PeerPayload PeerPayload::fromJson(const QJsonObject& json) {
    PeerPayload peer;
    peer.id = optText("device", json, QStringLiteral("id")).value_or(QString());
    peer.info = json.value(QStringLiteral("info")).toObject();
    peer.loginName = optText("device", json, QStringLiteral("user_name")).value_or(QString());
    optInteger("device", json, QStringLiteral("status"));
    optText("device", json, QStringLiteral("user"));
    optText("device", json, QStringLiteral("note"));
    return peer;
}

// Maps the first " / " part of an OS text: "Linux / Ubuntu 22.04" gives Linux; a text whose first
// part is not known still gives Linux when it mentions linux anywhere; any other text gives none.
std::optional<QString> platformFromOs(const std::optional<QString>& os) {
    if (!os) return std::nullopt;
    const QString first = os->split(QStringLiteral(" / ")).first().toLower();
    if (first == QLatin1String("windows")) return QStringLiteral("Windows");
    if (first == QLatin1String("linux")) return QStringLiteral("Linux");
    if (first == QLatin1String("macos")) return QStringLiteral("Mac OS");
    if (first == QLatin1String("android")) return QStringLiteral("Android");
    if (os->toLower().contains(QLatin1String("linux"))) return QStringLiteral("Linux");
    return std::nullopt;
}

QJsonObject PeerPayload::toPeer() const {
    const QJsonValue os = info.value(QStringLiteral("os"));
    // An os that is not a text counts as absent, and no platform becomes a JSON null; a missing
    // username or device_name becomes an empty text.
    const std::optional<QString> platform = platformFromOs(os.isString() ? std::optional<QString>(os.toString()) : std::nullopt);
    return {{"id", id},
            {"loginName", loginName},
            {"username", info.value(QStringLiteral("username")).toString()},
            {"platform", platform ? QJsonValue(*platform) : QJsonValue()},
            {"hostname", info.value(QStringLiteral("device_name")).toString()}};
}

// Returns an empty object, after logging why, when the text is not JSON or is JSON of another
// kind, such as a list.
QJsonObject decodeLoginDeviceInfo(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!doc.isObject()) {
        qDebug().noquote() << "Failed to decode get device info: " +
                                  (error.error ? error.errorString() : QStringLiteral("not a JSON object"));
        return {};
    }
    return doc.object();
}

QJsonObject LoginRequest::toJson() const {
    QJsonObject o;
    if (username) o.insert(QStringLiteral("username"), *username);
    if (password) o.insert(QStringLiteral("password"), *password);
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("uuid"), uuid);
    o.insert(QStringLiteral("autoLogin"), true);
    o.insert(QStringLiteral("type"), type);
    if (verificationCode) o.insert(QStringLiteral("verificationCode"), *verificationCode);
    if (tfaCode) o.insert(QStringLiteral("tfaCode"), *tfaCode);
    if (secret) o.insert(QStringLiteral("secret"), *secret);
    o.insert(QStringLiteral("deviceInfo"), deviceInfo);
    return o;
}

// Holds the same fields in the same sequence as toJson, built through OrderedJson and returned as
// UTF-8 bytes.
QByteArray LoginRequest::toJsonText() const {
    OrderedJson o;
    if (username) o.add(QStringLiteral("username"), *username);
    if (password) o.add(QStringLiteral("password"), *password);
    o.add(QStringLiteral("id"), id);
    o.add(QStringLiteral("uuid"), uuid);
    o.add(QStringLiteral("autoLogin"), true);
    o.add(QStringLiteral("type"), type);
    if (verificationCode) o.add(QStringLiteral("verificationCode"), *verificationCode);
    if (tfaCode) o.add(QStringLiteral("tfaCode"), *tfaCode);
    if (secret) o.add(QStringLiteral("secret"), *secret);
    o.add(QStringLiteral("deviceInfo"), QJsonValue(deviceInfo));
    return o.text().toUtf8();
}

LoginResponse LoginResponse::fromJson(const QJsonObject& json) {
    LoginResponse r;
    r.accessToken = optText("login reply", json, QStringLiteral("access_token"));
    r.type = optText("login reply", json, QStringLiteral("type"));
    r.tfaType = optText("login reply", json, QStringLiteral("tfa_type"));
    r.secret = optText("login reply", json, QStringLiteral("secret"));
    const QJsonValue user = json.value(QStringLiteral("user"));
    // A null user is treated like an absent one; any other value that is not an object is refused.
    if (!user.isUndefined() && !user.isNull()) {
        if (!user.isObject()) refuse("login reply", QStringLiteral("user"), QStringLiteral("an object"), user);
        r.user = UserPayload::fromJson(user.toObject());
    }
    return r;
}

// `error` must be non-null: it receives the parser's message, or "not a JSON object", whenever no
// object is returned.
std::optional<QJsonObject> decodeJsonObject(const QByteArray& body, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return doc.object();
}

// Decoding comes first, so an unreadable body throws a PayloadError whatever the status. A non-200
// status then throws with its error text, which is empty when that value is not a text. A 200
// reply that carries any error value throws with status 0: a 200 reply with {"error":"x"} gives
// RequestException(0, "x").
QJsonObject loginReplyObject(int statusCode, const QByteArray& body) {
    QString error;
    const std::optional<QJsonObject> object = decodeJsonObject(body, &error);
    if (!object) throw PayloadError(error);
    const QJsonValue serverError = object->value(QStringLiteral("error"));
    if (statusCode != 200) throw RequestException(statusCode, serverError.toString());
    if (!serverError.isUndefined()) throw RequestException(0, serverError.toVariant().toString());
    return *object;
}

// Returns the user, or none with *error set (error must be non-null). The error text comes from
// parsing, from an "error" key of any kind converted to text, or from a refused field.
std::optional<UserPayload> readCurrentUserReply(const QByteArray& body, QString* error) {
    const std::optional<QJsonObject> object = decodeJsonObject(body, error);
    if (!object) return std::nullopt;
    if (object->contains(QStringLiteral("error"))) {
        *error = object->value(QStringLiteral("error")).toVariant().toString();
        return std::nullopt;
    }
    try {
        return UserPayload::fromJson(*object);
    } catch (const PayloadError& e) {
        *error = e.text();
    }
    return std::nullopt;
}

// Every entry must be a text; "oidc/main" becomes {"name": "main"}, and entries with any other
// prefix are skipped.
QJsonArray readLoginOptions(const QByteArray& body) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) throw PayloadError(parseError.errorString());
    if (!doc.isArray()) throw PayloadError(QStringLiteral("not a JSON list"));
    QJsonArray out;
    for (const QJsonValue& entry : doc.array()) {
        if (!entry.isString()) throw PayloadError(QStringLiteral("an entry is not a text"));
        const QString text = entry.toString();
        // A common-oidc entry ends the reading: the JSON list after its 12-character prefix is
        // returned as it is, replacing the entries gathered before it, and later entries are not
        // looked at.
        if (text.startsWith(QLatin1String("common-oidc/"))) {
            const QJsonDocument common = QJsonDocument::fromJson(text.mid(12).toUtf8());
            if (!common.isArray()) throw PayloadError(QStringLiteral("the common-oidc entry is not a JSON list"));
            return common.array();
        }
        if (text.startsWith(QLatin1String("oidc/"))) out.append(QJsonObject{{"name", text.mid(5)}});
    }
    return out;
}
