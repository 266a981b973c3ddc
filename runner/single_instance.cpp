#include "single_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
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
bool peerIsThisUser(int fd) {
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
    return credentials.uid == ::geteuid();
}

// The socket address of a path; false when the path does not fit.
bool addressOf(const QString& path, sockaddr_un* address) {
    const QByteArray encoded = QFile::encodeName(path);
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

// One connection of a later start: reads its request line, answers with one byte, goes.
class RequestReader : public QObject {
public:
    RequestReader(int fd, std::function<void(const QStringList&)> onRequest, QObject* parent)
        : QObject(parent), _fd(fd), _onRequest(std::move(onRequest)), _notifier(fd, QSocketNotifier::Read, this) {
        connect(&_notifier, &QSocketNotifier::activated, this, [this] { read(); });
    }
    ~RequestReader() override {
        if (_fd >= 0) ::close(_fd);
    }

private:
    void read() {
        char chunk[4096];
        bool ended = false;
        for (;;) {
            const ssize_t n = ::recv(_fd, chunk, sizeof chunk, 0);
            if (n > 0) {
                _buffer.append(chunk, n);
                if (_buffer.size() > SingleInstance::kMaxRequestBytes + 1) break;  // enough to decide
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            ended = true;  // the other side is gone (or stopped writing): what came is all there is
            break;
        }
        const qsizetype end = _buffer.left(SingleInstance::kMaxRequestBytes + 1).indexOf('\n');
        if (end < 0) {
            if (_buffer.size() > SingleInstance::kMaxRequestBytes) {
                qDebug().noquote() << "Failed to read a second start's request: larger than" << SingleInstance::kMaxRequestBytes
                                   << "bytes";
                answer(kRefused);
            } else if (ended) {
                if (!_buffer.isEmpty()) qDebug().noquote() << "Failed to read a second start's request: it ended before its end of line";
                finish();
            }
            return;  // more to come
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(_buffer.left(end), &error);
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
        _onRequest(args);
    }

    void answer(char reply) {
        ssize_t sent;
        do sent = ::send(_fd, &reply, 1, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        finish();
    }

    void finish() {
        _notifier.setEnabled(false);
        deleteLater();
    }

    int _fd;
    std::function<void(const QStringList&)> _onRequest;
    QSocketNotifier _notifier;
    QByteArray _buffer;
};

}  // namespace

SingleInstance::SingleInstance(const QString& appName, QObject* parent) : QObject(parent), _path(socketPath(appName)) {}

SingleInstance::~SingleInstance() {
    if (_listenFd < 0) return;
    ::close(_listenFd);
    ::unlink(QFile::encodeName(_path).constData());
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
    sockaddr_un address;
    if (!addressOf(_path, &address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Every step waits at most the hand-over time.
    timeval limit{kHandOverTimeoutMs / 1000, (kHandOverTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;  // no instance runs
    if (!peerIsThisUser(fd)) {
        qDebug().noquote() << "Failed to hand the request over: the running instance is not this user's";
        return false;
    }
    QByteArray request = QJsonDocument(QJsonArray::fromStringList(runnerArgs)).toJson(QJsonDocument::Compact);
    request.append('\n');
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    char answer = 0;
    ssize_t n;
    do n = ::recv(fd, &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 1 && answer == kTaken;
}

bool SingleInstance::listen() {
    sockaddr_un address;
    if (!addressOf(_path, &address)) {
        qDebug().noquote() << "Failed to keep a single instance: the socket path is too long";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        qDebug().noquote() << "Failed to keep a single instance:" << QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Only this user may connect: the folder is this user's alone, and the socket gets no rights
    // for anyone else before it listens.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!bound || ::chmod(address.sun_path, 0600) != 0 || ::listen(fd, 16) != 0) {
        qDebug().noquote() << "Failed to keep a single instance:" << QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        if (bound) ::unlink(address.sun_path);
        return false;
    }
    _listenFd = fd;
    _listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(_listener, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;  // none left (or a failed one: the next comes with the next notice)
        }
        auto* reader = new RequestReader(fd, [this](const QStringList& args) { Q_EMIT requestReceived(args); }, this);
        Q_UNUSED(reader);
    }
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
    ::unlink(QFile::encodeName(_path).constData());  // a socket left by an instance that ended
    return listen() ? Start::first : Start::unavailable;
}
