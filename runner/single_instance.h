#pragma once
// One running main instance per user, application name and display on Linux (and per development
// core state folder when KESTRINE_DEVCORE_DIR is set). The first start listens on a local socket
// in a folder that only this user can open; a later start with the same key and without "--cm" or
// "--install" hands its arguments over and ends. A start on another display or with another core
// state folder runs on its own. The listening side checks each request (size, form) before it
// passes it on. Plain system sockets: the program's start brings no network library with it.
//
// The exchange: the later start sends its arguments as one line of JSON (a list of texts); the
// running one answers "K" when it took them, or "E" followed by one line that says why it refused
// them (a malformed or too large request, or a request the window refuses). Only a socket that
// nobody listens on is taken over: a running instance that refuses or does not answer keeps it.
// A request is carried out only while its sender waits for the answer: a request whose sender
// hung up (it gave up on a running instance that was stopped, say) is dropped, and the window acts
// on a request only once the answer reached its sender, so a start that said the running one does
// not answer never opens anything later.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <sys/types.h>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // An argument equal to one of these lets a second process run beside a running one.
    static const QStringList kSecondInstanceArgs;
    // The largest request (the arguments as JSON) that is read.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;
    // How long a later start waits for each step of the exchange.
    static constexpr int kHandOverTimeoutMs = 5000;
    // How long a connection may take to send its whole request before it is closed.
    static constexpr int kRequestTimeoutMs = 3000;
    // How long a request waits for the window's verdict; after that it counts as taken (and is
    // carried out when the window decides, if that start had the answer).
    static constexpr int kVerdictTimeoutMs = 3000;
    // Connections open at once; a further one closes the oldest.
    static constexpr int kMaxConnections = 16;
    // How long the listener rests when the process is out of descriptors.
    static constexpr int kAcceptPauseMs = 500;

    enum class Start {
        first,         // no instance ran: this one now listens
        handedOver,    // a running instance took the arguments: say so and end
        refused,       // a running instance refused them (refusal() says why): say so and end
        notAnswering,  // an instance listens but does not answer: say so and end
        unavailable    // no private folder or socket: runs without the single-instance rule
    };

    // Tells the later start what became of its request: an empty text when it was taken, else
    // why it was refused (one line for the user). True when that start has the answer (or had
    // "taken" already, when the verdict came late); false when it has gone, and then the request
    // must not be carried out.
    using Verdict = std::function<bool(const QString& refusal)>;
    using RequestHandler = std::function<void(const QStringList& args, const Verdict& verdict)>;

    explicit SingleInstance(const QString& appName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when an argument is exactly "--cm" or "--install".
    static bool allowsSecondInstance(const QStringList& runnerArgs);

    // The folder for the socket: $XDG_RUNTIME_DIR when it is a folder of this user that no one
    // else can open, else a folder of that kind made in the temporary folder. Empty when neither.
    static QString privateFolder();
    // What tells instances apart: the user, the application name, the display (DISPLAY,
    // WAYLAND_DISPLAY and the chosen Qt platform) and the core state folder when one is set.
    static QString instanceKey(const QString& appName);
    // The socket's path for an application name on this display (empty without a private folder).
    static QString socketPath(const QString& appName);
    // The lines a later start prints: handed over, refused (with the reason), no answer.
    static QString handedOverMessage(const QString& appName);
    static QString refusedMessage(const QString& appName, const QString& refusal);
    static QString notAnsweringMessage(const QString& appName);

    // Hands the arguments to a running instance, or starts listening when there is none. (A
    // process whose arguments allow a second instance does not call this.)
    Start start(const QStringList& runnerArgs);
    // After Start::refused: the running instance's reason.
    QString refusal() const { return _refusal; }

    // Decides each later start's request (after requestReceived): the handler gives its verdict
    // first and carries the request out only when the verdict answers true. Without a handler
    // every well-formed request is taken.
    void setRequestHandler(RequestHandler handler) { _handler = std::move(handler); }

    bool isListening() const { return _listenFd >= 0; }
    int openConnections() const { return int(_connections.size()); }

Q_SIGNALS:
    // A later start's arguments (checked: a list of texts).
    void requestReceived(const QStringList& args);

private:
    enum class HandOver { taken, refused, noAnswer, nobodyListens, failed };
    HandOver handOver(const QStringList& runnerArgs);
    bool listen();
    void acceptConnections();
    void passOn(const QStringList& args, const Verdict& verdict);

    QString _path;
    QString _refusal;
    int _listenFd = -1;
    dev_t _boundDevice = 0;
    ino_t _boundInode = 0;
    QSocketNotifier* _listener = nullptr;
    RequestHandler _handler;
    std::list<QObject*> _connections;  // oldest first
};
