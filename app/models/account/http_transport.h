#pragma once
// One HTTP exchange of the direct path, without following redirects: the request goes out as it
// is given and the reply comes back with its status, headers and body; HttpService decides what
// follows. The exchange lives in a library of its own (libapp_http: Qt Network with its TLS,
// proxy and name-resolution libraries), opened with the first direct request, so that a start
// that sends none never maps them. The interface is header-only: the library links nothing of
// the interface's.

#include "models/account/api_payloads.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <memory>
#include <qcoro/qcorotask.h>
#include <utility>

struct HttpExchange {
    int status = 0;  // the HTTP status; 0 when no whole HTTP reply came
    bool timedOut = false;
    bool tooLarge = false;  // the body passed the limit (declared or as it arrived): cut off
    QString error;          // why no whole HTTP reply came
    QByteArray body;        // as received (not inflated)
    QList<std::pair<QByteArray, QByteArray>> headers;  // as received
};

class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    // Sends one request and waits at most timeoutMs for its reply. The body is taken as it
    // arrives and cut off past maxBodyBytes; a reply that breaks after its status line (a
    // connection cut mid-body) is no reply: status 0 with the error.
    virtual QCoro::Task<HttpExchange> exchange(QUrl url, HttpMethod method, QMap<QString, QString> headers, QByteArray body,
                                               bool hasBody, int timeoutMs, qint64 maxBodyBytes) = 0;
    // Opens a TCP connection to host:port and closes it again at once, sending nothing: the empty
    // text when it opened within timeoutMs, else why it did not.
    virtual QCoro::Task<QString> reach(QString host, quint16 port, int timeoutMs) = 0;
};

// The library's one export: makes a transport (owned by the caller).
extern "C" {
typedef HttpTransport* (*pallisant_make_http_transport_fn)();
}
inline constexpr char kMakeHttpTransportExport[] = "pallisant_make_http_transport";
inline constexpr char kHttpTransportLibrary[] = "libapp_http.so";

// Opens the library (once per process: beside the interface library, else in ../lib) and makes a
// transport; none, with the reason in `error`, when the library cannot be opened.
std::unique_ptr<HttpTransport> makeHttpTransport(QString* error);
