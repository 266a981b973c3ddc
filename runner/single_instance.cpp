#include "single_instance.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

const QStringList SingleInstance::kSecondInstanceArgs = {QStringLiteral("--install"), QStringLiteral("--cm")};

namespace {

constexpr char kTaken = 'K';
constexpr char kRefused = 'E';
// The longest reason a refusal carries.
constexpr qsizetype kMaxRefusalBytes = 1024;

// A reason as one line of bounded length.
QString oneLine(const QString& text) {
    QString line = text.simplified();
    while (line.toUtf8().size() > kMaxRefusalBytes) line.chop(1);
    return line;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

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

// One connection of a later start: reads its request line, answers it once, goes. A connection
// that sends no whole request within kRequestTimeoutMs is closed without an answer; one whose
// sender hung up after its request is closed without passing the request on.
class RequestReader : public QObject {
public:
    using Deliver = std::function<void(const QStringList&, const SingleInstance::Verdict&)>;
    RequestReader(int fd, Deliver deliver, std::function<void(RequestReader*)> gone, QObject* parent)
        : QObject(parent), _fd(fd), _deliver(std::move(deliver)), _gone(std::move(gone)), _notifier(fd, QSocketNotifier::Read, this) {
        connect(&_notifier, &QSocketNotifier::activated, this, [this] { read(); });
        _deadline.setSingleShot(true);
        connect(&_deadline, &QTimer::timeout, this, [this] { finish(); });
        _deadline.start(SingleInstance::kRequestTimeoutMs);
    }
    ~RequestReader() override {
        if (_gone) _gone(this);
        if (_fd >= 0) ::close(_fd);
    }

    // Reads what is there (a start sends its request right after it connects).
    void read() {
        if (_done) return;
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
        if (end >= 0 && ended) {
            // A start never stops writing before it has its answer: this one gave up waiting.
            qDebug().noquote() << "Failed to take a second start's request: that start has gone before its answer";
            finish();
            return;
        }
        if (end < 0) {
            if (_buffer.size() > SingleInstance::kMaxRequestBytes) {
                qDebug().noquote() << "Failed to read a second start's request: larger than" << SingleInstance::kMaxRequestBytes
                                   << "bytes";
                answer(QStringLiteral("the request is larger than %1 KiB").arg(SingleInstance::kMaxRequestBytes / 1024));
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
            answer(QStringLiteral("the request is not a list of texts"));
            return;
        }
        // The request is whole: from now on the window's verdict is awaited, for a while.
        _done = true;
        _notifier.setEnabled(false);
        _deadline.stop();
        disconnect(&_deadline, &QTimer::timeout, this, nullptr);
        connect(&_deadline, &QTimer::timeout, this, [this] { answer(QString()); });
        _deadline.start(SingleInstance::kVerdictTimeoutMs);
        QPointer<RequestReader> self(this);
        std::shared_ptr<std::optional<bool>> reached = _reached;
        _deliver(args, [self, reached](const QString& refusal) {
            if (*reached) return **reached;  // answered "taken" when the verdict was late
            return self && self->answer(refusal);
        });
    }

private:
    // "K" when taken, else "E" and the reason on one line. True when the whole answer reached
    // the start (a start that went away makes the send fail).
    bool answer(const QString& refusal) {
        if (*_reached) return **_reached;
        QByteArray reply = refusal.isEmpty() ? QByteArray(1, kTaken) : kRefused + oneLine(refusal).toUtf8() + '\n';
        qsizetype sent = 0;
        while (sent < reply.size()) {
            const ssize_t n = ::send(_fd, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // a reply this short fits: the start has gone
            sent += n;
        }
        *_reached = sent == reply.size();
        if (!**_reached) qDebug().noquote() << "Failed to answer a second start: it has gone; its request is not carried out";
        finish();
        return **_reached;
    }

    void finish() {
        _done = true;
        _notifier.setEnabled(false);
        _deadline.stop();
        if (_gone) std::exchange(_gone, nullptr)(this);
        deleteLater();
    }

    int _fd;
    Deliver _deliver;
    std::function<void(RequestReader*)> _gone;
    QSocketNotifier _notifier;
    QTimer _deadline;
    QByteArray _buffer;
    bool _done = false;
    // Once answered: whether the answer reached the start. Shared with the verdict, which may
    // come after this connection is gone.
    std::shared_ptr<std::optional<bool>> _reached = std::make_shared<std::optional<bool>>();
};

}  // namespace

SingleInstance::SingleInstance(const QString& appName, QObject* parent) : QObject(parent), _path(socketPath(appName)) {}

SingleInstance::~SingleInstance() {
    for (QObject* connection : std::exchange(_connections, {})) delete connection;
    if (_listenFd < 0) return;
    ::close(_listenFd);
    // Only the socket this instance bound: a later instance may have put its own in its place.
    struct stat info = {};
    const QByteArray path = QFile::encodeName(_path);
    if (::lstat(path.constData(), &info) == 0 && info.st_dev == _boundDevice && info.st_ino == _boundInode)
        ::unlink(path.constData());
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

namespace {
QString displayName() {
    const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", qEnvironmentVariable("DISPLAY"));
    return display.isEmpty() ? QStringLiteral("(none)") : display;
}
}  // namespace

QString SingleInstance::handedOverMessage(const QString& appName) {
    return QStringLiteral("%1 is already running on display %2: this start was handed over to it.").arg(appName, displayName());
}

QString SingleInstance::refusedMessage(const QString& appName, const QString& refusal) {
    return QStringLiteral("%1 is already running on display %2 and refused this start: %3")
        .arg(appName, displayName(), refusal.isEmpty() ? QStringLiteral("no reason given") : refusal);
}

QString SingleInstance::notAnsweringMessage(const QString& appName) {
    return QStringLiteral("%1 is already running on display %2 but does not answer: this start ends.")
        .arg(appName, displayName());
}

QString SingleInstance::socketPath(const QString& appName) {
    const QString folder = privateFolder();
    if (folder.isEmpty()) return QString();
    const QByteArray key =
        QCryptographicHash::hash(instanceKey(appName).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/pallisant-remote-") + QString::fromLatin1(key);
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& runnerArgs) {
    sockaddr_un address;
    if (!addressOf(_path, &address)) return HandOver::failed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOver::failed;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Every step waits at most the hand-over time (a full backlog too: connect waits as a send).
    timeval limit{kHandOverTimeoutMs / 1000, (kHandOverTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    int connected;
    do connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (connected != 0 && errno == EINTR);
    if (connected != 0) {
        // Only a socket nobody listens on (or none at all) may be taken over.
        if (errno == ECONNREFUSED || errno == ENOENT) return HandOver::nobodyListens;
        if (errno == EAGAIN || errno == ETIMEDOUT) return HandOver::noAnswer;
        qDebug().noquote() << "Failed to reach the running instance:" << errnoText();
        return HandOver::failed;
    }
    if (!peerIsThisUser(fd)) {
        qDebug().noquote() << "Failed to hand the request over: the running instance is not this user's";
        return HandOver::failed;
    }
    QByteArray request = QJsonDocument(QJsonArray::fromStringList(runnerArgs)).toJson(QJsonDocument::Compact);
    request.append('\n');
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return HandOver::noAnswer;
        if (n <= 0) break;  // it stopped reading (a request too large): its answer says why
        sent += n;
    }
    // The answer: "K", or "E" and a line with the reason.
    QByteArray answer;
    for (;;) {
        char chunk[256];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (answer.isEmpty()) return HandOver::noAnswer;
            break;  // a reason without its end of line
        }
        if (n <= 0) break;
        answer.append(chunk, n);
        if (answer.startsWith(kTaken) || answer.contains('\n') || answer.size() > kMaxRefusalBytes + 2) break;
    }
    if (answer.startsWith(kTaken)) return HandOver::taken;
    if (answer.startsWith(kRefused)) {
        const QByteArray reason = answer.mid(1, kMaxRefusalBytes);
        const qsizetype end = reason.indexOf('\n');
        _refusal = oneLine(QString::fromUtf8(end < 0 ? reason : reason.left(end)));
        return HandOver::refused;
    }
    return HandOver::noAnswer;  // it closed without a word
}

bool SingleInstance::listen() {
    sockaddr_un address;
    if (!addressOf(_path, &address)) {
        qDebug().noquote() << "Failed to keep a single instance: the socket path is too long";
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        qDebug().noquote() << "Failed to keep a single instance:" << errnoText();
        return false;
    }
    // Only this user may connect: the folder is this user's alone, and the socket gets no rights
    // for anyone else before it listens.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    struct stat info = {};
    if (!bound || ::chmod(address.sun_path, 0600) != 0 || ::lstat(address.sun_path, &info) != 0 ||
        ::listen(fd, kMaxConnections) != 0) {
        qDebug().noquote() << "Failed to keep a single instance:" << errnoText();
        ::close(fd);
        if (bound) ::unlink(address.sun_path);
        return false;
    }
    _listenFd = fd;
    _boundDevice = info.st_dev;
    _boundInode = info.st_ino;
    _listener = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(_listener, &QSocketNotifier::activated, this, [this] { acceptConnections(); });
    return true;
}

void SingleInstance::acceptConnections() {
    for (;;) {
        const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued; asking again at once would only spin.
                qDebug().noquote() << "Failed to accept a later start:" << errnoText() << "- trying again shortly";
                _listener->setEnabled(false);
                QTimer::singleShot(kAcceptPauseMs, this, [this] { _listener->setEnabled(true); });
            }
            return;  // none left
        }
        if (int(_connections.size()) >= kMaxConnections) delete _connections.front();  // the oldest goes
        auto* reader = new RequestReader(
            fd, [this](const QStringList& args, const Verdict& verdict) { passOn(args, verdict); },
            [this](RequestReader* gone) { _connections.remove(gone); }, this);
        _connections.push_back(reader);
        reader->read();
    }
}

void SingleInstance::passOn(const QStringList& args, const Verdict& verdict) {
    Q_EMIT requestReceived(args);
    if (_handler) _handler(args, verdict);
    else verdict(QString());
}

SingleInstance::Start SingleInstance::start(const QStringList& runnerArgs) {
    if (_path.isEmpty()) {
        qDebug().noquote() << "Failed to keep a single instance: no private folder for the socket";
        return Start::unavailable;
    }
    // One start at a time decides who listens.
    QLockFile lock(_path + QStringLiteral(".lock"));
    lock.tryLock(kHandOverTimeoutMs);
    switch (handOver(runnerArgs)) {
    case HandOver::taken: return Start::handedOver;
    case HandOver::refused: return Start::refused;
    case HandOver::noAnswer: return Start::notAnswering;
    case HandOver::failed: return Start::unavailable;
    case HandOver::nobodyListens: break;
    }
    ::unlink(QFile::encodeName(_path).constData());  // a socket left by an instance that ended
    return listen() ? Start::first : Start::unavailable;
}
