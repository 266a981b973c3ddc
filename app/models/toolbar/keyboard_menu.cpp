/*
 * Builds the keyboard menu and the control menu of a session toolbar as lists of entries, reading
 * the session's FFI models and the core again at each build. buildKeyboardMenu awaits the core's
 * keyboard mode once and then appends its sections in a fixed order: mode radios, local keyboard
 * type, input-source radios, view mode, keyboard toggles and, for Android peers, mobile actions.
 * Menu handlers capture a QPointer to the FFI and pass their async work to spawn, so a press after
 * the session has closed stops at the pointer check. readSupportedInputSources turns the core's
 * JSON text into the key/label pairs of the input-source section.
 */
#include "models/toolbar/keyboard_menu.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/input/input_model.h"
#include "models/input/kb_layout_type.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

// A function-local static, built on the first call and returned by reference; its order is the
// order of the mode radios.
const QList<InputModeMenu>& inputModeMenus() {
    static const QList<InputModeMenu> menus{{QStringLiteral("legacy"), QStringLiteral("Legacy mode")},
                                            {QStringLiteral("map"), QStringLiteral("Map mode")},
                                            {QStringLiteral("translate"), QStringLiteral("Translate mode")}};
    return menus;
}

// Without an ffiModel the menu counts as not shown, and the model is never dereferenced.
bool keyboardMenuShown(const FFI& ffi) { return ffi.ffiModel && ffi.ffiModel->keyboard(); }

namespace {

// Any exception from the core counts as unsupported, so one failing query hides only that mode and
// the menu build goes on.
bool supported(FFI& ffi, const QString& mode) {
    try {
        return ffi.context().core().sessionIsKeyboardModeSupported(ffi.sessionId, mode);
    } catch (...) {
        return false;
    }
}

// The session can close while the core call is awaited, so the QPointer is checked again before
// the input model rereads the mode.
QCoro::Task<> setKeyboardMode(QPointer<FFI> ffi, QString key) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionSetKeyboardMode(ffi->sessionId, key);
    if (ffi && ffi->inputModel) co_await ffi->inputModel->updateKeyboardMode();
}

// Three awaits in a fixed order: store the input source, check the desktop keyboard mode, then
// have the input model reread the mode. The QPointer is checked after each await because the
// session can close at any suspension.
QCoro::Task<> setInputSource(QPointer<FFI> ffi, QString key) {
    if (!ffi) co_return;
    co_await ffi->context().state().setInputSource(ffi->sessionIdText(), key);
    if (!ffi) co_return;
    co_await ffi->ffiModel->checkDesktopKeyboardMode();
    if (ffi && ffi->inputModel) co_await ffi->inputModel->updateKeyboardMode();
}

// Toggles the core's "view-only" option first and only then copies the toggle's new value into the
// FFI model for this peer.
QCoro::Task<> setViewOnly(QPointer<FFI> ffi, QString peerId, bool value) {
    if (!ffi) co_return;
    co_await ffi->context().core().sessionToggleOption(ffi->sessionId, QStringLiteral("view-only"));
    if (ffi) ffi->ffiModel->setViewOnly(peerId, value);
}

}  // namespace

// Example: [["a","A"],["b","B"]] gives two pairs, while [["a","A"]] decodes but gives an empty
// list. One malformed entry discards every pair read so far. Extra strings beyond the first two in
// an entry are ignored.
QList<QPair<QString, QString>> readSupportedInputSources(const QString& text) {
    QList<QPair<QString, QString>> out;
    if (text.isEmpty()) return out;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        qDebug().noquote() << QStringLiteral("Failed to decode %1, %2")
                                  .arg(text, error.error != QJsonParseError::NoError ? error.errorString()
                                                                                     : QStringLiteral("not a list"));
        return out;
    }
    for (const QJsonValue& v : doc.array()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() < 2 || !pair[0].isString() || !pair[1].isString()) {
            qDebug().noquote() << QStringLiteral("Failed to decode %1, an entry is not a pair of texts").arg(text);
            return {};
        }
        out.append({pair[0].toString(), pair[1].toString()});
    }
    // A single source leaves nothing to choose, so the section is hidden.
    if (out.size() < 2) out.clear();
    return out;
}

QCoro::Task<ToolbarMenuEntries> buildKeyboardMenu(QPointer<FFI> ffi, QString peerId, KeyboardMenuHooks hooks) {
    ToolbarMenuEntries entries;
    if (!ffi) co_return entries;
    // 1. keyboard mode
    std::optional<QString> mode;
    // Separates a failed read, which leaves out the whole mode section, from a read that returns
    // no value, which falls back to "legacy" below.
    bool modeRead = true;
    try {
        mode = co_await ffi->context().core().sessionGetKeyboardMode(ffi->sessionId);
    } catch (...) {
        modeRead = false;
        qDebug().noquote() << QStringLiteral("Failed to read the keyboard mode: ") + currentExceptionText();
    }
    // No further co_await follows, so this one check covers every later dereference of ffi in the
    // build.
    if (!ffi) co_return entries;
    const bool viewOnly = ffi->ffiModel->viewOnly;
    const PeerInfo& pi = ffi->ffiModel->pi;
    if (modeRead) {
        const QString current = mode.value_or(QStringLiteral("legacy"));
        const QString source = ffi->context().hasState() ? ffi->context().state().inputSource : QString();
        std::optional<QString> only;
        // While this input source is stored, at most one mode is offered: "map" if the core
        // supports it, else "legacy", else none.
        const bool restricted = source == QLatin1String("Input source 2");
        if (restricted) {
            if (supported(*ffi, QStringLiteral("map"))) only = QStringLiteral("map");
            else if (supported(*ffi, QStringLiteral("legacy"))) only = QStringLiteral("legacy");
        }
        // On a Wayland peer only "map" passes the filters below. Example: restricted with only =
        // "legacy" on Wayland, so legacy fails the Wayland check and the mode section is empty.
        const bool wayland = pi.platformAdditions.value(QStringLiteral("is_wayland")).toBool();
        for (const InputModeMenu& m : inputModeMenus()) {
            if (restricted && (!only || *only != m.key)) continue;
            if (!supported(*ffi, m.key)) continue;
            if (wayland && m.key != QLatin1String("map")) continue;
            TRadioMenu radio;
            radio.label = translate(m.label) + (m.key == QLatin1String("translate") ? QStringLiteral(" beta") : QString());
            radio.value = m.key;
            // All radios share the current mode as group value, so the radio whose key equals it
            // shows as selected.
            radio.groupValue = current;
            // In view-only mode the radios get no handler and cannot be changed.
            if (!viewOnly) radio.onChanged = [ffi](const QString& key) {
                spawn(setKeyboardMode(ffi, key), QStringLiteral("set the keyboard mode"));
            };
            entries << ToolbarMenuEntry::radio(std::move(radio), QStringLiteral("keyboard_mode_") + m.key);
        }
    }
    // 2. local keyboard type
    const QString localPlatform = getLocalPlatformForKBLayoutType(pi.platform);
    // When the returned text is empty, this section and its divider are left out.
    if (!localPlatform.isEmpty()) {
        entries << ToolbarMenuEntry::divider();
        TTextMenu item;
        item.child = translate(QStringLiteral("Local keyboard type")) + QStringLiteral(": ") + kbLayoutType(ffi->context()).value();
        // The chooser hook is copied into the handler by value, so the entry does not depend on
        // `hooks` outliving the build.
        if (!viewOnly) item.onPressed = [localPlatform, show = hooks.showLayoutChooser] {
            if (show) show(localPlatform);
        };
        // The trailing settings icon reuses the item's handler, so it is inert in view-only mode
        // as well.
        item.trailing = TTrailingIcon{QStringLiteral(":/assets/settings.svg"), QString(), item.onPressed};
        entries << ToolbarMenuEntry::text(std::move(item), QStringLiteral("local_keyboard_type"));
    }
    // 3. input source
    QString sourcesText;
    // A failure leaves the text empty, which readSupportedInputSources turns into no sources and
    // no section.
    try {
        sourcesText = ffi->context().core().mainSupportedInputSource();
    } catch (...) {
        qDebug().noquote() << "Failed to read the supported input sources";
    }
    const auto sources = readSupportedInputSources(sourcesText);
    if (!sources.isEmpty()) {
        entries << ToolbarMenuEntry::divider();
        // The stored input source selects its radio; without state the group value is an empty
        // string.
        const QString group = ffi->context().hasState() ? ffi->context().state().inputSource : QString();
        for (const auto& [key, label] : sources) {
            TRadioMenu radio{translate(label), key, group, {}};
            if (!viewOnly) radio.onChanged = [ffi](const QString& value) {
                spawn(setInputSource(ffi, value), QStringLiteral("set the input source"));
            };
            entries << ToolbarMenuEntry::radio(std::move(radio), QStringLiteral("input_source_") + key);
        }
    }
    // 4-5. view mode
    entries << ToolbarMenuEntry::divider();
    TToggleMenu view;
    view.label = translate(QStringLiteral("View Mode"));
    view.value = viewOnly;
    // The toggle gets a handler only for peers at version 1.2.0 or later (versionCmp >= 0) while
    // the keyboard permission holds; otherwise it shows the value read-only.
    if (versionCmp(ffi->context(), pi.version, QStringLiteral("1.2.0")) >= 0 && ffi->ffiModel->keyboard())
        view.onChanged = [ffi, peerId](bool value) {
            spawn(setViewOnly(ffi, peerId, value), QStringLiteral("switch the view mode"));
        };
    entries << ToolbarMenuEntry::toggle(std::move(view), QStringLiteral("view_mode"));
    // 6-7. keyboard toggles
    entries << ToolbarMenuEntry::divider();
    // The toggles from toolbarKeyboardToggles are appended in their given order without entry
    // names.
    for (TToggleMenu& t : toolbarKeyboardToggles(*ffi)) entries << ToolbarMenuEntry::toggle(std::move(t));
    // 8. mobile actions
    if (pi.platform == QLatin1String("Android") && versionCmp(ffi->context(), pi.version, QStringLiteral("1.2.7")) >= 0) {
        entries << ToolbarMenuEntry::divider();
        // Pointers to member functions let one loop build all six items, each bound to its
        // InputModel action.
        const QList<QPair<QString, void (InputModel::*)()>> actions{
            {QStringLiteral("Back"), &InputModel::onMobileBack},         {QStringLiteral("Home"), &InputModel::onMobileHome},
            {QStringLiteral("Apps"), &InputModel::onMobileApps},         {QStringLiteral("Volume up"), &InputModel::onMobileVolumeUp},
            {QStringLiteral("Volume down"), &InputModel::onMobileVolumeDown}, {QStringLiteral("Power"), &InputModel::onMobilePower}};
        for (const auto& entry : actions) {
            const QString& label = entry.first;
            TTextMenu item;
            item.child = translate(label);
            // These handlers are set whatever viewOnly is; each press checks the FFI and its input
            // model, since the menu can outlive them.
            item.onPressed = [ffi, action = entry.second] {
                if (ffi && ffi->inputModel) (ffi->inputModel.get()->*action)();
            };
            // Example: "Volume up" gives the entry name "mobile_volume_up".
            entries << ToolbarMenuEntry::text(std::move(item), QStringLiteral("mobile_") + label.toLower().replace(' ', '_'));
        }
    }
    co_return entries;
}

// A record flagged as a divider becomes a bare divider and its other fields are dropped; every
// other record becomes a text entry.
ToolbarMenuEntries buildControlMenu(ToolbarDialogsRef dialogs, const QString& peerId, FFI& ffi) {
    ToolbarMenuEntries entries;
    for (TTextMenu& record : toolbarControls(std::move(dialogs), peerId, ffi))
        entries << (record.divider ? ToolbarMenuEntry::divider() : ToolbarMenuEntry::text(std::move(record)));
    return entries;
}
