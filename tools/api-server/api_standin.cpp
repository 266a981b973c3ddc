#include "api_standin.h"

#include "gzip.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtHttpServer/QHttpServerRequest>

namespace {

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// Every reply built here is JSON. error puts its text under an "error" key; several sign-in
// failures use it with status 200, so clients must read the body, not the status.
ApiStandin::Scripted reply(int status, const QJsonObject& object) { return {status, json(object), "application/json"}; }
ApiStandin::Scripted error(int status, const QString& text) { return reply(status, {{"error", text}}); }

// Each byte comes from the system generator and the hex form doubles the length: 24 bytes give a
// 48-character token.
QString randomHex(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) c = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(raw.toHex());
}

// Any method not listed becomes "OTHER", which route treats as not POST and not GET.
QString methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    default: return QStringLiteral("OTHER");
    }
}

// Statuses not listed get the generic phrase "Status"; the number in the status line stays
// correct.
QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

}  // namespace

// Header names match without case and the first match wins; a header that is absent gives an empty
// array.
QByteArray ApiStandin::Request::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

ApiStandin::ApiStandin(QObject* parent) : QAbstractHttpServer(parent) {}
ApiStandin::~ApiStandin() = default;

// Listens only on the loopback address. Port 0 lets the system choose, so the real port is read
// back from the server. Failure deletes the server and returns 0.
quint16 ApiStandin::start(quint16 port) {
    auto* server = new QTcpServer(this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        return 0;
    }
    bind(server);
    _port = server->serverPort();
    return _port;
}

QString ApiStandin::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

// Returns empty text on success, or the message for the first problem found. Defaults: name falls
// back to the username, status to 1 and verification to "none".
QString ApiStandin::load(const QJsonObject& data) {
    QList<Account> accounts;
    const QJsonValue accountsValue = data.value(QStringLiteral("accounts"));
    if (!accountsValue.isUndefined() && !accountsValue.isArray()) return QStringLiteral("\"accounts\" must be a list");
    for (const QJsonValue& v : accountsValue.toArray()) {
        if (!v.isObject()) return QStringLiteral("an account must be an object");
        const QJsonObject o = v.toObject();
        Account a;
        a.username = o.value(QStringLiteral("username")).toString();
        if (a.username.isEmpty()) return QStringLiteral("an account needs a \"username\"");
        a.password = o.value(QStringLiteral("password")).toString();
        a.name = o.value(QStringLiteral("name")).toString(a.username);
        a.email = o.value(QStringLiteral("email")).toString();
        a.isAdmin = o.value(QStringLiteral("is_admin")).toBool();
        a.status = o.value(QStringLiteral("status")).toInt(1);
        a.verification = o.value(QStringLiteral("verification")).toString(QStringLiteral("none"));
        if (a.verification != QLatin1String("none") && a.verification != QLatin1String("email") &&
            a.verification != QLatin1String("tfa"))
            return QStringLiteral("\"verification\" must be none, email or tfa");
        a.code = o.value(QStringLiteral("code")).toString();
        accounts << a;
    }
    QList<Provider> providers;
    const QJsonValue providersValue = data.value(QStringLiteral("providers"));
    if (!providersValue.isUndefined() && !providersValue.isArray()) return QStringLiteral("\"providers\" must be a list");
    for (const QJsonValue& v : providersValue.toArray()) {
        const QJsonObject o = v.toObject();
        Provider p;
        p.name = o.value(QStringLiteral("name")).toString();
        if (p.name.isEmpty()) return QStringLiteral("a provider needs a \"name\"");
        // Values of 0 or less become 1, so a session needs at least one poll before it is
        // approved.
        p.approveAfterPolls = std::max(1, o.value(QStringLiteral("approve_after_polls")).toInt(1));
        p.account = o.value(QStringLiteral("account")).toString();
        providers << p;
    }
    const QJsonObject paged = data.value(QStringLiteral("paged")).toObject();
    const QJsonObject books = data.value(QStringLiteral("address_books")).toObject();
    // Shared books are only checked here and added after every check has passed, so bad input
    // leaves the earlier state in place.
    for (const QJsonValue& v : books.value(QStringLiteral("shared")).toArray()) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("guid")).toString().isEmpty() || o.value(QStringLiteral("name")).toString().isEmpty())
            return QStringLiteral("a shared address book needs a \"guid\" and a \"name\"");
    }
    for (const QJsonValue& v : data.value(QStringLiteral("scripted")).toArray()) {
        if (v.toObject().value(QStringLiteral("path")).toString().isEmpty()) return QStringLiteral("a scripted answer needs a \"path\"");
    }
    // State changes start only after all checks have passed.
    _accounts = accounts;
    _abLegacy = books.value(QStringLiteral("legacy")).toBool();
    if (books.contains(QStringLiteral("legacy_book")))
        setLegacyBook(books.value(QStringLiteral("legacy_book")).toString(), books.value(QStringLiteral("licensed_devices")).toInt());
    // The personal book is always reset, to an empty list when "personal_peers" is absent.
    setAbPeerCount(kPersonalGuid, books.value(QStringLiteral("personal_peers")).toInt());
    for (const QJsonValue& v : books.value(QStringLiteral("shared")).toArray()) {
        const QJsonObject o = v.toObject();
        addSharedProfile(o.value(QStringLiteral("guid")).toString(), o.value(QStringLiteral("name")).toString(),
                         o.value(QStringLiteral("rule")).toInt(1));
        setAbPeerCount(o.value(QStringLiteral("guid")).toString(), o.value(QStringLiteral("peers")).toInt());
    }
    _providers = providers;
    for (auto it = paged.begin(); it != paged.end(); ++it) _paged.insert(it.key(), it.value().toInt());
    for (const QJsonValue& v : data.value(QStringLiteral("scripted")).toArray()) {
        const QJsonObject o = v.toObject();
        const QJsonValue body = o.value(QStringLiteral("body"));
        // A text body is used as raw bytes; any other body is written as a compact object, and a
        // non-object becomes "{}". The status defaults to 200.
        script(o.value(QStringLiteral("path")).toString(), o.value(QStringLiteral("status")).toInt(200),
               body.isString() ? body.toString().toUtf8()
                               : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// A second script for the same path replaces the first.
void ApiStandin::script(const QString& path, int status, const QByteArray& body) {
    _scripted.insert(path, Scripted{status, body, "application/json"});
}
void ApiStandin::clearScript(const QString& path) { _scripted.remove(path); }

void ApiStandin::setNeverAnswer(const QString& path, bool never) {
    if (never) _neverAnswer.insert(path);
    else _neverAnswer.remove(path);
}

// The token maps to its username until logout removes it; bearerUser looks it up.
QString ApiStandin::issueToken(const QString& username) {
    const QString token = randomHex(24);
    _tokens.insert(token, username);
    return token;
}

// Matches on the path alone, without the query, and keeps the order of arrival.
QList<ApiStandin::Request> ApiStandin::requestsTo(const QString& path) const {
    QList<Request> out;
    for (const Request& r : _requests) {
        if (r.path == path) out << r;
    }
    return out;
}

int ApiStandin::pollsOf(const QString& provider) const { return _pollsByProvider.value(provider); }

// The request is stored before any answer is written. A body that will not inflate is stored as
// received with bodyWasGzipped set, is answered 400, and emits no requestSeen. The function always
// returns true, which marks the request as handled.
bool ApiStandin::handleRequest(const QHttpServerRequest& httpRequest, QTcpSocket* socket) {
    Request request;
    request.method = methodName(httpRequest.method());
    request.path = httpRequest.url().path();
    request.query = httpRequest.url().query();
    request.headers = httpRequest.headers();
    request.body = httpRequest.body();
    if (request.header("Content-Encoding").trimmed().compare("gzip", Qt::CaseInsensitive) == 0) {
        const std::optional<QByteArray> inflated = standin::gzipDecompress(request.body);
        request.bodyWasGzipped = true;
        if (!inflated) {
            _requests << request;
            write(socket, request, error(400, QStringLiteral("Body is not valid gzip")));
            return true;
        }
        request.body = *inflated;
    }
    _requests << request;
    Q_EMIT requestSeen(request.path);
    if (_neverAnswer.contains(request.path)) return true;  // the socket stays open, unanswered
    write(socket, request, route(request));
    return true;
}

// The empty Request has no Accept-Encoding header, so this 404 body is never compressed.
void ApiStandin::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    write(socket, Request{}, error(404, QStringLiteral("Not found")));
}

// A scripted path wins over every built-in handler, whatever the method.
ApiStandin::Scripted ApiStandin::route(const Request& request) {
    const auto scripted = _scripted.constFind(request.path);
    if (scripted != _scripted.cend()) return *scripted;

    const QString& path = request.path;
    const bool post = request.method == QLatin1String("POST");
    if (path == QLatin1String("/redirect")) {
        const QUrlQuery query(request.query);
        // A code outside 300–399, or none at all, becomes 302: code=307 stays 307 and code=200
        // becomes 302. CR and LF are removed from the target so it cannot add header lines.
        const int code = query.queryItemValue(QStringLiteral("code")).toInt();
        Scripted r{code >= 300 && code < 400 ? code : 302, {}, "text/plain"};
        r.location = query.queryItemValue(QStringLiteral("to"), QUrl::FullyDecoded).toUtf8();
        r.location.replace('\r', "").replace('\n', "");
        return r;
    }
    // Redirects to itself, so a client following redirects never reaches a final answer.
    if (path == QLatin1String("/loop")) {
        Scripted r{302, {}, "text/plain"};
        r.location = "/loop";
        return r;
    }
    if (path == QLatin1String("/echo")) {
        // The request as the server saw it, for transport tests.
        QJsonObject headers;
        for (const auto& [key, value] : request.headers) headers.insert(QString::fromLatin1(key).toLower(), QString::fromLatin1(value));
        return reply(200, {{"method", request.method}, {"headers", headers}, {"body", QString::fromUtf8(request.body)},
                           {"gzipped", request.bodyWasGzipped}});
    }
    if (path == QLatin1String("/api/login-options") && request.method == QLatin1String("GET")) return loginOptions();
    if (path == QLatin1String("/api/oidc/auth-query") && request.method == QLatin1String("GET")) return oidcQuery(request);
    if (_paged.contains(path) && request.method == QLatin1String("GET")) {
        if (!bearerUser(request)) return error(401, QStringLiteral("Invalid token"));
        return pagedList(request);
    }
    // The token is checked before the path is matched. When addressBook finds no match, the
    // request falls through, so a GET to a POST-only book path ends in 405.
    if (path.startsWith(QLatin1String("/api/ab")) || path == QLatin1String("/api/users") || path == QLatin1String("/api/peers")) {
        if (!bearerUser(request)) return error(401, QStringLiteral("Invalid token"));
        if (const std::optional<Scripted> answer = addressBook(request)) return *answer;
    }
    // Every remaining endpoint needs POST and a JSON object body, including currentUser and
    // logout.
    if (!post) return error(405, QStringLiteral("Method not allowed"));

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (!doc.isObject()) return error(400, QStringLiteral("Body is not a JSON object"));
    const QJsonObject body = doc.object();
    if (path == QLatin1String("/api/login")) return login(body);
    if (path == QLatin1String("/api/currentUser")) return currentUser(request);
    if (path == QLatin1String("/api/logout")) return logout(request);
    if (path == QLatin1String("/api/oidc/auth")) return oidcAuth(body);
    return error(404, QStringLiteral("Not found"));
}

// Points into _accounts and stays valid until load replaces that list.
const ApiStandin::Account* ApiStandin::account(const QString& username) const {
    for (const Account& a : _accounts) {
        if (a.username == username) return &a;
    }
    return nullptr;
}

QJsonObject ApiStandin::userJson(const Account& a) const {
    return {{"name", a.name}, {"email", a.email}, {"status", a.status}, {"is_admin", a.isAdmin}, {"note", QString()}};
}

// Each sign-in issues a new token; earlier tokens stay valid.
ApiStandin::Scripted ApiStandin::signedIn(const Account& a) {
    return reply(200, {{"type", "access_token"}, {"access_token", issueToken(a.username)}, {"user", userJson(a)}});
}

// Wrong credentials are answered with status 200. An account that needs verification gets a
// pending secret; the type is always "email_check" and tfa_type tells the two kinds apart.
ApiStandin::Scripted ApiStandin::login(const QJsonObject& body) {
    const QString type = body.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("account")) {
        const Account* a = account(body.value(QStringLiteral("username")).toString());
        if (!a || a->password != body.value(QStringLiteral("password")).toString())
            return error(200, QStringLiteral("Wrong credentials"));
        if (a->verification == QLatin1String("none")) return signedIn(*a);
        const QString secret = randomHex(16);
        _pendingSecrets.insert(secret, a->username);
        return reply(200, {{"type", "email_check"},
                           {"tfa_type", a->verification == QLatin1String("tfa") ? "tfa_check" : "email_check"},
                           {"secret", secret},
                           {"user", userJson(*a)}});
    }
    if (type == QLatin1String("email_code")) {
        const QString secret = body.value(QStringLiteral("secret")).toString();
        const Account* a = account(_pendingSecrets.value(secret));
        // An empty or unknown secret counts as expired. A wrong code keeps the secret so the
        // client can retry; a right code removes it so it cannot be used twice.
        if (secret.isEmpty() || !a) return error(200, QStringLiteral("Verification expired, please log in again"));
        const QString code = body.value(a->verification == QLatin1String("tfa") ? QStringLiteral("tfaCode")
                                                                                : QStringLiteral("verificationCode"))
                                 .toString();
        if (code != a->code) return error(200, QStringLiteral("Wrong verification code"));
        _pendingSecrets.remove(secret);
        return signedIn(*a);
    }
    return error(400, QStringLiteral("Unknown login type"));
}

// Returns a bare JSON array with one "oidc/" entry per provider, in load order.
ApiStandin::Scripted ApiStandin::loginOptions() const {
    QJsonArray options;
    for (const Provider& p : _providers) options.append(QStringLiteral("oidc/") + p.name);
    return {200, QJsonDocument(options).toJson(QJsonDocument::Compact), "application/json"};
}

// The token is the text after "Bearer ". With _bearerCheck off, every request yields a value
// (empty text for an unknown token), so callers pass the check and then fail to find an account.
// With it on, an unknown token gives nullopt.
std::optional<QString> ApiStandin::bearerUser(const Request& request) const {
    const QByteArray authorization = request.header("Authorization");
    const QString token = authorization.startsWith("Bearer ") ? QString::fromLatin1(authorization.mid(7)) : QString();
    if (!_bearerCheck) return _tokens.value(token);
    const auto it = _tokens.constFind(token);
    if (it == _tokens.cend()) return std::nullopt;
    return *it;
}

ApiStandin::Scripted ApiStandin::currentUser(const Request& request) {
    const std::optional<QString> user = bearerUser(request);
    if (!user) return error(401, QStringLiteral("Invalid token"));
    const Account* a = account(*user);
    if (!a) return error(200, QStringLiteral("User not found"));
    return reply(200, userJson(*a));
}

// Removes the token if one is given, and answers 200 with an empty object even when no header is
// present.
ApiStandin::Scripted ApiStandin::logout(const Request& request) {
    const QByteArray authorization = request.header("Authorization");
    if (authorization.startsWith("Bearer ")) _tokens.remove(QString::fromLatin1(authorization.mid(7)));
    return reply(200, {});
}

// The first provider with a matching name wins. Its code starts a session at zero polls, and the
// returned url is built from baseUrl.
ApiStandin::Scripted ApiStandin::oidcAuth(const QJsonObject& body) {
    const QString op = body.value(QStringLiteral("op")).toString();
    for (const Provider& p : _providers) {
        if (p.name != op) continue;
        const QString code = randomHex(12);
        _authSessions.insert(code, AuthSession{p.name, 0});
        return reply(200, {{"code", code}, {"url", baseUrl() + QStringLiteral("/oidc/approve/") + code}});
    }
    return error(200, QStringLiteral("No such provider"));
}

// Every poll counts for the session and the provider, even before approval. With approveAfterPolls
// 3, the first two polls answer "No authed oidc is found" and the third signs in. The session is
// erased on approval even when the account is missing.
ApiStandin::Scripted ApiStandin::oidcQuery(const Request& request) {
    const QString code = QUrlQuery(request.query).queryItemValue(QStringLiteral("code"));
    auto it = _authSessions.find(code);
    if (it == _authSessions.end()) return error(200, QStringLiteral("No authed oidc is found"));
    ++it->polls;
    _pollsByProvider[it->provider] += 1;
    for (const Provider& p : _providers) {
        if (p.name != it->provider) continue;
        if (it->polls < p.approveAfterPolls) return error(200, QStringLiteral("No authed oidc is found"));
        const Account* a = account(p.account);
        _authSessions.erase(it);
        if (!a) return error(200, QStringLiteral("User not found"));
        return signedIn(*a);
    }
    return error(200, QStringLiteral("No such provider"));
}

// With total 25, current 3 and pageSize 10, first is 20, items 20 to 24 are returned with ids
// 100000020 to 100000024, and total stays 25. A page past the end returns an empty list.
ApiStandin::Scripted ApiStandin::pagedList(const Request& request) {
    const QUrlQuery query(request.query);
    const int total = _paged.value(request.path);
    bool currentOk = false, sizeOk = false;
    const int current = query.queryItemValue(QStringLiteral("current")).toInt(&currentOk);
    const int pageSize = query.queryItemValue(QStringLiteral("pageSize")).toInt(&sizeOk);
    if (!currentOk || !sizeOk || current < 1 || pageSize < 1 || pageSize > 1000)
        return error(400, QStringLiteral("Bad page"));
    QJsonArray data;
    const int first = (current - 1) * pageSize;
    for (int i = first; i < std::min(total, first + pageSize); ++i) {
        const QString id = QString::number(100000000 + i);
        data.append(QJsonObject{{"id", id}, {"name", QStringLiteral("item %1").arg(i)}, {"status", 1}});
    }
    return reply(200, {{"total", total}, {"data", data}});
}

void ApiStandin::addSharedProfile(const QString& guid, const QString& name, int rule, const QString& owner) {
    _sharedProfiles.append(SharedProfile{guid, name, owner, rule});
}

void ApiStandin::setAbPeers(const QString& guid, const QList<QJsonObject>& peers) { _abPeers.insert(guid, peers); }

// Replaces the book's list with `count` generated peers whose ids start at 1000000.
void ApiStandin::setAbPeerCount(const QString& guid, int count) {
    QList<QJsonObject> peers;
    for (int i = 0; i < count; ++i) {
        peers.append(QJsonObject{{"id", QString::number(1000000 + i)},
                                 {"hash", QString()},
                                 {"username", QStringLiteral("user%1").arg(i)},
                                 {"hostname", QStringLiteral("host-%1").arg(i)},
                                 {"platform", "Windows"},
                                 {"alias", QString()},
                                 {"tags", QJsonArray()}});
    }
    _abPeers.insert(guid, peers);
}

// Uses the same page rules as pagedList, but total is the size of the given list.
ApiStandin::Scripted ApiStandin::page(const Request& request, const QList<QJsonObject>& all) const {
    const QUrlQuery query(request.query);
    bool currentOk = false, sizeOk = false;
    const int current = query.queryItemValue(QStringLiteral("current")).toInt(&currentOk);
    const int pageSize = query.queryItemValue(QStringLiteral("pageSize")).toInt(&sizeOk);
    if (!currentOk || !sizeOk || current < 1 || pageSize < 1 || pageSize > 1000)
        return error(400, QStringLiteral("Bad page"));
    QJsonArray data;
    const qsizetype first = qsizetype(current - 1) * pageSize;
    for (qsizetype i = first; i < std::min<qsizetype>(all.size(), first + pageSize); ++i) data.append(all.at(i));
    return reply(200, {{"total", int(all.size())}, {"data", data}});
}

// Returns nullopt for any path and method pair it does not handle, so route keeps going. In legacy
// mode the personal and settings paths answer 404.
std::optional<ApiStandin::Scripted> ApiStandin::addressBook(const Request& request) {
    const QString& path = request.path;
    const QString& method = request.method;
    const bool post = method == QLatin1String("POST");
    if (path == QLatin1String("/api/ab/personal") && post) {
        if (_abLegacy) return error(404, QStringLiteral("Not found"));
        return reply(200, {{"guid", kPersonalGuid}});
    }
    if (path == QLatin1String("/api/ab/settings") && post) {
        if (_abLegacy) return error(404, QStringLiteral("Not found"));
        return reply(200, {{"max_peer_one_ab", double(_maxPeerOneAb)}});
    }
    if (path == QLatin1String("/api/ab/shared/profiles") && post) {
        QList<QJsonObject> all;
        for (const SharedProfile& p : _sharedProfiles)
            all.append(QJsonObject{{"guid", p.guid}, {"name", p.name}, {"owner", p.owner}, {"rule", p.rule}, {"note", QJsonValue()}});
        return page(request, all);
    }
    if (path == QLatin1String("/api/ab/peers") && post)
        return page(request, _abPeers.value(QUrlQuery(request.query).queryItemValue(QStringLiteral("ab"))));
    if (path.startsWith(QLatin1String("/api/ab/tags/")) && post) {
        // 13 is the length of "/api/ab/tags/", so the rest of the path is the book's guid.
        const QString guid = path.mid(13);
        return Scripted{200, QJsonDocument(_abTags.value(guid)).toJson(QJsonDocument::Compact), "application/json"};
    }
    if (path.startsWith(QLatin1String("/api/ab/peer/update/")) && method == QLatin1String("PUT")) {
        const QString guid = path.mid(20);
        const QJsonObject change = QJsonDocument::fromJson(request.body).object();
        const QString id = change.value(QStringLiteral("id")).toString();
        // operator[] creates an empty list for an unknown guid, which then answers "Peer not
        // found". The change merges into the peer key by key, overwriting any key it contains.
        QList<QJsonObject>& peers = _abPeers[guid];
        for (QJsonObject& p : peers) {
            if (p.value(QStringLiteral("id")).toString() != id) continue;
            for (auto it = change.begin(); it != change.end(); ++it) p.insert(it.key(), it.value());
            return Scripted{200, {}, "application/json"};
        }
        return error(200, QStringLiteral("Peer not found"));
    }
    // data is included only after a POST has stored it.
    if (path == QLatin1String("/api/ab") && method == QLatin1String("GET")) {
        QJsonObject o{{"licensed_devices", _licensedDevices}};
        if (!_legacyData.isNull()) o.insert(QStringLiteral("data"), _legacyData);
        return reply(200, o);
    }
    if (path == QLatin1String("/api/ab") && post) {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        const QJsonValue data = doc.object().value(QStringLiteral("data"));
        if (!data.isString()) return error(400, QStringLiteral("\"data\" must be a text"));
        _legacyData = data.toString();
        return Scripted{200, {}, "application/json"};
    }
    if (path == QLatin1String("/api/users") && method == QLatin1String("GET")) return page(request, _groupUsers);
    if (path == QLatin1String("/api/peers") && method == QLatin1String("GET")) return page(request, _groupDevices);
    return std::nullopt;
}

// The body is compressed only when it is not empty and Accept-Encoding contains "gzip".
// Content-Length is taken after compression, so it always matches the bytes that are sent.
void ApiStandin::write(QTcpSocket* socket, const Request& request, const Scripted& r) {
    QByteArray body = r.body;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reason(r.status) + "\r\n";
    head += "Content-Type: " + r.contentType + "\r\n";
    if (!r.location.isEmpty()) head += "Location: " + r.location + "\r\n";
    if (!body.isEmpty() && request.header("Accept-Encoding").contains("gzip")) {
        body = standin::gzipCompress(body);
        head += "Content-Encoding: gzip\r\n";
    }
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    socket->write(head + body);
}
