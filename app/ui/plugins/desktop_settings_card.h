#pragma once
// The card of one plugin on the Plugin settings tab: name and version with the install,
// update, uninstall and enable or disable buttons, the author and description, and, for an
// installed and enabled plugin, the collapsible "Options" section with the plugin's items for
// the settings location. It rebuilds when its PluginInfo notifies, when the plugin's settings
// items change, and after an enable or disable; every build reads the enabled state anew.

#include <QFrame>
#include <QPointer>
#include <memory>

class PluginInfo;
class QVBoxLayout;
class WindowContext;

class DesktopSettingsCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    DesktopSettingsCard(WindowContext& ctx, std::shared_ptr<PluginInfo> plugin, QWidget* parent = nullptr);

    PluginInfo* plugin() const { return _plugin.get(); }
    bool enabled() const { return _enabled; }
    bool optionsExpanded() const { return _expanded; }
    void setOptionsExpanded(bool expanded);
    void rebuild();

private:
    void build();
    QWidget* optionsSection();
    void watchSettingsLocation();

    QPointer<WindowContext> _ctx;
    std::shared_ptr<PluginInfo> _plugin;
    QVBoxLayout* _column;
    QPointer<QWidget> _content;
    bool _enabled = false;
    bool _expanded = false;
    bool _rebuildQueued = false;
};
