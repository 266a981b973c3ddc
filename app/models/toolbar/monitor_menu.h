#pragma once
// The monitor menu of a session toolbar, without widgets: the display buttons in their row or
// submenu form, the displays map (a small picture of the peer's display layout, 32 pixels high),
// the "Show displays as individual windows" choice and what pressing a display button does. It
// keeps nothing between builds: everything is read from the session at each build.

#include "models/session/peer_info.h"
#include "models/toolbar/toolbar_menu_items.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>

class FFI;

// One box of the displays map.
struct MonitorMapBox {
    QRectF rect;
    int number = 1;  // index + 1
    bool current = false;
    double fontSize = 0;
};

struct DisplaysMap {
    static constexpr double kHeight = 32;
    static constexpr double kMaxWidth = 1000;  // wider maps (displays far apart) are not drawn
    QList<MonitorMapBox> boxes;
    QSizeF size{0, kHeight};  // an empty box 32 high without displays
};

// The map of the displays (each counted at its size divided by its scale) with `current`
// highlighted.
DisplaysMap displaysMapOf(const QList<PeerDisplay>& displays, int current);

class MonitorMenuModel {
public:
    enum class Form { Row, Submenu };
    struct Button {
        int index = 0;  // -1: all displays
        bool selected = false;
        QString tooltip;  // untranslated key; empty in row form
    };

    MonitorMenuModel(QString peerId, QPointer<FFI> ffi);
    FFI* ffi() const { return _ffi; }
    const QString& peerId() const { return _peerId; }

    // The user-default option "show_monitors_toolbar" is "Y".
    bool showMonitorsToolbar() const;
    bool supportIndividualWindows() const;
    // The per-peer current-display state, else the peer information's current display.
    int currentDisplay() const;

    QList<Button> buttons(Form form) const;
    DisplaysMap map() const;
    // The "Show displays as individual windows" checkbox, only with multi-UI support.
    std::optional<TToggleMenu> individualWindowsToggle() const;

    // What a display button does; in submenu form the menu-dismiss behaviour runs first.
    void onPressed(int index, Form form) const;

private:
    QString _peerId;
    QPointer<FFI> _ffi;
};
