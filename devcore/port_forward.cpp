// Tunnels of the development core's port-forward sessions. A tunnel is recorded in the peer's
// stored record ("port_forwards": [local port, remote host, remote port] per tunnel, in the order
// added) and its local port really listens, on the loopback address only. What arrives is sent
// back as it is: the simulated peer's service at the far end echoes, so a test (or a person with
// a terminal) can push bytes through the tunnel and see them come back. A port-forward session
// opens the listeners of the peer's stored tunnels when it starts and closes them when it ends;
// "New RDP" is only recorded in the call log.
#include "core.h"
#include "session_peer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <memory>
#include <optional>

namespace devcore {

namespace {

// The listeners, on a thread of their own with an event loop. Every call blocks until that
// thread has done it; the thread never takes the core's state lock.
class TunnelHost : public QObject {
public:
    // Listens on the loopback port for the session; the reason when it cannot.
    QString listen(const QString& sessionId, int port) {
        QString error;
        run([&] {
            auto& servers = _servers[sessionId];
            if (servers.contains(port)) return;
            auto* server = new QTcpServer(this);
            if (!server->listen(QHostAddress::LocalHost, static_cast<quint16>(port))) {
                error = server->errorString();
                delete server;
                return;
            }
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

    void close(const QString& sessionId, std::optional<int> port = std::nullopt) {
        run([&] {
            auto it = _servers.find(sessionId);
            if (it == _servers.end()) return;
            for (auto s = it->begin(); s != it->end();) {
                if (!port || s.key() == *port) {
                    delete s.value();  // its connections go with it
                    s = it->erase(s);
                } else {
                    ++s;
                }
            }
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
        if (QThread::currentThread() == thread()) work();
        else QMetaObject::invokeMethod(this, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    QHash<QString, QHash<int, QTcpServer*>> _servers;
};

struct Tunnels {
    std::unique_ptr<QThread> thread;
    TunnelHost* host = nullptr;
    QHash<QString, QString> portForwardPeer;  // port-forward session -> peer id
};

// Guarded by the core's state lock.
Tunnels& tunnels() {
    static Tunnels t;
    return t;
}

void stopTunnelThread() {
    Tunnels& t = tunnels();
    if (!t.thread) return;
    t.host->closeAll();
    t.thread->quit();
    t.thread->wait();
    delete t.host;
    t.host = nullptr;
    t.thread.reset();
}

TunnelHost& host() {
    Tunnels& t = tunnels();
    if (!t.thread) {
        // The listeners end before the application does.
        static const bool routineAdded = (qAddPostRoutine(stopTunnelThread), true);
        Q_UNUSED(routineAdded);
        t.thread = std::make_unique<QThread>();
        t.thread->setObjectName(QStringLiteral("devcore tunnels"));
        t.host = new TunnelHost;
        t.host->moveToThread(t.thread.get());
        t.thread->start();
    }
    return *t.host;
}

QJsonArray storedTunnels(Core& core, const QString& peerId) {
    return core.peers().data().value(peerId).toObject().value(QStringLiteral("port_forwards")).toArray();
}

void storeTunnels(Core& core, const QString& peerId, const QJsonArray& list) {
    QJsonObject& all = core.peers().data();
    QJsonObject record = all.value(peerId).toObject();
    record.insert(QStringLiteral("port_forwards"), list);
    all.insert(peerId, record);
    core.peers().save();
}

QJsonArray withoutPort(const QJsonArray& list, qint64 port) {
    QJsonArray out;
    for (const QJsonValue& v : list)
        if (v.toArray().at(0).toInteger(-1) != port) out.append(v);
    return out;
}

bool isPort(qint64 n) { return n >= 0 && n <= 65535; }

}  // namespace

bool isPortForwardSession(const QString& sessionId) { return tunnels().portForwardPeer.contains(sessionId); }

void resetTunnels() {
    Tunnels& t = tunnels();
    t.portForwardPeer.clear();
    if (t.host) t.host->closeAll();
}

void registerPortForwardHandlers(QHash<QString, Handler>& h) {
    const Handler add = h.value(QStringLiteral("session_add_sync"));
    h["session_add_sync"] = [add](Core& core, const Call& call) {
        if (call.flag(3)) {
            tunnels().portForwardPeer.insert(call.text(0), call.text(1));
            // The peer's record holds its tunnels from its first port-forward session on.
            const QJsonObject record = core.peers().data().value(call.text(1)).toObject();
            if (!record.value(QStringLiteral("port_forwards")).isArray()) storeTunnels(core, call.text(1), QJsonArray());
        }
        return add ? add(core, call) : Answer::of(QString());
    };
    const Handler start = h.value(QStringLiteral("session_start"));
    h["session_start"] = [start](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        const auto peer = tunnels().portForwardPeer.constFind(sessionId);
        if (peer != tunnels().portForwardPeer.cend()) {
            for (const QJsonValue& v : storedTunnels(core, *peer)) {
                const qint64 port = v.toArray().at(0).toInteger(-1);
                if (!isPort(port)) continue;
                const QString error = host().listen(sessionId, static_cast<int>(port));
                if (!error.isEmpty()) qDebug().noquote() << QStringLiteral("[devcore] Failed to listen on port %1: %2").arg(port).arg(error);
            }
        }
        return start ? start(core, call) : Answer::none();
    };
    const Handler close = h.value(QStringLiteral("session_close"));
    h["session_close"] = [close](Core& core, const Call& call) {
        if (tunnels().portForwardPeer.remove(call.text(0)) && tunnels().host) tunnels().host->close(call.text(0));
        return close ? close(core, call) : Answer::of(QJsonValue());
    };
    h["session_add_port_forward"] = [](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        const qint64 localPort = call.number(1);
        const QString remoteHost = call.text(2);
        const qint64 remotePort = call.number(3);
        const auto peer = tunnels().portForwardPeer.constFind(sessionId);
        // Like every session operation, nothing happens for a session the core does not have.
        if (peer == tunnels().portForwardPeer.cend()) return Answer::of(QJsonValue());
        if (!isPort(localPort) || !isPort(remotePort) || remoteHost.trimmed().isEmpty())
            return Answer::error(QStringLiteral("BAD_TUNNEL"), QStringLiteral("not a tunnel: %1 -> %2:%3").arg(localPort).arg(remoteHost).arg(remotePort));
        const QString error = host().listen(sessionId, static_cast<int>(localPort));
        if (!error.isEmpty())
            return Answer::error(QStringLiteral("LISTEN"), QStringLiteral("Failed to listen on port %1: %2").arg(localPort).arg(error));
        QJsonArray list = withoutPort(storedTunnels(core, *peer), localPort);
        list.append(QJsonArray{localPort, remoteHost, remotePort});
        storeTunnels(core, *peer, list);
        return Answer::of(QJsonValue());
    };
    h["session_remove_port_forward"] = [](Core& core, const Call& call) {
        const QString sessionId = call.text(0);
        const qint64 localPort = call.number(1);
        const auto peer = tunnels().portForwardPeer.constFind(sessionId);
        if (peer == tunnels().portForwardPeer.cend()) return Answer::of(QJsonValue());
        if (tunnels().host && isPort(localPort)) tunnels().host->close(sessionId, static_cast<int>(localPort));
        storeTunnels(core, *peer, withoutPort(storedTunnels(core, *peer), localPort));
        return Answer::of(QJsonValue());
    };
}

}  // namespace devcore
