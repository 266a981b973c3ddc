#pragma once
// One tab of the port-forward window: the session with one peer and its tunnels. The page starts
// its own session bundle (registered as "pf_" and the peer id), shows the green "Listening ..."
// bar once a tunnel exists, and below it the tunnel table (header, the add row, one row per
// tunnel with its remove button) or, for a remote desktop protocol session, the single row whose
// "New RDP" button asks the core for one more client through the tunnel. The session's dialogs
// appear over the page; the page's end closes the session.

#include "models/windows/desktop_tab_controller.h"
#include "models/portforward/port_forward_model.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class FFI;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowContext;

struct PortForwardPageArgs {
    QString id;
    std::optional<QString> password;
    bool isRDP = false;
    std::optional<bool> forceRelay;
    std::optional<bool> isSharedPassword;
};

class PortForwardPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPromptBarHeight = 45;
    static constexpr unsigned kPromptBarColor = 0xFF007F00;
    static constexpr int kRowHeight = 48;

    PortForwardPage(WindowContext& ctx, PortForwardPageArgs args, DesktopTabController* tabController,
                    QWidget* parent = nullptr);
    ~PortForwardPage() override;

    // The registry tag of a peer's page bundle.
    static QString registryTag(const QString& peerId) { return QStringLiteral("pf_") + peerId; }

    const PortForwardPageArgs& args() const { return _args; }
    FFI* ffi() const { return _ffi.get(); }
    PortForwardModel& model() { return *_model; }
    QWidget* promptBar() const { return _promptBar; }
    // Why the last add was refused or failed (hidden when it worked).
    QLabel* addError() const { return _addError; }

    // The add row's Add button, as pressed.
    void onAdd();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildTunnelTable();
    void buildRdpTable();
    void addHeader(bool withAction);
    void rebuildTunnelRows();
    QWidget* makeTunnelRow(const PortForward& pf);
    void refreshPromptBar();
    void retranslate();
    void applyTheme();

    QPointer<WindowContext> _ctx;
    PortForwardPageArgs _args;
    QPointer<DesktopTabController> _tabController;
    std::shared_ptr<FFI> _ffi;
    PortForwardModel* _model = nullptr;

    QWidget* _promptBar = nullptr;
    QLabel* _listening = nullptr;
    QLabel* _tip = nullptr;
    QLabel* _addError = nullptr;
    QWidget* _table = nullptr;
    QList<QLabel*> _headers;
    QList<QLabel*> _arrows;
    QLineEdit* _localPort = nullptr;
    QLineEdit* _remoteHost = nullptr;
    QLineEdit* _remotePort = nullptr;
    QPushButton* _add = nullptr;
    QPushButton* _newRdp = nullptr;
    QList<QWidget*> _tunnelRowWidgets;
    QList<PortForward> _shownTunnels;  // the tunnel of each row, in row order
    bool _adding = false;
};
