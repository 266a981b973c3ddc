#pragma once
// Where the session events of the plugin system go: the session event dispatcher hands every
// "plugin_manager", "plugin_reload", "plugin_option" and "plugin_event" event to the window's
// hub (in its instance registry), which passes it to the window's plugin manager and plugin
// interface models.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>

class WindowContext;

class PluginEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("plugin_events");
    // The window's hub, made on first use.
    static PluginEvents& of(WindowContext& ctx);
    explicit PluginEvents(WindowContext& ctx) : _ctx(ctx) {}

    // "plugin_manager": the plugin list and install and uninstall reports.
    void handleEvent(const QJsonObject& evt);
    // "plugin_event": a message box it carries goes to `msgBox`, the receiving session's
    // message-box handling.
    void handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject&)>& msgBox);
    // "plugin_reload": a plugin's description of its items at one location.
    void handleReloading(const QJsonObject& evt);
    // "plugin_option": an option value a check box shows.
    void handleOption(const QJsonObject& evt);

private:
    WindowContext& _ctx;
};
