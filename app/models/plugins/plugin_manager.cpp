/*
 * Keeps the window's list of plugins as the core reports it. handleEvent sorts a "plugin_manager"
 * event into a full list, an install report or an uninstall report. A full list replaces every
 * entry through readPluginList, which checks each item strictly and stops at the first fault. A
 * report updates the one plugin found by its id. After each change the list is re-sorted so
 * installed plugins come first, and listeners get changed.
 */
#include "models/plugins/plugin_manager.h"

#include "foundation/window_context.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <stdexcept>

namespace {

// A fault in a plugin list: what was wrong, where.
class ListFault : public std::runtime_error {
public:
    explicit ListFault(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// An absent or null key throws "missing" and any other non-text throws "not a text", both prefixed
// with where the key sits.
QString requiredText(const QJsonObject& o, const char* key, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) throw ListFault(where + QStringLiteral(": \"%1\" is missing").arg(QLatin1String(key)));
    if (!v.isString()) throw ListFault(where + QStringLiteral(": \"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}

// An optional key: absent or null, else of the given kind.
QJsonValue optional(const QJsonObject& o, const char* key, QJsonValue::Type type, const QString& where) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QJsonValue();
    // The message names only an object or a text, the two kinds that callers ask for.
    if (v.type() != type)
        throw ListFault(where + QStringLiteral(": \"%1\" is not %2")
                                    .arg(QLatin1String(key), type == QJsonValue::Object ? QStringLiteral("an object")
                                                                                         : QStringLiteral("a text")));
    return v;
}

// Only id, name, version, author and description are kept. The other keys are checked for their
// kind and then dropped, so a mistyped one still fails the item.
PluginMeta readMeta(const QJsonObject& o, const QString& where) {
    PluginMeta meta;
    meta.id = requiredText(o, "id", where);
    meta.name = requiredText(o, "name", where);
    meta.version = requiredText(o, "version", where);
    meta.author = requiredText(o, "author", where);
    meta.description = optional(o, "description", QJsonValue::String, where).toString();
    for (const char* key : {"home", "license", "source"}) optional(o, key, QJsonValue::String, where);
    // The publishing dates are read but not kept; an unreadable date stands for 1970.
    optional(o, "publish_info", QJsonValue::Object, where);
    return meta;
}

bool present(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return !v.isUndefined() && !v.isNull();
}

QString shortened(const QString& text) {
    constexpr qsizetype kShown = 2000;
    // Example: a 5000-character text keeps its first 2000 characters, followed by "... (5000
    // characters)".
    return text.size() <= kShown ? text : text.left(kShown) + QStringLiteral("... (%1 characters)").arg(text.size());
}

}  // namespace

void PluginInfo::setInstall(const QString& message) {
    // Only "finished" or an empty message marks the plugin as installed at its listed version. Any
    // other message just notifies listeners.
    if (message == QLatin1String("finished") || message.isEmpty()) installedVersion = meta.version;
    Q_EMIT changed();
}

void PluginInfo::setUninstall(const QString& message) {
    // Only an empty message clears the installed version.
    if (message.isEmpty()) installedVersion.clear();
    Q_EMIT changed();
}

PluginListRead readPluginList(const QString& text) {
    PluginListRead read;
    try {
        // The limit is compared with the text's character count.
        if (text.size() > PluginManager::kMaxListBytes)
            throw ListFault(QStringLiteral("the list is too long (%1 characters)").arg(text.size()));
        QJsonParseError parse{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
        if (parse.error != QJsonParseError::NoError)
            throw ListFault(parse.errorString() + QStringLiteral(" at offset %1").arg(parse.offset));
        if (!doc.isArray()) throw ListFault(QStringLiteral("not a JSON list"));
        const QJsonArray items = doc.array();
        if (items.size() > PluginManager::kMaxPlugins)
            throw ListFault(QStringLiteral("too many plugins (%1)").arg(items.size()));
        // The first fault stops the loop, so plugins read before it stay in the result alongside
        // the error.
        for (qsizetype i = 0; i < items.size(); ++i) {
            const QString where = QStringLiteral("item %1").arg(i);
            if (!items.at(i).isObject()) throw ListFault(where + QStringLiteral(": not an object"));
            const QJsonObject item = items.at(i).toObject();
            // Items without a source or a meta are skipped silently and are not counted as faults.
            if (!present(item, "source") || !present(item, "meta")) continue;
            const QJsonObject source = optional(item, "source", QJsonValue::Object, where).toObject();
            requiredText(source, "name", where + QStringLiteral(" source"));
            for (const char* key : {"url", "description"}) optional(source, key, QJsonValue::String, where + QStringLiteral(" source"));
            const QJsonObject metaObject = optional(item, "meta", QJsonValue::Object, where).toObject();
            PluginMeta meta = readMeta(metaObject, where + QStringLiteral(" meta"));
            // installed_version is required as text, so an item lacking it fails the read even
            // when its source and meta were fine.
            const QString installed = requiredText(item, "installed_version", where);
            optional(item, "invalid_reason", QJsonValue::String, where);
            read.plugins.append({std::move(meta), installed});
        }
    } catch (const ListFault& fault) {
        read.error = QString::fromStdString(fault.what());
    }
    return read;
}

PluginManager& PluginManager::of(WindowContext& ctx) {
    return *ctx.registry().findOrPut<PluginManager>(kTag, [] { return std::make_unique<PluginManager>(); }, /*permanent=*/true);
}

PluginInfo* PluginManager::getPlugin(const QString& id) const {
    // This is a linear search, so with duplicate ids the first in the current order wins. The
    // pointer stays valid only while the list holds the plugin, and handlePluginList replaces the
    // list.
    for (const auto& plugin : _plugins)
        if (plugin->meta.id == id) return plugin.get();
    return nullptr;
}

void PluginManager::handleEvent(const QJsonObject& evt) {
    const QJsonValue id = evt.value(QLatin1String("id"));
    auto textOf = [&evt](const char* key) { return evt.value(QLatin1String(key)); };
    // A plugin_list key takes precedence over the others. A non-text value reads as the empty
    // text, which then fails to parse and leaves the list empty.
    if (evt.contains(QLatin1String("plugin_list"))) {
        handlePluginList(textOf("plugin_list").toString());
        return;
    }
    // Install and uninstall reports need both a text id and a text message; anything else falls
    // through to the log.
    if (evt.contains(QLatin1String("plugin_install")) && evt.contains(QLatin1String("id")) && id.isString() &&
        textOf("plugin_install").isString()) {
        handlePluginInstall(id.toString(), textOf("plugin_install").toString());
        return;
    }
    if (evt.contains(QLatin1String("plugin_uninstall")) && evt.contains(QLatin1String("id")) && id.isString() &&
        textOf("plugin_uninstall").isString()) {
        handlePluginUninstall(id.toString(), textOf("plugin_uninstall").toString());
        return;
    }
    qDebug().noquote() << QStringLiteral("Failed to handle manager event: ") +
                              shortened(QString::fromUtf8(QJsonDocument(evt).toJson(QJsonDocument::Compact)));
}

void PluginManager::handlePluginList(const QString& text) {
    // The old list is dropped before reading. A list with a fault therefore keeps just the items
    // read before it, and an unreadable one leaves none.
    _plugins.clear();
    const PluginListRead read = readPluginList(text);
    for (const auto& [meta, installed] : read.plugins) _plugins.append(std::make_shared<PluginInfo>(meta, installed));
    if (!read.error.isEmpty())
        qDebug().noquote() << QStringLiteral("Failed to decode ") + read.error + QStringLiteral(",  plugin list '") +
                                  shortened(text) + QStringLiteral("'");
    sortPlugins();
    Q_EMIT changed();
}

void PluginManager::handlePluginInstall(const QString& id, const QString& message) {
    qDebug().noquote() << QStringLiteral("Plugin '") + id + QStringLiteral("' install msg ") + shortened(message);
    PluginInfo* plugin = getPlugin(id);
    // A report for an id not in the list is logged and otherwise ignored.
    if (!plugin) return;
    plugin->setInstall(message);
    // Re-sorting is needed because the install state changed, and the grouping depends on it.
    sortPlugins();
    Q_EMIT changed();
}

void PluginManager::handlePluginUninstall(const QString& id, const QString& message) {
    qDebug().noquote() << QStringLiteral("Plugin '") + id + QStringLiteral("' uninstall msg ") + shortened(message);
    PluginInfo* plugin = getPlugin(id);
    if (!plugin) return;
    plugin->setUninstall(message);
    sortPlugins();
    Q_EMIT changed();
}

void PluginManager::sortPlugins() {
    // Installed plugins first; each group keeps its order.
    std::stable_sort(_plugins.begin(), _plugins.end(),
                     [](const auto& a, const auto& b) { return a->installed() && !b->installed(); });
}
