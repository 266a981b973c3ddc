/*
 * Reads the Caps, Num and Scroll Lock states at each call. It asks GetKeyState on Windows and the
 * X server's LED mask where XCB is built in; otherwise all stay at their KeyLocks defaults.
 */
#include "ui/qt_platform/qt_keyboard_lock_state.h"

#include <QGuiApplication>

#ifdef Q_OS_WIN
#include <windows.h>
#elif defined(PALLISANT_HAVE_XCB)
#include <cstdlib>
#include <xcb/xcb.h>
#endif

KeyLocks QtKeyboardLockState::current() const {
    KeyLocks locks;
#ifdef Q_OS_WIN
    // The low bit of GetKeyState is the key's toggle state, set while the lock is on.
    locks.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    locks.numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
    locks.scrollLock = (GetKeyState(VK_SCROLL) & 1) != 0;
#elif defined(PALLISANT_HAVE_XCB)
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = app ? app->connection() : nullptr;
    if (!connection) return locks;
    // The keyboard LEDs in the server's default indicator map: Caps Lock, Num Lock, Scroll Lock.
    xcb_get_keyboard_control_reply_t* reply =
        xcb_get_keyboard_control_reply(connection, xcb_get_keyboard_control(connection), nullptr);
    if (!reply) return locks;
    locks.capsLock = (reply->led_mask & 0x1) != 0;
    locks.numLock = (reply->led_mask & 0x2) != 0;
    locks.scrollLock = (reply->led_mask & 0x4) != 0;
    // XCB allocates the reply with malloc, so the caller frees it with free.
    std::free(reply);
#endif
    return locks;
}
