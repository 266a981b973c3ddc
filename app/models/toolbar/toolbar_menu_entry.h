#pragma once
// One entry of an opened toolbar menu as the menus build it: an entry record (text, toggle,
// radio), a divider, a submenu holding entries of its own, or a slot that the ui fills with a
// widget of its own (the custom-size row of the resolution submenu, the plugin items, the
// voice-call device radios). The menus are lists of these; the ui turns each into a menu item.

#include "models/toolbar/toolbar_menu_items.h"

#include <QList>
#include <QString>
#include <memory>
#include <variant>

struct ToolbarMenuEntry;
using ToolbarMenuEntries = QList<ToolbarMenuEntry>;

struct TSubmenu {
    QString label;  // translated
    std::shared_ptr<ToolbarMenuEntries> children = std::make_shared<ToolbarMenuEntries>();
};

// A place the ui fills: `slot` names what goes there.
struct TSlot {
    QString slot;
};

struct ToolbarMenuEntry {
    std::variant<TTextMenu, TToggleMenu, TRadioMenu, TSubmenu, TSlot> item;
    QString name;  // a stable name for the widget (object name) and for tests; may be empty

    static ToolbarMenuEntry text(TTextMenu m, QString name = {}) { return {std::move(m), std::move(name)}; }
    static ToolbarMenuEntry toggle(TToggleMenu m, QString name = {}) { return {std::move(m), std::move(name)}; }
    static ToolbarMenuEntry radio(TRadioMenu m, QString name = {}) { return {std::move(m), std::move(name)}; }
    static ToolbarMenuEntry divider() { return {TTextMenu::dividerEntry(), QStringLiteral("divider")}; }
    static ToolbarMenuEntry submenu(QString label, ToolbarMenuEntries children, QString name = {}) {
        TSubmenu s{std::move(label), std::make_shared<ToolbarMenuEntries>(std::move(children))};
        return {std::move(s), std::move(name)};
    }
    static ToolbarMenuEntry slotEntry(QString slot) { return {TSlot{slot}, slot}; }

    bool isDivider() const {
        const auto* t = std::get_if<TTextMenu>(&item);
        return t && t->divider;
    }
    // A short description for tests and logs: "divider", "text:<label>", "toggle:<label>=1",
    // "radio:<label>*" (selected), "submenu:<label>[n]", "slot:<name>"; a disabled item ends in "!".
    QString describe() const;
};

// The descriptions of a list, one per entry.
QStringList describeEntries(const ToolbarMenuEntries& entries);
