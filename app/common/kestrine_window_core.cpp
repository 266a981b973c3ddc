/*
 * Implements the window layer's core interface by forwarding every read and write to the bridge
 * that the stored function returns, looked up again on each call. Every method goes through
 * core(), so a missing bridge becomes a thrown std::runtime_error for the caller to catch. The
 * async setters await the bridge's task, so a failure there surfaces when the returned task is
 * awaited.
 */
#include "common/kestrine_window_core.h"

#include "bridge/kestrine.h"

#include <QUuid>
#include <stdexcept>

KestrineWindowCore::KestrineWindowCore(std::function<Kestrine*()> kestrine) : _kestrine(std::move(kestrine)) {}

// The function is called on every access, so a bridge that is replaced or closed after
// construction is noticed. An empty function and a null answer both throw.
Kestrine& KestrineWindowCore::core() const {
    Kestrine* k = _kestrine ? _kestrine() : nullptr;
    if (!k) throw std::runtime_error("the core link of this window is not open");
    return *k;
}

QString KestrineWindowCore::getLocalUiOption(const QString& key) { return core().getLocalUiOption(key); }

QCoro::Task<> KestrineWindowCore::setLocalUiOption(QString key, QString value) {
    co_await core().setLocalUiOption(key, value);
}

QString KestrineWindowCore::getPeerUiOption(const QString& peerId, const QString& key) {
    return core().mainGetPeerUiOptionSync(peerId, key);
}

void KestrineWindowCore::setPeerUiOption(const QString& peerId, const QString& key, const QString& value) {
    core().mainSetPeerUiOptionSync(peerId, key, value);
}

QString KestrineWindowCore::restoreWindowPositionDisabledEnv() { return core().mainGetEnv(); }
bool KestrineWindowCore::isIncomingOnly() { return core().isIncomingOnly(); }
bool KestrineWindowCore::isOutgoingOnly() { return core().isOutgoingOnly(); }
QString KestrineWindowCore::appName() { return core().mainGetAppNameSync(); }
bool KestrineWindowCore::currentIsWayland() { return core().mainCurrentIsWayland(); }
QString KestrineWindowCore::displays() { return core().mainGetDisplays(); }
QString KestrineWindowCore::getInputSource() { return core().mainGetInputSource(); }

QCoro::Task<> KestrineWindowCore::setInputSource(QString sessionId, QString value) {
    // The session id text is parsed with QUuid's string constructor, which gives the null QUuid
    // when the text is not a UUID.
    co_await core().mainSetInputSource(QUuid(sessionId), value);
}
