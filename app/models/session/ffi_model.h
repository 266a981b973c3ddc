#pragma once
// FfiModel: the state of one session that is not drawing state (peer information and displays,
// permissions, view-only, touch mode, the waiting-for-image flags) and the dispatcher of the
// session's events. The events reach it from the session's stream and, when this model was the
// last to install itself, as the window's fallback for unclaimed global events.

#include "foundation/clock.h"
#include "models/session/cached_peer_data.h"
#include "models/session/peer_info.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <qcoro/qcorotask.h>

class BundleDialogs;
class FFI;
class WindowContext;

class FfiModel : public QObject {
    Q_OBJECT
public:
    FfiModel(QPointer<FFI> parent, const QString& sessionId);
    ~FfiModel() override;

    CachedPeerData cachedPeerData;
    PeerInfo pi;
    std::optional<QRectF> rect;  // union of the current displays
    // The peer's permissions; cachedPeerData.permissions is kept the same map (see permissions()).
    bool touch = false;
    // The pending automatic retry and the wait before the next one: 1 s, doubled by every
    // retryable box. Kept in 64 bits and doubled with saturation, so it never overflows; only the
    // timer itself is limited to the longest wait a timer takes.
    ClockTimer* reconnectTimer = nullptr;
    std::chrono::seconds reconnectSeconds{1};
    bool viewOnly = false;
    QString sessionId;
    Observable<bool> waitForImageDialogShow{true};
    ClockTimer* waitForImageTimer = nullptr;
    Observable<bool> waitForFirstImage{true};
    bool isRefreshing = false;

    // The one permission map (shared with the hand-over data).
    QMap<QString, bool>& permissions() { return cachedPeerData.permissions; }
    const QMap<QString, bool>& permissions() const { return cachedPeerData.permissions; }

    bool isPeerAndroid() const { return pi.platform == QLatin1String("Android"); }
    // Withheld only when the peer said false; an absent key counts as granted.
    bool keyboard() const { return permissions().value(QStringLiteral("keyboard"), true); }

    // ---- displays ----
    std::optional<QRectF> displaysRect() const { return displaysRectOf(pi.getCurDisplays(), false); }
    std::optional<QRectF> globalDisplaysRect() const { return displaysRectOf(pi.displays.items(), true); }
    bool isOriginalResolution() const;
    bool isOriginalResolutionSet() const;
    bool isVirtualDisplayResolution() const;
    void updateCurDisplay(const QString& sessionId, bool updateCursorPos = false);
    // Makes the display the session's current one (right after the core switched it). An index
    // outside the display list (other than -1, all displays) changes nothing and is logged.
    void switchToNewDisplay(int display, const QString& sessionId, const QString& peerId, bool updateCursorPos = false);

    // ---- event handlers ----
    QCoro::Task<> handlePeerInfo(QJsonObject evt, QString peerId, bool isCache);
    void handleSyncPeerInfo(const QJsonObject& evt, const QString& sessionId, const QString& peerId);
    void handlePlatformAdditions(const QJsonObject& evt);
    void handleSwitchDisplay(const QJsonObject& evt, const QString& sessionId, const QString& peerId);
    void handleFollowCurrentDisplay(const QJsonObject& evt, const QString& sessionId, const QString& peerId);
    void handleResolutions(const QString& text);

    // Permissions and state events.
    void updatePermission(const QJsonObject& evt, const QString& peerId);
    void setPermissions(const QMap<QString, bool>& permissions);
    void clearPermissions() { permissions().clear(); }
    void setConnectionType(const QString& peerId, bool secure, bool direct);
    void updateBlockInputState(const QJsonObject& evt, const QString& peerId);
    QCoro::Task<> updatePrivacyMode(QString sessionId, QString peerId);
    void setViewOnly(const QString& peerId, bool value);
    // Chooses a keyboard mode valid for the input source and sets it.
    QCoro::Task<> checkDesktopKeyboardMode();

    // Message boxes (the dialogs are the interface's; the model asks for them).
    void handleMsgBox(const QJsonObject& evt, const QString& sessionId);
    void cancelMsgBox(const QJsonObject& evt, const QString& sessionId);

    // Timings of the message boxes.
    static constexpr qint64 kWaitForImageMs = 1500;
    static constexpr qint64 kPrivacyMsgBoxDelayMs = 3000;
    static constexpr qint64 kMaxTimerMs = std::numeric_limits<int>::max();
    // The timer wait of a retry delay: the delay in milliseconds, at most kMaxTimerMs.
    static qint64 retryTimerMs(std::chrono::seconds delay);

    // The retry part of a message box: cancels a pending retry; with `retry` starts one after
    // reconnectSeconds and doubles it, returning the seconds the box counts down; without it
    // resets the delay to 1 s.
    std::optional<std::chrono::seconds> scheduleRetry(const QString& sessionId, bool retry);
    // Reconnects the session (not awaited), empties the permissions, dismisses every dialog and
    // shows "Connecting..." whose Cancel closes the window's selected tab.
    void reconnect(BundleDialogs& dialogs, const QString& sessionId, bool forceRelay);
    // The model half of the waiting-for-image dialog: false (nothing to show) once a frame was
    // shown; else marks the dialog shown, starts the 1.5 s timer that types the empty OS
    // password when no frame came (unless the render mode is being switched) and tells the core.
    bool beginWaitingForImage(const QString& sessionId);

    void clear();

    // Replays the hand-over data of a session that moved from another window: the waiting
    // dialog, the privacy state, the connection type, the peer information (without opening
    // windows), the cursors in their order and the last cursor id. The replay leaves this
    // model's own hand-over data holding the same state.
    QCoro::Task<> handleCachedPeerData(CachedPeerData data, QString peerId);

    // Makes this model's dispatcher the window's fallback for global events (the last one
    // installed wins).
    QCoro::Task<> updateEventListener(QString sessionId, QString peerId);
    // The dispatcher bound to a session and peer id; it completes after the chosen handler ran
    // (awaited only for "cursor_data", "cursor_position" and "switch_back").
    using Dispatcher = std::function<QCoro::Task<>(QJsonObject)>;
    Dispatcher startEventListener(const QString& sessionId, const QString& peerId);

    // The names the dispatcher knows, in its order.
    static QStringList handledEventNames();

    // The interface's link handler (installed by the interface layer): true when it took the link.
    using UriLinkHandler = std::function<bool(WindowContext& ctx, const QString& link)>;
    static void installUriLinkHandler(UriLinkHandler handler);

    FFI* parentBundle() const;

Q_SIGNALS:
    void changed();
    // A message box the session asks for ("type", "title", "text", "link", "hasRetry").
    void messageBoxRequested(const QString& sessionId, const QJsonObject& evt);
    // A plain message box of the model itself ("type", "title", "text", "link"): shown as it is,
    // outside the session's message-box rules, so a pending reconnect goes on.
    void plainMessageBoxRequested(const QString& sessionId, const QJsonObject& evt);
    // The peer has several Windows sessions to choose from.
    void windowsSessionsOffered(const QString& sessionId, const QString& windowsSessions);

private:
    friend struct FfiModelEvents;
    WindowContext* context() const;
    void _updateSessionWidthHeight(const QString& sessionId);
    QCoro::Task<> tryUseAllMyDisplaysForTheRemoteSession(QString peerId);
    void setCurrentDisplayState(const QString& peerId, int display);
    QCoro::Task<> _handleSyncPeerOption(QJsonObject evt, QString peerId);
    void _handlePortableServiceRunning(const QJsonObject& evt);
    void _handleUseTextureRender(const QJsonObject& evt, const QString& sessionId);

    QPointer<FFI> _parent;
};
