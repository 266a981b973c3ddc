/*
 * Reads the plugin interface descriptions and option events the core sends, keeps them per window,
 * and builds the messages a click sends back. A "plugin_reload" event goes through nameOf and
 * readPluginUi, then through the location, plugin and item limits in handleReloading, and lands in
 * addLocationUi, LocationModel::add and PluginModel::add, giving a tree of location, then plugin
 * id, then items. Option values are kept apart, keyed by location, id, peer and key; updateOption
 * only feeds a model that getOptionModel has already made, so a view must ask for its model before
 * values can reach it.
 */
#include "models/plugins/plugin_ui_models.h"

#include "bridge/kestrine.h"
#include "foundation/ordered_json.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/plugins/plugin_manager.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace {

// Carries the reason a description is refused. optionalText and readItem throw it, and only
// readPluginUi catches it, turning it back into the error text.
class DescriptionFault : public std::runtime_error {
public:
    // The reason travels as UTF-8 in what() and readPluginUi reads it back with fromStdString.
    explicit DescriptionFault(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// An optional text of a "c" object: absent or null is empty; any other type is a fault.
QString optionalText(const QJsonObject& c, const char* key, const QString& where) {
    const QJsonValue v = c.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw DescriptionFault(where + QStringLiteral(": \"%1\" is not a text").arg(QLatin1String(key)));
    // The limit counts the UTF-16 units of the QString, so 1024 is the most a "c" value may hold.
    if (v.toString().size() > plugin_limits::kMaxItemText)
        throw DescriptionFault(where + QStringLiteral(": \"%1\" is too long").arg(QLatin1String(key)));
    return v.toString();
}

// Only key and text are kept. tooltip, action and, for buttons alone, icon are read just to check
// their type and length, so a number there still drops the whole description.
UiType readItem(UiType::Kind kind, const QJsonValue& content, const QString& where) {
    if (!content.isObject()) throw DescriptionFault(where + QStringLiteral(": \"c\" is not an object"));
    const QJsonObject c = content.toObject();
    UiType item;
    item.kind = kind;
    // An absent key becomes the empty key. PluginModel::add then treats two key-less items as the
    // same item: of two key-less buttons in one description, the second replaces the first.
    item.key = optionalText(c, "key", where);
    item.text = optionalText(c, "text", where);
    optionalText(c, "tooltip", where);
    optionalText(c, "action", where);
    if (kind == UiType::Kind::Button) optionalText(c, "icon", where);
    return item;
}

// A text value of an event that names something (id, location, peer, key).
std::optional<QString> nameOf(const QJsonObject& evt, const char* key, QString* why) {
    const QJsonValue v = evt.value(QLatin1String(key));
    if (!v.isString()) {
        *why = QStringLiteral("\"%1\" is %2").arg(QLatin1String(key), v.isUndefined() ? QStringLiteral("missing")
                                                                                       : QStringLiteral("not a text"));
        return std::nullopt;
    }
    if (v.toString().size() > plugin_limits::kMaxNameText) {
        *why = QStringLiteral("\"%1\" is too long").arg(QLatin1String(key));
        return std::nullopt;
    }
    return v.toString();
}

}  // namespace

// The "ui" value must be a text that itself holds a JSON list. The size limit counts characters of
// that text before it is turned into UTF-8 for the parser.
std::optional<QList<UiType>> readPluginUi(const QJsonValue& ui, QString* error) {
    try {
        if (!ui.isString()) throw DescriptionFault(QStringLiteral("\"ui\" is not a text"));
        const QString text = ui.toString();
        if (text.size() > plugin_limits::kMaxUiTextBytes)
            throw DescriptionFault(QStringLiteral("\"ui\" is too long (%1 characters)").arg(text.size()));
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
        if (parse.error != QJsonParseError::NoError)
            throw DescriptionFault(parse.errorString() + QStringLiteral(" at offset %1").arg(parse.offset));
        if (!doc.isArray()) throw DescriptionFault(QStringLiteral("\"ui\" is not a JSON list"));
        const QJsonArray elements = doc.array();
        QList<UiType> items;
        // The index in "where" counts every element, skipped ones too, so a fault names the
        // element's place in the list.
        for (qsizetype i = 0; i < elements.size(); ++i) {
            const QString where = QStringLiteral("element %1").arg(i);
            if (!elements.at(i).isObject()) throw DescriptionFault(where + QStringLiteral(": not an object"));
            const QJsonObject element = elements.at(i).toObject();
            const QJsonValue t = element.value(QLatin1String("t"));
            // Comparing whole QJsonValues lets a "t" that is not a text fall through to the skip
            // branch instead of failing.
            if (t == QJsonValue(QStringLiteral("Button"))) {
                items.append(readItem(UiType::Kind::Button, element.value(QLatin1String("c")), where));
            } else if (t == QJsonValue(QStringLiteral("Checkbox"))) {
                items.append(readItem(UiType::Kind::Checkbox, element.value(QLatin1String("c")), where));
            } else {
                // The unknown kind is cut to 64 characters so the log line stays short.
                const QString kind = t.isString() ? t.toString().left(64) : QStringLiteral("(not a text)");
                qDebug().noquote() << QStringLiteral("Plugin description: skipped an item of unknown kind \"%1\"").arg(kind);
                continue;
            }
            // The count is checked after each append, and skipped elements never reach it, so the
            // 201st Button or Checkbox refuses the description. Merging by key happens later and
            // is not counted here.
            if (items.size() > plugin_limits::kMaxItems)
                throw DescriptionFault(QStringLiteral("more than %1 items").arg(plugin_limits::kMaxItems));
        }
        return items;
    } catch (const DescriptionFault& fault) {
        // error may be null; the fault is then dropped and only the nullopt tells of it.
        if (error) *error = QString::fromStdString(fault.what());
        return std::nullopt;
    }
}

// ---- PluginModel, LocationModel, OptionModel ----

void PluginModel::add(const QList<UiType>& items) {
    for (const UiType& item : items) {
        bool replaced = false;
        for (UiType& present : _uiList) {
            if (present.key != item.key) continue;
            present = item;
            replaced = true;
        }
        if (!replaced) _uiList.append(item);
    }
    Q_EMIT changed();
}

std::shared_ptr<PluginModel> LocationModel::find(const QString& id) const {
    for (const auto& [pluginId, model] : _models)
        if (pluginId == id) return model;
    return nullptr;
}

// For a plugin already present, only that PluginModel notifies. LocationModel::changed fires only
// when a new plugin entry is made, after its items are in place, so listeners see it filled.
void LocationModel::add(const QString& id, const QList<UiType>& items) {
    if (std::shared_ptr<PluginModel> model = find(id)) {
        model->add(items);
        return;
    }
    auto model = std::make_shared<PluginModel>();
    model->add(items);
    _models.emplace_back(id, std::move(model));
    Q_EMIT changed();
}

void LocationModel::remove(const QString& id) {
    std::erase_if(_models, [&id](const auto& entry) { return entry.first == id; });
    Q_EMIT changed();
}

// Fields are joined with '|'; a shared option has an empty peer, e.g. ("loc", "p1", "", "k") gives
// "loc|p1||k".
QString OptionModel::key(const QString& location, const QString& id, const QString& peer, const QString& key) {
    return location + QLatin1Char('|') + id + QLatin1Char('|') + peer + QLatin1Char('|') + key;
}

// ---- PluginUiModels ----

PluginUiModels& PluginUiModels::of(WindowContext& ctx) {
    // Returns the window's single store, made by the lambda on the first call.
    return *ctx.registry().findOrPut<PluginUiModels>(kTag, [] { return std::make_unique<PluginUiModels>(); }, /*permanent=*/true);
}

void PluginUiModels::handleReloading(const QJsonObject& evt) {
    // An event without "id" or "location" is ignored without a log line; every other fault below
    // is logged.
    if (!evt.contains(QLatin1String("id")) || !evt.contains(QLatin1String("location"))) return;
    QString error;
    std::optional<QString> id, location;
    std::optional<QList<UiType>> items;
    // The conditions short-circuit, so error holds the first fault found in the order id,
    // location, ui.
    if (!(id = nameOf(evt, "id", &error)) || !(location = nameOf(evt, "location", &error)) ||
        !(items = readPluginUi(evt.value(QLatin1String("ui")), &error))) {
        qDebug().noquote() << QStringLiteral("Failed handleReloading, json decode of ui, ") + error + QStringLiteral(" ");
        return;
    }
    // An empty description stores nothing and makes no location.
    if (items->isEmpty()) return;
    const std::shared_ptr<LocationModel> existing = locationModel(*location);
    // A new location is refused once 64 exist. A new location needs no merge check, because
    // readPluginUi already kept the description within kMaxItems.
    if (!existing && qsizetype(_locationModels.size()) >= plugin_limits::kMaxLocations) {
        qDebug().noquote() << QStringLiteral("Failed handleReloading, json decode of ui, too many locations ");
        return;
    }
    // A new plugin at an existing location is refused once that location holds 256 plugins; a
    // plugin already there may still update.
    if (existing && !existing->find(*id) && qsizetype(existing->pluginModels().size()) >= plugin_limits::kMaxPluginsPerLocation) {
        qDebug().noquote() << QStringLiteral("Failed handleReloading, json decode of ui, too many plugins at the location ");
        return;
    }
    if (existing) {
        // The items the plugin would hold afterwards, within the limit.
        QList<UiType> after = existing->find(*id) ? existing->find(*id)->uiList() : QList<UiType>();
        // The probe is a throwaway model with no listeners that counts the items after merging by
        // key. E.g. with 190 present and 20 incoming, 5 of them on present keys, the probe holds
        // 205 > 200 and the event is dropped.
        PluginModel probe;
        probe.add(after);
        probe.add(*items);
        if (probe.uiList().size() > plugin_limits::kMaxItems) {
            qDebug().noquote() << QStringLiteral("Failed handleReloading, json decode of ui, more than %1 items ")
                                      .arg(plugin_limits::kMaxItems);
            return;
        }
    }
    addLocationUi(*location, *id, *items);
}

// location, id, key and a text value are required. An absent or null peer means the shared option
// (empty peer); any other peer must pass nameOf.
void PluginUiModels::handleOption(const QJsonObject& evt) {
    QString why;
    std::optional<QString> location, id, key, value;
    if (!(location = nameOf(evt, "location", &why)) || !(id = nameOf(evt, "id", &why)) || !(key = nameOf(evt, "key", &why))) {
        qDebug().noquote() << QStringLiteral("Failed to handle a plugin option: ") + why;
        return;
    }
    const QJsonValue v = evt.value(QLatin1String("value"));
    if (!v.isString() || v.toString().size() > plugin_limits::kMaxOptionValue) {
        qDebug().noquote() << QStringLiteral("Failed to handle a plugin option: \"value\" is %1")
                                  .arg(v.isString() ? QStringLiteral("too long") : QStringLiteral("not a text"));
        return;
    }
    QString peer;
    const QJsonValue p = evt.value(QLatin1String("peer"));
    if (!p.isUndefined() && !p.isNull()) {
        std::optional<QString> given = nameOf(evt, "peer", &why);
        if (!given) {
            qDebug().noquote() << QStringLiteral("Failed to handle a plugin option: ") + why;
            return;
        }
        peer = *given;
    }
    // The value is lost unless getOptionModel already made a model for this location, id, peer and
    // key.
    updateOption(*location, *id, peer, *key, v.toString());
}

// No limits are checked here; handleReloading applies them before calling. A new location is
// filled before locationAdded fires, so a listener finds its items.
void PluginUiModels::addLocationUi(const QString& location, const QString& id, const QList<UiType>& items) {
    std::shared_ptr<LocationModel> model = locationModel(location);
    if (!model) {
        model = std::make_shared<LocationModel>();
        _locationModels.emplace_back(location, model);
        model->add(id, items);
        Q_EMIT locationAdded(location);
        return;
    }
    model->add(id, items);
}

std::shared_ptr<LocationModel> PluginUiModels::locationModel(const QString& location) const {
    for (const auto& [name, model] : _locationModels)
        if (name == location) return model;
    return nullptr;
}

// Only the settings tab's plugin location is searched.
std::shared_ptr<PluginModel> PluginUiModels::getPluginModel(const QString& id) const {
    const std::shared_ptr<LocationModel> location = locationModel(plugin_location::kSettingsPlugin);
    return location ? location->find(id) : nullptr;
}

std::shared_ptr<OptionModel> PluginUiModels::getOptionModel(const QString& location, const QString& id,
                                                            const QString& peer, const QString& key) {
    // operator[] inserts an empty pointer on first use, which is then filled. No method here
    // removes an entry, so later values reach the model handed out.
    std::shared_ptr<OptionModel>& model = _optionModels[OptionModel::key(location, id, peer, key)];
    if (!model) model = std::make_shared<OptionModel>();
    return model;
}

void PluginUiModels::updateOption(const QString& location, const QString& id, const QString& peer, const QString& key,
                                  const QString& value) {
    // find rather than operator[], so a value for an option nobody watches makes no model.
    const auto it = _optionModels.find(OptionModel::key(location, id, peer, key));
    if (it == _optionModels.end()) return;
    it->second->value = value;
    Q_EMIT it->second->changed();
}

void PluginUiModels::clearPlugin(const QString& id) {
    // A copy: a listener may add a location while this runs.
    const auto locations = _locationModels;
    // Each location notifies, even one that held nothing for this plugin.
    for (const auto& entry : locations) entry.second->remove(id);
}

// ---- messages ----

QString msgFromUiJson(const QString& id, const QString& name, const QString& location, const QString& key,
                      const QString& value) {
    // OrderedJson keeps the keys in the order added; "action" is always sent as the empty text.
    return OrderedJson()
        .add(QStringLiteral("id"), id)
        .add(QStringLiteral("name"), name)
        .add(QStringLiteral("location"), location)
        .add(QStringLiteral("key"), key)
        .add(QStringLiteral("value"), value)
        .add(QStringLiteral("action"), QString())
        .text();
}

QByteArray makePluginEvent(WindowContext& ctx, const QString& pluginId, const QString& location, const QString& key,
                           std::optional<bool> value) {
    const PluginInfo* plugin = PluginManager::of(ctx).getPlugin(pluginId);
    // A plugin unknown to the plugin manager is sent with an empty name.
    const QString name = plugin ? plugin->meta.name : QString();
    // A button (no value) sends the empty text, a check box "1" when ticked and "0" when not.
    const QString v = !value ? QString() : *value ? QStringLiteral("1") : QStringLiteral("0");
    return msgFromUiJson(pluginId, name, location, key, v).toUtf8();
}

void sendPluginEvent(WindowContext& ctx, const QString& pluginId, const QString& peerId, const QString& location,
                     const QString& key, std::optional<bool> value) {
    const QByteArray event = makePluginEvent(ctx, pluginId, location, key, value);
    // The call's task is handed to spawn and not awaited; this catch only sees exceptions thrown
    // while the call is being made.
    try {
        spawn(ctx.core().pluginEvent(pluginId, peerId, event), QStringLiteral("send a plugin event"));
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to send a plugin event: ") + currentExceptionText();
    }
}

std::optional<QString> getPluginOption(WindowContext& ctx, const OptionModel& model, const QString& pluginId,
                                       const QString& peerId, const QString& key) {
    // A value the plugin sent wins over asking the core; the core is asked synchronously
    // otherwise.
    if (model.value) return model.value;
    try {
        return peerId.isEmpty() ? ctx.core().pluginGetSharedOption(pluginId, key)
                                : ctx.core().pluginGetSessionOption(pluginId, peerId, key);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("Failed to get option \"") + key + QStringLiteral("\", ") + currentExceptionText();
        return std::nullopt;
    }
}

void handlePluginEvent(const QJsonObject& evt, const std::function<void(const QJsonObject&)>& msgBox) {
    const QJsonValue content = evt.value(QLatin1String("content"));
    // QJsonValue::toString gives the empty text for a non-text, so the failure log below then
    // shows nothing of the content.
    const QString text = content.toString();
    auto fail = [&text](const QString& why) {
        qDebug().noquote() << QStringLiteral("Json decode plugin event content failed: ") + why + QStringLiteral(", ") +
                                  text.left(2000);
    };
    if (!content.isString()) return fail(QStringLiteral("\"content\" is not a text"));
    if (text.size() > plugin_limits::kMaxUiTextBytes) return fail(QStringLiteral("the content is too long"));
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
    if (parse.error != QJsonParseError::NoError) return fail(parse.errorString());
    if (!doc.isObject()) return fail(QStringLiteral("not a JSON object"));
    const QJsonObject object = doc.object();
    // Content of any kind other than "MsgBox" is ignored without a log line.
    if (object.value(QLatin1String("t")) != QJsonValue(QStringLiteral("MsgBox"))) return;
    const QJsonValue c = object.value(QLatin1String("c"));
    if (!c.isObject()) return fail(QStringLiteral("\"c\" is not an object"));
    QJsonObject box;
    // Each of the four keys is always present in the box: absent or null becomes the empty text,
    // and a non-text drops the whole event.
    for (const char* key : {"type", "title", "text", "link"}) {
        const QJsonValue v = c.toObject().value(QLatin1String(key));
        if (v.isUndefined() || v.isNull()) {
            box.insert(QLatin1String(key), QString());
        } else if (!v.isString()) {
            return fail(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
        } else {
            box.insert(QLatin1String(key), v);
        }
    }
    // An empty msgBox function makes the event a no-op after checking.
    if (msgBox) msgBox(box);
}
