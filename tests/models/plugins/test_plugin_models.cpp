// The plugin manager, plugin descriptions, option values, click messages and native interface
// requests, on a scripted core.
#include "await_task.h"
#include "log_capture.h"
#include "window_core_script.h"

#include "bridge/kestrine_abi.h"
#include "foundation/window_context.h"
#include "models/windows/native_model.h"
#include "models/plugins/native_ui_handler.h"
#include "models/plugins/plugin_events.h"
#include "models/plugins/plugin_manager.h"
#include "models/plugins/plugin_ui_models.h"
#include "ui/window_context_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Turns an array or an object into compact JSON text, the form in which events carry lists and
// descriptions. Any value that is not an array is serialized through toObject.
QString text(const QJsonValue& v) {
    return QString::fromUtf8(v.isArray() ? QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact)
                                         : QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

// Builds one store entry in the shape the manager decodes: a named source, meta with id, display
// name "Name <id>", version and author, and the installed version. An empty installed version
// means not installed, and item("b", "1.0") is installed at 1.0 while 1.1 is offered, so it needs
// an update.
QJsonObject item(const char* id, const char* installed = "", const char* version = "1.1") {
    return QJsonObject{{"source", QJsonObject{{"name", "store"}}},
                       {"meta", QJsonObject{{"id", id}, {"name", QString("Name ") + id}, {"version", version}, {"author", "A"}}},
                       {"installed_version", installed}};
}

// Wraps a list of description items into a plugin_reload event. The items travel as JSON text in
// "ui", not as a nested array, which is the form handleReloading decodes.
QJsonObject ui(const char* id, const char* location, const QJsonArray& items) {
    return QJsonObject{{"name", "plugin_reload"}, {"id", id}, {"location", location}, {"ui", text(items)}};
}

// A description item has its kind under "t" and its content under "c"; the content carries the key
// that merging matches on and the label text.
QJsonObject button(const char* key, const char* label = "b") {
    return QJsonObject{{"t", "Button"}, {"c", QJsonObject{{"key", key}, {"text", label}}}};
}

QJsonObject checkbox(const char* key, const char* label = "c") {
    return QJsonObject{{"t", "Checkbox"}, {"c", QJsonObject{{"key", key}, {"text", label}}}};
}

// Flattens a plugin model's items to "key:text" strings so whole lists compare in one step. A null
// model gives an empty list.
QStringList keys(const PluginModel* model) {
    QStringList out;
    if (model)
        for (const UiType& i : model->uiList()) out << i.key + ":" + i.text;
    return out;
}

// A window on a scripted core.
struct Window {
    // Declared before ctx, so it is built first and destroyed last; ctx keeps a pointer to
    // script.kestrine for its whole life.
    WindowCoreScript script;
    WindowContext ctx;
    Window() {
        // The scripted core is attached before the context is built, so everything built from ctx
        // finds it in place.
        ctx.setCore(&script.kestrine);
        buildWindowContext(ctx);
    }
    // Both accessors look up the instance that belongs to this context, so each Window starts with
    // its own empty manager and models.
    PluginManager& manager() { return PluginManager::of(ctx); }
    PluginUiModels& models() { return PluginUiModels::of(ctx); }
};

// What the test's native callback received.
struct Received {
    int32_t code = -1;
    // The bytes the callback was given, copied out because the caller's buffer does not outlive
    // the call.
    QByteArray data;
    // The length as reported, kept apart from data so the test can check it counts bytes.
    uint64_t len = 0;
    // Whether the byte just past the reported length is zero, that is, whether the answer arrived
    // NUL-terminated.
    bool nul = false;
    void* userData = nullptr;
};
// Global because a plain function pointer carries no captured state; init empties it before every
// test.
QList<Received> gReceived;

// Has the signature of the native callback that answers a peer selection. It copies len bytes,
// reads the byte at data[len] for the terminator check, and returns true.
bool selectPeersCallback(int32_t code, const uint8_t* data, uint64_t len, void* userData) {
    gReceived.append(Received{code, QByteArray(reinterpret_cast<const char*>(data), qsizetype(len)), len, data[len] == 0, userData});
    return true;
}

// The callback's address as an integer, the form in which the core's event carries it in "cb".
quintptr callbackAddress() { return reinterpret_cast<quintptr>(&selectPeersCallback); }

}  // namespace

class TestPluginModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each test starts with no recorded callback answers.
    void init() { gReceived.clear(); }

    // ---- the plugin list ----

    void pluginList_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<bool>("fault");
        // Row inputs: each copy of item("b") breaks one field. A missing meta, a missing installed
        // version, a numeric description, null optionals with an unreadable date, a publish_info
        // that is a string, and a source without a name.
        QJsonObject noMeta = item("b");
        noMeta.remove("meta");
        QJsonObject noInstalled = item("b");
        noInstalled.remove("installed_version");
        QJsonObject numberDescription = item("b");
        QJsonObject meta = numberDescription["meta"].toObject();
        meta["description"] = 3;
        numberDescription["meta"] = meta;
        QJsonObject nullOptional = item("b");
        meta = nullOptional["meta"].toObject();
        meta["description"] = QJsonValue::Null;
        meta["publish_info"] = QJsonObject{{"last_released", "not a date"}};
        nullOptional["meta"] = meta;
        QJsonObject badPublish = item("b");
        meta = badPublish["meta"].toObject();
        meta["publish_info"] = "2024";
        badPublish["meta"] = meta;
        QJsonObject sourceWithoutName = item("b");
        sourceWithoutName["source"] = QJsonObject{{"url", "x"}};
        // Rows give the list text, the ids expected afterwards, and whether one decode failure is
        // logged. A missing meta is skipped quietly, while other faults stop decoding and keep
        // only the items before the fault.
        QTest::newRow("an item without meta is skipped") << text(QJsonArray{item("a"), noMeta, item("c")})
                                                         << QStringList{"a", "c"} << false;
        QTest::newRow("a missing installed version ends the list")
            << text(QJsonArray{item("a"), noInstalled, item("c")}) << QStringList{"a"} << true;
        QTest::newRow("a description of another type") << text(QJsonArray{item("a"), numberDescription})
                                                       << QStringList{"a"} << true;
        // Null optional fields and an unparseable release date are accepted, so "b" is listed and
        // nothing is logged.
        QTest::newRow("null optionals and an unreadable date") << text(QJsonArray{nullOptional}) << QStringList{"b"} << false;
        QTest::newRow("publish info not an object") << text(QJsonArray{badPublish}) << QStringList{} << true;
        QTest::newRow("a source without a name") << text(QJsonArray{sourceWithoutName}) << QStringList{} << true;
        QTest::newRow("an item that is not an object") << text(QJsonArray{item("a"), 7}) << QStringList{"a"} << true;
        QTest::newRow("not JSON") << "[{" << QStringList{} << true;
        QTest::newRow("not a list") << text(QJsonObject{{"a", 1}}) << QStringList{} << true;
        // One byte over kMaxListBytes is refused as a whole, before any parsing.
        QTest::newRow("absurd size") << QString(PluginManager::kMaxListBytes + 1, QLatin1Char(' ')) << QStringList{} << true;
    }
    void pluginList() {
        QFETCH(QString, list);
        QFETCH(QStringList, ids);
        QFETCH(bool, fault);
        Window w;
        // Seeds the list with "old". Since "old" appears in no expected row, every new list, even
        // a failed one, replaces the old list entirely.
        w.manager().handleEvent(QJsonObject{{"name", "plugin_manager"}, {"plugin_list", text(QJsonArray{item("old")})}});
        // The spy starts after the seed, so it counts only the event under test.
        QSignalSpy changed(&w.manager(), &PluginManager::changed);
        LogCapture log;
        w.manager().handleEvent(QJsonObject{{"name", "plugin_manager"}, {"plugin_list", list}});
        QStringList got;
        for (const auto& p : w.manager().plugins()) got << p->meta.id;
        QCOMPARE(got, ids);
        // One changed signal even when decoding fails, so views refresh to the emptied or
        // shortened list.
        QCOMPARE(changed.count(), 1);  // listeners hear of it in every case
        QCOMPARE(log.linesStartingWith("Failed to decode ").size(), fault ? 1 : 0);
    }

    void installAndUninstallMessages() {
        Window w;
        PluginManager& m = w.manager();
        // The event has no "name"; the manager still reads plugin_list from it.
        m.handleEvent(QJsonObject{{"plugin_list", text(QJsonArray{item("a"), item("b", "1.0"), item("c")})}});
        auto order = [&m] {
            QStringList ids;
            for (const auto& p : m.plugins()) ids << p->meta.id + "=" + p->installedVersion;
            return ids;
        };
        // Installed plugins come first. Here b is installed at 1.0, followed by a and c in list
        // order.
        QCOMPARE(order(), (QStringList{"b=1.0", "a=", "c="}));
        // True because b's installed 1.0 differs from the offered 1.1.
        QVERIFY(m.getPlugin("b")->needUpdate());

        LogCapture log;
        // A progress message is logged but leaves the installed version and the order as they
        // were.
        m.handleEvent(QJsonObject{{"id", "c"}, {"plugin_install", "downloading 40%"}});
        QCOMPARE(order(), (QStringList{"b=1.0", "a=", "c="}));
        // "finished" sets c's installed version to its meta version 1.1 and moves c among the
        // installed, after b.
        m.handleEvent(QJsonObject{{"id", "c"}, {"plugin_install", "finished"}});
        QCOMPARE(order(), (QStringList{"b=1.0", "c=1.1", "a="}));
        QVERIFY(!m.getPlugin("c")->needUpdate());
        // An empty install message also counts as done, so b goes from 1.0 to the offered 1.1.
        m.handleEvent(QJsonObject{{"id", "b"}, {"plugin_install", ""}});
        QCOMPARE(m.getPlugin("b")->installedVersion, QString("1.1"));
        // An uninstall message carrying failure text leaves b installed.
        m.handleEvent(QJsonObject{{"id", "b"}, {"plugin_uninstall", "failed: busy"}});
        QVERIFY(m.getPlugin("b")->installed());
        // An empty uninstall message clears b's installed version. The order of the two
        // uninstalled plugins is not fixed, so they are compared as a set.
        m.handleEvent(QJsonObject{{"id", "b"}, {"plugin_uninstall", ""}});
        const QStringList afterUninstall = order();
        QCOMPARE(afterUninstall.first(), QString("c=1.1"));
        QCOMPARE(QSet<QString>(afterUninstall.begin() + 1, afterUninstall.end()), (QSet<QString>{"a=", "b="}));
        // Both of c's install messages, the progress one and the finished one, were logged.
        QCOMPARE(log.linesStartingWith("Plugin 'c' install msg ").size(), 2);

        // Unknown plugins and unknown events change nothing.
        m.handleEvent(QJsonObject{{"id", "zz"}, {"plugin_install", "finished"}});
        // An install message for an unknown id changes nothing; the snapshot is taken after it to
        // check the next event.
        const QStringList before = order();
        // A manager event with no field it knows logs one failure and keeps the list.
        m.handleEvent(QJsonObject{{"name", "plugin_manager"}, {"what", 1}});
        QCOMPARE(order(), before);
        QCOMPARE(log.linesStartingWith("Failed to handle manager event: ").size(), 1);
    }

    // ---- descriptions ----

    void malformedDescriptions_data() {
        QTest::addColumn<QJsonValue>("ui");
        // The valid button comes first, so each row shows that one bad item's content rejects the
        // whole description.
        auto withC = [](const QJsonObject& c) { return QJsonValue(text(QJsonArray{button("a"), QJsonObject{{"t", "Button"}, {"c", c}}})); };
        QJsonArray many;
        // Builds kMaxItems + 1 items, one over the limit.
        for (int i = 0; i <= plugin_limits::kMaxItems; ++i) many.append(button(qPrintable(QString::number(i))));
        QTest::newRow("ui not a text") << QJsonValue(QJsonArray{button("a")});
        QTest::newRow("not JSON") << QJsonValue("[{\"t\":");
        QTest::newRow("not a list") << QJsonValue(text(button("a")));
        QTest::newRow("element not an object") << QJsonValue("[\"Button\"]");
        QTest::newRow("no content") << QJsonValue(text(QJsonArray{QJsonObject{{"t", "Checkbox"}}}));
        QTest::newRow("tooltip a number") << withC(QJsonObject{{"key", "k"}, {"tooltip", 3}});
        QTest::newRow("key a list") << withC(QJsonObject{{"key", QJsonArray{}}});
        QTest::newRow("icon an object") << withC(QJsonObject{{"icon", QJsonObject{}}});
        QTest::newRow("text too long") << withC(QJsonObject{{"text", QString(plugin_limits::kMaxItemText + 1, 'x')}});
        QTest::newRow("too many items") << QJsonValue(text(many));
        QTest::newRow("ui too long") << QJsonValue(QString(plugin_limits::kMaxUiTextBytes + 1, ' '));
    }
    // Each malformed ui field must log exactly one decode failure and leave the plugin's earlier
    // items untouched.
    void malformedDescriptions() {
        QFETCH(QJsonValue, ui);
        Window w;
        // Loads a valid description first, so the row can show that a rejected reload does not
        // clear it.
        w.models().handleReloading(::ui("p", "host|main|settings|plugin", QJsonArray{button("keep")}));
        LogCapture log;
        QJsonObject evt{{"name", "plugin_reload"}, {"id", "p"}, {"location", "host|main|settings|plugin"}, {"ui", ui}};
        w.models().handleReloading(evt);
        QCOMPARE(log.linesStartingWith("Failed handleReloading, json decode of ui, ").size(), 1);
        // The earlier items of the plugin stay.
        QCOMPARE(keys(w.models().getPluginModel("p").get()), QStringList{"keep:b"});
    }

    void descriptionsMergeByKey() {
        Window w;
        PluginUiModels& m = w.models();
        const char* loc = "client|remote|toolbar|display";
        LogCapture log;
        // Only other kinds: nothing, and no location model either.
        m.handleReloading(ui("p", loc, QJsonArray{QJsonObject{{"t", "Slider"}, {"c", QJsonObject{}}}}));
        QVERIFY(!m.getLocationModel());
        QCOMPARE(log.linesStartingWith("Plugin description: skipped an item of unknown kind \"Slider\"").size(), 1);
        // The item whose "t" is a number is dropped; A, B and C remain in that order.
        m.handleReloading(ui("p", loc, QJsonArray{button("A", "a"), QJsonObject{{"t", 5}}, checkbox("B", "b"), button("C", "c")}));
        QVERIFY(m.getLocationModel());
        QSignalSpy locationChanged(m.getLocationModel().get(), &LocationModel::changed);
        // Merges by key. B is replaced in place, taking text b2 and kind Button in place of
        // Checkbox, D is appended after the existing items, and A and C are kept.
        m.handleReloading(ui("p", loc, QJsonArray{button("B", "b2"), button("D", "d")}));
        const auto model = m.getLocationModel()->find("p");
        QCOMPARE(keys(model.get()), (QStringList{"A:a", "B:b2", "C:c", "D:d"}));
        QCOMPARE(model->uiList().at(1).kind, UiType::Kind::Button);
        // A change to an existing plugin's items is signalled by that plugin's model, not by the
        // location.
        QCOMPARE(locationChanged.count(), 0);  // the plugin's own model notified
        // A second plugin comes after the first; absent names do nothing.
        m.handleReloading(ui("q", loc, QJsonArray{button("A")}));
        // With no "id", the event is ignored, so the location still holds two plugins.
        m.handleReloading(QJsonObject{{"location", loc}, {"ui", text(QJsonArray{button("Z")})}});
        QCOMPARE(m.getLocationModel()->pluginModels().size(), size_t(2));
        QCOMPARE(m.getLocationModel()->pluginModels().back().first, QString("q"));

        // Disabling drops the plugin everywhere and tells every location.
        m.handleReloading(ui("p", "host|main|settings|plugin", QJsonArray{button("S")}));
        QSignalSpy settingsChanged(m.locationModel("host|main|settings|plugin").get(), &LocationModel::changed);
        // Removes p from every location and from the plugin lookup; each location that held p
        // signals once.
        m.clearPlugin("p");
        QVERIFY(!m.getLocationModel()->find("p"));
        QVERIFY(!m.getPluginModel("p"));
        QCOMPARE(settingsChanged.count(), 1);
        // Counts one signal for q's arrival and one for p's removal.
        QCOMPARE(locationChanged.count(), 2);  // q added, p removed
    }

    // What a plugin (or many) may add stays bounded; each refusal is logged.
    void descriptionLimits() {
        Window w;
        PluginUiModels& m = w.models();
        LogCapture log;
        // Offers kMaxLocations + 1 distinct locations. The last one is refused, so
        // loc<kMaxLocations> never exists.
        for (int i = 0; i <= plugin_limits::kMaxLocations; ++i)
            m.handleReloading(ui("p", qPrintable(QString("loc%1").arg(i)), QJsonArray{button("a")}));
        QVERIFY(m.locationModel(QString("loc%1").arg(plugin_limits::kMaxLocations - 1)));
        QVERIFY(!m.locationModel(QString("loc%1").arg(plugin_limits::kMaxLocations)));
        // "p" is already in loc0, so of these kMaxPluginsPerLocation new plugins the last is
        // refused and the count stops at the limit.
        for (int i = 0; i < plugin_limits::kMaxPluginsPerLocation; ++i)  // "p" is there already
            m.handleReloading(ui(qPrintable(QString("p%1").arg(i)), "loc0", QJsonArray{button("a")}));
        QCOMPARE(qsizetype(m.locationModel("loc0")->pluginModels().size()), plugin_limits::kMaxPluginsPerLocation);
        // Items that merging would add beyond the limit are refused as a whole.
        QJsonArray half;
        // Each list alone holds kMaxItems / 2 + 1 items and fits, but merging the two, with all
        // keys distinct, would give at least kMaxItems + 1. With kMaxItems 100, for example, 51 +
        // 51 = 102.
        for (int i = 0; i < plugin_limits::kMaxItems / 2 + 1; ++i) half.append(button(qPrintable(QString("x%1").arg(i))));
        QJsonArray other;
        for (int i = 0; i < plugin_limits::kMaxItems / 2 + 1; ++i) other.append(button(qPrintable(QString("y%1").arg(i))));
        m.handleReloading(ui("big", "loc1", half));
        // Refused as a whole: "big" keeps exactly the first list's items.
        m.handleReloading(ui("big", "loc1", other));
        QCOMPARE(m.locationModel("loc1")->find("big")->uiList().size(), half.size());
        // Counts three refusals logged: the extra location, the extra plugin, and the merge past
        // the item limit.
        QCOMPARE(log.linesStartingWith("Failed handleReloading, json decode of ui, ").size(), 3);
    }

    // ---- option values ----

    void optionRoundTrip() {
        Window w;
        PluginUiModels& m = w.models();
        const QString loc = plugin_location::kSettingsPlugin;
        // A value for an option no check box has shown is dropped.
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"key", "k"}, {"value", "1"}});
        // Creates the model, still without a value.
        auto model = m.getOptionModel(loc, "p", "", "k");
        QVERIFY(!model->value);
        // The model key joins location, id, peer and key with "|"; an empty peer leaves "||".
        QCOMPARE(OptionModel::key(loc, "p", "", "k"), loc + "|p||k");

        // With the core answering nothing for the shared option, the read yields no value.
        w.script.kestrine.script("plugin_get_shared_option", QVariant());
        QVERIFY(!getPluginOption(w.ctx, *model, "p", "", "k"));
        QSignalSpy changed(model.get(), &OptionModel::changed);
        // Now that the model exists, the value is stored and changed fires once.
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"key", "k"}, {"value", "1"}});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(getPluginOption(w.ctx, *model, "p", "", "k"), std::optional<QString>("1"));
        // Stored values are read without asking the core again.
        QCOMPARE(w.script.kestrine.calls("plugin_get_shared_option").size(), 1);

        // Per peer: the core's answer is not kept, so every read asks again.
        auto peerModel = m.getOptionModel(loc, "p", "123", "k");
        // Per-peer reads ask the session option each time, so both reads below reach the core.
        w.script.kestrine.script("plugin_get_session_option", QStringLiteral("0"));
        QCOMPARE(getPluginOption(w.ctx, *peerModel, "p", "123", "k"), std::optional<QString>("0"));
        QCOMPARE(getPluginOption(w.ctx, *peerModel, "p", "123", "k"), std::optional<QString>("0"));
        QCOMPARE(w.script.kestrine.calls("plugin_get_session_option").size(), 2);
        // The core receives the plugin id, the peer and the key, in that order.
        QCOMPARE(w.script.kestrine.calls("plugin_get_session_option").at(0).args, (QVariantList{"p", "123", "k"}));
        // The "peer" field routes the value to the per-peer model only.
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"peer", "123"}, {"key", "k"}, {"value", "1"}});
        QCOMPARE(peerModel->value, std::optional<QString>("1"));
        QCOMPARE(model->value, std::optional<QString>("1"));  // the shared one is another option

        // Events without their texts change nothing; a failing core hides the value.
        LogCapture log;
        // One row each for a missing key, a numeric peer and a numeric value. Each logs one
        // failure and leaves the stored "1".
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"peer", "123"}, {"value", "0"}});
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"peer", 5}, {"key", "k"}, {"value", "0"}});
        m.handleOption(QJsonObject{{"location", loc}, {"id", "p"}, {"peer", "123"}, {"key", "k"}, {"value", 0}});
        QCOMPARE(peerModel->value, std::optional<QString>("1"));
        QCOMPARE(log.linesStartingWith("Failed to handle a plugin option: ").size(), 3);
        auto other = m.getOptionModel(loc, "p", "123", "other");
        // When the core fails, the read yields no value and logs the option key.
        w.script.kestrine.scriptFailure("plugin_get_session_option", "E", "no such plugin");
        QVERIFY(!getPluginOption(w.ctx, *other, "p", "123", "other"));
        QCOMPARE(log.linesStartingWith("Failed to get option \"other\", ").size(), 1);
    }

    // ---- click messages ----

    void clickMessages() {
        Window w;
        // Lists "p" so that makePluginEvent can look up its display name.
        w.manager().handleEvent(QJsonObject{{"plugin_list", text(QJsonArray{item("p")})}});
        // Keys in their fixed order; the plugin's name from the manager.
        QCOMPARE(QString::fromUtf8(makePluginEvent(w.ctx, "p", "loc", "k", std::nullopt)),
                 QString(R"({"id":"p","name":"Name p","location":"loc","key":"k","value":"","action":""})"));
        // true becomes "1" and false becomes "0".
        QCOMPARE(QJsonDocument::fromJson(makePluginEvent(w.ctx, "p", "loc", "k", true)).object()["value"].toString(), QString("1"));
        QCOMPARE(QJsonDocument::fromJson(makePluginEvent(w.ctx, "p", "loc", "k", false)).object()["value"].toString(), QString("0"));
        // A plugin that is not listed sends an empty name.
        QCOMPARE(QJsonDocument::fromJson(makePluginEvent(w.ctx, "gone", "loc", "k", true)).object()["name"].toString(), QString());

        // Text outside ASCII arrives unchanged, as UTF-8.
        const QString key = QStringLiteral("visão-😀-€");
        const QByteArray bytes = makePluginEvent(w.ctx, "p", "loc", key, true);
        QVERIFY(bytes.contains(key.toUtf8()));
        QCOMPARE(QJsonDocument::fromJson(bytes).object()["key"].toString(), key);

        // Scripts the core's plugin_event call so the send completes.
        w.script.kestrine.script("plugin_event", QVariant());
        sendPluginEvent(w.ctx, "p", "peer1", "loc", key, false);
        // The send completes later, so QTRY waits for the call to be recorded.
        QTRY_COMPARE(w.script.kestrine.calls("plugin_event").size(), 1);
        const QVariantList args = w.script.kestrine.calls("plugin_event").at(0).args;
        // The core gets the plugin id and the peer, then the event bytes third.
        QCOMPARE(args.mid(0, 2), (QVariantList{"p", "peer1"}));
        QCOMPARE(QJsonDocument::fromJson(args.at(2).toByteArray()).object()["key"].toString(), key);
    }

    void pluginEventMessageBox() {
        QList<QJsonObject> shown;
        // Collects every message box the handler is asked to show.
        auto handler = [&shown](const QJsonObject& box) { shown << box; };
        auto content = [](const QJsonObject& o) { return QJsonObject{{"name", "plugin_event"}, {"content", text(o)}}; };
        handlePluginEvent(content(QJsonObject{{"t", "MsgBox"}, {"c", QJsonObject{{"type", "info"}, {"title", "T"}, {"text", "olá"}}}}),
                          handler);
        QCOMPARE(shown.size(), 1);
        // A missing link is filled with "".
        QCOMPARE(shown.at(0), (QJsonObject{{"type", "info"}, {"title", "T"}, {"text", "olá"}, {"link", ""}}));
        LogCapture log;
        // None of these three reaches the handler: a Toast, content that is not JSON, and a MsgBox
        // with a numeric title. Two of them log a decode failure.
        handlePluginEvent(content(QJsonObject{{"t", "Toast"}, {"c", QJsonObject{{"text", "x"}}}}), handler);
        handlePluginEvent(QJsonObject{{"content", "{not json"}}, handler);
        handlePluginEvent(content(QJsonObject{{"t", "MsgBox"}, {"c", QJsonObject{{"title", 3}}}}), handler);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(log.linesStartingWith("Json decode plugin event content failed: ").size(), 2);
    }

    // ---- native interface requests ----

    void nativeRequestsThatAreNotTaken() {
        Window w;
        NativeUiHandler& h = NativeUiHandler::of(w.ctx);
        // An unknown action or another event name is not taken and returns false.
        QVERIFY(!h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "open_window"}, {"cb", 1}}));
        QVERIFY(!h.onEvent(QJsonObject{{"name", "other"}, {"action", "select_peers"}, {"cb", 1}}));
        // A select_peers request throws when cb is missing, text, fractional, negative or zero,
        // and so does an entry without on_tap_cb.
        QVERIFY_THROWS_EXCEPTION(NativeUiError, h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}}));
        QVERIFY_THROWS_EXCEPTION(NativeUiError,
                                 h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", "12"}}));
        QVERIFY_THROWS_EXCEPTION(NativeUiError,
                                 h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", 1.5}}));
        QVERIFY_THROWS_EXCEPTION(NativeUiError,
                                 h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", -8}}));
        QVERIFY_THROWS_EXCEPTION(NativeUiError,
                                 h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", 0}}));
        QVERIFY_THROWS_EXCEPTION(NativeUiError,
                                 h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "register_ui_entry"}, {"title", "x"}}));
        // Nothing was asked of the core (no picker was prepared).
        QVERIFY(w.script.kestrine.calls().isEmpty());
    }

    void selectPeers() {
        Window w;
        // The second recent peer has only an id, so its alias and platform are missing.
        w.script.kestrine.script(
            "main_load_recent_peers_sync",
            text(QJsonObject{{"peers", QJsonArray{QJsonObject{{"id", "111"}, {"alias", "Office"}, {"platform", "Windows"}},
                                                  QJsonObject{{"id", "Ω22"}}}}}));
        QList<RecentPeer> offered;
        std::function<void(QStringList)> submit;
        NativeUiHandler& h = NativeUiHandler::of(w.ctx);
        // Stands in for the picker window: it keeps the offered peers and the submit function so
        // the test can answer later.
        h.setPeerPicker([&](WindowContext&, QList<RecentPeer> peers, std::function<void(QStringList)> s) {
            offered = peers;
            submit = s;
        });
        // The address travels as a JSON number from the core's text.
        const QByteArray eventText = QByteArray(R"({"name":"native_ui","action":"select_peers","cb":)") +
                                     QByteArray::number(qulonglong(callbackAddress())) + R"(,"user_data":77})";
        QVERIFY(h.onEvent(QJsonDocument::fromJson(eventText).object()));
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered.at(0).alias, QString("Office"));
        // A missing platform becomes an empty text.
        QCOMPARE(offered.at(1).platform, QString());
        // Nothing is answered until the user submits.
        QVERIFY(gReceived.isEmpty());
        submit({"Ω22", "111"});
        // The first submit answers; the second is ignored.
        submit({"111"});  // the request is answered once
        QCOMPARE(gReceived.size(), 1);
        const QByteArray answer = QStringLiteral(R"({"peers":["Ω22","111"]})").toUtf8();
        QCOMPARE(gReceived.at(0).code, 0);
        QCOMPARE(gReceived.at(0).data, answer);
        // "Ω" takes two bytes in UTF-8, so len counts bytes and exceeds the character count.
        QCOMPARE(gReceived.at(0).len, uint64_t(answer.size()));  // bytes, not characters
        // The answer buffer is NUL-terminated after its reported length.
        QVERIFY(gReceived.at(0).nul);
        QCOMPARE(reinterpret_cast<quintptr>(gReceived.at(0).userData), quintptr(77));

        // Nothing chosen: an empty list.
        callSelectPeersCallback(callbackAddress(), {}, 0);
        QCOMPARE(gReceived.at(1).data, QByteArray(R"({"peers":[]})"));
        QCOMPARE(gReceived.at(1).len, uint64_t(12));
    }

    void selectPeersWithoutRecentPeers() {
        Window w;
        // An empty answer from the core counts as a failed load.
        w.script.kestrine.script("main_load_recent_peers_sync", QString());
        bool shown = false;
        NativeUiHandler::of(w.ctx).setPeerPicker([&](WindowContext&, QList<RecentPeer>, std::function<void(QStringList)>) { shown = true; });
        LogCapture log;
        // The request is still taken, but the load failure is logged, no picker is shown and
        // nothing is answered.
        QVERIFY(NativeUiHandler::of(w.ctx).onEvent(
            QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", qint64(callbackAddress())}}));
        QVERIFY(!shown);
        QCOMPARE(log.linesStartingWith("load recent peers sync failed.").size(), 1);
        // A numeric peer id makes the list unreadable, so again no picker is shown and no answer
        // is sent.
        w.script.kestrine.script("main_load_recent_peers_sync", QStringLiteral(R"({"peers":[{"id":7}]})"));
        NativeUiHandler::of(w.ctx).onEvent(QJsonObject{{"name", "native_ui"}, {"action", "select_peers"}, {"cb", qint64(callbackAddress())}});
        QVERIFY(!shown);
        QVERIFY(gReceived.isEmpty());
    }

    void registerEntries() {
        Window w;
        NativeUiHandler& h = NativeUiHandler::of(w.ctx);
        // Two entries share the title "Notes": the later one, with callback 6, replaces the
        // earlier one.
        QVERIFY(h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 5}, {"title", "Notes"}}));
        QVERIFY(h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 6}, {"user_data", 1}, {"title", "Notes"}}));
        // An entry without a title is kept under the empty title, so two entries remain.
        QVERIFY(h.onEvent(QJsonObject{{"name", "native_ui"}, {"action", "register_ui_entry"}, {"on_tap_cb", 7}}));
        const auto& entries = PluginUiManager::of(w.ctx).entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).first, QString("Notes"));
        QCOMPARE(entries.at(0).second.onTap, quintptr(6));
        QCOMPARE(entries.at(1).first, QString());
    }

    // Only the core's own event stream reaches the handler of native requests.
    void nativeRequestsOnlyFromTheCoreStream() {
        Window w;
        int ran = 0;
        // Registers a handler that counts its runs, to see which path reaches it.
        w.ctx.platform().registerCoreEventHandler("native_ui", "native_ui", [&ran](QJsonObject) -> QCoro::Task<> {
            ++ran;
            co_return;
        });
        LogCapture log;
        // tryHandle refuses native_ui. It returns false, runs nothing and logs once.
        QVERIFY(!testawait::run(w.ctx.platform().tryHandle(QJsonObject{{"name", "native_ui"}, {"cb", 1}})));
        QCOMPARE(ran, 0);
        QCOMPARE(log.linesStartingWith("Failed to handle \"native_ui\"").size(), 1);
        // The same event arriving through handleGlobalEvent, the core's stream, runs the handler.
        testawait::run(w.ctx.platform().handleGlobalEvent(R"({"name":"native_ui","action":"x"})"));
        QCOMPARE(ran, 1);
    }
};

QTEST_MAIN(TestPluginModels)
#include "test_plugin_models.moc"
