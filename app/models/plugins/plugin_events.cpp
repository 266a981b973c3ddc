/*
 * Forwards each plugin event kind from the window's hub to its handler: the plugin manager, the
 * global handlePluginEvent, or the plugin interface models. The manager and models are looked up
 * in the window's registry on each call.
 */
#include "models/plugins/plugin_events.h"

#include "foundation/window_context.h"
#include "models/plugins/plugin_manager.h"
#include "models/plugins/plugin_ui_models.h"

PluginEvents& PluginEvents::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<PluginEvents>(kTag, [&ctx] { return std::make_unique<PluginEvents>(ctx); }, true);
}

void PluginEvents::handleEvent(const QJsonObject& evt) { PluginManager::of(_ctx).handleEvent(evt); }

// The :: prefix picks the global function over this member of the same name.
void PluginEvents::handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject&)>& msgBox) {
    ::handlePluginEvent(evt, msgBox);
}

void PluginEvents::handleReloading(const QJsonObject& evt) { PluginUiModels::of(_ctx).handleReloading(evt); }

void PluginEvents::handleOption(const QJsonObject& evt) { PluginUiModels::of(_ctx).handleOption(evt); }
