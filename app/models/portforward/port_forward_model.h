#pragma once
// The tunnels of one port-forward session: the table read from the peer's stored record, the
// checks of the add row, and the add, remove and "New RDP" requests to the core. The core keeps
// the tunnels (in the peer's "port_forwards"); the table is read again after every change.

#include "foundation/observable.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <optional>
#include <qcoro/qcorotask.h>

class WindowContext;

// One tunnel: a local port of this computer forwarded to a host and port seen from the peer.
struct PortForward {
    int localPort = 0;
    QString remoteHost;
    int remotePort = 0;
    bool operator==(const PortForward&) const = default;
};

namespace port_forward {

// The remote host the core is asked for when the host input is left empty.
inline const QString kDefaultRemoteHost = QStringLiteral("localhost");

// A port input's whole text: a decimal number from 0 to 65535 without leading zeros.
bool isPortText(const QString& text);

// The tunnel that the add row asks for, or none when the row is refused: a port that does not
// read as a port number, or a host of white space only. An empty host is "localhost"; a host is
// sent trimmed.
std::optional<PortForward> tunnelOfAddRow(const QString& localPort, const QString& remoteHost, const QString& remotePort);

// The tunnels of a peer's stored record (JSON text): its "port_forwards", a list of
// [local port, remote host, remote port]. None, with the reason, when the record has no such
// list or an item is not a port, text, port triple.
std::optional<QList<PortForward>> readPortForwards(const QString& peerRecordJson, QString* error = nullptr);

}  // namespace port_forward

// The page's tunnel table and its requests to the core, for one session of one peer.
class PortForwardModel : public QObject {
    Q_OBJECT
public:
    PortForwardModel(WindowContext& ctx, QString peerId, QUuid sessionId, QObject* parent = nullptr);

    const QString& peerId() const { return _peerId; }
    const QUuid& sessionId() const { return _sessionId; }

    // The table as last read; a failed read keeps the previous rows.
    ObservableList<PortForward> pfs;

    // Reads the stored tunnels into `pfs`; false (logged) when the record could not be read.
    bool refreshTunnelConfig();
    // The add row: nothing happens for a refused row (false); otherwise the core opens the
    // tunnel, awaited, and the table is read again (true). A local port that the table already
    // forwards is refused with `addFailed` (adding it would silently replace that tunnel), and so
    // is a tunnel the core could not open (a local port in use): the page shows the message.
    QCoro::Task<bool> add(QString localPort, QString remoteHost, QString remotePort);
    // Closes the tunnel of a local port, awaited, then reads the table again.
    QCoro::Task<> remove(int localPort);
    // Asks the core for one more remote desktop protocol client through the tunnel.
    QCoro::Task<> newRdp();

Q_SIGNALS:
    // Why an add was refused or failed, translated, for the page to show.
    void addFailed(const QString& message);

private:
    QPointer<WindowContext> _ctx;
    QString _peerId;
    QUuid _sessionId;
};
