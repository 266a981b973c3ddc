/*
 * An in-memory WindowCore whose answers come from public fields that tests set directly. The
 * setters and getInputSource append a line to log, so a test can check which calls were made and
 * in what order. The task-returning setters store the value and finish without ever suspending.
 */
#pragma once
// An in-memory core for window-layer tests: local and per-peer UI options, build flags,
// the restore switch, displays and input source.

#include "common/window_core.h"

#include <QHash>
#include <QStringList>

class FakeWindowCore final : public WindowCore {
public:
    QHash<QString, QString> localUi;
    // A peer with no entry, or a key it lacks, reads as an empty string through the default values
    // of value().
    QHash<QString, QHash<QString, QString>> peerUi;  // peer id -> key -> value
    QString restoreDisabled;
    bool incomingOnly = false;
    bool outgoingOnly = false;
    QString name = QStringLiteral("Pallisant Remote");
    bool wayland = false;
    QString displayText;
    QString inputSource = QStringLiteral("Input source 1");
    // Getters other than getInputSource are not recorded, so reads of options never appear here.
    QStringList log;  // "setLocalUiOption key", "setInputSource id value" ...

    QString getLocalUiOption(const QString& key) override { return localUi.value(key); }
    QCoro::Task<> setLocalUiOption(QString key, QString value) override {
        log << QStringLiteral("setLocalUiOption %1").arg(key);
        localUi.insert(key, value);
        // Nothing is awaited before co_return, so the option is already stored when the task
        // completes.
        co_return;
    }
    QString getPeerUiOption(const QString& peerId, const QString& key) override { return peerUi.value(peerId).value(key); }
    void setPeerUiOption(const QString& peerId, const QString& key, const QString& value) override {
        log << QStringLiteral("setPeerUiOption %1 %2").arg(peerId, key);
        peerUi[peerId].insert(key, value);
    }
    QString restoreWindowPositionDisabledEnv() override { return restoreDisabled; }
    bool isIncomingOnly() override { return incomingOnly; }
    bool isOutgoingOnly() override { return outgoingOnly; }
    QString appName() override { return name; }
    bool currentIsWayland() override { return wayland; }
    QString displays() override { return displayText; }
    // This getter is logged so tests can tell when the input source is read.
    QString getInputSource() override {
        log << QStringLiteral("getInputSource");
        return inputSource;
    }
    QCoro::Task<> setInputSource(QString sessionId, QString value) override {
        log << QStringLiteral("setInputSource %1 %2").arg(sessionId, value);
        inputSource = value;
        co_return;
    }
};
