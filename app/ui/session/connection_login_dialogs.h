#pragma once
// The dialogs that collect what a peer asks for before a session starts: its access password, the
// peer computer's OS account, a two-factor code, and the wrong-password notice. Each dismisses
// the session's open dialogs before it shows, hands what was typed to the core and shows
// "Logging in..." until the core answers with the next box or the first frame. Cancelling any of
// them closes the window's selected tab (the session's own while its dialog is in view).
//
// Passwords and codes go to the core only: they are never logged, and the OS account is stored
// as the peer's options only when the user asks to remember it.

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class OverlayDialogManager;

QCoro::Task<> enterPasswordDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager);
QCoro::Task<> enterUserLoginDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager);
QCoro::Task<> enterUserLoginAndPasswordDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager);
QCoro::Task<> enter2FaDialog(QString sessionId, QPointer<OverlayDialogManager> dialogManager);
void wrongPasswordDialog(const QString& sessionId, OverlayDialogManager* dialogManager, const QString& type,
                         const QString& title, const QString& text);
