#pragma once
// The keyboard-wide lock keys (Caps Lock, Num Lock, Scroll Lock), read when a key is sent rather
// than taken from the key event. KeyboardLockState is the interface; the toolkit's implementation
// reads the keyboard LEDs (XKB on X11, GetKeyState on Windows).

struct KeyLocks {
    bool capsLock = false;
    bool numLock = false;
    bool scrollLock = false;

    // The lock-mode bits the core takes with a raw key: Caps Lock 2, Num Lock 4, Scroll Lock 8.
    int modeBits() const { return (capsLock ? 2 : 0) | (numLock ? 4 : 0) | (scrollLock ? 8 : 0); }
    bool operator==(const KeyLocks&) const = default;
};

class KeyboardLockState {
public:
    virtual ~KeyboardLockState() = default;
    virtual KeyLocks current() const = 0;
};
