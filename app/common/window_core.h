#pragma once
// The core operations that the window layer (frames, window state, tabs) uses, behind one
// narrow interface per window. The window's start installs the bridge-backed implementation;
// tests install an in-memory one. Without any, a window reads empty values and false flags.
//
// Synchronous reads may throw (a failed core call); callers catch, log and go on.

#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

class WindowContext;

class WindowCore {
public:
    virtual ~WindowCore() = default;

    // Interface-only values kept by the core (window frames and the like).
    virtual QString getLocalUiOption(const QString& key) = 0;
    virtual QCoro::Task<> setLocalUiOption(QString key, QString value) = 0;
    // Interface-only values per peer.
    virtual QString getPeerUiOption(const QString& peerId, const QString& key) = 0;
    virtual void setPeerUiOption(const QString& peerId, const QString& key, const QString& value) = 0;
    // The environment variable that turns restoring window frames off.
    virtual QString restoreWindowPositionDisabledEnv() = 0;
    // Build flags.
    virtual bool isIncomingOnly() = 0;
    virtual bool isOutgoingOnly() = 0;
    virtual QString appName() = 0;
    // Displays as the core sees them.
    virtual bool currentIsWayland() = 0;
    virtual QString displays() = 0;
    // Keyboard input source.
    virtual QString getInputSource() = 0;
    virtual QCoro::Task<> setInputSource(QString sessionId, QString value) = 0;

    // The window's core (a default one that answers empty values when none was installed).
    static WindowCore& of(WindowContext& context);
    static void install(WindowContext& context, std::shared_ptr<WindowCore> core);
};
