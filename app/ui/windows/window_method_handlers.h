#pragma once
// The inter-window method handlers of the four windows that answer other windows: the main
// window (installed by its home page), and the remote-desktop, file-transfer and port-forward
// sub-windows (installed by their tab pages). Each logs every call with the method, the argument
// (secrets masked) and the sender, and answers none for a method it does not know. A call whose
// argument has the wrong shape fails with an error; the window host logs it and the caller gets
// none.
//
// The session pages plug into their window's handler through SessionTabPageHooks; until a page
// has filled a hook the handler answers as an empty window does.

#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

// The argument of a call as it is logged: texts as they are, maps and lists as JSON, secrets
// masked.
QString methodArgsLogText(const QVariant& arg);

// ---- main window ----

QCoro::Task<QVariant> handleMainWindowMethod(WindowContext* ctx, QString method, QVariant arg, int fromWindowId);
// Installs the main window's handler on the window host.
void installMainWindowMethodHandler(WindowContext& ctx);
// The handler and the active-window listener that ends the process: what the home page installs.
void installMainWindowHandlers(WindowContext& ctx);

// ---- session windows ----

// A session request ("new_remote_desktop", "new_file_transfer", "new_port_forward") read from
// its creation parameters.
struct SessionTabRequest {
    QString id;
    std::optional<QString> password;
    std::optional<bool> forceRelay;
    std::optional<bool> isSharedPassword;
    std::optional<QString> switchUuid;
    std::optional<QString> sessionId;  // a valid UUID, lower case
    std::optional<int> tabWindowId;
    std::optional<int> display;
    QList<int> displays;
    std::optional<QRectF> screenRect;
    std::optional<bool> isRDP;
};

// Reads the parameters; none with `error` set when the text is not a JSON object or "id" is not
// a text, or a present value has the wrong kind.
std::optional<SessionTabRequest> readSessionTabRequest(const QString& json, QString* error);

// What a session window's tab page offers its handler. Hooks left empty give the empty window's
// answers (no tab added, none, or the empty list).
struct SessionTabPageHooks {
    // Adds the tab of a request (the handler has brought the window to the front already for
    // file transfer and port forward).
    std::function<void(const SessionTabRequest&)> addTab;
    // Remote desktop: the session id of a peer's tab.
    std::function<std::optional<QString>(const QString& peerId)> sessionIdOf;
    // Remote desktop: the text form of a peer's cached session data, or none; with `close` the
    // tab closes without closing its core session once data was produced.
    std::function<QCoro::Task<QVariant>(QString peerId, bool close)> cachedSessionData;
    // Remote desktop: the JSON text of the selected tab's coordinates, or none.
    std::function<QCoro::Task<QVariant>()> remoteWindowCoords;

    static SessionTabPageHooks& of(WindowContext& ctx);
};

QCoro::Task<QVariant> handleRemoteDesktopMethod(WindowContext* ctx, QString method, QVariant arg, int fromWindowId);
QCoro::Task<QVariant> handleFileTransferMethod(WindowContext* ctx, QString method, QVariant arg, int fromWindowId);
QCoro::Task<QVariant> handlePortForwardMethod(WindowContext* ctx, QString method, QVariant arg, int fromWindowId);

void installRemoteDesktopMethodHandler(WindowContext& ctx);
void installFileTransferMethodHandler(WindowContext& ctx);
void installPortForwardMethodHandler(WindowContext& ctx);
