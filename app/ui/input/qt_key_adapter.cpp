#include "ui/input/qt_key_adapter.h"

#include "ui/input/key_code_tables.h"
#include "ui/input/xkb_keymap.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>

namespace {

// X11 keysyms of the modifier keys.
enum : quint32 {
    XK_ISO_Level3_Shift = 0xfe03,
    XK_Shift_L = 0xffe1,
    XK_Shift_R = 0xffe2,
    XK_Control_L = 0xffe3,
    XK_Control_R = 0xffe4,
    XK_Meta_L = 0xffe7,
    XK_Meta_R = 0xffe8,
    XK_Alt_L = 0xffe9,
    XK_Alt_R = 0xffea,
    XK_Super_L = 0xffeb,
    XK_Super_R = 0xffec,
};

constexpr quint32 kb(quint32 id) { return 0x00070000u | id; }

// The sided modifier key of a keysym, or 0.
quint64 modifierOfKeysym(quint32 keysym) {
    using namespace LogicalKey;
    switch (keysym) {
    case XK_Shift_L: return kShiftLeft;
    case XK_Shift_R: return kShiftRight;
    case XK_Control_L: return kControlLeft;
    case XK_Control_R: return kControlRight;
    case XK_Alt_L:
    case XK_Meta_L: return kAltLeft;
    case XK_Alt_R:
    case XK_Meta_R:
    case XK_ISO_Level3_Shift: return kAltRight;
    case XK_Super_L: return kMetaLeft;
    case XK_Super_R: return kMetaRight;
    default: return 0;
    }
}

// The sided modifier key of a physical key, or 0.
quint64 modifierOfHid(quint32 hid) {
    using namespace LogicalKey;
    switch (hid) {
    case kb(0xE0): return kControlLeft;
    case kb(0xE1): return kShiftLeft;
    case kb(0xE2): return kAltLeft;
    case kb(0xE3): return kMetaLeft;
    case kb(0xE4): return kControlRight;
    case kb(0xE5): return kShiftRight;
    case kb(0xE6): return kAltRight;
    case kb(0xE7): return kMetaRight;
    default: return 0;
    }
}

bool isModifierQtKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R: return true;
    default: return false;
    }
}

// The left-side key when the side cannot be told.
quint64 leftModifierOfQtKey(int key) {
    using namespace LogicalKey;
    switch (key) {
    case Qt::Key_Shift: return kShiftLeft;
    case Qt::Key_Control: return kControlLeft;
    case Qt::Key_Alt: return kAltLeft;
    case Qt::Key_AltGr: return kAltRight;
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_R: return kMetaRight;
    default: return kMetaLeft;
    }
}

// The US layout's unshifted character of a shifted symbol.
QChar unshifted(QChar c) {
    static const QHash<QChar, QChar> map = [] {
        QHash<QChar, QChar> m;
        const char* shifted = "!@#$%^&*()_+{}|:\"<>?~";
        const char* base = "1234567890-=[]\\;',./`";
        for (int i = 0; shifted[i]; ++i) m.insert(QChar(shifted[i]), QChar(base[i]));
        return m;
    }();
    return map.value(c, c);
}

// Named keys that have their own logical id.
quint64 namedLogicalKey(int key) {
    using namespace LogicalKey;
    switch (key) {
    case Qt::Key_Backspace: return kBackspace;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kTab;
    case Qt::Key_Return: return kEnter;
    case Qt::Key_Enter: return kEnter;
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Delete: return kDelete;
    case Qt::Key_CapsLock: return kCapsLock;
    case Qt::Key_NumLock: return kNumLock;
    case Qt::Key_ScrollLock: return kScrollLock;
    case Qt::Key_Down: return kArrowDown;
    case Qt::Key_Left: return kArrowLeft;
    case Qt::Key_Right: return kArrowRight;
    case Qt::Key_Up: return kArrowUp;
    case Qt::Key_End: return kEnd;
    case Qt::Key_Home: return kHome;
    case Qt::Key_PageDown: return kPageDown;
    case Qt::Key_PageUp: return kPageUp;
    case Qt::Key_Clear: return kClear;
    case Qt::Key_Insert: return kInsert;
    case Qt::Key_Cancel: return named(0x504);
    case Qt::Key_Menu: return kContextMenu;
    case Qt::Key_Execute: return named(0x506);
    case Qt::Key_Help: return named(0x508);
    case Qt::Key_Pause: return kPause;
    case Qt::Key_Select: return named(0x50C);
    case Qt::Key_Print:
    case Qt::Key_SysReq: return kPrintScreen;
    case Qt::Key_Henkan: return named(0x705);
    case Qt::Key_Hangul: return named(0x711);
    case Qt::Key_Hangul_Hanja: return named(0x712);
    case Qt::Key_Kana_Lock:
    case Qt::Key_Kana_Shift: return named(0x718);
    case Qt::Key_Kanji: return named(0x719);
    case Qt::Key_Sleep: return sided(0x002);
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return kF1 + quint64(key - Qt::Key_F1);
    return 0;
}

// Keypad keys (the event carries the keypad modifier).
quint64 keypadLogicalKey(int key) {
    using namespace LogicalKey;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return kNumpad0 + quint64(key - Qt::Key_0);
    switch (key) {
    case Qt::Key_Asterisk: return kNumpadMultiply;
    case Qt::Key_Plus: return kNumpadAdd;
    case Qt::Key_Minus: return kNumpadSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return kNumpadDecimal;
    case Qt::Key_Slash: return kNumpadDivide;
    case Qt::Key_Enter: return kNumpadEnter;
    case Qt::Key_Equal: return kNumpadEqual;
    default: return 0;
    }
}

}  // namespace

QtKeyAdapter::Host QtKeyAdapter::currentHost() {
#ifdef Q_OS_WIN
    return Host::Windows;
#else
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) return Host::X11;
    if (platform.startsWith(QLatin1String("wayland"))) return Host::Wayland;
    return Host::Other;
#endif
}

QtKeyAdapter::QtKeyAdapter(Host host) : _host(host), _keymapSource([] { return std::shared_ptr<const XkbKeymap>(XkbKeymap::ofDesktop()); }) {}

QtKeyAdapter::~QtKeyAdapter() = default;

void QtKeyAdapter::setKeymap(std::shared_ptr<const XkbKeymap> keymap) {
    _keymap = std::move(keymap);
    _keymapFixed = true;
    _keymapStale = false;
}

void QtKeyAdapter::setKeymapSource(std::function<std::shared_ptr<const XkbKeymap>()> source) {
    _keymapSource = std::move(source);
    _keymapFixed = false;
    _keymapStale = true;
}

std::optional<quint64> QtKeyAdapter::layoutCharacterOf(const QKeyEvent& e) {
    if (!isXkbHost() || !_keymap || e.nativeScanCode() == 0) return std::nullopt;
    // X11 reports the layout (the XKB group) in bits 13 and 14 of the event's state; Wayland
    // does not, so the layout is the one in which the key gives the keysym it gave.
    std::optional<quint32> group;
    if (_host == Host::X11) group = (e.nativeModifiers() >> 13) & 0x3;
    const quint32 keycode = e.nativeScanCode(), keysym = e.nativeVirtualKey();
    std::optional<XkbKeyInfo> info = _keymap->keyInfo(keycode, keysym, group);
    if (info && !info->givesKeysym && keysym != 0) {
        if (!_keymapFixed && !_unmatchedKeys.contains(keycode)) {
            // The desktop's layout may have been replaced since it was read.
            _keymap = _keymapSource ? _keymapSource() : nullptr;
            info = _keymap ? _keymap->keyInfo(keycode, keysym, group) : std::nullopt;
        }
        // A layout that does not explain the key says nothing about it.
        if (info && !info->givesKeysym) {
            if (!_keymapFixed) _unmatchedKeys.insert(keycode);
            return std::nullopt;
        }
    }
    if (!info || info->base.character == 0) return std::nullopt;
    return quint64(info->base.dead ? info->base.character : QChar::toLower(info->base.character));
}

quint32 QtKeyAdapter::physicalKeyOf(const QKeyEvent& e) const {
    const quint32 native = e.nativeScanCode();
    switch (_host) {
    case Host::X11:
    case Host::Wayland: return native > 8 ? KeyCodeTables::evdevToHid(int(native) - 8) : 0;
    case Host::Windows: {
        const bool extended = (native & 0x100) || (native & 0xFF00) == 0xE000;
        return native ? KeyCodeTables::windowsScanToHid(int(native & 0xFF), extended, int(e.nativeVirtualKey())) : 0;
    }
    case Host::Other: return 0;
    }
    return 0;
}

quint64 QtKeyAdapter::logicalKeyOf(const QKeyEvent& e, quint32 physicalKey) {
    const int key = e.key();
    if (isModifierQtKey(key)) {
        if (isXkbHost()) {
            if (const quint64 m = modifierOfKeysym(e.nativeVirtualKey())) return m;
        }
        if (key == Qt::Key_AltGr) return LogicalKey::kAltRight;
        if (const quint64 m = modifierOfHid(physicalKey)) return m;
        return leftModifierOfQtKey(key);
    }
    if (e.modifiers() & Qt::KeypadModifier) {
        if (const quint64 k = keypadLogicalKey(key)) return k;
    }
    if (const quint64 k = namedLogicalKey(key)) return k;
    if (const std::optional<quint64> own = layoutCharacterOf(e)) return *own;
    // A dead key is the accent it stands for.
    if (key >= Qt::Key_Dead_Grave && key <= Qt::Key_Dead_Currency) {
        if (const char32_t accent = KeyCodeTables::deadKeyCharacter(0xfe50u + quint32(key - Qt::Key_Dead_Grave))) return accent;
    }
    if (key > 0 && key <= 0xFFFF) {
        // With Control, Alt or AltGr held the toolkit's key is what the combination produced;
        // the key's own character is taken from its position.
        const bool altered = (e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::GroupSwitchModifier)) ||
                             _modifiers.rightAlt;
        if (altered) {
            const QChar base = KeyCodeTables::usBaseCharacter(physicalKey);
            if (!base.isNull()) return base.unicode();
        }
        QChar c = QChar(char16_t(key)).toLower();
        if (e.modifiers() & Qt::ShiftModifier) c = unshifted(c);
        return c.unicode();
    }
    // Keys Qt has no printable code for (media keys, unusual dead keys): the key number in the named
    // plane.
    return LogicalKey::named(quint64(quint32(key) & 0xFFFF));
}

QString QtKeyAdapter::characterOf(const QKeyEvent& e) {
    const QString text = e.text();
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return {};
    return text;
}

void QtKeyAdapter::trackModifier(quint64 k, bool down) {
    using namespace LogicalKey;
    bool* flag = nullptr;
    if (k == kShiftLeft) flag = &_modifiers.leftShift;
    else if (k == kShiftRight) flag = &_modifiers.rightShift;
    else if (k == kControlLeft) flag = &_modifiers.leftCtrl;
    else if (k == kControlRight) flag = &_modifiers.rightCtrl;
    else if (k == kAltLeft) flag = &_modifiers.leftAlt;
    else if (k == kAltRight) flag = &_modifiers.rightAlt;
    else if (k == kMetaLeft) flag = &_modifiers.leftMeta;
    else if (k == kMetaRight) flag = &_modifiers.rightMeta;
    if (flag) *flag = down;
}

void QtKeyAdapter::syncModifiers(Qt::KeyboardModifiers reported) {
    // A modifier released while the view had no focus: the toolkit's state is right for ordinary keys.
    auto sync = [](bool on, bool& left, bool& right) {
        if (!on) left = right = false;
        else if (!left && !right) left = true;
    };
    sync(reported & Qt::ShiftModifier, _modifiers.leftShift, _modifiers.rightShift);
    sync(reported & Qt::ControlModifier, _modifiers.leftCtrl, _modifiers.rightCtrl);
    // AltGr is tracked as Alt Right; the toolkit may report it as no modifier at all.
    if (!(reported & Qt::AltModifier)) _modifiers.leftAlt = false;
    else if (!_modifiers.leftAlt && !_modifiers.rightAlt) _modifiers.leftAlt = true;
    sync(reported & Qt::MetaModifier, _modifiers.leftMeta, _modifiers.rightMeta);
}

std::optional<KeyEvent> QtKeyAdapter::adapt(const QKeyEvent& e) {
    const bool press = e.type() == QEvent::KeyPress;
    if (!press && e.type() != QEvent::KeyRelease) return std::nullopt;
    // X11 delivers auto-repeat as release and press pairs: the releases are not real.
    if (!press && e.isAutoRepeat()) return std::nullopt;
    if (isXkbHost() && _keymapStale) {
        _keymap = _keymapSource ? _keymapSource() : nullptr;
        _keymapStale = false;
        _unmatchedKeys.clear();
    }

    KeyEvent out;
    out.physicalKey = physicalKeyOf(e);
    out.logicalKey = logicalKeyOf(e, out.physicalKey);
    const quint64 id = out.physicalKey ? out.physicalKey : out.logicalKey;
    if (press) {
        out.kind = (e.isAutoRepeat() || _down.contains(id)) ? KeyEvent::Kind::Repeat : KeyEvent::Kind::Down;
        _down.insert(id);
    } else {
        out.kind = KeyEvent::Kind::Up;
        _down.remove(id);
    }

    const bool modifierKey = isModifierQtKey(e.key());
    if (modifierKey) {
        // The state of a modifier key's own event includes the key: pressed on its down and
        // still pressed on its up, so that the up finds the down it belongs to.
        trackModifier(out.logicalKey, true);
        out.modifiers = _modifiers;
        if (!press) trackModifier(out.logicalKey, false);
    } else {
        syncModifiers(e.modifiers());
        out.modifiers = _modifiers;
    }

    out.character = characterOf(e);
    if (out.logicalKey < LogicalKey::kNamedPlane) {
        const char32_t c = char32_t(out.logicalKey);
        out.label = QString::fromUcs4(&c, 1);
    }
    else if (!modifierKey) out.label = QKeySequence(e.key()).toString(QKeySequence::PortableText);

    switch (_host) {
    case Host::X11:
    case Host::Wayland:
        out.platform = {KeyPlatform::Linux, int(e.nativeVirtualKey()), int(e.nativeScanCode())};
        break;
    case Host::Windows: {
        const quint32 native = e.nativeScanCode();
        const bool extended = (native & 0x100) || (native & 0xFF00) == 0xE000;
        out.platform = {KeyPlatform::Windows, int(e.nativeVirtualKey()), int(native & 0xFF) | (extended ? 0xE000 : 0)};
        break;
    }
    case Host::Other: break;
    }
    return out;
}

void QtKeyAdapter::reset() {
    _modifiers = {};
    _down.clear();
    if (!_keymapFixed) _keymapStale = true;
}
