#pragma once
// One physical key transition as the session's keyboard input consumes it, independent of the
// toolkit: the platform adapter (ui/qt_platform/qt_key_adapter) fills it from the toolkit's event.
//
// Physical keys are USB HID usages (page in the upper 16 bits, usage id in the lower 16; the
// keyboard page is 0x07, so the A key is 0x00070004). Logical keys are 64-bit ids: printable
// keys are the code point of the unshifted character (letters lower case), other keys
// 0x1_0000_0000 plus a key number, modifier, keypad and sided keys 0x2_0000_0000 plus a number.

#include <QString>
#include <QtGlobal>

namespace LogicalKey {
constexpr quint64 kNamedPlane = 0x100000000ULL;
constexpr quint64 kSidedPlane = 0x200000000ULL;
constexpr quint64 named(quint64 n) { return kNamedPlane + n; }
constexpr quint64 sided(quint64 n) { return kSidedPlane + n; }

constexpr quint64 kBackspace = named(0x008);
constexpr quint64 kTab = named(0x009);
constexpr quint64 kEnter = named(0x00D);
constexpr quint64 kEscape = named(0x01B);
constexpr quint64 kDelete = named(0x07F);
constexpr quint64 kCapsLock = named(0x104);
constexpr quint64 kNumLock = named(0x10A);
constexpr quint64 kScrollLock = named(0x10C);
constexpr quint64 kSuper = named(0x10E);
constexpr quint64 kArrowDown = named(0x301);
constexpr quint64 kArrowLeft = named(0x302);
constexpr quint64 kArrowRight = named(0x303);
constexpr quint64 kArrowUp = named(0x304);
constexpr quint64 kEnd = named(0x305);
constexpr quint64 kHome = named(0x306);
constexpr quint64 kPageDown = named(0x307);
constexpr quint64 kPageUp = named(0x308);
constexpr quint64 kClear = named(0x401);
constexpr quint64 kInsert = named(0x407);
constexpr quint64 kContextMenu = named(0x505);
constexpr quint64 kPause = named(0x509);
constexpr quint64 kPrintScreen = named(0x608);
constexpr quint64 kF1 = named(0x801);

constexpr quint64 kControlLeft = sided(0x100);
constexpr quint64 kControlRight = sided(0x101);
constexpr quint64 kShiftLeft = sided(0x102);
constexpr quint64 kShiftRight = sided(0x103);
constexpr quint64 kAltLeft = sided(0x104);
constexpr quint64 kAltRight = sided(0x105);
constexpr quint64 kMetaLeft = sided(0x106);
constexpr quint64 kMetaRight = sided(0x107);
constexpr quint64 kNumpadEnter = sided(0x20D);
constexpr quint64 kNumpadMultiply = sided(0x22A);
constexpr quint64 kNumpadAdd = sided(0x22B);
constexpr quint64 kNumpadComma = sided(0x22C);
constexpr quint64 kNumpadSubtract = sided(0x22D);
constexpr quint64 kNumpadDecimal = sided(0x22E);
constexpr quint64 kNumpadDivide = sided(0x22F);
constexpr quint64 kNumpad0 = sided(0x230);
constexpr quint64 kNumpadEqual = sided(0x23D);
}  // namespace LogicalKey

// Which platform's codes a key event carries.
enum class KeyPlatform { None, Windows, Linux, MacOS, Android };

struct KeyPlatformData {
    KeyPlatform kind = KeyPlatform::None;
    // Windows: the virtual-key code; Linux: the key code; macOS and Android: the key code.
    int keyCode = 0;
    // Windows: the set-1 scan code (0xE0 prefix as 0xE000); Linux and Android: the scan code.
    int scanCode = 0;
    bool operator==(const KeyPlatformData&) const = default;
};

// The sided modifier state at the time of the event.
struct KeyModifiers {
    bool leftShift = false, rightShift = false;
    bool leftCtrl = false, rightCtrl = false;
    bool leftAlt = false, rightAlt = false;
    bool leftMeta = false, rightMeta = false;

    bool shift() const { return leftShift || rightShift; }
    bool ctrl() const { return leftCtrl || rightCtrl; }
    bool alt() const { return leftAlt || rightAlt; }
    bool meta() const { return leftMeta || rightMeta; }
    bool operator==(const KeyModifiers&) const = default;
};

struct KeyEvent {
    enum class Kind { Down, Repeat, Up };
    Kind kind = Kind::Down;
    quint32 physicalKey = 0;
    quint64 logicalKey = 0;
    // The key's label; for a printable key its character.
    QString label;
    // The text the key produced, empty when none.
    QString character;
    KeyModifiers modifiers;
    KeyPlatformData platform;

    bool isDown() const { return kind != Kind::Up; }
    bool isRepeat() const { return kind == Kind::Repeat; }
    bool operator==(const KeyEvent&) const = default;
};
