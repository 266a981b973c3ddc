#pragma once
// Where the session events of the plugin system go: one hub per window (in its instance
// registry), which the plugin manager connects to.

#include <QJsonObject>
#include <QObject>
#include <QString>

class WindowContext;

class PluginEvents : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("plugin_events");
    // The window's hub, made on first use.
    static PluginEvents& of(WindowContext& ctx);

    void handleEvent(const QJsonObject& evt) { Q_EMIT managerEvent(evt); }
    // A plugin event; a message box it carries goes to `msgBox`.
    void handlePluginEvent(const QJsonObject& evt, const QString& sessionId) { Q_EMIT pluginEvent(evt, sessionId); }
    void handleReloading(const QJsonObject& evt) { Q_EMIT reloading(evt); }
    void handleOption(const QJsonObject& evt) { Q_EMIT option(evt); }

Q_SIGNALS:
    void managerEvent(const QJsonObject& evt);
    void pluginEvent(const QJsonObject& evt, const QString& sessionId);
    void reloading(const QJsonObject& evt);
    void option(const QJsonObject& evt);
};
