// The readers of what plugins send through the core: the plugin list of "plugin_manager", the
// interface descriptions of "plugin_reload" (into a window's plugin models), the contents of
// "plugin_event" and the recent peers a "native_ui" picker offers.
//
// Input: the first byte picks the reader; the rest is the text.
//
// Checks: a refusal comes with a reason; what is accepted stays within the limits; a description
// written back in its own form reads as the same items; a message box carries exactly its four
// texts.
#include "fuzz_support.h"

#include "models/plugins/native_ui_handler.h"
#include "models/plugins/plugin_manager.h"
#include "models/plugins/plugin_ui_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void checkPluginList(const QString& text) {
    const PluginListRead read = readPluginList(text);
    fuzz::check(read.plugins.size() <= PluginManager::kMaxPlugins, QStringLiteral("too many plugins accepted"));
    for (const auto& [meta, installed] : read.plugins) (void)installed;
    // A clean read of the same text gives the same plugins.
    const PluginListRead again = readPluginList(text);
    fuzz::check(again.plugins.size() == read.plugins.size() && again.error == read.error,
                QStringLiteral("a plugin list read differently twice"));
}

QString written(const QList<UiType>& items) {
    QJsonArray list;
    for (const UiType& item : items)
        list.append(QJsonObject{{"t", item.kind == UiType::Kind::Button ? "Button" : "Checkbox"},
                                {"c", QJsonObject{{"key", item.key}, {"text", item.text}}}});
    return QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
}

void checkDescription(const QString& text, PluginUiModels& models) {
    QString error;
    const std::optional<QList<UiType>> items = readPluginUi(QJsonValue(text), &error);
    fuzz::check(items.has_value() || !error.isEmpty(), QStringLiteral("a description refused without a reason"));
    if (items) {
        fuzz::check(items->size() <= plugin_limits::kMaxItems, QStringLiteral("too many items accepted"));
        for (const UiType& item : *items)
            fuzz::check(item.key.size() <= plugin_limits::kMaxItemText && item.text.size() <= plugin_limits::kMaxItemText,
                        QStringLiteral("an item text beyond the limit"));
        const std::optional<QList<UiType>> again = readPluginUi(QJsonValue(written(*items)), &error);
        fuzz::check(again && *again == *items, QStringLiteral("a description changed when written back"));
    }
    // Into the window's models, under a location and id taken from the text.
    const QString location = text.left(3);
    models.handleReloading(QJsonObject{{"name", "plugin_reload"}, {"id", text.left(1)}, {"location", location}, {"ui", text}});
    if (const auto model = models.locationModel(location))
        for (const auto& [id, plugin] : model->pluginModels())
            fuzz::check(plugin->uiList().size() <= plugin_limits::kMaxItems, QStringLiteral("a plugin grew beyond the limit"));
}

void checkPluginEvent(const QString& text) {
    int shown = 0;
    handlePluginEvent(QJsonObject{{"name", "plugin_event"}, {"content", text}}, [&shown](const QJsonObject& box) {
        ++shown;
        fuzz::check(box.size() == 4, QStringLiteral("a message box with other keys"));
        for (const char* key : {"type", "title", "text", "link"})
            fuzz::check(box.value(QLatin1String(key)).isString(), QStringLiteral("a message box value that is not a text"));
    });
    fuzz::check(shown <= 1, QStringLiteral("one event showed several boxes"));
}

void checkRecentPeers(const QString& text) {
    QString error;
    const std::optional<QList<RecentPeer>> peers = readRecentPeers(text, &error);
    fuzz::check(peers.has_value() || !error.isEmpty(), QStringLiteral("recent peers refused without a reason"));
    // The answer of a pick of all of them is JSON with the same ids.
    if (!peers) return;
    QStringList ids;
    for (const RecentPeer& p : *peers) ids << p.id;
    const QJsonDocument answer = QJsonDocument::fromJson(selectPeersAnswer(ids));
    fuzz::check(answer.object().value(QStringLiteral("peers")).toArray() == QJsonArray::fromStringList(ids),
                QStringLiteral("the answer does not carry the chosen ids"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    static PluginUiModels models;
    fuzz::Input in(data, size);
    const uint8_t reader = in.byte();
    const QString text = QString::fromUtf8(in.rest());
    switch (reader % 4) {
    case 0: checkPluginList(text); break;
    case 1: checkDescription(text, models); break;
    case 2: checkPluginEvent(text); break;
    default: checkRecentPeers(text); break;
    }
    return 0;
}
