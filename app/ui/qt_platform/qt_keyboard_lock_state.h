#pragma once
// The keyboard's lock keys as the desktop reports them: the keyboard LEDs on X11, GetKeyState on
// Windows; all off on other platforms (the offscreen one among them).

#include "platform/keyboard_lock_state.h"

class QtKeyboardLockState final : public KeyboardLockState {
public:
    KeyLocks current() const override;
};
