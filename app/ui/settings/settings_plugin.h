#pragma once
// The Plugin tab: every time it is built it asks the core to reload the plugin list; the plugin
// manager fills the list from the core's plugin events, and the tab shows one card per plugin
// in the manager's order. A card lives as long as its plugin: a change of the manager adds and
// drops cards and orders them, and a change of one plugin rebuilds only its card. An empty list
// shows an empty page.

#include "ui/settings/settings_tab_page.h"

#include <QHash>
#include <QPointer>

class DesktopSettingsCard;
class PluginInfo;
class QVBoxLayout;

// The cards of the window's plugin manager, kept in step with it.
class PluginCardList : public QWidget {
    Q_OBJECT
public:
    explicit PluginCardList(WindowContext& ctx, QWidget* parent = nullptr);

private:
    void relist();
    QPointer<WindowContext> _ctx;
    QVBoxLayout* _column;
    QHash<const PluginInfo*, QPointer<DesktopSettingsCard>> _cards;
};

class PluginSettingsTab : public SettingsTabPage {
    Q_OBJECT
public:
    explicit PluginSettingsTab(WindowContext& ctx, QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout* column) override;
};
