#pragma once
// The multi-window manager of a window instance. Only the main window's manager fills its lists
// and sets: it creates the session sub-windows through the window host, reuses hidden ones,
// keeps one id list per window type and knows which windows are shown (active) and which are
// hidden (inactive). When no window is active any more the main window's listener closes every
// sub-window and then the main window, and the process ends. A sub-window uses its own manager
// only to call the main window.
//
// Windows talk to each other only through WindowHost::invokeMethod (queued, JSON-copied).

#include "foundation/consts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;
struct RemoteWindowCoords;
class FFI;
class PeerInfo;

// The answer of a called window; no answer when no window was called, or a window was created
// or reused.
struct MultiWindowCallResult {
    QVariant msg;
    bool hasAnswer() const { return msg.isValid(); }
};

// Options of a session request. Password and force-relay are always written (null when not
// given); the others only when given.
struct SessionRequestOptions {
    std::optional<QString> password;
    std::optional<bool> forceRelay;
    std::optional<bool> isSharedPassword;
    std::optional<QString> switchUuid;
};

class KestrineMultiWindowManager : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<QCoro::Task<>()>;

    static constexpr int kNewWindowBaseWidth = 1280;
    static constexpr int kNewWindowBaseHeight = 720;
    static constexpr int kNewWindowStep = 20;

    explicit KestrineMultiWindowManager(WindowContext& ctx);

    WindowContext& context() const { return _ctx; }

    // Shown windows (the main window as 0) and hidden sub-windows, in insertion order.
    QList<int> activeWindows() const { return _active; }
    QList<int> inactiveWindows() const { return _inactive; }
    bool isActive(int windowId) const { return _active.contains(windowId); }

    QCoro::Task<MultiWindowCallResult> call(WindowType type, QString methodName, QVariant args);

    QCoro::Task<> registerActiveWindow(int windowId);
    QCoro::Task<> unregisterActiveWindow(int windowId);
    // Appends a listener; it runs after every registration and unregistration.
    void registerActiveWindowListener(Listener listener);

    QCoro::Task<MultiWindowCallResult> newRemoteDesktop(QString remoteId, SessionRequestOptions options = {});
    QCoro::Task<MultiWindowCallResult> newFileTransfer(QString remoteId, SessionRequestOptions options = {});
    QCoro::Task<MultiWindowCallResult> newPortForward(QString remoteId, bool isRDP, SessionRequestOptions options = {});

    QCoro::Task<MultiWindowCallResult> newSession(WindowType type, QString methodName, QString remoteId,
                                                  SessionRequestOptions options, std::optional<bool> isRDP = std::nullopt);
    QCoro::Task<MultiWindowCallResult> _newSession(bool openInTabs, WindowType type, QString methodName, QString remoteId,
                                                   QString msg, std::optional<QRectF> screenRect = std::nullopt);
    // Creates a window for the message and returns its id. Frame, title and registration are
    // started without waiting for the window.
    int newSessionWindow(WindowType type, const QString& remoteId, const QString& msg, bool withScreenRect);

    QCoro::Task<> moveTabToNewWindow(int windowId, QString peerId, QString sessionId);
    QCoro::Task<> openMonitorSession(int windowId, QString peerId, int display, int displayCount,
                                     std::optional<QRectF> screenRect);

    // Main window: the coordinates of the other shown remote-desktop windows, as JSON texts.
    QCoro::Task<QStringList> getOtherRemoteWindowCoords(int windowId);
    // Remote-desktop window: the same, asked of the main window and decoded.
    QCoro::Task<QList<RemoteWindowCoords>> getOtherRemoteWindowCoordsFromMain();

    QCoro::Task<> closeAllSubWindows();
    QCoro::Task<> _closeWindows(WindowType type);
    void clearWindowType(WindowType type);
    // Main: [0]; a session type: the manager's own list; Unknown: empty.
    QList<int> _findWindowsByType(WindowType type) const;
    QCoro::Task<> _notifyActiveWindow();

    // What ends the process once the main window closed for good. The default quits the
    // application on the next turn; tests replace it to observe the end.
    void setQuit(std::function<void()> quit) { _quit = std::move(quit); }
    void quit();

private:
    QList<int>* listOf(WindowType type);
    void addActive(int id);

    WindowContext& _ctx;
    QList<int> _inactive;
    QList<int> _active;
    QList<Listener> _listeners;
    QList<int> _remoteDesktopWindows;
    QList<int> _fileTransferWindows;
    QList<int> _portForwardWindows;
    std::function<void()> _quit;
};

// "WindowType.remoteDesktop" and so on: how the close log line names a type.
QString windowTypeLogName(WindowType type);

// The creation parameters of a session request, as JSON text with its keys in the fixed order.
QString sessionRequestParams(WindowType type, const QString& remoteId, const SessionRequestOptions& options,
                             std::optional<bool> isRDP);

// Brings a window to the front. Without an id (the main window, called in the main window):
// restores it when minimised, shows and focuses it and registers window 0 as active. With an id
// (a sub-window, called in that sub-window): focuses and shows it and tells the main window
// "show" {"id": id}, without waiting.
QCoro::Task<> windowOnTop(WindowContext* ctx, std::optional<int> windowId);

// The title of a session window: the peer's tab label, " - " and the window name of the type.
QString getWindowNameWithId(WindowContext& ctx, const QString& peerId, std::optional<WindowType> overrideType = std::nullopt);

// The main window's active-window listener: when no window is shown any more, closes every
// sub-window, then the main window, and ends the process.
QCoro::Task<> onActiveWindowChanged(WindowContext* ctx);

// A sub-window whose close went through: hides it and tells the main window "hide" {"id": id}.
QCoro::Task<> notifyMainWindowHidden(WindowContext* ctx);

// Opens a session of the kind the flags ask for, through the main window's manager: file
// transfer, else port forward (with isRDP) when tunnelling or RDP, else remote desktop.
struct ConnectOptions {
    bool isFileTransfer = false;
    bool isTcpTunneling = false;
    bool isRDP = false;
    std::optional<QString> password;
    std::optional<bool> forceRelay;
    std::optional<bool> isSharedPassword;
};
QCoro::Task<> connectMainDesktop(WindowContext* ctx, QString id, ConnectOptions options);

// A remote-desktop window showing another display of its session: in the main window's hands
// (a new tab or window) ...
void openMonitorInNewTabOrWindow(WindowContext& ctx, int display, const QString& peerId, int displayCount,
                                 std::optional<QRectF> screenRect = std::nullopt);
// ... or in the same tab.
QCoro::Task<> openMonitorInTheSameTab(int display, FFI* ffi, bool updateCursorPos = true);
