// The control and keyboard entries of the toolbar.
#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_entry_reads.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"

#include <QDebug>
#include <QPointer>

using toolbar_reads::granted;
using toolbar_reads::readOr;

namespace {

}  // namespace

// A single static flag shared by every session and window. The edit icon sets it; the edit
// dialog's callback, or the next press of the entry, clears it.
bool& osPasswordEditFlag() {
    static bool flag = false;
    return flag;
}

QCoro::Task<> handleOsPasswordAction(QPointer<FFI> ffi, ToolbarDialogsRef dialogs) {
    // While the flag is set, a press of the entry only clears it and does nothing else.
    if (osPasswordEditFlag()) {
        osPasswordEditFlag() = false;
        co_return;
    }
    if (!ffi) co_return;
    const QUuid sid = ffi->sessionId;
    std::optional<QString> stored = co_await ffi->context().core().sessionGetOption(sid, QStringLiteral("os-password"));
    // The session may have closed while the option was being read.
    if (!ffi) co_return;
    const QString password = stored.value_or(QString());
    // A stored password is typed into the remote at once. A missing or empty one opens the
    // set-password dialog instead.
    if (!password.isEmpty()) {
        spawn(ffi->context().core().sessionInputOsPassword(sid, password), QStringLiteral("type the OS password"));
        co_return;
    }
    if (dialogs) dialogs->showSetOSPassword(ffi->sessionIdText(), true, QString(), [] { osPasswordEditFlag() = false; });
}

void handleOsPasswordEditIcon(const QString& sessionId, ToolbarDialogsRef dialogs) {
    osPasswordEditFlag() = true;
    // Unlike the entry's path, this opens the dialog with its second argument false and no text,
    // and it sets the flag first.
    if (dialogs) dialogs->showSetOSPassword(sessionId, false, std::nullopt, [] { osPasswordEditFlag() = false; });
}

// Builds the entries in the numbered order below, skipping those whose conditions fail. Handlers
// capture the FFI and the dialogs weakly and test them when pressed. The conditions read ffiModel
// and elevationModel without null checks.
QList<TTextMenu> toolbarControls(ToolbarDialogsRef dialogs, const QString& peerId, FFI& ffi) {
    QList<TTextMenu> v;
    const FfiModel& m = *ffi.ffiModel;
    const PeerInfo& pi = m.pi;
    Kestrine& core = ffi.context().core();
    const QUuid sid = ffi.sessionId;
    const QString sidText = ffi.sessionIdText();
    const QPointer<FFI> weak(&ffi);
    const std::weak_ptr<ToolbarDialogs> weakDialogs = dialogs;
    const bool perm = m.keyboard();  // the permission "keyboard" is not false
    // Wraps a dialog action so it runs only if the dialogs still exist when pressed.
    auto withDialogs = [weakDialogs](std::function<void(ToolbarDialogs&)> fn) {
        return [weakDialogs, fn] {
            if (auto d = weakDialogs.lock()) fn(*d);
        };
    };

    // 1. elevation
    if (perm && ffi.elevationModel->canElevate && !ffi.elevationModel->portableServiceRunning) {
        // Shown only with keyboard permission, when the peer can elevate and its portable service
        // is not running.
        v << TTextMenu{translate(QStringLiteral("Request Elevation")),
                       withDialogs([sidText](ToolbarDialogs& d) { d.showRequestElevation(sidText); }), std::nullopt, false};
    }
    // 2. OS account or password, with its edit icon
    if (perm) {
        // Headless peers get "OS Account". There, the entry and its edit icon open the same
        // account dialog.
        const bool headless = pi.isHeadless();
        TTextMenu e;
        e.child = translate(headless ? QStringLiteral("OS Account") : QStringLiteral("OS Password"));
        TTrailingIcon edit;
        edit.icon = QStringLiteral(":/assets/edit.svg");
        edit.tooltip = translate(QStringLiteral("Edit"));
        if (headless) {
            e.onPressed = withDialogs([sidText](ToolbarDialogs& d) { d.showSetOSAccount(sidText); });
            edit.onPressed = e.onPressed;
        } else {
            // For password peers the entry runs the password coroutine, while the icon sets the
            // shared flag and opens the edit dialog.
            e.onPressed = [weak, weakDialogs] { spawn(handleOsPasswordAction(weak, weakDialogs.lock()), QStringLiteral("run the OS password entry")); };
            edit.onPressed = [sidText, weakDialogs] { handleOsPasswordEditIcon(sidText, weakDialogs.lock()); };
        }
        e.trailing = edit;
        v << e;
    }
    // 3. type the clipboard
    if (pi.platform != QLatin1String("Android") && perm) {
        // The clipboard is read when pressed; a missing or empty clipboard sends nothing.
        v << TTextMenu{translate(QStringLiteral("Send clipboard keystrokes")), [weak, weakDialogs] {
                           auto d = weakDialogs.lock();
                           if (!weak || !d) return;
                           const std::optional<QString> text = d->clipboardText();
                           if (!text || text->isEmpty()) return;
                           spawn(weak->context().core().sessionInputString(weak->sessionId, *text), QStringLiteral("type the clipboard"));
                       },
                       std::nullopt, false};
    }
    // 4, 5. other sessions to the peer
    v << TTextMenu{translate(QStringLiteral("Transfer file")), withDialogs([peerId](ToolbarDialogs& d) {
                       // Opens another connection to the same peer, flagged as file transfer.
                       ConnectOptions o;
                       o.isFileTransfer = true;
                       d.connect(peerId, o);
                   }),
                   std::nullopt, false};
    v << TTextMenu{translate(QStringLiteral("TCP tunneling")), withDialogs([peerId](ToolbarDialogs& d) {
                       ConnectOptions o;
                       // The same as the previous entry, flagged as TCP tunneling.
                       o.isTcpTunneling = true;
                       d.connect(peerId, o);
                   }),
                   std::nullopt, false};
    // 6. note for the audit server
    if (!readOr(QString(), "the audit server", [&] { return core.sessionGetAuditServerSync(sid); }).isEmpty()) {
        // Shown only when the audit server text is non-empty; a failed read gives an empty text,
        // which hides the entry.
        v << TTextMenu{translate(QStringLiteral("Note")), withDialogs([](ToolbarDialogs& d) { d.showAudit(); }), std::nullopt, false};
    }
    // 7.
    v << TTextMenu::dividerEntry();
    // 8. Ctrl+Alt+Del
    if (!m.viewOnly && m.keyboard() && (pi.platform == QLatin1String("Linux") || pi.sasEnabled)) {
        // Needs keyboard permission outside view-only mode, and either a Linux peer or SAS enabled
        // on the peer.
        v << TTextMenu{translate(QStringLiteral("Insert")) + QStringLiteral(" Ctrl + Alt + Del"), [weak] {
                           if (weak) spawn(weak->context().core().sessionCtrlAltDel(weak->sessionId), QStringLiteral("send Ctrl+Alt+Del"));
                       },
                       std::nullopt, false};
    }
    // 9. restart
    if (granted(m, "restart") &&
        (pi.platform == QLatin1String("Linux") || pi.platform == QLatin1String("Windows") || pi.platform == QLatin1String("Mac OS"))) {
        // Needs the "restart" permission and a Linux, Windows or "Mac OS" peer.
        v << TTextMenu{translate(QStringLiteral("Restart remote device")),
                       withDialogs([peerId, sidText](ToolbarDialogs& d) { d.showRestartRemoteDevice(peerId, sidText); }), std::nullopt, false};
    }
    // 10. lock
    if (!m.viewOnly && m.keyboard()) {
        // The same view-only and keyboard conditions as Ctrl+Alt+Del, with no platform check.
        v << TTextMenu{translate(QStringLiteral("Insert Lock")), [weak] {
                           if (weak) spawn(weak->context().core().sessionLockScreen(weak->sessionId), QStringLiteral("lock the remote screen"));
                       },
                       std::nullopt, false};
    }
    // 11. input blocking; the label follows the state while the menu is open
    if (m.keyboard() && granted(m, "block_input") && pi.platform == QLatin1String("Windows")) {
        // The state may not be registered; blocked() then reads false and the label offers
        // "Block".
        QPointer<Observable<bool>> state = BlockInputState::find(ffi.context().registry(), peerId);
        auto blocked = [state] { return state && state->value(); };
        TTextMenu e;
        e.child = TMenuLabel::following(state, [blocked] {
            return translate((blocked() ? QStringLiteral("Unb") : QStringLiteral("B")) + QStringLiteral("lock user input"));
        });
        e.onPressed = [weak, state, blocked] {
            if (!weak) return;
            // The option sent is "unblock-input" or "block-input", based on the state before the
            // press. The state is flipped at once, without waiting for the core's call to finish.
            const bool was = blocked();
            spawn(weak->context().core().sessionToggleOption(weak->sessionId, (was ? QStringLiteral("un") : QString()) + QStringLiteral("block-input")),
                  QStringLiteral("toggle input blocking"));
            if (state) state->set(!was);
        };
        v << e;
    }
    // 12. switching sides
    if (m.keyboard() && pi.platform != QLatin1String("Android") && pi.platform != QLatin1String("Mac OS") &&
        readOr<qint64>(-1, "the version", [&] { return versionCmp(ffi.context(), pi.version, QStringLiteral("1.2.0")); }) >= 0 &&
        readOr<qint64>(0, "the session count", [&] { return core.peerGetDefaultSessionsCount(peerId); }) == 1) {
        // Needs a version compare of at least 0 against 1.2.0 (a failed compare gives -1) and
        // exactly one session to the peer (a failed read gives 0). Android and "Mac OS" peers are
        // excluded.
        v << TTextMenu{translate(QStringLiteral("Switch Sides")),
                       withDialogs([sidText, peerId](ToolbarDialogs& d) { d.showConfirmSwitchSides(sidText, peerId); }), std::nullopt, false};
    }
    // 13. refresh
    if (!pi.version.isEmpty()) {
        // Shown only when the peer has reported a version.
        v << TTextMenu{translate(QStringLiteral("Refresh")), [weak] {
                           if (weak) spawn(sessionRefreshVideo(&weak->context(), weak->sessionId, weak->ffiModel->pi), QStringLiteral("refresh the video"));
                       },
                       std::nullopt, false};
    }
    return v;
}

// Gives no toggles without keyboard permission. The helper lambda captures core and sid by
// reference, which is only used while building; its handlers capture the weak FFI and the option
// by value.
QList<TToggleMenu> toolbarKeyboardToggles(FFI& ffi) {
    QList<TToggleMenu> v;
    const FfiModel& m = *ffi.ffiModel;
    if (!m.keyboard()) return v;
    Kestrine& core = ffi.context().core();
    const QUuid sid = ffi.sessionId;
    const QPointer<FFI> weak(&ffi);
    const bool viewOnly = m.viewOnly;
    auto toggleOption = [&](const QString& label, const QString& option) {
        TToggleMenu t;
        t.label = label;
        // A failed read shows the toggle as off.
        t.value = readOr(false, "a toggle option", [&] { return core.sessionGetToggleOptionSync(sid, option); });
        // In view-only mode the toggle shows its value but gets no handler.
        if (!viewOnly) {
            t.onChanged = [weak, option](bool) {
                if (weak) spawn(weak->context().core().sessionToggleOption(weak->sessionId, option), QStringLiteral("toggle ") + option);
            };
        }
        return t;
    };

    if (m.pi.platform == QLatin1String("Mac OS")) {
        v << toggleOption(translate(QStringLiteral("Swap control-command key")), QStringLiteral("allow_swap_key"));
    }
    {
        TToggleMenu t;
        t.label = translate(QStringLiteral("Reverse mouse wheel"));
        // The session's own value wins. When it is absent or empty, the user default is used, and
        // only "Y" counts as on.
        QString text = readOr<std::optional<QString>>(std::nullopt, "the reverse wheel option",
                                                      [&] { return core.sessionGetReverseMouseWheelSync(sid); })
                           .value_or(QString());
        if (text.isEmpty()) {
            text = readOr(QString(), "the user default option", [&] { return core.mainGetUserDefaultOption(QStringLiteral("reverse_mouse_wheel")); });
        }
        t.value = text == QLatin1String("Y");
        if (!viewOnly) {
            t.onChanged = [weak](bool on) {
                if (weak) spawn(weak->context().core().sessionSetReverseMouseWheel(weak->sessionId, on ? QStringLiteral("Y") : QStringLiteral("N")),
                                QStringLiteral("store the reverse wheel option"));
            };
        }
        v << t;
    }
    // The translation key and the option name are the same text.
    v << toggleOption(translate(QStringLiteral("swap-left-right-mouse")), QStringLiteral("swap-left-right-mouse"));
    return v;
}
