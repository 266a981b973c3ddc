#pragma once
// What the toolbar's entries open, for one session: its overlay dialogs, the window's session
// opening and the clipboard.

#include "models/toolbar/toolbar_entries.h"

#include <QPointer>
#include <QWidget>

class FFI;

class OverlayToolbarDialogs : public ToolbarDialogs {
public:
    // `caller` is the widget that opening another session takes the focus from.
    OverlayToolbarDialogs(FFI* ffi, QWidget* caller);

    void showRequestElevation(const QString& sessionId) override;
    void showSetOSAccount(const QString& sessionId) override;
    void showSetOSPassword(const QString& sessionId, bool login, std::optional<QString> password,
                           std::function<void()> onClosed) override;
    void showAudit() override;
    void showRestartRemoteDevice(const QString& peerId, const QString& sessionId) override;
    void showConfirmSwitchSides(const QString& sessionId, const QString& peerId) override;
    void showCustomImageQuality(const QString& sessionId, const QString& peerId) override;
    void msgBox(const QString& type, const QString& title, const QString& text, const QString& link) override;
    void connect(const QString& peerId, const ConnectOptions& options) override;
    std::optional<QString> clipboardText() override;

private:
    QPointer<FFI> _ffi;
    QPointer<QWidget> _caller;
};
