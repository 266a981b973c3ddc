#pragma once
// SocksRelay: a small SOCKS5 proxy on 127.0.0.1 for trying and testing requests that a core
// carries through its proxy. It takes the CONNECT command (IPv4, IPv6 or host-name targets),
// without authentication or with a user name and password (any are accepted and the user name
// kept), and relays the bytes both ways unchanged. It records the targets it connected to.

#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class SocksRelay : public QTcpServer {
    Q_OBJECT
public:
    explicit SocksRelay(QObject* parent = nullptr);

    // Listens on 127.0.0.1 (port 0: any free port); the port, or 0 when it could not listen.
    quint16 start(quint16 port = 0);
    // "socks5://127.0.0.1:<port>".
    QString proxyUrl() const;

    // "host:port" of every connection relayed, in order; the user names given.
    QStringList targets() const { return _targets; }
    QStringList users() const { return _users; }

Q_SIGNALS:
    void connected(const QString& target);

private:
    void serve(QTcpSocket* client);
    QStringList _targets;
    QStringList _users;
};
