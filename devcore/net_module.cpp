// libkestrine_net: the development core's network pieces over Qt Network (see net_module.h).
#include "net_module.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <memory>

namespace devcore {

namespace {

// The listeners, on a thread of their own with an event loop. Every call blocks until that
// thread has done it.
class TunnelHost : public QObject {
public:
    // A port the session already listens on returns an empty error and leaves the existing
    // listener alone. The lambda captures by reference; this works because run blocks until the
    // host thread has executed it.
    QString listen(const QString& sessionId, int port) {
        QString error;
        run([&] {
            auto& servers = _servers[sessionId];
            if (servers.contains(port)) return;
            auto* server = new QTcpServer(this);
            // Binding only to the loopback address makes the echo reachable from this machine
            // alone. On failure the Qt error text is returned and the server is discarded.
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                error = server->errorString();
                delete server;
                return;
            }
            // Each accepted socket writes back whatever it reads and deletes itself on disconnect.
            // The server is the context object, so this handler goes away with it.
            connect(server, &QTcpServer::newConnection, server, [server] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
                    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            servers.insert(port, server);
        });
        return error;
    }

    void close(const QString& sessionId, std::optional<int> port) {
        run([&] {
            auto it = _servers.find(sessionId);
            if (it == _servers.end()) return;
            // An empty port closes every listener of the session. erase returns the next iterator,
            // so the loop advances by itself only when nothing was removed.
            for (auto s = it->begin(); s != it->end();) {
                if (!port || s.key() == *port) {
                    delete s.value();  // its connections go with it
                    s = it->erase(s);
                } else {
                    ++s;
                }
            }
            // Dropping the emptied entry keeps closed sessions from accumulating as keys.
            if (it->isEmpty()) _servers.erase(it);
        });
    }

    void closeAll() {
        run([&] {
            for (auto& servers : _servers) qDeleteAll(servers);
            _servers.clear();
        });
    }

private:
    template <typename F>
    void run(F&& work) {
        // On the host thread the work runs directly, because a blocking queued call to an object
        // living on the calling thread would deadlock.
        if (QThread::currentThread() == thread()) work();
        else QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    QHash<QString, QHash<int, QTcpServer*>> _servers;
};

class QtNetModule final : public NetModule {
public:
    // listen starts the host thread on demand, while close and closeAll do nothing until it
    // exists, so they never start a thread only to find nothing.
    QString listen(const QString& sessionId, int port) override { return host().listen(sessionId, port); }
    void close(const QString& sessionId, std::optional<int> port) override {
        if (_host) _host->close(sessionId, port);
    }
    void closeAll() override {
        if (_host) _host->closeAll();
    }

    // The manager, timers and reply live on the calling thread and are driven by a private event
    // loop for the length of this call.
    Reply request(const Request& request, int timeoutMs, const std::atomic<bool>& cancel) override {
        QNetworkAccessManager network;
        network.setRedirectPolicy(request.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                                          : QNetworkRequest::ManualRedirectPolicy);
        if (request.proxy) {
            const Proxy& p = *request.proxy;
            network.setProxy(QNetworkProxy(p.http ? QNetworkProxy::HttpProxy : QNetworkProxy::Socks5Proxy, p.host, p.port, p.user,
                                           p.password));
        }
        QNetworkRequest req(request.url);
        for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
        QNetworkReply* reply = request.body ? network.sendCustomRequest(req, request.method, *request.body)
                                            : network.sendCustomRequest(req, request.method);
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The timeout and the cancel check both abort the reply, which then emits finished. That
        // signal is the only thing that quits the loop.
        QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
        limit.start(timeoutMs);
        QTimer cancelCheck;  // a cancel ends a request on its way at once
        QObject::connect(&cancelCheck, &QTimer::timeout, reply, [&cancel, reply] {
            if (cancel) reply->abort();
        });
        // Polling every 50 ms bounds the delay: a cancel set just after one tick takes effect at
        // the next, at most 50 ms later.
        cancelCheck.start(50);
        // The check avoids starting the loop for a reply that has already finished, whose finished
        // signal would not come again.
        if (!reply->isFinished()) loop.exec();
        Reply out;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A missing HTTP status means no HTTP answer arrived, for example on a connection failure,
        // timeout or cancel. An error status such as 404 still counts as a reply and keeps its
        // body and headers.
        out.transportError = !status.isValid();
        out.error = reply->errorString();
        if (!out.transportError) {
            out.status = status.toInt();
            out.body = reply->readAll();
            for (const auto& [name, value] : reply->rawHeaderPairs()) out.headers.append({name, value});
        }
        delete reply;
        return out;
    }

    // The listeners end before the application does.
    void stop() {
        // The order matters: the listeners are closed through the still-running host thread before
        // its loop quits, and the host is deleted only after wait, when no thread can run on it
        // any more.
        if (!_thread) return;
        _host->closeAll();
        _thread->quit();
        _thread->wait();
        delete _host;
        _host = nullptr;
        _thread.reset();
    }

private:
    // Created lazily, so a process that only makes requests never starts the listener thread. The
    // host has no parent, which lets it be moved to the new thread.
    TunnelHost& host() {
        if (!_thread) {
            _thread = std::make_unique<QThread>();
            _thread->setObjectName(QStringLiteral("devcore tunnels"));
            _host = new TunnelHost;
            _host->moveToThread(_thread.get());
            _thread->start();
        }
        return *_host;
    }

    std::unique_ptr<QThread> _thread;
    TunnelHost* _host = nullptr;
};

QtNetModule& instance() {
    static QtNetModule* module = [] {
        // Never deleted. qAddPostRoutine runs stop while the QCoreApplication is being destroyed,
        // so the listener thread ends before the application does.
        auto* m = new QtNetModule;  // kept for the process: its listeners stop with the application
        qAddPostRoutine([] { instance().stop(); });
        return m;
    }();
    return *module;
}

}  // namespace

}  // namespace devcore

// The C entry point the loader resolves by name; every call returns the same process-wide
// instance.
extern "C" Q_DECL_EXPORT devcore::NetModule* devcore_make_net_module() { return &devcore::instance(); }
