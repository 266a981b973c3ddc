#pragma once
// One running main instance per user, application name and display on Linux (and per development
// core state folder when KESTRINE_DEVCORE_DIR is set). The first start listens on a local socket
// in a folder that only this user can open; a later start with the same key and without "--cm" or
// "--install" hands its arguments over and ends. A start on another display or with another core
// state folder runs on its own. The listening side checks each request (size, form) before it
// passes it on. Plain system sockets: the program's start brings no network library with it.

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // An argument equal to one of these lets a second process run beside a running one.
    static const QStringList kSecondInstanceArgs;
    // The largest request (the arguments as JSON) that is read.
    static constexpr qsizetype kMaxRequestBytes = 64 * 1024;
    static constexpr int kHandOverTimeoutMs = 5000;

    enum class Start {
        first,       // no instance ran: this one now listens
        handedOver,  // a running instance took the arguments: say so and end
        unavailable  // no private folder or socket: runs without the single-instance rule
    };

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
    // The line a handed-over start prints.
    static QString handedOverMessage(const QString& appName);

    // Hands the arguments to a running instance, or starts listening when there is none. (A
    // process whose arguments allow a second instance does not call this.)
    Start start(const QStringList& runnerArgs);

    bool isListening() const { return _listenFd >= 0; }

Q_SIGNALS:
    // A later start's arguments (checked: a list of texts).
    void requestReceived(const QStringList& args);

private:
    bool handOver(const QStringList& runnerArgs);
    bool listen();
    void acceptConnections();

    QString _path;
    int _listenFd = -1;
    QSocketNotifier* _listener = nullptr;
};
