/*
 * Forwards each toolbar request to a dialog helper of the session that its FFI belongs to, and
 * does nothing once that FFI is gone. The asynchronous helpers run through spawn with a label
 * naming what they do, while elevation and message boxes are called directly. The OS password
 * request is the one call that still does something without a session: it runs its close callback.
 * The clipboard read does not use the session at all.
 */
#include "ui/toolbar/overlay_toolbar_dialogs.h"

#include "foundation/spawn.h"
#include "models/session/model.h"
#include "ui/windows/uri_link_handler.h"
#include "ui/session/elevation_dialogs.h"
#include "ui/dialogs/msgbox.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_action_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

OverlayToolbarDialogs::OverlayToolbarDialogs(FFI* ffi, QWidget* caller) : _ffi(ffi), _caller(caller) {}

void OverlayToolbarDialogs::showRequestElevation(const QString& sessionId) {
    if (_ffi) ::showRequestElevationDialog(sessionId, &dialogsOf(*_ffi));
}

void OverlayToolbarDialogs::showSetOSAccount(const QString& sessionId) {
    if (_ffi) spawn(::showSetOSAccount(sessionId, &dialogsOf(*_ffi)), QStringLiteral("show the OS account dialog"));
}

void OverlayToolbarDialogs::showSetOSPassword(const QString& sessionId, bool login, std::optional<QString> password,
                                              std::function<void()> onClosed) {
    // Without a session no password dialog opens, so no dialog can ever report closing; `onClosed`
    // runs at once instead, so the caller that waits on it is still told.
    if (!_ffi) {
        if (onClosed) onClosed();
        return;
    }
    spawn(::showSetOSPassword(sessionId, login, &dialogsOf(*_ffi), std::move(password), std::move(onClosed)),
          QStringLiteral("show the OS password dialog"));
}

void OverlayToolbarDialogs::showAudit() {
    if (_ffi) spawn(::showAuditDialog(_ffi), QStringLiteral("show the note dialog"));
}

void OverlayToolbarDialogs::showRestartRemoteDevice(const QString& peerId, const QString& sessionId) {
    if (_ffi) spawn(::showRestartRemoteDevice(_ffi->ffiModel->pi, peerId, sessionId, &dialogsOf(*_ffi)), QStringLiteral("show the restart dialog"));
}

void OverlayToolbarDialogs::showConfirmSwitchSides(const QString& sessionId, const QString& peerId) {
    if (_ffi) spawn(::showConfirmSwitchSidesDialog(sessionId, peerId, &dialogsOf(*_ffi)), QStringLiteral("show the switch sides dialog"));
}

void OverlayToolbarDialogs::showCustomImageQuality(const QString& sessionId, const QString& peerId) {
    if (_ffi) spawn(::customImageQualityDialog(sessionId, peerId, _ffi), QStringLiteral("show the custom quality dialog"));
}

void OverlayToolbarDialogs::msgBox(const QString& type, const QString& title, const QString& text, const QString& link) {
    if (_ffi) ::msgBox(_ffi->sessionIdText(), type, title, text, link, dialogsOf(*_ffi));
}

void OverlayToolbarDialogs::connect(const QString& peerId, const ConnectOptions& options) {
    // `_caller` is a QPointer and is handed over as it stands, so it may be null by the time the
    // connection is opened.
    if (_ffi) spawn(::connect(&_ffi->context(), _caller, peerId, options), QStringLiteral("connect"));
}

std::optional<QString> OverlayToolbarDialogs::clipboardText() {
    // A missing clipboard, missing MIME data or data without text all give nullopt; an empty text
    // is still returned as a value.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}
