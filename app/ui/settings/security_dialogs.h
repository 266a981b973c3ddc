#pragma once
// The dialogs of the Security tab: the PIN prompt of the settings lock, the unlock-PIN setter,
// change ID, the IP whitelist editor, the two-factor and notification-bot set-ups, the
// trusted-device manager and the shared confirmation box. Each is shown on the dialog manager of
// the window's global bundle and never logs or keeps a secret beyond its own life: the PIN, the
// two-factor link and secret and the bot token live in the dialog's widgets only.

#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class WindowContext;

// The prompt of the settings lock: runs onUnlock after the typed PIN matches `pin`. Failed tries
// make the next one wait (PinAttemptGuard of the window).
void checkUnlockPinDialog(WindowContext& ctx, const QString& pin, std::function<void()> onUnlock);
// "Set PIN": the PIN twice; the callback runs once the core accepted it (the empty PIN removes it).
void changeUnlockPinDialog(WindowContext& ctx, const QString& currentPin, std::function<void()> callback);
// "Change ID": the new ID checked against its rules, then the core's answer awaited (bounded).
void changeIdDialog(WindowContext& ctx);
// "IP Whitelisting": addresses and networks one per line; the callback runs after a write.
QCoro::Task<> changeWhiteList(QPointer<WindowContext> ctx, std::function<void()> callback);
// Switches two-factor authentication off when it is set up (dropping the trusted devices), else
// shows the set-up dialog with its QR code. The callback runs after a change.
QCoro::Task<> change2fa(QPointer<WindowContext> ctx, std::function<void()> callback);
// Switches the notification bot off when one is set up, else asks for its token.
QCoro::Task<> changeBot(QPointer<WindowContext> ctx, std::function<void()> callback);
// Loads the trusted devices and shows them in a selectable table with "Delete".
QCoro::Task<> manageTrustedDeviceDialog(QPointer<WindowContext> ctx);
// The confirmation box: the text, Cancel and OK; OK closes it, then runs onConfirm.
void commonConfirmDialog(WindowContext& ctx, const QString& content, std::function<void()> onConfirm);

// Installs the PIN prompt used by the lock cards of the settings tabs.
void installSecurityDialogs(WindowContext& ctx);
