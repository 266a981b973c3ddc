#include "single_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

const QStringList SingleInstance::kSecondInstanceArgs = {QStringLiteral("--install"), QStringLiteral("--cm")};

namespace {

constexpr char kTaken = 'K';
constexpr char kRefused = 'E';

// A folder of this user that no one else may open.
bool isPrivateFolder(const QString& path) {
    struct stat info = {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// The peer of a connected socket runs as this user.
bool peerIsThisUser(const QLocalSocket& socket) {
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    const int fd = int(socket.socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& appName, QObject* parent) : QObject(parent), _path(socketPath(appName)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
            readRequest(socket);
        }
    });
}

bool SingleInstance::allowsSecondInstance(const QStringList& runnerArgs) {
    for (const QString& arg : runnerArgs)
        if (kSecondInstanceArgs.contains(arg)) return true;
    return false;
}

QString SingleInstance::privateFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) return QDir::cleanPath(runtime);
    const QString own = QDir::temp().filePath(QStringLiteral("pallisant-remote-%1").arg(::geteuid()));
    ::mkdir(QFile::encodeName(own).constData(), 0700);  // an existing one is checked below
    return isPrivateFolder(own) ? own : QString();
}

QString SingleInstance::instanceKey(const QString& appName) {
    QStringList parts{QString::number(::geteuid()), appName};
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        parts << QString::fromLatin1(name) + QLatin1Char('=') + qEnvironmentVariable(name);
    const QString coreFolder = qEnvironmentVariable("KESTRINE_DEVCORE_DIR");
    parts << QStringLiteral("KESTRINE_DEVCORE_DIR=") + (coreFolder.isEmpty() ? QString() : QDir(coreFolder).absolutePath());
    return parts.join(QLatin1Char('\n'));
}

QString SingleInstance::handedOverMessage(const QString& appName) {
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("%1 is already running on display %2: this start was handed over to it.")
        .arg(appName, display.isEmpty() ? QStringLiteral("(none)") : display);
}

QString SingleInstance::socketPath(const QString& appName) {
    const QString folder = privateFolder();
    if (folder.isEmpty()) return QString();
    const QByteArray key =
        QCryptographicHash::hash(instanceKey(appName).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/pallisant-remote-") + QString::fromLatin1(key);
}

bool SingleInstance::handOver(const QStringList& runnerArgs) {
    QLocalSocket socket;
    socket.connectToServer(_path);
    if (!socket.waitForConnected(kHandOverTimeoutMs)) return false;  // no instance runs
    if (!peerIsThisUser(socket)) {
        qDebug().noquote() << "Failed to hand the request over: the running instance is not this user's";
        return false;
    }
    QByteArray request = QJsonDocument(QJsonArray::fromStringList(runnerArgs)).toJson(QJsonDocument::Compact);
    request.append('\n');
    socket.write(request);
    if (!socket.waitForBytesWritten(kHandOverTimeoutMs)) return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kHandOverTimeoutMs)) return false;
    }
    char answer = 0;
    socket.getChar(&answer);
    return answer == kTaken;
}

void SingleInstance::readRequest(QLocalSocket* socket) {
    if (socket->property("answered").toBool()) return;
    const qsizetype end = socket->peek(kMaxRequestBytes + 1).indexOf('\n');
    auto answer = [socket](char reply) {
        socket->setProperty("answered", true);
        socket->putChar(reply);
        socket->flush();
        socket->disconnectFromServer();
    };
    if (end < 0) {
        if (socket->bytesAvailable() > kMaxRequestBytes) {
            qDebug().noquote() << "Failed to read a second start's request: larger than" << kMaxRequestBytes << "bytes";
            answer(kRefused);
        }
        return;  // more to come
    }
    const QByteArray line = socket->read(end + 1).chopped(1);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    QStringList args;
    bool ok = error.error == QJsonParseError::NoError && document.isArray();
    if (ok) {
        for (const QJsonValue& value : document.array()) {
            if (!value.isString()) {
                ok = false;
                break;
            }
            args << value.toString();
        }
    }
    if (!ok) {
        qDebug().noquote() << "Failed to read a second start's request: not a list of texts";
        answer(kRefused);
        return;
    }
    answer(kTaken);
    Q_EMIT requestReceived(args);
}

SingleInstance::Start SingleInstance::start(const QStringList& runnerArgs) {
    if (_path.isEmpty()) {
        qDebug().noquote() << "Failed to keep a single instance: no private folder for the socket";
        return Start::unavailable;
    }
    // One start at a time decides who listens.
    QLockFile lock(_path + QStringLiteral(".lock"));
    lock.tryLock(kHandOverTimeoutMs);
    if (handOver(runnerArgs)) return Start::handedOver;
    QLocalServer::removeServer(_path);  // a socket left by an instance that ended
    if (!_server.listen(_path)) {
        qDebug().noquote() << "Failed to keep a single instance:" << _server.errorString();
        return Start::unavailable;
    }
    return Start::first;
}
