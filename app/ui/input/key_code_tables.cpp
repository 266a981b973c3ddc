#include "ui/input/key_code_tables.h"

#include <array>

namespace {

constexpr quint32 kb(quint32 id) { return 0x00070000u | id; }

// Evdev codes 0..127 (the same numbers as the set-1 scan codes of the base block).
constexpr std::array<quint32, 128> kEvdevLow = {
    0,        kb(0x29), kb(0x1E), kb(0x1F), kb(0x20), kb(0x21), kb(0x22), kb(0x23),  // 0-7: -, Esc, 1..6
    kb(0x24), kb(0x25), kb(0x26), kb(0x27), kb(0x2D), kb(0x2E), kb(0x2A), kb(0x2B),  // 8-15: 7 8 9 0 - = Bksp Tab
    kb(0x14), kb(0x1A), kb(0x08), kb(0x15), kb(0x17), kb(0x1C), kb(0x18), kb(0x0C),  // 16-23: Q W E R T Y U I
    kb(0x12), kb(0x13), kb(0x2F), kb(0x30), kb(0x28), kb(0xE0), kb(0x04), kb(0x16),  // 24-31: O P [ ] Enter LCtrl A S
    kb(0x07), kb(0x09), kb(0x0A), kb(0x0B), kb(0x0D), kb(0x0E), kb(0x0F), kb(0x33),  // 32-39: D F G H J K L ;
    kb(0x34), kb(0x35), kb(0xE1), kb(0x31), kb(0x1D), kb(0x1B), kb(0x06), kb(0x19),  // 40-47: ' ` LShift \ Z X C V
    kb(0x05), kb(0x11), kb(0x10), kb(0x36), kb(0x37), kb(0x38), kb(0xE5), kb(0x55),  // 48-55: B N M , . / RShift KP*
    kb(0xE2), kb(0x2C), kb(0x39), kb(0x3A), kb(0x3B), kb(0x3C), kb(0x3D), kb(0x3E),  // 56-63: LAlt Space Caps F1..F5
    kb(0x3F), kb(0x40), kb(0x41), kb(0x42), kb(0x43), kb(0x53), kb(0x47), kb(0x5F),  // 64-71: F6..F10 NumLk ScrLk KP7
    kb(0x60), kb(0x61), kb(0x56), kb(0x5C), kb(0x5D), kb(0x5E), kb(0x57), kb(0x59),  // 72-79: KP8 KP9 KP- KP4 KP5 KP6 KP+ KP1
    kb(0x5A), kb(0x5B), kb(0x62), kb(0x63), 0,        kb(0x94), kb(0x64), kb(0x44),  // 80-87: KP2 KP3 KP0 KP. - Zenkaku 102nd F11
    kb(0x45), kb(0x87), kb(0x92), kb(0x93), kb(0x8A), kb(0x88), kb(0x8B), kb(0x8C),  // 88-95: F12 Ro Kata Hira Henkan KataHira Muhenkan KPJPComma
    kb(0x58), kb(0xE4), kb(0x54), kb(0x46), kb(0xE6), 0,        kb(0x4A), kb(0x52),  // 96-103: KPEnter RCtrl KP/ SysRq RAlt - Home Up
    kb(0x4B), kb(0x50), kb(0x4F), kb(0x4D), kb(0x51), kb(0x4E), kb(0x49), kb(0x4C),  // 104-111: PgUp Left Right End Down PgDn Ins Del
    0,        kb(0x7F), kb(0x81), kb(0x80), kb(0x66), kb(0x67), 0,        kb(0x48),  // 112-119: - Mute VolDn VolUp Power KP= - Pause
    0,        kb(0x85), kb(0x90), kb(0x91), kb(0x89), kb(0xE3), kb(0xE7), kb(0x65),  // 120-127: - KP, Hangeul Hanja Yen LMeta RMeta Compose
};

}  // namespace

namespace KeyCodeTables {

quint32 evdevToHid(int code) {
    if (code >= 0 && code < int(kEvdevLow.size())) return kEvdevLow[size_t(code)];
    switch (code) {
    case 128: return kb(0x78);  // Stop
    case 129: return kb(0x79);  // Again
    case 131: return kb(0x7A);  // Undo
    case 133: return kb(0x7C);  // Copy
    case 134: return kb(0x74);  // Open
    case 135: return kb(0x7D);  // Paste
    case 136: return kb(0x7E);  // Find
    case 137: return kb(0x7B);  // Cut
    case 138: return kb(0x75);  // Help
    case 139: return kb(0x76);  // Menu
    case 142: return 0x00010082u;  // Sleep
    case 164: return 0x000C00CDu;  // Play/Pause
    case 210: return 0x000C0208u;  // Print
    case 0x161: return kb(0x77);  // Select
    default: break;
    }
    if (code >= 183 && code <= 194) return kb(0x68 + quint32(code - 183));  // F13..F24
    return 0;
}

quint32 windowsScanToHid(int scanCode, bool extended, int virtualKey) {
    constexpr int kVkPause = 0x13, kVkSnapshot = 0x2C, kVkMultiply = 0x6A;
    const int code = scanCode & 0xFF;
    // The keys that share a scan code: told apart by the virtual key.
    if (code == 0x45) return virtualKey == kVkPause ? kb(0x48) : kb(0x53);
    if (code == 0x37) {
        if (virtualKey == kVkSnapshot) return kb(0x46);
        if (virtualKey == kVkMultiply) return kb(0x55);
        return extended ? kb(0x46) : kb(0x55);
    }
    if (!extended) {
        if (code == 0x54) return kb(0x46);  // Alt+Print Screen
        if (code >= 0x64 && code <= 0x6F) return kb(0x68 + quint32(code - 0x64));  // F13..F24
        switch (code) {
        case 0x59: return kb(0x67);  // keypad =
        case 0x70: return kb(0x88);  // Katakana/Hiragana
        case 0x73: return kb(0x87);  // Ro
        case 0x79: return kb(0x8A);  // Henkan
        case 0x7B: return kb(0x8B);  // Muhenkan
        case 0x7D: return kb(0x89);  // Yen
        case 0x7E: return kb(0x85);  // keypad ,
        default: break;
        }
        return code <= 0x58 ? evdevToHid(code) : 0;
    }
    switch (code) {
    case 0x1C: return kb(0x58);  // keypad Enter
    case 0x1D: return kb(0xE4);  // Right Control
    case 0x35: return kb(0x54);  // keypad /
    case 0x38: return kb(0xE6);  // Right Alt (AltGr)
    case 0x47: return kb(0x4A);
    case 0x48: return kb(0x52);
    case 0x49: return kb(0x4B);
    case 0x4B: return kb(0x50);
    case 0x4D: return kb(0x4F);
    case 0x4F: return kb(0x4D);
    case 0x50: return kb(0x51);
    case 0x51: return kb(0x4E);
    case 0x52: return kb(0x49);
    case 0x53: return kb(0x4C);
    case 0x5B: return kb(0xE3);  // Left Windows
    case 0x5C: return kb(0xE7);  // Right Windows
    case 0x5D: return kb(0x65);  // Application
    case 0x5F: return 0x00010082u;  // Sleep
    case 0x22: return 0x000C00CDu;  // Play/Pause
    default: return 0;
    }
}

QChar usBaseCharacter(quint32 hid) {
    if ((hid >> 16) != 0x07) return {};
    const quint32 id = hid & 0xFFFF;
    if (id >= 0x04 && id <= 0x1D) return QChar(char16_t('a' + (id - 0x04)));
    if (id >= 0x1E && id <= 0x26) return QChar(char16_t('1' + (id - 0x1E)));
    switch (id) {
    case 0x27: return QChar('0');
    case 0x2C: return QChar(' ');
    case 0x2D: return QChar('-');
    case 0x2E: return QChar('=');
    case 0x2F: return QChar('[');
    case 0x30: return QChar(']');
    case 0x31: return QChar('\\');
    case 0x33: return QChar(';');
    case 0x34: return QChar('\'');
    case 0x35: return QChar('`');
    case 0x36: return QChar(',');
    case 0x37: return QChar('.');
    case 0x38: return QChar('/');
    default: return {};
    }
}

char32_t deadKeyCharacter(quint32 keysym) {
    // The spacing forms of the dead accents, by keysym from dead_grave (0xfe50) on.
    static constexpr char32_t kSpacing[] = {
        U'`', U'\u00B4', U'^', U'~', U'\u00AF', U'\u02D8', U'\u02D9', U'\u00A8',   // grave ... diaeresis
        U'\u02DA', U'\u02DD', U'\u02C7', U'\u00B8', U'\u02DB', U'\u037A',          // ring ... iota
        U'\u309B', U'\u309C',                                                         // kana voiced marks
    };
    if (keysym < 0xfe50 || keysym >= 0xfe50 + std::size(kSpacing)) return 0;
    return kSpacing[keysym - 0xfe50];
}

}  // namespace KeyCodeTables
