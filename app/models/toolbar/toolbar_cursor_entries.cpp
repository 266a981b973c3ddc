// The cursor, privacy-mode and virtual-display entries of the toolbar's display menu.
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

using toolbar_reads::readOr;

namespace {

// Only a real boolean true counts; a missing key or a string such as "true" gives false.
bool additionIsTrue(const PeerInfo& pi, const char* key) {
    const QVariant v = pi.platformAdditions.value(QLatin1String(key));
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// A failed read counts as off.
bool toggleSync(FFI& ffi, const QString& option) {
    return readOr(false, "a toggle option", [&] { return ffi.context().core().sessionGetToggleOptionSync(ffi.sessionId, option); });
}

// Flips an option, then sets the observable to the option's new value.
QCoro::Task<> toggleInto(QPointer<FFI> ffi, QString option, QPointer<Observable<bool>> state) {
    // After the flip, the option is read back, so the observable holds the core's value rather
    // than an assumed one.
    if (!ffi) co_return;
    co_await ffi->context().core().sessionToggleOption(ffi->sessionId, option);
    if (!ffi) co_return;
    const bool now = toggleSync(*ffi, option);
    if (state) state->set(now);
}

// Flips following, sets the lock to the new follow value, and flips the cursor's visibility when
// it was hidden at build time. For example, the menu is built with follow on and the cursor
// hidden: the build turns the cursor on but captures shownAtBuild=false. A press then turns follow
// off and flips the cursor back off.
QCoro::Task<> toggleFollow(QPointer<FFI> ffi, bool shownAtBuild, QPointer<Observable<bool>> lock, QPointer<Observable<bool>> shown) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionToggleOption(ffi->sessionId, QStringLiteral("follow-remote-cursor"));
    if (!ffi) co_return;
    const bool follow = toggleSync(*ffi, QStringLiteral("follow-remote-cursor"));
    if (lock) lock->set(follow);
    if (!shownAtBuild) co_await toggleInto(ffi, QStringLiteral("show-remote-cursor"), shown);
}

// The privacy-mode implementations the peer reports: absent when it reports none, else the
// (key, name) pairs; a pair that is not two texts is skipped with a log line.
std::optional<QList<std::pair<QString, QString>>> privacyModeImpls(const PeerInfo& pi) {
    // Absent key gives nullopt (a single default entry). A value that is not a list gives an empty
    // list, which builds no privacy entries at all.
    const QString key = QStringLiteral("supported_privacy_mode_impl");
    if (!pi.platformAdditions.contains(key)) return std::nullopt;
    QList<std::pair<QString, QString>> out;
    const QVariant value = pi.platformAdditions.value(key);
    if (value.typeId() != QMetaType::QVariantList) {
        qDebug().noquote() << "Failed to read the privacy mode implementations: not a list";
        return out;
    }
    for (const QVariant& item : value.toList()) {
        const QVariantList pair = item.toList();
        // Each item must itself be a list of exactly two strings, such as ["a", "b"]; a malformed
        // item is skipped, not fatal.
        if (item.typeId() != QMetaType::QVariantList || pair.size() != 2 || pair[0].typeId() != QMetaType::QString ||
            pair[1].typeId() != QMetaType::QString) {
            qDebug().noquote() << "Failed to read a privacy mode implementation: not a pair of texts";
            continue;
        }
        out.append({pair[0].toString(), pair[1].toString()});
    }
    return out;
}

}  // namespace

// Shared across sessions. It starts one hour before its first use, and each privacy-mode toggle
// sets it to the current time.
QDateTime& togglePrivacyModeTime() {
    static QDateTime time = QDateTime::currentDateTime().addSecs(-3600);
    return time;
}

// A coroutine, so it takes the peer id by value and the FFI by QPointer, which is re-tested after
// each await.
QCoro::Task<QList<TToggleMenu>> toolbarCursor(QString peerId, QPointer<FFI> ffi) {
    QList<TToggleMenu> v;
    if (!ffi) co_return v;
    InstanceRegistry& registry = ffi->context().registry();
    const PeerInfo& pi = ffi->ffiModel->pi;
    const bool android = pi.platform == QLatin1String("Android");
    // The cursor entry needs a peer other than Android, a cursor not drawn into the canvas, and no
    // Wayland flag.
    const bool cursorCapable = !android && !(ffi->canvasModel && ffi->canvasModel->cursorEmbedded()) && !additionIsTrue(pi, "is_wayland");
    const bool multiUi = readOr(false, "the multi-UI flag", [&] { return ffi->context().core().sessionIsMultiUiSession(ffi->sessionId); });
    // Following additionally needs a version compare of at least 0 against 1.2.4, more than one
    // display, a current display and a session that is not multi-UI.
    const bool followCapable = cursorCapable &&
                               readOr<qint64>(-1, "the version", [&] { return versionCmp(ffi->context(), pi.version, QStringLiteral("1.2.4")); }) >= 0 &&
                               pi.displays.size() > 1 && pi.currentDisplay != -1 && !multiUi;
    QPointer<Observable<bool>> shown = ShowRemoteCursorState::find(registry, peerId);
    QPointer<Observable<bool>> lock = ShowRemoteCursorLockState::find(registry, peerId);
    const bool viewOnly = ffi->ffiModel->viewOnly;

    if (cursorCapable) {
        // Without a current display, or in multi-UI, the lock is released so the show-cursor
        // toggle stays usable.
        if ((pi.currentDisplay == -1 || multiUi) && lock) lock->set(false);
        TToggleMenu t;
        t.label = translate(QStringLiteral("Show remote cursor"));
        // An unregistered state leaves the toggle without a value.
        t.value = shown ? std::optional<bool>(shown->value()) : std::nullopt;
        // While following locks the cursor on, the toggle gets no handler; the same holds in
        // view-only mode.
        if (!viewOnly && !(lock && lock->value())) {
            t.onChanged = [ffi, shown](bool) { spawn(toggleInto(ffi, QStringLiteral("show-remote-cursor"), shown), QStringLiteral("toggle the remote cursor")); };
        }
        v << t;
    }
    if (followCapable) {
        const bool follow = toggleSync(*ffi, QStringLiteral("follow-remote-cursor"));
        const bool shownNow = toggleSync(*ffi, QStringLiteral("show-remote-cursor"));
        if (lock) lock->set(follow);
        // Building the menu can itself turn the remote cursor on: following with a hidden cursor
        // triggers a flip here.
        if (follow && !shownNow) {
            co_await toggleInto(ffi, QStringLiteral("show-remote-cursor"), shown);
            // If the session closed during the flip, the entries built so far are dropped.
            if (!ffi) co_return QList<TToggleMenu>();
        }
        v << TToggleMenu{translate(QStringLiteral("Follow remote cursor")), follow, [ffi, shownNow, lock, shown](bool) {
                             spawn(toggleFollow(ffi, shownNow, lock, shown), QStringLiteral("toggle following the remote cursor"));
                         }};
        v << TToggleMenu{translate(QStringLiteral("Follow remote window focus")), toggleSync(*ffi, QStringLiteral("follow-remote-window")), [ffi](bool) {
                             if (ffi) spawn(ffi->context().core().sessionToggleOption(ffi->sessionId, QStringLiteral("follow-remote-window")),
                                            QStringLiteral("toggle following the remote window"));
                         }};
    }
    std::optional<QString> viewStyle;
    // A failed read is logged, and the style is left unknown, which counts as not "original".
    try {
        viewStyle = co_await ffi->context().core().sessionGetViewStyle(ffi->sessionId);
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to read the view style: ") + QString::fromUtf8(e.what());
    }
    if (!ffi) co_return QList<TToggleMenu>();
    // The zoom-cursor entry appears only for peers other than Android whose view style is not
    // "original".
    if (!android && viewStyle.value_or(QString()) != QLatin1String("original")) {
        QPointer<Observable<bool>> zoom = PeerBoolOption::find(ffi->context().registry(), kZoomCursorOption, peerId);
        v << TToggleMenu{translate(QStringLiteral("Zoom cursor")), zoom ? std::optional<bool>(zoom->value()) : std::nullopt, [ffi, zoom](bool) {
                             spawn(toggleInto(ffi, kZoomCursorOption, zoom), QStringLiteral("toggle the zoom cursor"));
                         }};
    }
    co_return v;
}

// The entries take three shapes. With no reported list, one entry toggles the "privacy-mode"
// option. With one implementation, one entry toggles that key. With several, there is one entry
// per implementation, checked when the current state equals its key. A reported but empty list
// gives no entries.
QList<TToggleMenu> toolbarPrivacyMode(const QString& privacyModeState, FFI& ffi, ToolbarDialogsRef dialogs) {
    QList<TToggleMenu> v;
    const PeerInfo& pi = ffi.ffiModel->pi;
    const QPointer<FFI> weak(&ffi);
    const std::weak_ptr<ToolbarDialogs> weakDialogs = dialogs;
    const std::optional<QList<std::pair<QString, QString>>> impls = privacyModeImpls(pi);

    auto defaultEntry = [&](std::function<void(FFI&)> toggle) {
        TToggleMenu t;
        t.label = translate(QStringLiteral("Privacy mode"));
        // Any non-empty state shows the default entry as on.
        t.value = !privacyModeState.isEmpty();
        if (!ffi.ffiModel->viewOnly) {
            t.onChanged = [weak, weakDialogs, toggle](bool) {
                if (!weak) return;
                const int current = weak->ffiModel->pi.currentDisplay;
                // Only display index 0 or -1 may toggle. On display 1 (the second), a message box
                // asks to switch first and nothing is sent.
                if (current != 0 && current != -1) {
                    if (auto d = weakDialogs.lock()) {
                        d->msgBox(QStringLiteral("custom-nook-nocancel-hasclose"), QStringLiteral("info"),
                                  QStringLiteral("Please switch to Display 1 first"), QString());
                    }
                    return;
                }
                toggle(*weak);
            };
        }
        return t;
    };

    if (!impls) {
        v << defaultEntry([](FFI& f) {
            spawn(f.context().core().sessionToggleOption(f.sessionId, QStringLiteral("privacy-mode")), QStringLiteral("toggle privacy mode"));
            togglePrivacyModeTime() = QDateTime::currentDateTime();
        });
    } else if (impls->size() == 1) {
        const QString key = impls->first().first;
        // Captured at build time: an empty state gives on=true, so the press turns the key on; a
        // non-empty state turns it off.
        const bool on = privacyModeState.isEmpty();
        v << defaultEntry([key, on](FFI& f) {
            spawn(f.context().core().sessionTogglePrivacyMode(f.sessionId, key, on), QStringLiteral("toggle privacy mode"));
            togglePrivacyModeTime() = QDateTime::currentDateTime();
        });
    } else if (impls->size() > 1) {
        for (const auto& impl : *impls) {
            const QString key = impl.first;
            // Each entry sends its own key with the new value. The time is recorded before the
            // session is tested, and these entries have no view-only or display check.
            v << TToggleMenu{translate(impl.second), privacyModeState == key, [weak, key](bool on) {
                                 togglePrivacyModeTime() = QDateTime::currentDateTime();
                                 if (weak) spawn(weak->context().core().sessionTogglePrivacyMode(weak->sessionId, key, on), QStringLiteral("toggle privacy mode"));
                             }};
        }
    }
    return v;
}

bool showVirtualDisplayMenu(const FFI& ffi) {
    const PeerInfo& pi = ffi.ffiModel->pi;
    // Needs a Windows peer that is installed and uses one of the two virtual-display drivers.
    return pi.platform == QLatin1String("Windows") && pi.isInstalled() && (pi.isKestrineIdd() || pi.isAmyuniIdd());
}

VirtualDisplayMenuChildren getVirtualDisplayMenuChildren(FFI& ffi, const QString& peerId) {
    VirtualDisplayMenuChildren c;
    if (!showVirtualDisplayMenu(ffi)) return c;
    const PeerInfo& pi = ffi.ffiModel->pi;
    const Observable<QString>* privacy = PrivacyModeState::find(ffi.context().registry(), peerId);
    // An unregistered or empty privacy state enables the controls; an active privacy mode disables
    // them.
    const bool enabled = !privacy || privacy->value().isEmpty();
    const QPointer<FFI> weak(&ffi);
    auto toggle = [weak](int index, bool on) {
        if (weak) spawn(weak->context().core().sessionToggleVirtualDisplay(weak->sessionId, index, on), QStringLiteral("toggle a virtual display"));
    };
    bool plugOutEnabled = enabled;
    if (pi.isKestrineIdd()) {
        const QList<int> plugged = pi.kestrineVirtualDisplays();
        // Always four numbered toggles, each checked when its number is in the plugged list.
        for (int n = 1; n <= 4; ++n) {
            TToggleMenu t;
            t.label = translate(QStringLiteral("Virtual display")) + QLatin1Char(' ') + QString::number(n);
            t.value = plugged.contains(n);
            if (enabled) t.onChanged = [toggle, n](bool on) { toggle(n, on); };
            c.displays << t;
        }
    } else {
        const int count = pi.amyuniVirtualDisplayCount();
        VirtualDisplayMenuChildren::CountRow row;
        row.count = count;
        // Both buttons send index 0. Minus is disabled at zero displays and plus at four.
        if (enabled && count != 0) row.onMinus = [toggle] { toggle(0, false); };
        if (enabled && count != 4) row.onPlus = [toggle] { toggle(0, true); };
        c.amyuni = row;
        // With this driver, "Plug out all" is also disabled when no display is plugged.
        plugOutEnabled = enabled && count != 0;
    }
    TTextMenu plugOut;
    plugOut.child = translate(QStringLiteral("Plug out all"));
    // Index -1 with off asks the core to remove every virtual display.
    if (plugOutEnabled) plugOut.onPressed = [toggle] { toggle(-1, false); };
    c.plugOutAll = plugOut;
    return c;
}
