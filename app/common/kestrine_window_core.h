#pragma once
// The window layer's core reads and writes over the bridge (the window's Kestrine).

#include "common/window_core.h"

#include <functional>

class Kestrine;

class KestrineWindowCore final : public WindowCore {
public:
    // `kestrine` answers the window's bridge (or null once it is gone).
    explicit KestrineWindowCore(std::function<Kestrine*()> kestrine);

    QString getLocalUiOption(const QString& key) override;
    QCoro::Task<> setLocalUiOption(QString key, QString value) override;
    QString getPeerUiOption(const QString& peerId, const QString& key) override;
    void setPeerUiOption(const QString& peerId, const QString& key, const QString& value) override;
    QString restoreWindowPositionDisabledEnv() override;
    bool isIncomingOnly() override;
    bool isOutgoingOnly() override;
    QString appName() override;
    bool currentIsWayland() override;
    QString displays() override;
    QString getInputSource() override;
    QCoro::Task<> setInputSource(QString sessionId, QString value) override;

private:
    Kestrine& core() const;
    std::function<Kestrine*()> _kestrine;
};
