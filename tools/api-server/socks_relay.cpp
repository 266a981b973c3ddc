/*
 * Relays SOCKS5 connections on 127.0.0.1. Each accepted client gets a Session shared by its
 * lambdas. The step lambda consumes buffered bytes through greeting, optional username/password
 * login and a CONNECT request. It then opens an upstream socket and copies bytes both ways.
 * Logged-in usernames and reached targets are recorded, and each successful connection emits
 * connected.
 */
#include "socks_relay.h"

#include <QPointer>
#include <QTcpSocket>
#include <memory>

namespace {

enum class Stage { greeting, login, request, relaying };

// The Session is held by shared_ptr captures, so it lives as long as any connected lambda. The
// buffer keeps bytes not yet consumed across reads. established tells the error handler whether a
// success reply was already sent.
struct Session {
    Stage stage = Stage::greeting;
    bool established = false;
    QByteArray buffer;
    QPointer<QTcpSocket> target;
};

// The reply to a CONNECT: the code and a zero IPv4 address and port.
QByteArray connectReply(char code) { return QByteArray("\x05", 1) + code + QByteArray("\x00\x01\x00\x00\x00\x00\x00\x00", 8); }

}  // namespace

// A single newConnection signal may stand for several queued clients, so the loop drains them all.
SocksRelay::SocksRelay(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = nextPendingConnection()) serve(client);
    });
}

quint16 SocksRelay::start(quint16 port) { return listen(QHostAddress::LocalHost, port) ? serverPort() : 0; }

QString SocksRelay::proxyUrl() const { return QStringLiteral("socks5://127.0.0.1:%1").arg(serverPort()); }

void SocksRelay::serve(QTcpSocket* client) {
    auto session = std::make_shared<Session>();
    QPointer<QTcpSocket> c(client);
    // The QPointer guard turns fail into a no-op once the client socket is gone.
    auto fail = [c] {
        if (c) c->disconnectFromHost();
    };
    auto step = [this, c, session, fail] {
        if (!c) return;
        session->buffer += c->readAll();
        QByteArray& b = session->buffer;
        if (session->stage == Stage::relaying) {
            if (session->target) session->target->write(b);
            b.clear();
            return;
        }
        // The greeting is version 5, a method count and that many method bytes; "05 02 00 02"
        // needs all 4 bytes before it is consumed. No-auth is preferred over username/password.
        // Neither answers 0xFF and closes.
        if (session->stage == Stage::greeting) {
            if (b.size() < 2) return;
            const int methods = quint8(b[1]);
            if (b[0] != 5) return fail();
            if (b.size() < 2 + methods) return;
            const QByteArray offered = b.mid(2, methods);
            b.remove(0, 2 + methods);
            if (offered.contains('\x00')) {
                c->write(QByteArray("\x05\x00", 2));
                session->stage = Stage::request;
            } else if (offered.contains('\x02')) {
                c->write(QByteArray("\x05\x02", 2));
                session->stage = Stage::login;
            } else {
                c->write(QByteArray("\x05\xff", 2));
                return fail();
            }
        }
        // The stages are checked with sequential ifs, not else-if, so a single read holding the
        // greeting, login and request is handled in one call. The layout is version, user length,
        // user, password length, password. For user "ab" and password "xyz", 3+2+3=8 bytes are
        // needed. The password is skipped, and any login is accepted.
        if (session->stage == Stage::login) {
            if (b.size() < 2) return;
            const int userLength = quint8(b[1]);
            if (b.size() < 3 + userLength) return;
            const int passwordLength = quint8(b[2 + userLength]);
            if (b.size() < 3 + userLength + passwordLength) return;
            _users << QString::fromUtf8(b.mid(2, userLength));
            b.remove(0, 3 + userLength + passwordLength);
            c->write(QByteArray("\x01\x00", 2));
            session->stage = Stage::request;
        }
        if (session->stage == Stage::request) {
            if (b.size() < 5) return;
            // Only version 5 with command 1 (CONNECT) goes on. Anything else gets reply code 7,
            // "command not supported".
            if (b[0] != 5 || b[1] != 1) {
                c->write(connectReply('\x07'));
                return fail();
            }
            QString host;
            int at = 4;
            // at starts at the address. It ends at the two big-endian port bytes. For domain
            // "a.io" (type 3, length 4), at becomes 4+1+4=9, so 11 bytes are needed.
            switch (b[3]) {
            case 1:
                if (b.size() < at + 4 + 2) return;
                host = QHostAddress(quint32(quint8(b[4]) << 24 | quint8(b[5]) << 16 | quint8(b[6]) << 8 | quint8(b[7]))).toString();
                at += 4;
                break;
            case 3: {
                const int length = quint8(b[4]);
                if (b.size() < at + 1 + length + 2) return;
                host = QString::fromLatin1(b.mid(5, length));
                at += 1 + length;
                break;
            }
            case 4: {
                if (b.size() < at + 16 + 2) return;
                Q_IPV6ADDR address;
                for (int i = 0; i < 16; ++i) address[i] = quint8(b[at + i]);
                host = QHostAddress(address).toString();
                at += 16;
                break;
            }
            default:
                c->write(connectReply('\x08'));
                return fail();
            }
            const quint16 port = quint16(quint8(b[at]) << 8 | quint8(b[at + 1]));
            b.remove(0, at + 2);
            const QString target = host + QLatin1Char(':') + QString::number(port);
            // The upstream socket is parented to the client, so it is deleted along with it.
            auto* upstream = new QTcpSocket(c);
            session->target = upstream;
            // Switching to relaying before the upstream connects sends later client bytes straight
            // to the upstream socket.
            session->stage = Stage::relaying;
            // The success reply waits for the upstream connection. Bytes left over from the
            // request read are flushed then.
            connect(upstream, &QTcpSocket::connected, c, [this, c, session, target] {
                session->established = true;
                _targets << target;
                Q_EMIT connected(target);
                c->write(connectReply('\x00'));
                if (!session->buffer.isEmpty() && session->target) {
                    session->target->write(session->buffer);
                    session->buffer.clear();
                }
            });
            connect(upstream, &QTcpSocket::readyRead, c, [c, upstream] { c->write(upstream->readAll()); });
            connect(upstream, &QTcpSocket::errorOccurred, c, [c, session](QAbstractSocket::SocketError) {
                if (!session->established) c->write(connectReply('\x05'));  // connection refused
                c->disconnectFromHost();
            });
            // When the target closes, the client is closed too.
            connect(upstream, &QTcpSocket::disconnected, c, [c] { c->disconnectFromHost(); });
            upstream->connectToHost(host, port);
        }
    };
    connect(client, &QTcpSocket::readyRead, this, step);
    // Closing the client also closes the upstream. deleteLater avoids deleting the socket inside
    // its own signal.
    connect(client, &QTcpSocket::disconnected, client, [client, session] {
        if (session->target) session->target->disconnectFromHost();
        client->deleteLater();
    });
}
