#pragma once
// The plugin manager: the plugins the core offers and which of them are installed, as the core
// reports them in "plugin_manager" events. One per window (its instance registry); it stores
// nothing of its own. The cards of the Plugin settings tab observe it and each PluginInfo.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class WindowContext;

struct PluginMeta {
    QString id;
    QString name;
    QString version;
    QString description;  // empty when absent
    QString author;
};

class PluginInfo : public QObject {
    Q_OBJECT
public:
    PluginInfo(PluginMeta meta, QString installedVersion, QObject* parent = nullptr)
        : QObject(parent), meta(std::move(meta)), installedVersion(std::move(installedVersion)) {}

    const PluginMeta meta;
    QString installedVersion;  // empty: not installed

    bool installed() const { return !installedVersion.isEmpty(); }
    bool needUpdate() const { return installed() && installedVersion != meta.version; }

    // "finished" or the empty text mark a finished install (the offered version is then the
    // installed one); any other text is the core's progress or error report.
    void setInstall(const QString& message);
    // The empty text marks a finished uninstall.
    void setUninstall(const QString& message);

Q_SIGNALS:
    void changed();
};

// A plugin list as the core sends it (the text of "plugin_list"), read strictly: the plugins
// read until the first fault, and the fault (empty when none).
struct PluginListRead {
    QList<std::pair<PluginMeta, QString>> plugins;  // meta and installed version, in list order
    QString error;
};
PluginListRead readPluginList(const QString& text);

class PluginManager : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("plugin_manager");
    // Limits on what a plugin list may hold; more is refused as a fault.
    static constexpr qsizetype kMaxListBytes = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxPlugins = 1000;

    // The window's manager, made with an empty list on first use.
    static PluginManager& of(WindowContext& ctx);

    // Installed plugins first.
    const QList<std::shared_ptr<PluginInfo>>& plugins() const { return _plugins; }
    PluginInfo* getPlugin(const QString& id) const;

    // A "plugin_manager" event of the core.
    void handleEvent(const QJsonObject& evt);

Q_SIGNALS:
    void changed();

private:
    void handlePluginList(const QString& text);
    void handlePluginInstall(const QString& id, const QString& message);
    void handlePluginUninstall(const QString& id, const QString& message);
    void sortPlugins();

    QList<std::shared_ptr<PluginInfo>> _plugins;
};
