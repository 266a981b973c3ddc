#pragma once
// What the development core does over the network: the echo listeners of port-forward tunnels,
// the HTTP requests of the external-provider login and those it carries through a proxy. They live in a library of their own
// (libkestrine_net, Qt Network with its TLS, proxy and name-resolution libraries), opened the
// first time one of them is needed, so that a process that never forwards a port or logs in
// through a provider does not map them. The interface is header-only.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <optional>

namespace devcore {

class NetModule {
public:
    virtual ~NetModule() = default;

    // Listens on the loopback port for a session and echoes what arrives; the reason when it
    // cannot. The listeners run on a thread of their own that never takes the core's state lock.
    virtual QString listen(const QString& sessionId, int port) = 0;
    // Closes a session's listener on a port, or all of its listeners; their connections go with them.
    virtual void close(const QString& sessionId, std::optional<int> port) = 0;
    virtual void closeAll() = 0;

    // A proxy for a request: SOCKS5, or HTTP.
    struct Proxy {
        bool http = false;
        QString host;
        quint16 port = 0;
        QString user, password;
    };
    struct Request {
        QUrl url;
        QByteArray method = "GET";  // upper case
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> body;
        std::optional<Proxy> proxy;  // none: straight out
        bool followRedirects = false;  // only those to an equally safe scheme
    };
    struct Reply {
        bool transportError = false;  // no HTTP reply (the reason in `error`)
        QString error;
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;  // as received
        QByteArray body;                               // inflated when it came compressed
    };
    // One request from the calling thread, waiting at most timeoutMs for the reply; `cancel` ends
    // it on its way. Without an "Accept-Encoding" header the transport asks for compression itself
    // and inflates what comes back.
    virtual Reply request(const Request& request, int timeoutMs, const std::atomic<bool>& cancel) = 0;
};

// The module (opened once per process beside this library); null, with a log line, when it
// cannot be opened.
NetModule* netModule();
// The module when it is already open; null otherwise (nothing to close then).
NetModule* netModuleIfOpen();

}  // namespace devcore

extern "C" {
typedef devcore::NetModule* (*devcore_make_net_module_fn)();
}
