#pragma once
// The page of one client's tab in the connection-manager window: the header (logo, name, peer
// id, state with the connected time, side-page button), the permission board of a remote-control
// client, and the buttons for the client's state (waiting, admitted, disconnected). The card
// reads its client from the server model at every change, so each switch shows the state the
// core confirmed. Every button runs through the click guard.
//
// Texts that come from the peer (name, peer id) are shown as plain text.

#include <QPointer>
#include <QWidget>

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

    void refresh();

private:
    const Client* client() const;
    void rebuildBoard(const Client& c);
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
    QWidget* _panel = nullptr;
    QVBoxLayout* _panelLayout = nullptr;
};
