#pragma once
// The entry builders of the in-session toolbar: which session actions and options the toolbar's
// menus offer for the peer at hand, as lists of entry records. Each menu calls them at every
// opening, so nothing is kept between calls; the values are read afresh from the session's models
// and the core. What the entries open (dialogs, new sessions) goes through `ToolbarDialogs`, which
// the ui implements for one session.

#include "models/windows/multi_window_manager.h"
#include "models/toolbar/toolbar_menu_items.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;

// What the toolbar's entries ask of the interface for one session (its dialog manager, the
// window's session opening, the clipboard).
class ToolbarDialogs {
public:
    virtual ~ToolbarDialogs() = default;
    virtual void showRequestElevation(const QString& sessionId) = 0;
    virtual void showSetOSAccount(const QString& sessionId) = 0;
    // `password` absent: the dialog reads the stored one; `onClosed` runs when it closes.
    virtual void showSetOSPassword(const QString& sessionId, bool login, std::optional<QString> password,
                                   std::function<void()> onClosed) = 0;
    virtual void showAudit() = 0;
    virtual void showRestartRemoteDevice(const QString& peerId, const QString& sessionId) = 0;
    virtual void showConfirmSwitchSides(const QString& sessionId, const QString& peerId) = 0;
    virtual void showCustomImageQuality(const QString& sessionId, const QString& peerId) = 0;
    virtual void msgBox(const QString& type, const QString& title, const QString& text, const QString& link) = 0;
    // Opens another session to the peer (file transfer, tunnelling) as the main window decides.
    virtual void connect(const QString& peerId, const ConnectOptions& options) = 0;
    // The local clipboard's plain text; absent when it holds none.
    virtual std::optional<QString> clipboardText() = 0;
};
using ToolbarDialogsRef = std::shared_ptr<ToolbarDialogs>;

// ---- Control and keyboard entries ----

QList<TTextMenu> toolbarControls(ToolbarDialogsRef dialogs, const QString& peerId, FFI& ffi);
QList<TToggleMenu> toolbarKeyboardToggles(FFI& ffi);
// The "OS Password" entry: types the stored OS password, or asks for one when none is stored.
QCoro::Task<> handleOsPasswordAction(QPointer<FFI> ffi, ToolbarDialogsRef dialogs);
// Its edit icon: opens the dialog for editing; the entry's next run only clears the edit flag.
void handleOsPasswordEditIcon(const QString& sessionId, ToolbarDialogsRef dialogs);
// The process-wide flag set while the edit dialog is open.
bool& osPasswordEditFlag();

// ---- Display option entries ----

QCoro::Task<QList<TRadioMenu>> toolbarViewStyle(QPointer<FFI> ffi);
QCoro::Task<QList<TRadioMenu>> toolbarImageQuality(QString peerId, QPointer<FFI> ffi, ToolbarDialogsRef dialogs);
QCoro::Task<QList<TRadioMenu>> toolbarCodec(QPointer<FFI> ffi);
QCoro::Task<QList<TToggleMenu>> toolbarDisplayToggle(QString peerId, QPointer<FFI> ffi);
// The four codec flags ("vp8", "av1", "h264", "h265") of the core's available-codecs text; absent
// when the text is empty (the peer offers none) or, with the debug line, does not decode.
std::optional<QList<bool>> readAlternativeCodecs(const QString& text);

// ---- Cursor, privacy-mode and virtual-display entries ----

QCoro::Task<QList<TToggleMenu>> toolbarCursor(QString peerId, QPointer<FFI> ffi);
QList<TToggleMenu> toolbarPrivacyMode(const QString& privacyModeState, FFI& ffi, ToolbarDialogsRef dialogs);
// The moment of the last privacy-mode change made from the toolbar; an hour ago at first use.
QDateTime& togglePrivacyModeTime();

bool showVirtualDisplayMenu(const FFI& ffi);

// The virtual-display submenu. With the own driver: four toggles, then "Plug out all"; with the
// Amyuni driver: a minus, count, plus row, then "Plug out all". Every item is disabled (no action)
// while privacy mode is on.
struct VirtualDisplayMenuChildren {
    struct CountRow {
        int count = 0;
        std::function<void()> onMinus;  // empty: disabled
        std::function<void()> onPlus;   // empty: disabled
    };
    QList<TToggleMenu> displays;
    std::optional<CountRow> amyuni;
    std::optional<TTextMenu> plugOutAll;
    bool isEmpty() const { return displays.isEmpty() && !amyuni && !plugOutAll; }
};
VirtualDisplayMenuChildren getVirtualDisplayMenuChildren(FFI& ffi, const QString& peerId);
