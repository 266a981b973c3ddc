#pragma once
// Physical key codes of the desktop platforms turned into USB HID usages (page << 16 | usage id).

#include <QChar>
#include <QtGlobal>

namespace KeyCodeTables {
// A Linux evdev key code (an X11 key code is the evdev code + 8); 0 when unknown.
quint32 evdevToHid(int evdevCode);
// A Windows set-1 scan code: the low byte, `extended` for the 0xE0-prefixed keys, and the
// virtual key, which tells Num Lock from Pause and keypad * from Print Screen; 0 when unknown.
quint32 windowsScanToHid(int scanCode, bool extended, int virtualKey);
// The character of a key of the main block on a US layout without Shift ('a' for the A key), or
// a null character.
QChar usBaseCharacter(quint32 hid);
// The character a dead key stands for when typed on its own (dead_circumflex 0xfe52 is '^'), by its
// X keysym; Qt's dead keys are the same numbers from 0x01001250 on. 0 for any other keysym.
char32_t deadKeyCharacter(quint32 keysym);
}  // namespace KeyCodeTables
