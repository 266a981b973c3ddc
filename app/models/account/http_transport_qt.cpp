// The direct HTTP exchange over Qt Network, built as libapp_http (see http_transport.h). TLS
// certificates are verified by Qt's defaults; redirects are never followed here, and a gzip body
// is left as it came (Qt does not inflate once the request names its Accept-Encoding).
#include "models/account/http_transport.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QDeadlineTimer>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <algorithm>
#include <chrono>

namespace {

// An error of the transport (the connection, the proxy, the protocol) as opposed to the errors Qt
// derives from an HTTP error status, which are replies.
bool isTransportFailure(QNetworkReply::NetworkError e) {
    if (e == QNetworkReply::NoError || e == QNetworkReply::ProxyAuthenticationRequiredError) return false;
    if (e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure) return true;
    return int(e) < int(QNetworkReply::ContentAccessDenied);
}

class QtHttpTransport final : public HttpTransport {
public:
    QtHttpTransport() { _network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy); }

    QCoro::Task<HttpExchange> exchange(QUrl url, HttpMethod method, QMap<QString, QString> headers, QByteArray body,
                                       bool hasBody, int timeoutMs, qint64 maxBodyBytes) override {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it) request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());

        QNetworkReply* reply = nullptr;
        switch (method) {
        case HttpMethod::get: reply = _network.get(request); break;
        case HttpMethod::post: reply = _network.post(request, body); break;
        case HttpMethod::put: reply = _network.put(request, body); break;
        case HttpMethod::delete_:
            reply = hasBody ? _network.sendCustomRequest(request, "DELETE", body) : _network.deleteResource(request);
            break;
        }
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owner(reply, [](QNetworkReply* r) { r->deleteLater(); });
        HttpExchange out;
        // The connections below capture this frame; they end with `scope`, before the frame goes.
        QObject scope;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, reply, [&out, reply]() {
            out.timedOut = true;
            reply->abort();
        });
        // The body is taken as it arrives, so that an endless one is cut at the limit instead of
        // filling memory; a declared length past the limit is refused before any of it is read.
        auto take = [&out, reply, maxBodyBytes]() {
            if (out.tooLarge) return;
            const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
            if (out.body.size() + reply->bytesAvailable() > maxBodyBytes ||
                (declared.isValid() && declared.toLongLong() > maxBodyBytes)) {
                out.tooLarge = true;
                reply->abort();
                return;
            }
            out.body += reply->readAll();
        };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &scope, take);
        QObject::connect(reply, &QIODevice::readyRead, &scope, take);
        limit.start(std::max(0, timeoutMs));
        if (!reply->isFinished()) co_await qCoro(reply, &QNetworkReply::finished);
        limit.stop();
        if (out.timedOut) co_return out;
        take();
        if (out.tooLarge) co_return out;

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A status line alone is no reply: a body cut short fails the request, where an HTTP
        // error status stays a reply for the caller to read.
        if (!status.isValid() || isTransportFailure(reply->error())) {
            out.error = reply->errorString();
            out.body.clear();
            co_return out;
        }
        out.status = status.toInt();
        for (const auto& [name, value] : reply->rawHeaderPairs()) out.headers.append({name, value});
        co_return out;
    }

    QCoro::Task<QString> reach(QString host, quint16 port, int timeoutMs) override {
        QTcpSocket socket;
        socket.setProxy(QNetworkProxy::NoProxy);
        socket.connectToHost(host, port);
        const QDeadlineTimer deadline(std::max(0, timeoutMs));
        while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
            if (deadline.hasExpired()) co_return QStringLiteral("No answer within %1 ms").arg(timeoutMs);
            co_await qCoro(&socket, &QAbstractSocket::stateChanged, std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
        }
        if (socket.state() == QAbstractSocket::ConnectedState) {
            socket.abort();
            co_return QString();
        }
        co_return socket.errorString();
    }

private:
    QNetworkAccessManager _network;
};

}  // namespace

extern "C" Q_DECL_EXPORT HttpTransport* pallisant_make_http_transport() { return new QtHttpTransport; }
