#include "ui/settings/settings_plugin.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/plugins/plugin_manager.h"
#include "ui/plugins/desktop_settings_card.h"

#include <QSet>
#include <QVBoxLayout>
#include <utility>

PluginCardList::PluginCardList(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    setObjectName(QStringLiteral("pluginCardList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    connect(&PluginManager::of(ctx), &PluginManager::changed, this, &PluginCardList::relist);
    relist();
}

// A plugin's card stays while its plugin does (it follows its own plugin's changes); a change of
// the manager only brings cards for new plugins, drops those of gone ones and puts them in order.
void PluginCardList::relist() {
    if (!_ctx) return;
    QHash<const PluginInfo*, QPointer<DesktopSettingsCard>> old = std::exchange(_cards, {});
    const QList<std::shared_ptr<PluginInfo>>& plugins = PluginManager::of(*_ctx).plugins();
    QSet<const PluginInfo*> listed;
    for (const auto& plugin : plugins) listed.insert(plugin.get());
    for (auto it = old.begin(); it != old.end(); ++it) {
        if (listed.contains(it.key()) || !*it) continue;
        _column->removeWidget(*it);
        (*it)->hide();
        (*it)->deleteLater();
    }
    for (int i = 0; i < plugins.size(); ++i) {
        QPointer<DesktopSettingsCard> card = old.value(plugins[i].get());
        if (!card) card = new DesktopSettingsCard(*_ctx, plugins[i], this);
        if (_column->indexOf(card) != i) {
            _column->removeWidget(card);
            _column->insertWidget(i, card);
        }
        _cards.insert(plugins[i].get(), card);
    }
}

PluginSettingsTab::PluginSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsPlugin"));
}

void PluginSettingsTab::build(QVBoxLayout* column) {
    // The core answers with a "plugin_manager" event that the plugin manager handles.
    spawn(_ctx->core().pluginListReload(), QStringLiteral("reload the plugin list"));
    column->addWidget(new PluginCardList(*_ctx));
}
