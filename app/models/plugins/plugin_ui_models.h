#pragma once
// What plugins show in the interface: the buttons and check boxes they describe for named
// places (plugin locations), the option values their check boxes show, and the messages a click
// sends back. One store per window (its instance registry); descriptions and values live as
// long as the window.
//
// Descriptions come from outside and are read strictly: an unknown "t" is skipped, a value of
// the wrong type or a description beyond the size limits drops the whole description.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class WindowContext;

namespace plugin_location {
inline const QString kRemoteToolbarDisplay = QStringLiteral("client|remote|toolbar|display");
inline const QString kSettingsPlugin = QStringLiteral("host|main|settings|plugin");
}  // namespace plugin_location

// One described item.
struct UiType {
    enum class Kind { Button, Checkbox };
    Kind kind = Kind::Button;
    QString key;
    QString text;
    bool operator==(const UiType&) const = default;
};

// A description ("ui" of "plugin_reload") read strictly: the items (possibly none, when every
// element had another kind), or nothing with the reason in `error`.
std::optional<QList<UiType>> readPluginUi(const QJsonValue& ui, QString* error);

// Limits on descriptions; beyond them a description is refused.
namespace plugin_limits {
constexpr qsizetype kMaxUiTextBytes = 256 * 1024;  // the "ui" text
constexpr qsizetype kMaxItems = 200;               // items of one plugin at one location
constexpr qsizetype kMaxItemText = 1024;           // characters of one "c" value
constexpr qsizetype kMaxNameText = 256;            // characters of an id, location, peer or key
constexpr qsizetype kMaxLocations = 64;            // locations of one window
constexpr qsizetype kMaxPluginsPerLocation = 256;  // plugins with items at one location
constexpr qsizetype kMaxOptionValue = 4096;        // characters of one option value
}  // namespace plugin_limits

// The items of one plugin at one location, in order.
class PluginModel : public QObject {
    Q_OBJECT
public:
    const QList<UiType>& uiList() const { return _uiList; }
    // An item replaces every present item of the same key in place; one with a new key is
    // appended. Then notifies.
    void add(const QList<UiType>& items);

Q_SIGNALS:
    void changed();

private:
    QList<UiType> _uiList;
};

// The plugins of one location: plugin id -> its items, in insertion order.
class LocationModel : public QObject {
    Q_OBJECT
public:
    const std::vector<std::pair<QString, std::shared_ptr<PluginModel>>>& pluginModels() const { return _models; }
    std::shared_ptr<PluginModel> find(const QString& id) const;
    void add(const QString& id, const QList<UiType>& items);
    // Drops the plugin's entry; notifies in every case.
    void remove(const QString& id);

Q_SIGNALS:
    void changed();

private:
    std::vector<std::pair<QString, std::shared_ptr<PluginModel>>> _models;
};

// One option value of a plugin: none until the plugin sends one.
class OptionModel : public QObject {
    Q_OBJECT
public:
    std::optional<QString> value;
    static QString key(const QString& location, const QString& id, const QString& peer, const QString& key);

Q_SIGNALS:
    void changed();
};

// The window's plugin interface state.
class PluginUiModels : public QObject {
    Q_OBJECT
public:
    static inline const QString kTag = QStringLiteral("plugin_ui_models");
    static PluginUiModels& of(WindowContext& ctx);

    // A "plugin_reload" event: {"id", "location", "ui"}.
    void handleReloading(const QJsonObject& evt);
    // A "plugin_option" event: {"location", "id", "peer" (optional), "key", "value"}.
    void handleOption(const QJsonObject& evt);

    void addLocationUi(const QString& location, const QString& id, const QList<UiType>& items);
    std::shared_ptr<LocationModel> locationModel(const QString& location) const;
    // The remote toolbar's display menu location, or null.
    std::shared_ptr<LocationModel> getLocationModel() const { return locationModel(plugin_location::kRemoteToolbarDisplay); }
    // The plugin's items on its settings card, or null.
    std::shared_ptr<PluginModel> getPluginModel(const QString& id) const;
    // Made (with no value) on first use.
    std::shared_ptr<OptionModel> getOptionModel(const QString& location, const QString& id, const QString& peer,
                                                const QString& key);
    // Stores and notifies only when the option's model exists; otherwise the value is dropped.
    void updateOption(const QString& location, const QString& id, const QString& peer, const QString& key,
                      const QString& value);
    // Every location drops the plugin's items (before a plugin is disabled).
    void clearPlugin(const QString& id);

Q_SIGNALS:
    // A location got its model.
    void locationAdded(const QString& location);

private:
    std::vector<std::pair<QString, std::shared_ptr<LocationModel>>> _locationModels;
    std::map<QString, std::shared_ptr<OptionModel>> _optionModels;
};

// The message of a click (MsgFromUi) as JSON text with its keys in their fixed order: "id",
// "name", "location", "key", "value", "action".
QString msgFromUiJson(const QString& id, const QString& name, const QString& location, const QString& key,
                      const QString& value);
// The bytes sent to the plugin: the message as UTF-8.
QByteArray makePluginEvent(WindowContext& ctx, const QString& pluginId, const QString& location, const QString& key,
                           std::optional<bool> value);
// Sends a click to the plugin (not awaited). `value` none for a button.
void sendPluginEvent(WindowContext& ctx, const QString& pluginId, const QString& peerId, const QString& location,
                     const QString& key, std::optional<bool> value);
// The value a check box shows: the option model's, else the core's (per peer, or shared when
// the peer id is empty); none when the core has none or fails ("Failed to get option ...").
std::optional<QString> getPluginOption(WindowContext& ctx, const OptionModel& model, const QString& pluginId,
                                       const QString& peerId, const QString& key);

// A "plugin_event" event: a message box the plugin asks for goes to `msgBox` (the receiving
// session's message-box handling) with "type", "title", "text" and "link".
void handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject&)>& msgBox);
