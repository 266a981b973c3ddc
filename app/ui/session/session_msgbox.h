#pragma once
// The session's message boxes. The core tells a session what to ask or show through "msgbox"
// events (type word, title, text, link, "hasRetry"); the first matching row of one table turns
// each into a login, waiting or elevation dialog, the relay hint, the waiting-for-image dialog, a
// delayed privacy-mode box or a standard message box with its automatic retry.
//
// The dialogs appear on the session's OverlayDialogManager. A dialog whose closing ends the
// session closes it only when the user cancels it (its Close or Cancel button, Escape); a dialog
// that the program dismisses (a newer box, the first frame, a reconnect) leaves the session alone.

#include <QJsonObject>
#include <QString>
#include <optional>

class FFI;
class OverlayDialogManager;
class QObject;

// The decision table. Nothing happens once the bundle is closed.
void handleMsgBox(FFI& ffi, const QJsonObject& evt, const QString& sessionId);

// A standard message box with the retry bookkeeping: with `retry` an automatic reconnect follows
// after the current delay, which then doubles; without it the delay goes back to 1 s.
void showMsgBox(FFI& ffi, const QString& sessionId, const QString& type, const QString& title, const QString& text,
                const QString& link, bool retry, OverlayDialogManager& dialogManager,
                std::optional<bool> hasCancel = std::nullopt);

// "relay-hint" and "relay-hint2": Close, Retry and "Connect via relay" (order by type).
void showRelayHintDialog(FFI& ffi, const QString& sessionId, const QString& type, const QString& title,
                         const QString& text, OverlayDialogManager& dialogManager);

// Privacy-mode boxes; two texts wait 3 s before they show.
void showPrivacyFailedDialog(FFI& ffi, const QString& sessionId, const QString& type, const QString& title,
                             const QString& text, const QString& link, bool retry, OverlayDialogManager& dialogManager);

// Between a successful connection and the first frame.
void showConnectedWaitingForImage(FFI& ffi, OverlayDialogManager& dialogManager, const QString& sessionId,
                                  const QString& type, const QString& title, const QString& text);

// The peer offers several Windows sessions ("windows_sessions", a JSON text).
void handleMultipleWindowsSession(FFI& ffi, const QString& windowsSessions, const QString& sessionId);

// Answers the bundle's message-box requests with the dialogs above while `owner` lives.
void installSessionMsgBoxes(FFI& ffi, QObject* owner);
