#pragma once
// The smaller dialogs of a running session, each opened by one control or one event: custom image
// quality, restart of the remote device, switch sides, the note, the OS password and OS account
// of the peer computer, the Windows-session chooser and the close confirmation.
//
// The OS password is written only to the core (the peer's option, or typed on the peer); it is
// never logged.

#include "models/session/peer_info.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class OverlayDialogManager;

QCoro::Task<> customImageQualityDialog(QString sessionId, QString peerId, QPointer<FFI> ffi);
QCoro::Task<> showRestartRemoteDevice(const PeerInfo& pi, QString peerId, QString sessionId,
                                      QPointer<OverlayDialogManager> dialogManager);
QCoro::Task<> showConfirmSwitchSidesDialog(QString sessionId, QString peerId, QPointer<OverlayDialogManager> dialogManager);
QCoro::Task<> showAuditDialog(QPointer<FFI> ffi);
// With `osPassword` absent the stored "os-password" is shown; `callback` runs when the dialog
// closes either way.
QCoro::Task<> showSetOSPassword(QString sessionId, bool login, QPointer<OverlayDialogManager> dialogManager,
                                std::optional<QString> osPassword, std::function<void()> callback);
QCoro::Task<> showSetOSAccount(QString sessionId, QPointer<OverlayDialogManager> dialogManager);
void showWindowsSessionsDialog(const QString& title, const QString& text, OverlayDialogManager* dialogManager,
                               const QString& sessionId, const QString& windowsSessions);
void clientClose(const QString& sessionId, OverlayDialogManager* dialogManager);

// The Windows sessions of a "windows_sessions" text: keys ("sid") and labels ("name") in list
// order. Text that is not a JSON list gives nothing; entries without both texts are skipped.
// Each problem is logged.
struct WindowsSessionChoices {
    QStringList keys;
    QStringList labels;
};
WindowsSessionChoices parseWindowsSessions(const QString& text);
