#pragma once
// The session toolbar's menus and buttons as slots of the bar, in the bar's order: the
// mobile-actions button, the monitor menu, the control menu, the display menu, the keyboard
// menu, then chat, voice call, recording and close. Each menu builds its entries at every
// opening from the session (models/display_menu, keyboard_menu, monitor_menu, session_buttons)
// and turns them into the toolbar's item kinds.

#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_menu_entry.h"
#include "ui/toolbar/remote_toolbar.h"

#include <QList>
#include <QPointer>

class ResolutionsMenuModel;
class ToolbarMenu;

// What the ui adds beside plain entries: the widgets of named slots and of the custom
// resolution row.
struct ToolbarEntryWidgets {
    QPointer<ResolutionsMenuModel> resolutions;
    std::function<QWidget*(QWidget* parent)> pluginItems;
};

// Adds the entries to the menu (before `before`, at the end when null).
void addToolbarMenuEntries(ToolbarMenu& menu, const ToolbarMenuEntries& entries, QAction* before,
                           const ToolbarEntryWidgets& widgets = {});

ToolbarMenuSlot mobileActionMenuSlot(FFI* ffi);
ToolbarMenuSlot monitorMenuSlot(const QString& peerId, FFI* ffi);
ToolbarMenuSlot sessionControlMenuSlot(ToolbarDialogsRef dialogs);
ToolbarMenuSlot sessionDisplayMenuSlot(ToolbarDialogsRef dialogs);
ToolbarMenuSlot sessionKeyboardMenuSlot();
ToolbarMenuSlot chatMenuSlot();
ToolbarMenuSlot voiceCallMenuSlot(FFI* ffi);
ToolbarMenuSlot recordMenuSlot();
ToolbarMenuSlot closeMenuSlot();

// Every menu of the bar in its order.
QList<ToolbarMenuSlot> sessionToolbarMenus(const QString& peerId, FFI* ffi, ToolbarDialogsRef dialogs);
