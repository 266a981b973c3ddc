#pragma once
// HttpService: every request to the API server goes through it. Per request it asks the core
// whether a proxy is set; without one the request goes straight out through Qt Network (in a
// library of its own, opened with the first such request: http_transport.h), with one the core
// carries it (so the proxy set in the settings applies) and the service polls the core's status
// for the URL every 100 ms.
//
// Rules of the direct path: TLS certificates are always verified; an HTTP error status is a
// reply, not a failure; every request has an overall time limit (redirects included); redirects
// are followed by the service itself, at most kMaxRedirects, never from https to http, the
// "Authorization" header is dropped when a redirect leaves the request's origin, and a request
// with a body is refused when a redirect (of any code) would take it to another origin; within the
// origin a 303, and a 301 or 302 of a POST, becomes a GET without the body. A reply body is counted as it
// arrives and refused past kMaxBodyBytes; a reply that breaks after its status line (a connection
// cut mid-body, a body that does not inflate) is a failure, never a short reply.
//
// The core identifies a request it carries by its URL alone, so the service never has two
// requests for the same URL in the core at once: a second one waits for the first to finish.
//
// The core takes a request body as text only: a byte body (the gzipped upload of the legacy
// address book) fails on that path before it starts, so a caller with bytes asks the core's proxy
// status first (main_get_proxy_status) and sends its text form when the core carries the request.
//
// A request that got no reply says what did not answer (HttpError::noAnswer): on the direct path
// the API server; on the core's path, where the core reports no cause, the service opens a
// connection to the proxy itself (the address only; nothing is sent) and names the proxy when
// that fails, else the server behind it.

#include "models/account/api_payloads.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <variant>

class HttpTransport;
class Kestrine;
class WindowContext;

using HttpHeaders = QMap<QString, QString>;
// No body, a text, or bytes.
using HttpBody = std::variant<std::monostate, QString, QByteArray>;

struct HttpReply {
    int statusCode = 0;
    QByteArray body;
    HttpHeaders headers;  // names in lower case
    QString text() const { return QString::fromUtf8(body); }
};

// What did not answer a request that got no HTTP reply: the proxy the core carries requests
// through, or the API server (directly, or behind a proxy that did answer).
enum class NoAnswerFrom { none, proxy, server };

// What did not answer, where and why: `where` names the hop (the proxy's host:port, the server's
// origin; never a path, a query or credentials) and `cause` says why, as the transport or the
// core put it.
struct HttpNoAnswer {
    NoAnswerFrom from = NoAnswerFrom::none;
    QString where;
    QString cause;
    bool throughProxy = false;  // the server, reached through a proxy that answered
};

// A request that got no whole HTTP reply: unreachable server, refused connection, time limit, a
// refused redirect, a body cut short or too large, or a failure of the core's transport.
class HttpError : public std::runtime_error {
public:
    using NoAnswer = HttpNoAnswer;

    explicit HttpError(const QString& text, NoAnswer noAnswer = {})
        : std::runtime_error(text.toStdString()), _text(text), _noAnswer(std::move(noAnswer)) {}
    QString text() const { return _text; }
    const NoAnswer& noAnswer() const { return _noAnswer; }

private:
    QString _text;
    NoAnswer _noAnswer;
};

class HttpService : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr int kCorePollMs = 100;
    static constexpr int kMaxRedirects = 5;
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    // How long the service tries to reach the proxy itself after the core got no reply through it.
    static constexpr int kProxyCheckMs = 3000;

    explicit HttpService(Kestrine& core, QObject* parent = nullptr);
    ~HttpService() override;

    // The window's service (kept in its registry, made on first use).
    static HttpService& of(WindowContext& ctx);

    // Without headers the request carries {"Content-Type": "application/json"}; given headers are
    // sent as they are. Fails with HttpError when no HTTP reply arrived within timeoutMs.
    QCoro::Task<HttpReply> sendRequest(QUrl uri, HttpMethod method, std::optional<HttpHeaders> headers = std::nullopt,
                                       HttpBody body = {}, int timeoutMs = kDefaultTimeoutMs);

Q_SIGNALS:
    void coreUrlReleased(const QString& url);

private:
    QCoro::Task<HttpReply> sendDirect(QUrl uri, HttpMethod method, HttpHeaders headers, QByteArray body, bool hasBody,
                                      int timeoutMs);
    QCoro::Task<HttpReply> sendThroughCore(QUrl uri, HttpMethod method, HttpHeaders headers, std::optional<QString> body,
                                           int timeoutMs);
    // The core got no reply through its proxy: tells the proxy that did not answer from the
    // server behind one that did, by opening a connection to the proxy.
    QCoro::Task<HttpNoAnswer> unansweredThroughCore(QUrl uri, QString text);

    Kestrine& _core;
    std::unique_ptr<HttpTransport> _transport;  // made with the first direct request
    QSet<QString> _coreUrlsInUse;
};

// Reads the core's reply record {"body", "headers", "status_code"}; HttpError
// "Failed to parse response: <cause>" when it is not of that form.
HttpReply decodeCoreReply(const QString& text);

QCoro::Task<HttpReply> httpGet(WindowContext& ctx, QString uri, std::optional<HttpHeaders> headers = std::nullopt,
                               int timeoutMs = HttpService::kDefaultTimeoutMs);
QCoro::Task<HttpReply> httpPost(WindowContext& ctx, QString uri, HttpBody body = {},
                                std::optional<HttpHeaders> headers = std::nullopt,
                                int timeoutMs = HttpService::kDefaultTimeoutMs);
QCoro::Task<HttpReply> httpPut(WindowContext& ctx, QString uri, HttpBody body = {},
                               std::optional<HttpHeaders> headers = std::nullopt,
                               int timeoutMs = HttpService::kDefaultTimeoutMs);
