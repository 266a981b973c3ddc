#pragma once
// Plain menus of the toolbar made straight from the entry builders: the control menu (control
// entries), the display menu (view style, image quality, codec, virtual displays, cursor, display
// toggles, privacy mode) and the keyboard menu (keyboard toggles). The bar takes them as slots;
// fuller menus take their place by giving the bar other slots.

#include "models/toolbar_entries.h"
#include "ui/desktop/remote/toolbar/remote_toolbar.h"

#include <QList>

ToolbarMenuSlot controlMenuSlot(ToolbarDialogsRef dialogs);
ToolbarMenuSlot displayMenuSlot(ToolbarDialogsRef dialogs);
ToolbarMenuSlot keyboardMenuSlot();
QList<ToolbarMenuSlot> basicToolbarMenus(ToolbarDialogsRef dialogs);

// The condition of the monitor menu's slot: shown while the peer's privacy mode is off and it has
// more than one display, asked again when either changes.
void setMonitorMenuCondition(ToolbarMenuSlot& slot, FFI& ffi, const QString& peerId);

// Puts the entries of an asynchronous builder where `slot` stands once the builder completes,
// unless the menu was opened again meanwhile.
void addRadiosLater(ToolbarMenu& menu, QCoro::Task<QList<TRadioMenu>> entries, bool dividerAfter = true);
void addTogglesLater(ToolbarMenu& menu, QCoro::Task<QList<TToggleMenu>> entries, bool dividerAfter = true);
