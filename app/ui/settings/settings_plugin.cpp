#include "ui/settings/settings_plugin.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/plugins/plugin_manager.h"
#include "ui/plugins/desktop_settings_card.h"

#include <QVBoxLayout>

PluginCardList::PluginCardList(WindowContext& ctx, QWidget* parent) : QWidget(parent), _ctx(&ctx) {
    setObjectName(QStringLiteral("pluginCardList"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(16);
    connect(&PluginManager::of(ctx), &PluginManager::changed, this, &PluginCardList::relist);
    relist();
}

void PluginCardList::relist() {
    while (QLayoutItem* item = _column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (!_ctx) return;
    for (const auto& plugin : PluginManager::of(*_ctx).plugins()) _column->addWidget(new DesktopSettingsCard(*_ctx, plugin));
}

PluginSettingsTab::PluginSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsPlugin"));
}

void PluginSettingsTab::build(QVBoxLayout* column) {
    // The core answers with a "plugin_manager" event that the plugin manager handles.
    spawn(_ctx->core().pluginListReload(), QStringLiteral("reload the plugin list"));
    column->addWidget(new PluginCardList(*_ctx));
}
