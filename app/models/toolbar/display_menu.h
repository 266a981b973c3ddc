#pragma once
// The display menu ("Display Settings") of a session toolbar as an entry list, built afresh at
// every opening in its fixed order: window adjustment, view style, scroll style, image quality,
// codec, resolution, virtual displays, cursor options, display toggles, privacy mode and the
// plugin items (a slot named "plugin_items" that the ui fills). An entry whose source fails is
// left out with its error printed; the others are shown.

#include "models/toolbar/resolution_menu.h"
#include "models/toolbar/screen_adjustor.h"
#include "models/toolbar/toolbar_entries.h"
#include "models/toolbar/toolbar_menu_entry.h"

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

class FFI;

struct DisplayMenuArgs {
    QString peerId;
    QPointer<FFI> ffi;
    QPointer<ScreenAdjustor> adjustor;
    QPointer<ResolutionsMenuModel> resolutions;  // the opened menu's submenu state
    ToolbarDialogsRef dialogs;
};

QCoro::Task<ToolbarMenuEntries> buildDisplayMenu(DisplayMenuArgs args);

// The scroll-style radios ("ScrollAuto", "Scrollbar") for a view style; none unless "original".
// Enabled only while the image overflows the view.
ToolbarMenuEntries scrollStyleEntries(QPointer<FFI> ffi, const QString& viewStyle, const QString& scrollStyle);
