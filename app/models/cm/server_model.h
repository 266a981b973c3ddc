#pragma once
// The model of this computer as a server: its ID and one-time password as shown, the cached
// password and approval settings of the core, the connect status, and the incoming clients with
// one tab each. Every model bundle owns one; in the connection-manager window its status tick
// also shows, hides and finally closes the window (through CmWindow).
//
// `changed` is the model's one notification; screens that read it refresh on it.

#include "foundation/clock.h"
#include "foundation/observable.h"
#include "models/windows/uri_links.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class WindowContext;
class DesktopTabController;
class CmWindow;

enum class ClientType { remote, file, portForward };

// One incoming connection as the core describes it.
struct Client {
    qint64 id = 0;
    bool authorized = false;
    bool isFileTransfer = false;
    QString portForward;
    QString name;
    QString peerId;
    bool keyboard = false;
    bool clipboard = false;
    bool audio = false;
    bool file = false;
    bool restart = false;
    bool recording = false;
    bool blockInput = false;
    bool disconnected = false;
    bool fromSwitch = false;
    bool inVoiceCall = false;
    bool incomingVoiceCall = false;
    // Chat messages not yet seen; shared by the copies of one client.
    std::shared_ptr<Observable<int>> unreadChatCount = std::make_shared<Observable<int>>(0);

    ClientType type() const;
    // The permission flag of a permission name ("keyboard" ... "block_input"), or null.
    bool* permission(const QString& name);
    bool permissionOn(const QString& name) const {
        bool* flag = const_cast<Client*>(this)->permission(name);
        return flag && *flag;
    }

    // Reads the core's JSON object: all seventeen keys are required, "id" an integer, "name",
    // "peer_id" and "port_forward" texts, every other value a boolean. Fails with the reason.
    static std::optional<Client> fromJson(const QJsonObject& json, QString* error = nullptr);
    // The same from JSON text.
    static std::optional<Client> fromJsonText(const QString& text, QString* error = nullptr);
};

// "LOGIN" followed by the connection id.
QString getLoginDialogTag(qint64 id);

// The "status_num" of the core's connect status (`main_get_connect_status`, a JSON object); none
// when the text is not an object with a numeric "status_num".
std::optional<int> parseConnectStatus(const QString& text);

class ServerModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStatusTickMs = 500;
    static constexpr qint64 kCmHiddenDelayMs = 3000;
    // The window closes on the tick that finds no client after this many such ticks.
    static constexpr int kEmptyTicksBeforeClose = 12;

    // Starts the status tick on the window's clock (the parent's context).
    explicit ServerModel(QPointer<FFI> parent);
    ~ServerModel() override;

    bool serviceStarted = false;
    bool showElevation = false;
    bool hideCm = false;
    int connectStatus = 0;
    int emptyClientTicks = 0;
    const QString idPlaceholder;

    // This computer's ID in its grouped display form.
    IDTextEditingController& serverId() { return _serverId; }
    // The one-time password as shown, or "-".
    QString passwordText() const { return _passwordText; }
    DesktopTabController& tabController() { return *_tabController; }
    const QList<Client>& clients() const { return _clients; }
    // The pending 3 s auto-minimise, if any.
    bool hasCmHiddenTimer() const { return _cmHiddenTimer.has_value(); }
    // Cancels the pending auto-minimise (a pointer press in the window).
    void cancelCmHiddenTimer();

    QString verificationMethod() const;
    QString temporaryPasswordLength() const;
    QString approveMode() const { return _approveMode; }

    // The client of a tab key (the connection-manager window builds each tab's card from it).
    const Client* clientOfTab(const QString& key) const;

    QCoro::Task<> startService();
    QCoro::Task<> updateClientState();
    QCoro::Task<> updatePasswordModel();
    QCoro::Task<> setVerificationMethod(QString method);
    QCoro::Task<> setTemporaryPasswordLength(QString length);
    QCoro::Task<> setApproveMode(QString mode);
    QCoro::Task<> fetchID();
    // One status tick (the timer runs these; tests may call it).
    QCoro::Task<> tick();

    void addConnection(const QJsonObject& evt);
    void onClientRemove(const QJsonObject& evt);
    void setShowElevation(bool show);
    void updateVoiceCallState(const QJsonObject& evt);
    QCoro::Task<> sendLoginResponse(qint64 clientId, bool res);
    QCoro::Task<> closeAll();
    void jumpTo(qint64 id);
    // Stores a permission the core has confirmed for a listed client; false when the client or
    // the name is unknown.
    bool setClientPermission(qint64 id, const QString& name, bool enabled);
    // The core refused to switch a permission of a client: says so to whoever shows the client.
    void notePermissionRefused(qint64 id, const QString& name, const QString& reason);

    // Routes the server events of a bundle's event map; false for other names.
    bool handleEvent(const QJsonObject& evt);

Q_SIGNALS:
    void changed();
    // A permission of client `id` was not switched; `reason` is the core's text.
    void permissionRefused(qint64 id, const QString& name, const QString& reason);

private:
    WindowContext* context() const;
    bool inCmWindow() const;
    CmWindow* cmWindow() const;
    void addTab(const Client& client);
    void removeClientAt(qsizetype index);
    void startMinimiseTimer();
    void bringMainWindowToFront();
    QCoro::Task<> checkClients();

    QPointer<FFI> _parent;
    QPointer<WindowContext> _ctx;
    Clock* _clock;
    QString _verificationMethod;
    QString _temporaryPasswordLength;
    QString _approveMode;
    IDTextEditingController _serverId;
    QString _passwordText;
    std::unique_ptr<DesktopTabController> _tabController;
    QList<Client> _clients;
    std::optional<Clock::TimerId> _cmHiddenTimer;
    ClockTimer* _statusTimer = nullptr;
    bool _clientCheckRunning = false;
};
