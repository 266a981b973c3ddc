#pragma once
// The page of one client's tab in the connection-manager window: the header (logo, name, peer
// id, state with the connected time, side-page button), the permission board of a remote-control
// client, and the buttons for the client's state (waiting, admitted, disconnected; an incoming
// voice call says who is calling). The card reads its client from the server model at every
// change, so each switch shows the state the core confirmed. Every button runs through the click
// guard.
//
// The card changes only what changed: the connected-time counter rewrites the time text once a
// second and nothing else, a switch repaints its own tile, and the buttons are built again (and
// the core asked again whether elevation is possible) only when the client's state or the
// elevation offer changes. A press held on a button therefore still clicks when it is released.
//
// A permission switch the core refused stays as it was, and a line under the board says which
// switch and why, until the next switch is pressed.
//
// Texts that come from the peer (name, peer id) are shown as plain text, their tooltips escaped.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class ClockTimer;
class QGridLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ServerModel;
class WindowContext;
struct Client;

class CmClientCard : public QWidget {
    Q_OBJECT
public:
    CmClientCard(WindowContext& ctx, qint64 connId, QWidget* parent = nullptr);

    qint64 connId() const { return _connId; }
    int connectedSeconds() const { return _seconds; }
    // Buttons and switches by object name (tests, screenshots).
    QPushButton* button(const QString& objectName) const;
    QToolButton* permissionSwitch(const QString& permission) const;
    // The line that says why a switch did not change (hidden while there is nothing to say).
    QLabel* permissionNotice() const { return _permissionNotice; }

    void refresh();

    // How often the buttons were built (tests).
    int panelBuilds() const { return _panelBuilds; }

private:
    // What the buttons depend on; they are built again when it changes.
    struct PanelState {
        bool authorized = false, disconnected = false, inVoiceCall = false, incomingVoiceCall = false, fromSwitch = false;
        bool showElevation = false, passwordOnly = false;
        int type = 0;
        QString caller;
        bool operator==(const PanelState&) const = default;
    };
    const Client* client() const;
    void refreshState(const Client& c);
    void refreshBoard(const Client& c);
    void showRefusal(qint64 id, const QString& name, const QString& reason);
    void rebuildPanel(const Client& c);
    QPushButton* addButton(QLayout* layout, const QString& name, const QString& text, bool primary,
                           std::function<void()> action, const QString& tooltip = {});
    void openAudioMenu(QPoint globalPos);

    QPointer<WindowContext> _ctx;
    QPointer<ServerModel> _model;
    qint64 _connId;
    int _seconds = 0;
    ClockTimer* _timer = nullptr;
    QLabel* _title = nullptr;
    QLabel* _webTag = nullptr;
    QLabel* _peer = nullptr;
    QLabel* _state = nullptr;
    QToolButton* _sideButton = nullptr;
    QWidget* _board = nullptr;
    QGridLayout* _boardGrid = nullptr;
    QLabel* _permissionNotice = nullptr;
    QWidget* _panel = nullptr;
    QVBoxLayout* _panelLayout = nullptr;
    std::optional<PanelState> _panelState;
    QHash<QString, bool> _shownPermissions;
    int _panelBuilds = 0;
};
