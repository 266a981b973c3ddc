#pragma once
// Helpers for the keyboard tests: a settable lock-key state and the recorded key calls as short
// texts.

#include "bridge/scripted_kestrine.h"
#include "platform/keyboard_lock_state.h"

#include <QString>

struct FakeKeyLocks final : KeyboardLockState {
    KeyLocks locks;
    KeyLocks current() const override { return locks; }
};

// A session_input_key call as "name down press alt ctrl shift command" (flags 0 or 1).
inline QString namedKeyText(const ScriptedCall& c) {
    QString line = c.args.value(1).toString();
    for (int i = 2; i < 8; ++i) line += c.args.value(i).toBool() ? QStringLiteral(" 1") : QStringLiteral(" 0");
    return line;
}

// A session_handle_ui_key_event call as "name platformCode positionCode lockModes down".
inline QString rawKeyText(const ScriptedCall& c) {
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(c.args.value(1).toString())
        .arg(c.args.value(2).toInt())
        .arg(c.args.value(3).toInt())
        .arg(c.args.value(4).toInt())
        .arg(c.args.value(5).toBool() ? 1 : 0);
}
