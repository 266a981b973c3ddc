// The readers of the API server's replies: the user, device and login records, the login reply
// body with its status, the current-user reply, the login options, the trusted-device list of
// the core, the core's record of a request it carried, and the login request written from
// outside texts (device information from the core, user input).
//
// Input: the first byte picks the reader; the rest is the reply body (a few readers take a status
// or a time from the front first).
//
// Checks: a reader gives a record or fails with the API's own errors (PayloadError,
// RequestException, HttpError), never another way; a record written back reads as the same
// record; the login reply's status rules hold; trusted devices come newest first with a sane
// count of days; the login request's ordered text is the same JSON as its object form, and its
// password, codes and secret never survive the redaction of that text.
#include "fuzz_support.h"

#include "foundation/ordered_json.h"
#include "foundation/redact.h"
#include "models/account/api_payloads.h"
#include "models/account/http_service.h"
#include "models/session/model.h"
#include "models/account/trusted_device.h"
#include "models/account/user_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

QJsonObject objectOf(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

bool isUserStatus(UserStatus s) {
    return s == UserStatus::kNormal || s == UserStatus::kDisabled || s == UserStatus::kUnverified;
}

// A PayloadError names the record it is about.
void checkPayloadError(const PayloadError& e, const QStringList& records) {
    for (const QString& r : records)
        if (e.text().startsWith(r + QLatin1Char(':'))) return;
    fuzz::fail(QStringLiteral("a payload error names no record: ") + e.text());
}

void checkUser(const QByteArray& text) {
    UserPayload user;
    try {
        user = UserPayload::fromJson(objectOf(text));
    } catch (const PayloadError& e) {
        checkPayloadError(e, {QStringLiteral("user")});
        return;
    }
    fuzz::check(isUserStatus(user.status), QStringLiteral("a user status out of its enumeration"));
    const UserPayload again = UserPayload::fromJson(user.toJson());
    fuzz::check(again.name == user.name && again.status == user.status,
                QStringLiteral("a user changed on a round trip through its stored form"));
    fuzz::check(UserPayload::fromJson(user.toGroupCacheJson()).name == user.name,
                QStringLiteral("a user's name changed through its group cache form"));
}

void checkDevice(const QByteArray& text) {
    const QJsonObject json = objectOf(text);
    PeerPayload peer;
    try {
        peer = PeerPayload::fromJson(json);
    } catch (const PayloadError& e) {
        checkPayloadError(e, {QStringLiteral("device")});
        return;
    }
    const QJsonObject record = peer.toPeer();
    fuzz::check(record.value(QStringLiteral("id")).toString() == peer.id, QStringLiteral("a device record lost its id"));
    const QJsonValue platform = record.value(QStringLiteral("platform"));
    static const QStringList known{QStringLiteral("Windows"), QStringLiteral("Linux"), QStringLiteral("Mac OS"),
                                   QStringLiteral("Android")};
    fuzz::check(platform.isNull() || known.contains(platform.toString()),
                QStringLiteral("a device platform that is none of the four: ") + platform.toString());
}

void checkLoginResponse(const QByteArray& text) {
    const QJsonObject json = objectOf(text);
    // As the account model reads it (the model of a window that has gone: nothing is stored).
    UserModel model{QPointer<FFI>()};
    LoginResponse response;
    try {
        response = model.getLoginResponseFromAuthBody(json);
    } catch (const PayloadError& e) {
        checkPayloadError(e, {QStringLiteral("login reply"), QStringLiteral("user")});
        fuzz::check(model.userName.value().isEmpty(), QStringLiteral("a refused login reply changed the user"));
        return;
    }
    // The user is taken only with the sign-in itself: a reply that still asks for a code names
    // the user without signing in.
    const bool signedIn = response.type == QStringLiteral("access_token") && response.accessToken;
    if (response.user) fuzz::check(isUserStatus(response.user->status), QStringLiteral("a user status out of its enumeration"));
    if (response.user && signedIn) {
        fuzz::check(model.userName.value() == response.user->name && model.isAdmin.value() == response.user->isAdmin,
                    QStringLiteral("the login reply's user was not applied"));
    } else {
        fuzz::check(model.userName.value().isEmpty(), QStringLiteral("a login reply that signs no user in set one"));
    }
    const QJsonValue token = json.value(QStringLiteral("access_token"));
    fuzz::check(response.accessToken.has_value() == token.isString() && response.accessToken.value_or(QString()) == token.toString(),
                QStringLiteral("the access token was not taken as it came"));
}

void checkLoginReplyBody(fuzz::Input& in) {
    const uint8_t pick = in.byte();
    const int status = pick < 64 ? 200 : pick < 128 ? 401 : pick < 192 ? 500 : int(in.u32() % 1000);
    const QByteArray body = in.rest();
    try {
        const QJsonObject object = loginReplyObject(status, body);
        fuzz::check(status == 200 && !object.contains(QStringLiteral("error")),
                    QStringLiteral("a login reply with status %1 or an error was taken").arg(status));
    } catch (const RequestException& e) {
        fuzz::check(e.statusCode == (status == 200 ? 0 : status), QStringLiteral("a refusal with the wrong status"));
    } catch (const PayloadError&) {
        QString error;
        fuzz::check(!decodeJsonObject(body, &error) && !error.isEmpty(), QStringLiteral("a JSON object body was refused"));
    }
}

void checkCurrentUser(const QByteArray& body) {
    QString error;
    const std::optional<UserPayload> user = readCurrentUserReply(body, &error);
    const QJsonObject object = objectOf(body);
    if (user) {
        fuzz::check(!object.contains(QStringLiteral("error")), QStringLiteral("a current-user reply with an error was taken"));
        fuzz::check(isUserStatus(user->status), QStringLiteral("a user status out of its enumeration"));
    } else if (!object.contains(QStringLiteral("error"))) {
        fuzz::check(!error.isEmpty(), QStringLiteral("a current-user reply refused without a reason"));
    }
}

void checkLoginOptions(const QByteArray& body) {
    QJsonArray options;
    try {
        options = readLoginOptions(body);
    } catch (const PayloadError& e) {
        fuzz::check(!e.text().isEmpty(), QStringLiteral("login options refused without a reason"));
        return;
    }
    const QJsonArray entries = QJsonDocument::fromJson(body).array();
    bool common = false;
    int named = 0;
    for (const QJsonValue& e : entries) {
        if (e.toString().startsWith(QLatin1String("common-oidc/"))) {
            common = true;
            break;
        }
        if (e.toString().startsWith(QLatin1String("oidc/"))) ++named;
    }
    if (common) return;  // the server's own list, as it came
    fuzz::check(options.size() == named, QStringLiteral("%1 providers from %2 oidc entries").arg(options.size()).arg(named));
    for (const QJsonValue& o : options)
        fuzz::check(o.isObject() && o.toObject().value(QStringLiteral("name")).isString(),
                    QStringLiteral("a provider without its name"));
}

void checkTrustedDevices(fuzz::Input& in) {
    const qint64 now = qint64(in.u64());
    const QList<TrustedDevice> list = TrustedDevice::parseList(QString::fromUtf8(in.rest()));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0) fuzz::check(list.at(i - 1).time >= list.at(i).time, QStringLiteral("trusted devices not newest first"));
        const QString days = list.at(i).daysRemaining(now);
        fuzz::check(digits.match(days).hasMatch(), QStringLiteral("days remaining read \"%1\"").arg(days));
    }
}

void checkCoreReply(const QByteArray& text) {
    HttpReply reply;
    try {
        reply = decodeCoreReply(QString::fromUtf8(text));
    } catch (const HttpError& e) {
        fuzz::check(e.text().startsWith(QLatin1String("Failed to parse response: ")),
                    QStringLiteral("a core reply refused with another text: ") + e.text());
        return;
    }
    fuzz::check(reply.statusCode >= 100 && reply.statusCode <= 999, QStringLiteral("an HTTP status out of range"));
    for (auto it = reply.headers.cbegin(); it != reply.headers.cend(); ++it)
        fuzz::check(it.key() == it.key().toLower(), QStringLiteral("a header name not in lower case"));
}

// The login request as the login dialog builds it: texts typed by the user, codes, the secret of
// an earlier reply, device information from the core.
void checkLoginRequest(fuzz::Input& in) {
    const uint8_t present = in.byte();
    auto take = [&in, present](int bit) -> std::optional<QString> {
        const QString t = in.text(64);
        return (present & (1 << bit)) ? std::optional<QString>(t) : std::nullopt;
    };
    LoginRequest r;
    r.username = take(0);
    r.password = take(1);
    r.verificationCode = take(2);
    r.tfaCode = take(3);
    r.secret = take(4);
    r.id = in.text(32);
    r.uuid = in.text(48);
    r.type = (present & 0x80) ? QStringLiteral("email_code") : QStringLiteral("account");
    r.deviceInfo = decodeLoginDeviceInfo(QString::fromUtf8(in.rest()));

    const QString text = QString::fromUtf8(r.toJsonText());
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    fuzz::check(doc.isObject() && doc.object() == r.toJson(), QStringLiteral("the ordered login request differs: ") + text);
    fuzz::check(text.startsWith(r.username ? QStringLiteral("{\"username\":")
                                : r.password ? QStringLiteral("{\"password\":")
                                             : QStringLiteral("{\"id\":")),
                QStringLiteral("the login request's keys out of order: ") + text);

    // The members before the device information (the last member; no string holds an unescaped
    // quote, so the first match is the member itself).
    const QString masked = redact::text(text);
    const QString head = masked.left(masked.indexOf(QLatin1String(",\"deviceInfo\":")));
    const std::pair<const char*, const std::optional<QString>*> secrets[] = {
        {"password", &r.password}, {"verificationCode", &r.verificationCode}, {"tfaCode", &r.tfaCode}, {"secret", &r.secret}};
    for (const auto& [key, value] : secrets) {
        if (!*value || (*value)->isEmpty()) continue;
        const QString member = OrderedJson::quote(QLatin1String(key)) + QLatin1Char(':');
        fuzz::check(!head.contains(member + OrderedJson::quote(**value)),
                    QStringLiteral("the %1 of a login request survived its redaction").arg(QLatin1String(key)));
        fuzz::check(head.contains(member + OrderedJson::quote(redact::kMask)),
                    QStringLiteral("the %1 of a login request was not masked").arg(QLatin1String(key)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 8192) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    switch (pick % 9) {
        case 0: checkUser(in.rest()); break;
        case 1: checkDevice(in.rest()); break;
        case 2: checkLoginResponse(in.rest()); break;
        case 3: checkLoginReplyBody(in); break;
        case 4: checkCurrentUser(in.rest()); break;
        case 5: checkLoginOptions(in.rest()); break;
        case 6: checkTrustedDevices(in); break;
        case 7: checkCoreReply(in.rest()); break;
        default: checkLoginRequest(in); break;
    }
    return 0;
}
