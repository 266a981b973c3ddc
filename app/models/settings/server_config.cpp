/*
 * Converts a server configuration to and from its clipboard text and applies one through the
 * window's core. encode builds the ordered JSON object, base64-encodes its UTF-8 and reverses the
 * characters. decode tries the text as plain JSON first and otherwise undoes those steps through
 * reversedBase64Object; refuse carries the reason out. setServerConfig normalises the values, has
 * the core check the ID and relay servers, checks the API scheme itself, then writes the four
 * options one by one and rolls back the written ones if a write throws.
 */
#include "models/settings/server_config.h"

#include "bridge/kestrine.h"
#include "foundation/ordered_json.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringDecoder>
#include <algorithm>

ServerConfig::ServerConfig(const QString& id, const QString& relay, const QString& api, const QString& k)
    : idServer(id.trimmed()), relayServer(relay.trimmed()), apiServer(api.trimmed()), key(k.trimmed()) {}

// The values are trimmed again, so fields assigned after construction are also written without
// surrounding white space; OrderedJson keeps host, relay, api and key in that order.
QString ServerConfig::encode() const {
    const QString json = OrderedJson()
                             .add(QStringLiteral("host"), idServer.trimmed())
                             .add(QStringLiteral("relay"), relayServer.trimmed())
                             .add(QStringLiteral("api"), apiServer.trimmed())
                             .add(QStringLiteral("key"), key.trimmed())
                             .text();
    QString base64 = QString::fromLatin1(json.toUtf8().toBase64());
    // Base64 output is ASCII, so reversing QChars reverses the bytes: "abc=" becomes "=cba", and
    // decode reverses it back.
    std::reverse(base64.begin(), base64.end());
    return base64;
}

namespace {

bool refuse(QString* error, const QString& reason) {
    if (error) *error = reason;
    return false;
}

// The object of a JSON text, or none.
std::optional<QJsonObject> jsonObject(const QByteArray& utf8) {
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

// The reversed base64 form: both base64 alphabets, padding optional, strict UTF-8 inside.
std::optional<QJsonObject> reversedBase64Object(const QString& text, QString* error) {
    QString reversed = text.trimmed();
    std::reverse(reversed.begin(), reversed.end());
    for (QChar c : reversed) {
        // Any character above ASCII is refused here, before toLatin1, which cannot carry it.
        if (c.unicode() > 0x7f) {
            refuse(error, QStringLiteral("not base64 text"));
            return std::nullopt;
        }
    }
    QByteArray ascii = reversed.toLatin1();
    while (ascii.endsWith('=')) ascii.chop(1);
    // Padding is stripped and rebuilt, so it may be absent or partial. A stripped length of 1 mod
    // 4, such as "abcde", cannot be base64, while "abc" is padded to "abc=".
    if (ascii.isEmpty() || ascii.size() % 4 == 1) {
        refuse(error, QStringLiteral("not base64 text"));
        return std::nullopt;
    }
    while (ascii.size() % 4 != 0) ascii.append('=');
    // The standard alphabet is tried first and the URL-safe one second; aborting on errors makes
    // any stray character a failure instead of a skipped one.
    auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        refuse(error, QStringLiteral("not base64 text"));
        return std::nullopt;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8.decode(*decoded);
    if (utf8.hasError()) {
        refuse(error, QStringLiteral("not UTF-8 text"));
        return std::nullopt;
    }
    std::optional<QJsonObject> object = jsonObject(json.toUtf8());
    if (!object) refuse(error, QStringLiteral("not a JSON object"));
    return object;
}

}  // namespace

std::optional<ServerConfig> ServerConfig::decode(const QString& text, QString* error) {
    if (text.size() > kMaxTextLength) {
        refuse(error, QStringLiteral("too long"));
        return std::nullopt;
    }
    // A plain JSON object is tried first; when both readers fail, the reason given is that of the
    // reversed base64 reader.
    std::optional<QJsonObject> object = jsonObject(text.toUtf8());
    if (!object) object = reversedBase64Object(text, error);
    if (!object) return std::nullopt;
    ServerConfig config;
    const std::pair<const char*, QString*> members[] = {
        {"host", &config.idServer}, {"relay", &config.relayServer}, {"api", &config.apiServer}, {"key", &config.key}};
    for (const auto& [name, field] : members) {
        const QJsonValue value = object->value(QLatin1String(name));
        // Missing and null members leave the field empty; for {"host":5} the whole read is refused
        // with "\"host\" is not a text".
        if (value.isUndefined() || value.isNull()) continue;
        if (!value.isString()) {
            refuse(error, QStringLiteral("\"%1\" is not a text").arg(QLatin1String(name)));
            return std::nullopt;
        }
        *field = value.toString();
    }
    return config;
}

QString normalizeServerAddress(const QString& address) {
    QString text = address.trimmed();
    if (text.endsWith(QLatin1Char('/'))) text.chop(1);
    return text;
}

QCoro::Task<ServerConfigResult> setServerConfig(QPointer<WindowContext> ctx, ServerConfig config) {
    ServerConfigResult result;
    // The normalised values are filled in before anything can fail, so every return carries them.
    ServerConfig& n = result.normalized;
    n.idServer = normalizeServerAddress(config.idServer);
    n.relayServer = normalizeServerAddress(config.relayServer);
    n.apiServer = normalizeServerAddress(config.apiServer);
    n.key = config.key.trimmed();
    // Whenever the window has gone, here or after any later await, the result returns as it stands
    // with stored false.
    if (!ctx) co_return result;
    if (!n.idServer.isEmpty()) {
        const QString answer = co_await ctx->core().mainTestIfValidServer(n.idServer, true);
        if (!ctx) co_return result;
        // The translated answer becomes the field's error; when it is not empty, nothing is
        // stored.
        result.idError = translate(answer);
        if (!result.idError->isEmpty()) co_return result;
    }
    if (!n.relayServer.isEmpty()) {
        const QString answer = co_await ctx->core().mainTestIfValidServer(n.relayServer, true);
        if (!ctx) co_return result;
        result.relayError = translate(answer);
        if (!result.relayError->isEmpty()) co_return result;
    }
    if (!n.apiServer.isEmpty() && !n.apiServer.startsWith(QLatin1String("http://")) &&
        !n.apiServer.startsWith(QLatin1String("https://"))) {
        result.apiError = translate(QStringLiteral("API Server")) + QStringLiteral(": ") + translate(QStringLiteral("invalid_http"));
        co_return result;
    }
    // The API server in use is read before any write so it can be compared with the one read
    // afterwards.
    const QString oldApi = co_await ctx->core().mainGetApiServer();
    if (!ctx) co_return result;
    const std::pair<const char*, QString> options[] = {{"custom-rendezvous-server", n.idServer},
                                                       {"relay-server", n.relayServer},
                                                       {"api-server", n.apiServer},
                                                       {"key", n.key}};
    // All four or none: a write the core refuses puts the earlier ones back.
    QStringList previous;
    // Previous values are read without awaiting and in the same order as options, so
    // previous.at(i) pairs with options[i].
    for (const auto& [key, value] : options) previous << ctx->core().mainGetOptionSync(QLatin1String(key));
    // Counts completed writes; a throw leaves it at the index of the option whose write failed.
    int written = 0;
    try {
        for (const auto& [key, value] : options) {
            co_await ctx->core().mainSetOption(QLatin1String(key), value);
            if (!ctx) co_return result;
            ++written;
        }
    } catch (...) {
        qDebug().noquote() << "Failed to store the server configuration:" << currentExceptionText();
    }
    if (written < 4) {
        // Only the options already written are put back, first to last, while the window exists; a
        // failed restore is logged and the rest still run.
        for (int i = 0; i < written && ctx; ++i) {
            try {
                co_await ctx->core().mainSetOption(QLatin1String(options[i].first), previous.at(i));
            } catch (...) {
                qDebug().noquote() << "Failed to restore the server option" << options[i].first << ":" << currentExceptionText();
            }
        }
        co_return result;
    }
    const QString newApi = co_await ctx->core().mainGetApiServer();
    if (!ctx) co_return result;
    result.stored = true;
    FFI* ffi = globalFFI(*ctx);
    UserModel* user = ffi ? ffi->userModel.get() : nullptr;
    // Only a change away from a non-empty previous server logs out, and only with a signed-in
    // user; spawn runs the logout against oldApi without waiting.
    if (!oldApi.isEmpty() && oldApi != newApi && user && user->isLogin())
        spawn(user->logOut(oldApi), QStringLiteral("log out from the previous API server"));
    co_return result;
}
