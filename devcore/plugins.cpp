// Simulated plugins of the development core. Nothing is downloaded or run: the plugins are
// described by plugins.json in the state folder, and what the interface changes (installed
// version, enabled state, option values) is kept in plugin_state.json beside it.
//
//   {"plugins": [{
//      "id": "dev.notes", "name": "Notes", "version": "1.1", "author": "Pallisant Labs",
//      "description": "...", "installed_version": "1.0", "enabled": true,
//      "ui": {"host|main|settings|plugin": [{"t": "Checkbox", "c": {"key": "autosave", "text": "..."}}],
//             "client|remote|toolbar|display": [{"t": "Button", "c": {"key": "hello", "text": "Say hello",
//                                                                      "action": "msgbox:Hello from Notes"}}]},
//      "options": {"shared": {"autosave": "1"}, "peers": {"123456789": {"mirror": "0"}}}}]}
//
// plugin_list_reload answers with the list ("plugin_manager" to the main streams); plugin_install
// reports "downloading" and then "finished" (or an uninstall); plugin_sync_ui and enabling send
// the descriptions ("plugin_reload": "host|..." locations to the main streams, "client|..." ones
// to the sessions' windows). A click (plugin_event) on a check box stores the new value and sends
// it back ("plugin_option"); a button whose "action" is "msgbox:<text>" makes the plugin show a
// message box in the peer's sessions, one whose action is "select_peers" asks the main window to
// pick peers ("native_ui", answered to devcore_select_peers_callback), "register_ui_entry:<title>"
// registers an entry.
#include "core.h"
#include "devcore_control.h"
#include "session_peer.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <mutex>

namespace devcore {

namespace {

// The plugin descriptions are read from this file in the core's state folder; each select-peers
// callback appends one record to the received file in the folder noted by the latest select_peers
// request.
const QString kDescriptionFile = QStringLiteral("plugins.json");
const QString kReceivedFile = QStringLiteral("native_ui_received.jsonl");

// Every event posted to windows carries its payload as compact UTF-8 JSON text, so nested objects
// and arrays are flattened to strings with these helpers.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// The description file, read on every use so edits apply at once.
QJsonArray describedPlugins(Core& core) {
    QJsonObject object;
    QString error;
    // A missing or unparsable file is only logged and gives an empty list, so callers see no
    // plugins rather than an error; a file without a "plugins" array also gives an empty array.
    if (!readJsonObjectFile(QDir(core.folder()).filePath(kDescriptionFile), &object, &error)) {
        qDebug().noquote() << "[devcore] Failed to read" << kDescriptionFile << ":" << error;
        return {};
    }
    return object.value(QStringLiteral("plugins")).toArray();
}

// Only existence is tested, so plugin_feature_is_enabled answers true even when the file cannot be
// parsed.
bool hasDescriptionFile(Core& core) { return QFile::exists(QDir(core.folder()).filePath(kDescriptionFile)); }

// Linear search over a fresh read of the file: with duplicate ids the first one wins, and an
// unknown id gives an empty object, which callers test with isEmpty.
QJsonObject described(Core& core, const QString& id) {
    for (const QJsonValue& p : describedPlugins(core))
        if (p.toObject().value(QStringLiteral("id")).toString() == id) return p.toObject();
    return {};
}

// What the interface changed, kept in the state folder.
JsonStore& state(Core& core) {
    // The store and the folder it came from live for the whole program: when the core's folder
    // changes the store is loaded from the new folder, otherwise refresh is called on the loaded
    // store.
    static JsonStore store(QStringLiteral("plugin_state.json"));
    static QString loadedFrom;
    if (loadedFrom != core.folder()) {
        loadedFrom = core.folder();
        store.load(loadedFrom);
    } else {
        store.refresh();
    }
    return store;
}

// A missing section reads as an empty object, so the lookups below fall back to the values in
// plugins.json.
QJsonObject section(Core& core, const QString& name) { return state(core).data().value(name).toObject(); }
// The whole section is replaced and saved at once; callers read a section, change their copy and
// pass it back.
void setSection(Core& core, const QString& name, const QJsonObject& value) {
    state(core).data().insert(name, value);
    state(core).save();
}

// A stored value wins even when it is the empty string written by uninstall, so after an uninstall
// the plugin reads as not installed although plugins.json still gives "installed_version".
QString installedVersion(Core& core, const QJsonObject& plugin) {
    const QString id = plugin.value(QStringLiteral("id")).toString();
    const QJsonObject installed = section(core, QStringLiteral("installed"));
    if (installed.contains(id)) return installed.value(id).toString();
    return plugin.value(QStringLiteral("installed_version")).toString();
}

// With no stored choice and no "enabled" field, toBool(true) makes the plugin count as enabled.
bool enabled(Core& core, const QJsonObject& plugin) {
    const QString id = plugin.value(QStringLiteral("id")).toString();
    const QJsonObject on = section(core, QStringLiteral("enabled"));
    if (on.contains(id)) return on.value(id).toBool();
    return plugin.value(QStringLiteral("enabled")).toBool(true);
}

int toMain(Core& core, const QJsonObject& event) {
    // Only windows whose type is exactly "main" are matched.
    return core.postGlobalEvent([](const QString& type) { return type == QLatin1String("main"); }, compact(event));
}

int toRemoteWindows(Core& core, const QJsonObject& event) {
    // Any window whose type begins with "remote" is matched.
    return core.postGlobalEvent([](const QString& type) { return type.startsWith(QLatin1String("remote")); }, compact(event));
}

int toPeerSessions(Core& core, const QString& peer, const QJsonObject& event) {
    // Adds up what postSessionEvent returns for each of the peer's sessions, so a peer with no
    // session gives 0.
    int reached = 0;
    for (const QString& session : sessionsOfPeer(peer)) reached += core.postSessionEvent(session, compact(event));
    return reached;
}

// The descriptions of an installed, enabled plugin for the main window ("host|" locations) or
// the sessions' windows ("client|").
void sendDescriptions(Core& core, const QJsonObject& plugin, bool main) {
    // Nothing is sent for a plugin with an empty installed version or one that is disabled.
    if (installedVersion(core, plugin).isEmpty() || !enabled(core, plugin)) return;
    const QJsonObject ui = plugin.value(QStringLiteral("ui")).toObject();
    for (auto it = ui.begin(); it != ui.end(); ++it) {
        const bool host = it.key().startsWith(QLatin1String("host|"));
        // Each ui key goes to one side only: "host|" keys when main is true, every other key,
        // "client|" or not, when it is false.
        if (host != main) continue;
        // A ui entry that is already a string is passed on unchanged; an array is compacted, so
        // receivers always get text.
        const QJsonObject event{{"name", "plugin_reload"},
                                {"id", plugin.value(QStringLiteral("id"))},
                                {"location", it.key()},
                                {"ui", it.value().isString() ? it.value().toString() : compact(it.value().toArray())}};
        if (main) toMain(core, event);
        else toRemoteWindows(core, event);
    }
}

// Lookup order is the value stored by the interface, then the options in plugins.json, and only
// string values count, so a number there gives nullopt. With the sample file, peer 123456789 and
// key "mirror" with nothing stored give "0".
std::optional<QString> optionOf(Core& core, const QString& id, const QString& peer, const QString& key) {
    const QJsonObject plugin = described(core, id);
    const QJsonObject options = plugin.value(QStringLiteral("options")).toObject();
    // An empty peer selects the shared options instead of the per-peer ones.
    if (peer.isEmpty()) {
        const QJsonValue stored = section(core, QStringLiteral("shared")).value(id).toObject().value(key);
        if (stored.isString()) return stored.toString();
        const QJsonValue given = options.value(QStringLiteral("shared")).toObject().value(key);
        if (given.isString()) return given.toString();
        return std::nullopt;
    }
    const QJsonValue stored = section(core, QStringLiteral("peers")).value(id).toObject().value(peer).toObject().value(key);
    if (stored.isString()) return stored.toString();
    const QJsonValue given = options.value(QStringLiteral("peers")).toObject().value(peer).toObject().value(key);
    if (given.isString()) return given.toString();
    return std::nullopt;
}

// QJsonObject values are copies, so each nested level is changed and written back into its parent
// up to the section, e.g. peers, then id, then peer, then key.
void storeOption(Core& core, const QString& id, const QString& peer, const QString& key, const QString& value) {
    if (peer.isEmpty()) {
        QJsonObject shared = section(core, QStringLiteral("shared"));
        QJsonObject mine = shared.value(id).toObject();
        mine.insert(key, value);
        shared.insert(id, mine);
        setSection(core, QStringLiteral("shared"), shared);
        return;
    }
    QJsonObject peers = section(core, QStringLiteral("peers"));
    QJsonObject mine = peers.value(id).toObject();
    QJsonObject forPeer = mine.value(peer).toObject();
    forPeer.insert(key, value);
    mine.insert(peer, forPeer);
    peers.insert(id, mine);
    setSection(core, QStringLiteral("peers"), peers);
}

// The "c" object of the plugin's item with the key at the location.
QJsonObject itemOf(const QJsonObject& plugin, const QString& location, const QString& key, QString* kind) {
    const QJsonValue ui = plugin.value(QStringLiteral("ui")).toObject().value(location);
    // A location may hold its items as a JSON string of the array, as sendDescriptions also
    // allows; a string that does not parse to an array gives no items and no match.
    const QJsonArray items = ui.isString() ? QJsonDocument::fromJson(ui.toString().toUtf8()).array() : ui.toArray();
    for (const QJsonValue& item : items) {
        const QJsonObject c = item.toObject().value(QStringLiteral("c")).toObject();
        // The first item whose "c.key" matches wins; when none matches, kind is left as the caller
        // set it and an empty object comes back.
        if (c.value(QStringLiteral("key")).toString() != key) continue;
        *kind = item.toObject().value(QStringLiteral("t")).toString();
        return c;
    }
    return {};
}

void pluginEvent(Core& core, const QString& id, const QString& peer, const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Bytes that do not parse to a JSON object are logged and ignored; missing location, key or
    // value fields read as empty strings.
    if (!doc.isObject()) {
        qDebug().noquote() << "[devcore] Failed to read a plugin event: not a JSON object";
        return;
    }
    const QJsonObject msg = doc.object();
    const QString location = msg.value(QStringLiteral("location")).toString();
    const QString key = msg.value(QStringLiteral("key")).toString();
    const QString value = msg.value(QStringLiteral("value")).toString();
    const QJsonObject plugin = described(core, id);
    QString kind;
    const QJsonObject item = itemOf(plugin, location, key, &kind);
    // A check box value is stored per peer, or shared when the peer is empty, and echoed back: to
    // the main windows for "host|" locations, otherwise to the peer's sessions.
    if (kind == QLatin1String("Checkbox")) {
        storeOption(core, id, peer, key, value);
        const QJsonObject event{{"name", "plugin_option"}, {"location", location}, {"id", id},
                                {"peer", peer},            {"key", key},           {"value", value}};
        if (location.startsWith(QLatin1String("host|"))) toMain(core, event);
        else toPeerSessions(core, peer, event);
        return;
    }
    // An item that was not found gives an empty action, which matches none of the branches, so the
    // click has no effect.
    const QString action = item.value(QStringLiteral("action")).toString();
    // mid(7) removes the seven characters of "msgbox:", so "msgbox:Hello from Notes" shows "Hello
    // from Notes" under the plugin's name as its title.
    if (action.startsWith(QLatin1String("msgbox:"))) {
        const QJsonObject box{{"type", "info"},
                              {"title", plugin.value(QStringLiteral("name")).toString()},
                              {"text", action.mid(7)},
                              {"link", ""}};
        // The message box is nested as compact JSON text inside "content", not as an object.
        const QJsonObject event{{"name", "plugin_event"}, {"content", compact(QJsonObject{{"t", "MsgBox"}, {"c", box}})}};
        toPeerSessions(core, peer, event);
    } else if (action == QLatin1String("select_peers")) {
        postNativeUiRequest(core, QStringLiteral("main"), QJsonObject{{"action", "select_peers"}, {"user_data", 1}});
    } else if (action.startsWith(QLatin1String("register_ui_entry:"))) {
        // mid(18) removes the eighteen characters of "register_ui_entry:", leaving the entry's
        // title.
        postNativeUiRequest(core, QStringLiteral("main"), QJsonObject{{"action", "register_ui_entry"}, {"title", action.mid(18)}});
    }
}

// ---- devcore's native functions ----

std::mutex gReceivedMutex;
// Every callback record is kept here in arrival order for nativeUiReceived, besides the copy
// appended to the file.
QByteArray gReceived;
// Set by each select_peers request; while it is empty, records are kept only in memory.
QString gReceivedFolder;

bool devcoreSelectPeersCallback(int32_t code, const uint8_t* data, uint64_t len, void* userData) {
    // The buffer is the interface's and goes after this call: everything is copied here.
    const QByteArray text = data ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(len)) : QByteArray();
    // The byte at data[len], one past the given length, is read to record whether the buffer ends
    // with a zero byte.
    const bool terminated = data && data[len] == 0;
    QJsonObject record{{"code", code},
                       {"text", QString::fromUtf8(text)},
                       {"len", qint64(len)},
                       {"nul", terminated},
                       {"user_data", qint64(reinterpret_cast<quintptr>(userData))}};
    // One compact object per line, so both the memory copy and the file are JSON Lines.
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    std::lock_guard lock(gReceivedMutex);
    gReceived += line;
    if (!gReceivedFolder.isEmpty()) {
        QFile file(QDir(gReceivedFolder).filePath(kReceivedFile));
        // The file is opened for each record in append mode; if it cannot be opened, only the file
        // copy is lost, and true is still returned.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line);
    }
    return true;
}

// The tap function of a registered entry; the interface never calls it.
void devcoreEntryTapped(void*) { qDebug().noquote() << "[devcore] a plugin entry was tapped"; }

}  // namespace

// Function addresses travel as integers in the event so the interface can call back into devcore.
// Only select_peers and register_ui_entry are known; any other action returns -1 without posting.
int postNativeUiRequest(Core& core, const QString& appType, const QJsonObject& request) {
    const QString action = request.value(QStringLiteral("action")).toString();
    QJsonObject event{{"name", "native_ui"}, {"action", action}};
    if (action == QLatin1String("select_peers")) {
        {
            std::lock_guard lock(gReceivedMutex);
            // Written under the same lock that devcoreSelectPeersCallback takes before it reads
            // the folder.
            gReceivedFolder = core.folder();
        }
        event.insert(QStringLiteral("cb"), qint64(reinterpret_cast<quintptr>(&devcoreSelectPeersCallback)));
    } else if (action == QLatin1String("register_ui_entry")) {
        event.insert(QStringLiteral("on_tap_cb"), qint64(reinterpret_cast<quintptr>(&devcoreEntryTapped)));
        event.insert(QStringLiteral("title"), request.value(QStringLiteral("title")).toString());
    } else {
        return -1;
    }
    // user_data is forwarded only when the request contains it.
    if (request.contains(QStringLiteral("user_data"))) event.insert(QStringLiteral("user_data"), request.value(QStringLiteral("user_data")));
    // An appType of "*" matches every window; any other value must equal the window type exactly.
    return core.postGlobalEvent([&appType](const QString& type) { return appType == QLatin1String("*") || type == appType; },
                                compact(event));
}

QByteArray nativeUiReceived() {
    std::lock_guard lock(gReceivedMutex);
    // Returns a copy of everything received so far; nothing is ever cleared.
    return gReceived;
}

void registerPluginHandlers(QHash<QString, Handler>& h) {
    h["plugin_feature_is_enabled"] = [](Core& core, const Call&) { return Answer::of(hasDescriptionFile(core)); };
    // The list is not returned as the answer but posted to the main windows. Only those of the
    // five metadata keys a plugin actually has are copied, and the installed version includes the
    // stored install state.
    h["plugin_list_reload"] = [](Core& core, const Call&) {
        QJsonArray list;
        for (const QJsonValue& value : describedPlugins(core)) {
            const QJsonObject p = value.toObject();
            QJsonObject meta;
            for (const char* key : {"id", "name", "version", "author", "description"})
                if (p.contains(QLatin1String(key))) meta.insert(QLatin1String(key), p.value(QLatin1String(key)));
            list.append(QJsonObject{{"source", QJsonObject{{"name", "devcore"}, {"url", ""}}},
                                    {"meta", meta},
                                    {"installed_version", installedVersion(core, p)}});
        }
        toMain(core, QJsonObject{{"name", "plugin_manager"}, {"plugin_list", compact(list)}});
        return Answer::of(QJsonValue());
    };
    h["plugin_install"] = [](Core& core, const Call& call) {
        const QString id = call.text(0);
        const QJsonObject plugin = described(core, id);
        QJsonObject installed = section(core, QStringLiteral("installed"));
        // Installing sends "downloading", stores the description's version and sends "finished"
        // all in one call, then pushes only the host descriptions.
        if (call.flag(1)) {
            if (plugin.isEmpty()) {
                toMain(core, QJsonObject{{"name", "plugin_manager"}, {"id", id}, {"plugin_install", "plugin not found"}});
                return Answer::of(QJsonValue());
            }
            toMain(core, QJsonObject{{"name", "plugin_manager"}, {"id", id}, {"plugin_install", "downloading"}});
            installed.insert(id, plugin.value(QStringLiteral("version")).toString());
            setSection(core, QStringLiteral("installed"), installed);
            toMain(core, QJsonObject{{"name", "plugin_manager"}, {"id", id}, {"plugin_install", "finished"}});
            sendDescriptions(core, plugin, true);
        } else {
            // Uninstalling stores an empty version instead of removing the id, which overrides the
            // description's "installed_version".
            installed.insert(id, QString());
            setSection(core, QStringLiteral("installed"), installed);
            toMain(core, QJsonObject{{"name", "plugin_manager"}, {"id", id}, {"plugin_uninstall", ""}});
        }
        return Answer::of(QJsonValue());
    };
    h["plugin_is_enabled"] = [](Core& core, const Call& call) {
        const QJsonObject plugin = described(core, call.text(0));
        // An id not found in plugins.json answers false.
        return Answer::of(!plugin.isEmpty() && enabled(core, plugin));
    };
    h["plugin_enable"] = [](Core& core, const Call& call) {
        QJsonObject on = section(core, QStringLiteral("enabled"));
        // The choice is stored even for ids that plugins.json does not list; enabling pushes both
        // host and client descriptions, while disabling pushes nothing.
        on.insert(call.text(0), call.flag(1));
        setSection(core, QStringLiteral("enabled"), on);
        if (call.flag(1)) {
            const QJsonObject plugin = described(core, call.text(0));
            sendDescriptions(core, plugin, true);
            sendDescriptions(core, plugin, false);
        }
        return Answer::of(QJsonValue());
    };
    h["plugin_sync_ui"] = [](Core& core, const Call& call) {
        // Any first argument other than "main" syncs the sessions' windows.
        const bool main = call.text(0) == QLatin1String("main");
        for (const QJsonValue& p : describedPlugins(core)) sendDescriptions(core, p.toObject(), main);
        return Answer::of(QJsonValue());
    };
    h["plugin_get_shared_option"] = [](Core& core, const Call& call) {
        const std::optional<QString> value = optionOf(core, call.text(0), QString(), call.text(1));
        // A missing option answers JSON null.
        return value ? Answer::of(*value) : Answer::of(QJsonValue());
    };
    h["plugin_get_session_option"] = [](Core& core, const Call& call) {
        const std::optional<QString> value = optionOf(core, call.text(0), call.text(1), call.text(2));
        return value ? Answer::of(*value) : Answer::of(QJsonValue());
    };
    h["plugin_event"] = [](Core& core, const Call& call) {
        QByteArray bytes;
        // The third argument is an array of byte values; each one is cut to a char, which rebuilds
        // the JSON text handed to pluginEvent.
        for (const QJsonValue& b : call.args.at(2).toArray()) bytes.append(char(b.toInt()));
        pluginEvent(core, call.text(0), call.text(1), bytes);
        return Answer::of(QJsonValue());
    };
}

}  // namespace devcore
