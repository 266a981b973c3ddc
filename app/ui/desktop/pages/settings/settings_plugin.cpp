/*
 * Fills the Plugin tab with plugin cards. `of` finds or creates the window's single hook in its
 * registry. `build` asks the core to reload the plugin list, then appends the widgets returned by
 * the hook's function, in that order.
 */
#include "ui/desktop/pages/settings/settings_plugin.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QVBoxLayout>

PluginCardsHook& PluginCardsHook::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<PluginCardsHook>(
        QStringLiteral("pluginCardsHook"), [] { return std::make_unique<PluginCardsHook>(); }, /*permanent=*/true);
}

PluginSettingsTab::PluginSettingsTab(WindowContext& ctx, QWidget* parent) : SettingsTabPage(ctx, parent) {
    setObjectName(QStringLiteral("settingsPlugin"));
}

void PluginSettingsTab::build(QVBoxLayout* column) {
    // The core answers with a "plugin_manager" event that the plugin manager handles.
    spawn(_ctx->core().pluginListReload(), QStringLiteral("reload the plugin list"));
    const PluginCardsHook& hook = PluginCardsHook::of(*_ctx);
    // With no function set the tab stays empty, though the reload request has already been sent.
    if (!hook.cards) return;
    for (QWidget* card : hook.cards(*_ctx)) column->addWidget(card);
}
