#pragma once
// The Plugin tab: every time it is built it asks the core to reload the plugin list; the plugin
// manager fills the list from the core's plugin events and the tab shows one card per plugin,
// in the manager's order. An empty list shows an empty page.

#include "ui/desktop/pages/settings/settings_tab_page.h"

#include <QList>
#include <functional>

// The cards of the installed and offered plugins; set by the plugin manager when it exists.
struct PluginCardsHook {
    std::function<QList<QWidget*>(WindowContext&)> cards;
    static PluginCardsHook& of(WindowContext& ctx);
};

class PluginSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit PluginSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;
};
