/*
 * Checks the text of a new tunnel row and reads the peer record's tunnel list, and drives a
 * session's tunnels through the core. add and remove ask the core asynchronously, then reread the
 * record with refreshTunnelConfig, so pfs follows what the core stored even when a call fails.
 * newRdp only asks the core to open an RDP client.
 */
#include "models/portforward/port_forward_model.h"

#include "bridge/core_value.h"
#include "bridge/kestrine.h"
#include "foundation/translate.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <cmath>

namespace port_forward {

namespace {

// A JSON number that is a whole port number.
std::optional<int> portOf(const QJsonValue& v) {
    // JSON numbers arrive as doubles: 8080.0 gives 8080, while 80.5, -1, 65536, NaN and infinities
    // give nothing. 0 is accepted.
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::trunc(d) || d < 0 || d > 65535) return std::nullopt;
    return static_cast<int>(d);
}

}  // namespace

// Accepts 0 to 65535 written without leading zeros: "0" and "65535" pass, "080" and "65536" do
// not. An empty text passes the digit loop but fails the expression.
bool isPortText(const QString& text) {
    static const QRegularExpression port(QStringLiteral(
        "^([0-9]|[1-9]\\d|[1-9]\\d{2}|[1-9]\\d{3}|[1-5]\\d{4}|6[0-4]\\d{3}|65[0-4]\\d{2}|655[0-2]\\d|6553[0-5])$"));
    // Only ASCII digits: \d would also take the digits of other scripts.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return port.match(text).hasMatch();
}

std::optional<PortForward> tunnelOfAddRow(const QString& localPort, const QString& remoteHost, const QString& remotePort) {
    if (!isPortText(localPort) || !isPortText(remotePort)) return std::nullopt;
    const QString host = remoteHost.trimmed();
    // A host of only spaces is refused, while an empty one takes kDefaultRemoteHost.
    if (!remoteHost.isEmpty() && host.isEmpty()) return std::nullopt;
    return PortForward{localPort.toInt(), host.isEmpty() ? kDefaultRemoteHost : host, remotePort.toInt()};
}

std::optional<QList<PortForward>> readPortForwards(const QString& peerRecordJson, QString* error) {
    auto fail = [error](const QString& why) -> std::optional<QList<PortForward>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(peerRecordJson.toUtf8(), &parseError);
    // parseError is not read; text that does not parse gives a non-object document and this same
    // message.
    if (!doc.isObject()) return fail(QStringLiteral("the peer record is not a JSON object"));
    const QJsonValue list = doc.object().value(QStringLiteral("port_forwards"));
    if (!list.isArray()) return fail(QStringLiteral("\"port_forwards\" is not a list"));
    QList<PortForward> tunnels;
    const QJsonArray items = list.toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        // toArray gives an empty array for a non-array, so at() yields undefined values and portOf
        // refuses them before the shape check below.
        const QJsonArray item = items.at(i).toArray();
        const auto local = portOf(item.at(0));
        const auto remote = portOf(item.at(2));
        // One malformed tunnel refuses the whole list, and its index counts from 0. Elements past
        // the third are ignored.
        if (!items.at(i).isArray() || item.size() < 3 || !local || !item.at(1).isString() || !remote)
            return fail(QStringLiteral("tunnel %1 is not [local port, remote host, remote port]").arg(i));
        tunnels.append(PortForward{*local, item.at(1).toString(), *remote});
    }
    return tunnels;
}

}  // namespace port_forward

PortForwardModel::PortForwardModel(WindowContext& ctx, QString peerId, QUuid sessionId, QObject* parent)
    : QObject(parent), _ctx(&ctx), _peerId(std::move(peerId)), _sessionId(sessionId) {}

bool PortForwardModel::refreshTunnelConfig() {
    if (!_ctx) return false;
    QString record;
    try {
        record = _ctx->core().mainGetPeerSync(_peerId);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to read the tunnels of %1: %2").arg(_peerId, currentExceptionText());
        return false;
    }
    QString error;
    const auto tunnels = port_forward::readPortForwards(record, &error);
    if (!tunnels) {
        qDebug().noquote() << QStringLiteral("Failed to read the tunnels of %1: %2").arg(_peerId, error);
        return false;
    }
    // pfs is only reassigned when the list differs; on any failure above it keeps its last
    // contents.
    if (*tunnels != pfs.items()) pfs.assign(*tunnels);
    return true;
}

QCoro::Task<bool> PortForwardModel::add(QString localPort, QString remoteHost, QString remotePort) {
    const auto tunnel = port_forward::tunnelOfAddRow(localPort, remoteHost, remotePort);
    if (!tunnel || !_ctx) co_return false;
    // The duplicate check uses pfs as last read, before asking the core.
    for (const PortForward& existing : pfs) {
        if (existing.localPort != tunnel->localPort) continue;
        Q_EMIT addFailed(translate(QStringLiteral("Local port %1 already forwards to %2:%3. Remove that tunnel first."))
                             .arg(existing.localPort)
                             .arg(existing.remoteHost)
                             .arg(existing.remotePort));
        co_return false;
    }
    // The coroutine resumes after the core call, when this object may be gone; self guards every
    // use after the await.
    QPointer<PortForwardModel> self(this);
    QString failure;
    try {
        co_await _ctx->core().sessionAddPortForward(_sessionId, tunnel->localPort, tunnel->remoteHost, tunnel->remotePort);
    } catch (const CoreCallError& e) {
        // The core's message is preferred; its code is shown only when the message is empty.
        failure = e.message().isEmpty() ? e.code() : e.message();
    } catch (...) {
        failure = currentExceptionText();
    }
    if (!failure.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Failed to add the tunnel %1 -> %2:%3: %4")
                                  .arg(tunnel->localPort)
                                  .arg(tunnel->remoteHost)
                                  .arg(tunnel->remotePort)
                                  .arg(failure);
        if (self) Q_EMIT self->addFailed(translate(QStringLiteral("Failed to add the tunnel: ") + failure));
    }
    // The record is reread after a failure as well, so the list shows what the core actually
    // holds.
    if (self) self->refreshTunnelConfig();
    co_return failure.isEmpty();
}

// A failed removal is only logged; no signal tells the view, which sees the reread list.
QCoro::Task<> PortForwardModel::remove(int localPort) {
    if (!_ctx) co_return;
    QPointer<PortForwardModel> self(this);
    try {
        co_await _ctx->core().sessionRemovePortForward(_sessionId, localPort);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to remove the tunnel of port %1: %2").arg(localPort).arg(currentExceptionText());
    }
    if (self) self->refreshTunnelConfig();
}

QCoro::Task<> PortForwardModel::newRdp() {
    if (!_ctx) co_return;
    try {
        co_await _ctx->core().sessionNewRdp(_sessionId);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to open a new RDP client: ") + currentExceptionText();
    }
}
