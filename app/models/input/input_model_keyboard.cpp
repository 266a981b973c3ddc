// The keyboard half of InputModel: modifier tracking, the named-key and raw-code paths, the
// release of held keys when the remote view's focus changes.

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/input/key_tables.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"
#include "platform/keyboard_lock_state.h"
#include "platform/window_host.h"

#include <QDebug>

namespace {

// Keys whose logical code lies between kControlLeft and kMetaRight, plus kSuper, count as
// modifiers; toReleaseKeys tracks those, and only the other keys go into _heldKeys.
bool isModifierKey(quint64 key) {
    using namespace LogicalKey;
    return (key >= kControlLeft && key <= kMetaRight) || key == kSuper;
}

// Where a held key is remembered: by physical key when there is one.
quint64 heldKeyId(const KeyEvent& e) { return e.physicalKey ? quint64(e.physicalKey) : (quint64(1) << 63) | e.logicalKey; }

}  // namespace

// True only when the window state's input source is exactly "Input source 2", and false once the
// parent is gone; key events are sent only in this case, and enterOrLeave tells the core about
// focus only in the other.
bool InputModel::inputSourceIsUi() const {
    if (!_parent) return false;
    return _parent->context().state().getInputSource() == QLatin1String("Input source 2");
}

// A lock state set with setKeyboardLockState takes precedence over the window host's, so tests can
// fix the bits sent with each raw key.
int InputModel::lockModes() const {
    const KeyboardLockState* locks = _locks ? _locks : &WindowHost::instance().keyboardLockState();
    return locks->current().modeBits();
}

// Always returns true, even when the key is dropped for a missing parent, view-only mode or
// another input source, so the key never reaches other handlers.
bool InputModel::handleRawKeyEvent(const KeyEvent& e) {
    if (!_parent || isViewOnly()) return true;
    if (!inputSourceIsUi()) return true;

    using namespace LogicalKey;
    if (e.isDown()) {
        // Repeats never set flags. With Alt and Ctrl both held, the first key-down sets alt and a
        // later key-down sets ctrl.
        if (!e.isRepeat()) {
            // At most one flag per key-down, the first that applies.
            if (e.modifiers.alt() && !alt) alt = true;
            else if (e.modifiers.ctrl() && !ctrl) ctrl = true;
            else if (e.modifiers.shift() && !shift) shift = true;
            else if (e.modifiers.meta() && !command) command = true;
        }
        toReleaseKeys.updateKeyDown(e.logicalKey, e);
        if (!isModifierKey(e.logicalKey)) _heldKeys.insert(heldKeyId(e), e);
    } else {
        // On key-up, which flag clears depends on the key that went up, not on the event's
        // modifier mask.
        if (e.logicalKey == kAltLeft || e.logicalKey == kAltRight) alt = false;
        else if (e.logicalKey == kControlLeft || e.logicalKey == kControlRight) ctrl = false;
        else if (e.logicalKey == kShiftLeft || e.logicalKey == kShiftRight) shift = false;
        else if (e.logicalKey == kMetaLeft || e.logicalKey == kMetaRight || e.logicalKey == kSuper) command = false;
        toReleaseKeys.updateKeyUp(e.logicalKey, e);
        _heldKeys.remove(heldKeyId(e));
    }

    // Any mode other than "map", including the empty mode before the first read, takes the
    // named-key path.
    if (keyboardMode == QLatin1String("map")) mapKeyboardMode(e);
    else legacyKeyboardMode(e);
    return true;
}

// Codes stay -1 when the platform is None. On Android the position code is the scan code plus 8,
// so scan code 30 becomes 38. macOS sends its key code as both codes.
void InputModel::mapKeyboardMode(const KeyEvent& e) {
    int platformCode = -1;
    int positionCode = -1;
    switch (e.platform.kind) {
    case KeyPlatform::Windows:
    case KeyPlatform::Linux:
        platformCode = e.platform.keyCode;
        positionCode = e.platform.scanCode;
        break;
    case KeyPlatform::MacOS:
        platformCode = e.platform.keyCode;
        positionCode = e.platform.keyCode;
        break;
    case KeyPlatform::Android:
        platformCode = e.platform.keyCode;
        positionCode = e.platform.scanCode + 8;
        break;
    case KeyPlatform::None:
        break;
    }
    inputRawKey(e.character, platformCode, positionCode, e.isDown());
}

void InputModel::inputRawKey(const QString& name, int platformCode, int positionCode, bool down) {
    if (!_parent || !_parent->context().hasCore()) return;
    spawnCall([&] { return _parent->context().core().sessionHandleUiKeyEvent(sessionId, name, platformCode, positionCode,
                                                                              lockModes(), down); },
              QStringLiteral("send a key"));
}

void InputModel::legacyKeyboardMode(const KeyEvent& e) {
    // A Down sends down=true, press=false; a Repeat sends press=true; an Up sends both false.
    if (e.kind == KeyEvent::Kind::Down) sendRawKey(e, true, false);
    else if (e.kind == KeyEvent::Kind::Repeat) sendRawKey(e, false, true);
    else sendRawKey(e, false, false);
}

void InputModel::sendRawKey(const KeyEvent& e, std::optional<bool> down, std::optional<bool> press) {
    QString name;
    // The name comes from the physical-key table first, then the logical-key table, then the
    // event's label.
    if (auto p = KeyTables::physicalKeyName(e.physicalKey)) name = *p;
    else if (auto l = KeyTables::logicalKeyName(e.logicalKey)) name = *l;
    else name = e.label;
    inputKey(name, down, press);
}

void InputModel::inputKey(const QString& name, std::optional<bool> down, std::optional<bool> press) {
    if (!_parent || !_parent->context().hasCore() || !keyboardPerm()) return;
    // An unset down counts as false and an unset press as true, so a call with neither is sent as
    // a press.
    spawnCall([&] { return _parent->context().core().sessionInputKey(sessionId, name, down.value_or(false),
                                                                      press.value_or(true), alt, ctrl, shift, command); },
              QStringLiteral("send a key"));
}

QCoro::Task<> InputModel::updateKeyboardMode() {
    // The model may be destroyed while the core call is pending; self is checked after it, and a
    // missing mode becomes "legacy".
    QPointer<InputModel> self(this);
    QPointer<FFI> parent = _parent;
    if (!parent) co_return;
    const std::optional<QString> mode = co_await parent->context().core().sessionGetKeyboardMode(parent->sessionId);
    if (!self) co_return;
    keyboardMode = mode.value_or(QStringLiteral("legacy"));
    Q_EMIT changed();
}

void InputModel::enterOrLeave(bool enter) {
    // Keys still down when the focus moves would stay held on the peer: release the ordinary keys
    // first, then the remembered modifiers, each through the normal path.
    const QList<KeyEvent> held = _heldKeys.values();
    _heldKeys.clear();
    for (KeyEvent up : held) {
        up.kind = KeyEvent::Kind::Up;
        handleRawKeyEvent(up);
    }
    toReleaseKeys.release([this](const KeyEvent& up) { handleRawKeyEvent(up); });
    movedSinceEnter = false;
    // On enter the modifier flags are kept; only leaving clears them.
    if (!enter) resetModifiers();
    cancelFlingTimer();
    if (_parent && _parent->context().hasCore() && !inputSourceIsUi()) {
        // A failure here is only logged; the focus change goes ahead.
        try {
            _parent->context().core().sessionEnterOrLeave(sessionId, enter);
        } catch (const std::exception& error) {
            qDebug().noquote() << "Failed to tell the core about the keyboard focus:" << error.what();
        }
    }
}
