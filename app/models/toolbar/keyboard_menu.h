#pragma once
// The keyboard menu ("Keyboard Settings") and the control menu ("Control Actions") of a session
// toolbar, as entry lists. Both are built afresh at every opening from the session's models and
// the core; they keep nothing.

#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_menu_entry.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

class FFI;

// One keyboard-mode candidate: the mode's name sent to the core and its text key.
struct InputModeMenu {
    QString key;
    QString label;
};
// "legacy", "map", "translate", in that order.
const QList<InputModeMenu>& inputModeMenus();

// The keyboard menu is shown only while the keyboard permission is granted.
bool keyboardMenuShown(const FFI& ffi);

struct KeyboardMenuHooks {
    // Opens the layout-type chooser for the local platform on the session's dialog manager.
    std::function<void(const QString& localPlatform)> showLayoutChooser;
};

// The keyboard menu's entries: mode radios, local keyboard type, input-source radios, a divider,
// "View Mode", a divider, the keyboard toggles and, for Android peers from 1.2.7 on, the mobile
// actions.
QCoro::Task<ToolbarMenuEntries> buildKeyboardMenu(QPointer<FFI> ffi, QString peerId, KeyboardMenuHooks hooks);

// The input sources the core offers ([key, label] pairs); empty for the empty text, a text that
// does not decode (printed "Failed to decode <text>, <error>") or fewer than two pairs.
QList<QPair<QString, QString>> readSupportedInputSources(const QString& text);

// The control menu's entries: a divider for a record flagged so, a text item otherwise.
ToolbarMenuEntries buildControlMenu(ToolbarDialogsRef dialogs, const QString& peerId, FFI& ffi);
