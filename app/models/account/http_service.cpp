/*
 * Sends the API's HTTP requests on one of two paths, chosen per request by asking the core whether
 * a proxy is set. The direct path loads the transport library once per process, makes the window's
 * transport on first use, then follows redirects itself under origin rules, inflates gzip bodies
 * and applies the body limit. The core path keeps at most one request per URL in the core, using a
 * set of busy URLs, a lease that frees each entry and the coreUrlReleased signal, and polls the
 * core's status until a reply record arrives. When no reply comes, unansweredThroughCore probes
 * the proxy to name the hop that failed.
 */
#include "models/account/http_service.h"

#include "bridge/kestrine.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/account/http_transport.h"
#include "models/addressbook/gzip_codec.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QMutex>
#include <qcoro/qcorosignal.h>
#include <chrono>
#include <dlfcn.h>

namespace {

const QString kServiceTag = QStringLiteral("http-service");

// Scheme and host compare case-insensitively, and a missing port takes its scheme's default (443
// for https, else 80), so an https URL without a port and the same URL with port 443 count as one
// origin.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

// HttpHeaders is a case-sensitive QMap, so a caller's "accept-encoding" must still count as the
// header being present.
bool hasHeader(const HttpHeaders& headers, const QString& name) {
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Removes every case variant of the name; erase returns the next iterator, so the loop advances
// only when nothing was erased.
void dropHeader(HttpHeaders& headers, const QString& name) {
    for (auto it = headers.begin(); it != headers.end();) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) it = headers.erase(it);
        else ++it;
    }
}

HttpError bodyTooLarge() {
    // Integer division gives the limit in MiB: 16 * 1024 * 1024 / (1024 * 1024) = 16.
    return HttpError(QStringLiteral("The reply body is larger than %1 MiB").arg(HttpService::kMaxBodyBytes / (1024 * 1024)));
}

// The origin of an address as the user may see it: no user, path, query or fragment.
QString originOf(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Names the server's origin as the hop that did not answer, with throughProxy false;
// unansweredThroughCore sets it to true when the proxy did answer.
HttpNoAnswer serverNoAnswer(const QUrl& url, const QString& cause) {
    return HttpNoAnswer{NoAnswerFrom::server, originOf(url), cause, false};
}

// The host and port of a stored proxy address ("socks5://host:port", "http://host:port", or a
// bare "host:port" as SOCKS5); none when it cannot be read.
std::optional<std::pair<QString, quint16>> proxyHostPort(const QString& address) {
    const QString text = address.trimmed();
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("socks5://") + text);
    // QUrl::port() is -1 when no port is given, so an address without a port yields none.
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || url.port() > 65535) return std::nullopt;
    return std::make_pair(url.host(), quint16(url.port()));
}

bool isWebScheme(const QUrl& url) {
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

// Frees a URL of the core path when the request ends, however it ends.
struct CoreUrlLease {
    QPointer<HttpService> service;
    QSet<QString>* inUse;
    QString url;
    ~CoreUrlLease() {
        // inUse points into the service's own set, so it is touched only while the service still
        // exists.
        if (!service) return;
        inUse->remove(url);
        // Told on the next turn, so that a waiting request never resumes inside this one's end.
        QMetaObject::invokeMethod(service, [s = service, u = url]() { if (s) Q_EMIT s->coreUrlReleased(u); }, Qt::QueuedConnection);
    }
};

}  // namespace

std::unique_ptr<HttpTransport> makeHttpTransport(QString* error) {
    static QMutex mutex;
    static pallisant_make_http_transport_fn make = nullptr;
    static QString failure;
    QMutexLocker lock(&mutex);
    // A failure is remembered as well, so after one failed load every later call returns the same
    // reason without trying again.
    if (!make && failure.isEmpty()) {
        // Beside the library this code is in (or, for a program linked with it, in ../lib).
        Dl_info info{};
        QString here;
        // dladdr on this function's own address gives the file of the shared object that holds it,
        // whose folder is searched first.
        if (dladdr(reinterpret_cast<void*>(&makeHttpTransport), &info) && info.dli_fname)
            here = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
        QStringList tried;
        for (const QString& folder : {here, here + QStringLiteral("/../lib")}) {
            QLibrary library(QDir(folder).filePath(QString::fromLatin1(kHttpTransportLibrary)));
            make = reinterpret_cast<pallisant_make_http_transport_fn>(library.resolve(kMakeHttpTransportExport));
            if (make) break;  // stays loaded for the process
            tried << library.errorString();
        }
        // The reasons from both folders are joined with "; ", so the error names each attempt.
        if (!make) failure = tried.join(QStringLiteral("; "));
    }
    if (!make) {
        if (error) *error = failure;
        return nullptr;
    }
    // Each call makes a new transport, owned by the caller; only the loaded function is shared.
    return std::unique_ptr<HttpTransport>(make());
}

HttpService::HttpService(Kestrine& core, QObject* parent) : QObject(parent), _core(core) {}

HttpService::~HttpService() = default;

HttpService& HttpService::of(WindowContext& ctx) {
    // One service per window registry, kept under kServiceTag and built from the window's core on
    // first lookup.
    return *ctx.registry().findOrPut<HttpService>(kServiceTag, [&ctx]() { return std::make_unique<HttpService>(ctx.core()); },
                                                  true);
}

QCoro::Task<HttpReply> HttpService::sendRequest(QUrl uri, HttpMethod method, std::optional<HttpHeaders> headers,
                                                HttpBody body, int timeoutMs) {
    // The JSON default applies only when headers are absent; an empty map that is given is sent
    // empty.
    const HttpHeaders sent = headers ? *headers : HttpHeaders{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    QPointer<HttpService> self(this);
    const bool proxied = co_await _core.mainGetProxyStatus();
    // The service can be destroyed while the coroutine waits, so members are never touched after
    // any await unless the QPointer still holds.
    if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));
    if (!proxied) {
        // A monostate body leaves hasBody false, so the transport sends no body at all, which
        // differs from sending an empty one.
        QByteArray bytes;
        bool hasBody = false;
        if (const auto* text = std::get_if<QString>(&body)) {
            bytes = text->toUtf8();
            hasBody = true;
        } else if (const auto* raw = std::get_if<QByteArray>(&body)) {
            bytes = *raw;
            hasBody = true;
        }
        co_return co_await sendDirect(uri, method, sent, bytes, hasBody, timeoutMs);
    }
    // The core takes a text body only: bytes (a compressed upload) cannot travel this way, and the
    // request fails before it starts (callers send their text form when the core carries them).
    if (std::holds_alternative<QByteArray>(body))
        throw HttpError(QStringLiteral("A byte body cannot be sent through the proxy: the core takes text only"));
    std::optional<QString> text;
    // A monostate body reaches the core as none, and a text body is passed as it is.
    if (const auto* t = std::get_if<QString>(&body)) text = *t;
    co_return co_await sendThroughCore(uri, method, sent, text, timeoutMs);
}

QCoro::Task<HttpReply> HttpService::sendDirect(QUrl uri, HttpMethod method, HttpHeaders headers, QByteArray body,
                                               bool hasBody, int timeoutMs) {
    QPointer<HttpService> self(this);
    // One deadline covers every hop: each exchange gets only the time that remains, clamped at 0
    // once it has expired.
    const QDeadlineTimer deadline(timeoutMs);
    if (!_transport) {
        QString error;
        _transport = makeHttpTransport(&error);
        // A load failure carries no noAnswer, because no hop was tried.
        if (!_transport) throw HttpError(QStringLiteral("Failed to load the network library: ") + error);
    }
    QUrl url = uri;
    for (int hop = 0;; ++hop) {
        if (!isWebScheme(url)) throw HttpError(QStringLiteral("Refused to request a non-web address"));
        // The service inflates gzip bodies itself (Qt leaves them alone once the header is set),
        // so that a body that does not inflate is an error and the limit holds after inflating.
        HttpHeaders sent = headers;
        // Added to a per-hop copy, so the base headers stay as the caller gave them, apart from
        // the drops made on redirects.
        if (!hasHeader(sent, QStringLiteral("Accept-Encoding"))) sent.insert(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
        // Redirects are followed here, which decides what travels on.
        HttpExchange reply = co_await _transport->exchange(url, method, sent, body, hasBody,
                                                           int(std::max<qint64>(0, deadline.remainingTime())), kMaxBodyBytes);
        if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));
        // Timeout and status 0 name the server's origin as the hop that did not answer; a body
        // that is too large gets a reply and carries none.
        if (reply.timedOut) {
            const QString text = QStringLiteral("The HTTP request timed out after %1 ms").arg(timeoutMs);
            throw HttpError(text, serverNoAnswer(url, text));
        }
        if (reply.tooLarge) throw bodyTooLarge();
        if (reply.status == 0) throw HttpError(reply.error, serverNoAnswer(url, reply.error));
        const int status = reply.status;
        // Returns the first header whose name matches case-insensitively, or empty bytes when
        // there is none.
        auto header = [&reply](const char* name) {
            for (const auto& [key, value] : reply.headers)
                if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
            return QByteArray();
        };

        if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
            const QByteArray location = header("Location");
            // A redirect status without a Location is not followed; it falls through and is
            // returned as an ordinary reply.
            if (!location.isEmpty()) {
                // hop counts the redirects already followed: hops 0 to 4 follow five, and a sixth
                // redirect at hop 5 fails.
                if (hop >= kMaxRedirects) throw HttpError(QStringLiteral("Too many redirects"));
                // A relative Location resolves against the current URL, not the first one.
                const QUrl next = url.resolved(QUrl::fromEncoded(location));
                if (!next.isValid() || !isWebScheme(next)) throw HttpError(QStringLiteral("Refused a redirect to a non-web address"));
                if (url.scheme() == QLatin1String("https") && next.scheme() == QLatin1String("http"))
                    throw HttpError(QStringLiteral("Refused a redirect from https to http"));
                // The bearer token and the body (a password, a code, a peer's hash) belong to the API
                // server: neither follows the request elsewhere. A request with a body stops at a
                // redirect to another origin whatever its code, also where it would turn into a GET:
                // the request the caller made was not answered.
                if (!sameOrigin(url, next)) {
                    if (hasBody)
                        throw HttpError(QStringLiteral("Refused a redirect that would send the request body to another origin"));
                    // The drop is made on the base headers, so Authorization stays dropped for
                    // every later hop, even one that returns to the first origin.
                    dropHeader(headers, QStringLiteral("Authorization"));
                }
                // 307 and 308 keep the method and body; 303 turns any method into GET; 301 and 302
                // do so only for POST, so a PUT answered with 301 is repeated as a PUT with its
                // body.
                if (status == 303 || ((status == 301 || status == 302) && method == HttpMethod::post)) {
                    method = HttpMethod::get;
                    body.clear();
                    hasBody = false;
                    dropHeader(headers, QStringLiteral("Content-Type"));
                    dropHeader(headers, QStringLiteral("Content-Encoding"));
                }
                url = next;
                continue;
            }
        }

        HttpReply out;
        out.statusCode = status;
        const QByteArray encoding = header("Content-Encoding").trimmed().toLower();
        if (encoding == "gzip" || encoding == "x-gzip") {
            // Inflation is capped at kMaxBodyBytes, so a small compressed body cannot grow past
            // the limit.
            std::optional<QByteArray> inflated = gzip::decompress(reply.body, kMaxBodyBytes);
            if (!inflated)
                throw HttpError(QStringLiteral("Failed to read the reply body: it does not inflate, or inflates past %1 MiB")
                                    .arg(kMaxBodyBytes / (1024 * 1024)));
            out.body = std::move(*inflated);
        } else if (!encoding.isEmpty() && encoding != "identity") {
            throw HttpError(QStringLiteral("Failed to read the reply body: unsupported content encoding %1").arg(QString::fromLatin1(encoding)));
        } else {
            out.body = std::move(reply.body);
        }
        for (const auto& [name, value] : reply.headers) {
            const QString key = QString::fromLatin1(name).toLower();
            // Names are lower-cased and QMap::insert replaces, so a header that repeats keeps only
            // its last value.
            if (key != QLatin1String("content-encoding")) out.headers.insert(key, QString::fromUtf8(value));  // inflated above
        }
        co_return out;
    }
}

QCoro::Task<HttpReply> HttpService::sendThroughCore(QUrl uri, HttpMethod method, HttpHeaders headers,
                                                    std::optional<QString> body, int timeoutMs) {
    QPointer<HttpService> self(this);
    const QDeadlineTimer deadline(timeoutMs);
    // The fully encoded text is the key both in the busy set and in every core call for this
    // request.
    const QString url = uri.toString(QUrl::FullyEncoded);
    // One request per URL in the core at a time: its status is kept under the URL alone.
    while (_coreUrlsInUse.contains(url)) {
        if (deadline.hasExpired()) throw HttpError(QStringLiteral("The HTTP request timed out after %1 ms").arg(timeoutMs));
        // Waits for a release signal or for the time that remains, at least 1 ms; the loop checks
        // again because the signal may concern another URL, or another waiter may take the URL
        // first.
        co_await qCoro(this, &HttpService::coreUrlReleased, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));
    }
    // No await lies between the check, the insert and the lease, so no other coroutine can take
    // the URL in between; the lease frees it on every exit, exceptions included.
    _coreUrlsInUse.insert(url);
    CoreUrlLease lease{self, &_coreUrlsInUse, url};

    QJsonObject headerObject;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) headerObject.insert(it.key(), it.value());
    // The core receives the headers as compact JSON object text.
    const QString headerText = QString::fromUtf8(QJsonDocument(headerObject).toJson(QJsonDocument::Compact));
    Kestrine& core = _core;
    co_await core.mainHttpRequest(url, httpMethodName(method), body, headerText);
    if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));

    for (;;) {
        const std::optional<QString> status = co_await core.mainGetHttpStatus(url);
        if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));
        // A single space means the request is still pending; any other text is the reply record,
        // and none means the core reports a failure.
        if (status && *status != QLatin1String(" ")) co_return decodeCoreReply(*status);
        // The deadline is checked only after a poll, so every request gets at least one status
        // read; no status gives "failed" and a pending one past the deadline gives "timed out".
        if (!status || deadline.hasExpired()) {
            const QString text = status ? QStringLiteral("The HTTP request timed out after %1 ms").arg(timeoutMs)
                                        : QStringLiteral("The HTTP request failed");
            const HttpNoAnswer noAnswer = co_await unansweredThroughCore(uri, text);
            throw HttpError(text, noAnswer);
        }
        // With the 100 ms interval, a 30000 ms limit allows at most about 300 polls.
        co_await Clock::system()->sleepFor(kCorePollMs, this);
        if (!self) throw HttpError(QStringLiteral("The HTTP service was closed"));
    }
}

QCoro::Task<HttpNoAnswer> HttpService::unansweredThroughCore(QUrl uri, QString text) {
    QPointer<HttpService> self(this);
    // The default result blames the proxy with an empty where; it is returned whenever the probe
    // cannot run.
    HttpNoAnswer proxy{NoAnswerFrom::proxy, QString(), text, false};
    // The stored proxy: address, user name, password (the password stays here).
    QString stored;
    try {
        const CoreTextList socks = co_await _core.mainGetSocks();
        // Only a three-entry answer is read, and of it only the address; any other size leaves
        // stored empty, which proxyHostPort rejects.
        if (socks.size() == 3) stored = socks.at(0);
    } catch (const std::exception&) {
        stored.clear();  // unread: taken as a proxy that cannot be read
    }
    if (!self) co_return proxy;
    const auto address = proxyHostPort(stored);
    // A proxy address that cannot be read: the core carries nothing through it.
    if (!address) co_return proxy;
    // An IPv6 host is bracketed for display: host ::1 with port 1080 gives "[::1]:1080"; reach
    // gets the host without brackets.
    const QString host = address->first.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(address->first) : address->first;
    proxy.where = host + QLatin1Char(':') + QString::number(address->second);
    if (!_transport) {
        QString error;
        _transport = makeHttpTransport(&error);
        // Without a transport the proxy cannot be probed, so it is named, with its where filled
        // in, as the hop that did not answer.
        if (!_transport) co_return proxy;
    }
    const QString unreachable = co_await _transport->reach(address->first, address->second, kProxyCheckMs);
    // The proxy opened a connection, so the server behind it is blamed; the cause stays the
    // core-path message.
    if (unreachable.isEmpty()) {
        HttpNoAnswer server = serverNoAnswer(uri, text);
        server.throughProxy = true;
        co_return server;
    }
    proxy.cause = unreachable;
    co_return proxy;
}

HttpReply decodeCoreReply(const QString& text) {
    auto fail = [](const QString& cause) { return HttpError(QStringLiteral("Failed to parse response: ") + cause); };
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // A parse error, a non-object document and each wrong field all raise an HttpError with the
    // "Failed to parse response: " prefix.
    if (error.error != QJsonParseError::NoError) throw fail(error.errorString());
    if (!doc.isObject()) throw fail(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    const QJsonValue body = o.value(QStringLiteral("body"));
    if (!body.isString()) throw fail(QStringLiteral("\"body\" must be a text"));
    const QJsonValue headers = o.value(QStringLiteral("headers"));
    if (!headers.isObject()) throw fail(QStringLiteral("\"headers\" must be an object"));
    const QJsonValue status = o.value(QStringLiteral("status_code"));
    // A fraction such as 200.5 fails, because toInt never equals it; integers outside 100 to 999
    // fail as well.
    if (!status.isDouble() || status.toDouble() != double(status.toInt()) || status.toInt() < 100 || status.toInt() > 999)
        throw fail(QStringLiteral("\"status_code\" must be an HTTP status"));
    HttpReply reply;
    reply.statusCode = status.toInt();
    reply.body = body.toString().toUtf8();
    // The limit counts the UTF-8 bytes of the body after the JSON is decoded.
    if (reply.body.size() > HttpService::kMaxBodyBytes) throw bodyTooLarge();
    const QJsonObject h = headers.toObject();
    for (auto it = h.begin(); it != h.end(); ++it) {
        if (!it.value().isString()) throw fail(QStringLiteral("header \"%1\" must be a text").arg(it.key()));
        // Names are lower-cased, so two keys that differ only in case collapse into one, and the
        // later value in iteration order wins.
        reply.headers.insert(it.key().toLower(), it.value().toString());
    }
    return reply;
}

QCoro::Task<HttpReply> httpGet(WindowContext& ctx, QString uri, std::optional<HttpHeaders> headers, int timeoutMs) {
    // Each wrapper uses the window's service; a GET sends no body.
    co_return co_await HttpService::of(ctx).sendRequest(QUrl(uri), HttpMethod::get, std::move(headers), {}, timeoutMs);
}

QCoro::Task<HttpReply> httpPost(WindowContext& ctx, QString uri, HttpBody body, std::optional<HttpHeaders> headers,
                                int timeoutMs) {
    co_return co_await HttpService::of(ctx).sendRequest(QUrl(uri), HttpMethod::post, std::move(headers), std::move(body),
                                                        timeoutMs);
}

QCoro::Task<HttpReply> httpPut(WindowContext& ctx, QString uri, HttpBody body, std::optional<HttpHeaders> headers,
                               int timeoutMs) {
    co_return co_await HttpService::of(ctx).sendRequest(QUrl(uri), HttpMethod::put, std::move(headers), std::move(body),
                                                        timeoutMs);
}
