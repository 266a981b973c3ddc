/*
 * Renders toolbar menu entries as short text descriptions for tests and logs; describeEntries
 * applies describe to each entry in list order.
 */
#include "models/toolbar/toolbar_menu_entry.h"

#include <QStringList>

// The divider test comes first because a divider is held as a TTextMenu and would otherwise
// describe as text. TSlot is reached only after every other alternative fails.
QString ToolbarMenuEntry::describe() const {
    if (isDivider()) return QStringLiteral("divider");
    // A following label is read at description time, so the text reflects the current state.
    if (const auto* t = std::get_if<TTextMenu>(&item))
        return QStringLiteral("text:") + t->child.current() + (t->enabled() ? QString() : QStringLiteral("!"));
    if (const auto* t = std::get_if<TToggleMenu>(&item))
        return QStringLiteral("toggle:%1=%2%3").arg(t->label).arg(t->checked() ? 1 : 0).arg(t->enabled() ? "" : "!");
    if (const auto* r = std::get_if<TRadioMenu>(&item))
        return QStringLiteral("radio:") + r->label + (r->selected() ? QStringLiteral("*") : QString()) +
               (r->enabled() ? QString() : QStringLiteral("!"));
    if (const auto* s = std::get_if<TSubmenu>(&item))
        return QStringLiteral("submenu:%1[%2]").arg(s->label).arg(s->children ? s->children->size() : 0);
    return QStringLiteral("slot:") + std::get<TSlot>(item).slot;
}

QStringList describeEntries(const ToolbarMenuEntries& entries) {
    QStringList out;
    for (const ToolbarMenuEntry& e : entries) out << e.describe();
    return out;
}
