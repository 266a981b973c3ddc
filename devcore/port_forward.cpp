// Tunnels of the development core's port-forward sessions. A tunnel is recorded in the peer's
// stored record ("port_forwards": [local port, remote host, remote port] per tunnel, in the order
// added) and its local port really listens, on the loopback address only. What arrives is sent
// back as it is: the simulated peer's service at the far end echoes, so a test (or a person with
// a terminal) can push bytes through the tunnel and see them come back. A port-forward session
// opens the listeners of the peer's stored tunnels when it starts and closes them when it ends;
// "New RDP" is only recorded in the call log. The listeners live in the network library
// (net_module.h), opened with the first tunnel.
#include "core.h"
#include "net_module.h"
#include "session_peer.h"

#include <QDebug>
#include <QHash>
#include <QSet>
#include <optional>

namespace devcore {

namespace {

struct Tunnels {
    QHash<QString, QString> portForwardPeer;  // port-forward session -> peer id
};

// Guarded by the core's state lock.
Tunnels& tunnels() {
    static Tunnels t;
    return t;
}

// Listens through the network library; the reason when it cannot.
QString listenOn(const QString& sessionId, int port) {
    NetModule* net = netModule();
    return net ? net->listen(sessionId, port) : QStringLiteral("the network library cannot be opened");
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
    tunnels().portForwardPeer.clear();
    if (NetModule* net = netModuleIfOpen()) net->closeAll();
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
                const QString error = listenOn(sessionId, static_cast<int>(port));
                if (!error.isEmpty()) qDebug().noquote() << QStringLiteral("[devcore] Failed to listen on port %1: %2").arg(port).arg(error);
            }
        }
        return start ? start(core, call) : Answer::none();
    };
    const Handler close = h.value(QStringLiteral("session_close"));
    h["session_close"] = [close](Core& core, const Call& call) {
        if (tunnels().portForwardPeer.remove(call.text(0))) {
            if (NetModule* net = netModuleIfOpen()) net->close(call.text(0), std::nullopt);
        }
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
        const QString error = listenOn(sessionId, static_cast<int>(localPort));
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
        if (NetModule* net = netModuleIfOpen(); net && isPort(localPort)) net->close(sessionId, static_cast<int>(localPort));
        storeTunnels(core, *peer, withoutPort(storedTunnels(core, *peer), localPort));
        return Answer::of(QJsonValue());
    };
}

}  // namespace devcore
