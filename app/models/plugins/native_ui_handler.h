#pragma once
// Requests that native code in the core's process (a plugin) makes of the interface through the
// global event "native_ui": "select_peers" lets the user pick peers from the recent sessions and
// hands the chosen ids to the native callback the request names; "register_ui_entry" registers
// a titled entry for the plugin. One handler per window (its instance registry).
//
// The callback address is a function pointer of the core's process: it is taken only from the
// core's own global event stream (the platform link registers this handler for that stream
// alone), never from links, inter-window messages or peers.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

class WindowContext;

// A request that cannot be served (a missing or mistyped value).
class NativeUiError : public std::runtime_error {
public:
    explicit NativeUiError(const QString& why) : std::runtime_error(why.toStdString()) {}
};

// A recent peer as the picker shows it.
struct RecentPeer {
    QString id;
    QString alias;
    QString platform;
};

// The recent peers of main_load_recent_peers_sync ({"peers": [{"id", "alias", "platform"}]}),
// read strictly; nothing, with the reason, when the text is not of that form.
std::optional<QList<RecentPeer>> readRecentPeers(const QString& text, QString* error);

// The answer of "select_peers": {"peers": ids} as UTF-8 JSON.
QByteArray selectPeersAnswer(const QStringList& ids);

// Calls a "select_peers" callback with the answer in a fresh native buffer (NUL-terminated; the
// length without the NUL) and `userData`, then frees the buffer.
void callSelectPeersCallback(quintptr callback, const QStringList& ids, quintptr userData);

// An entry a plugin registered: its title and the native function of a tap (never called).
struct PluginUiEntry {
    QString title;
    quintptr onTap = 0;
    std::optional<quintptr> userData;
};

// The entries plugins registered, by title in insertion order; no screen of this program shows
// them.
class PluginUiManager : public QObject {
    Q_OBJECT
public:
    static PluginUiManager& of(WindowContext& ctx);
    const QList<std::pair<QString, PluginUiEntry>>& entries() const { return _entries; }
    // Stores the entry under its title, replacing one of the same title.
    void registerEntry(const QString& title, PluginUiEntry entry);

Q_SIGNALS:
    void changed();

private:
    QList<std::pair<QString, PluginUiEntry>> _entries;
};

class NativeUiHandler : public QObject {
    Q_OBJECT
public:
    static NativeUiHandler& of(WindowContext& ctx);
    explicit NativeUiHandler(WindowContext& ctx) : _ctx(ctx) {}

    // Shows the peer picker with the peers and calls `submit` with the chosen ids, in the order
    // chosen, at most once (the ui installs it; it is the picker on the window's dialogs).
    using PeerPicker = std::function<void(WindowContext& ctx, QList<RecentPeer> peers,
                                          std::function<void(QStringList ids)> submit)>;
    void setPeerPicker(PeerPicker picker) { _picker = std::move(picker); }

    // False when the event is not a "native_ui" event with a known action; true once the request
    // is started. Throws NativeUiError, before anything is shown, for a missing or mistyped
    // required value.
    bool onEvent(const QJsonObject& evt);

    void onSelectPeers(quintptr callback, quintptr userData);
    void onRegisterUiEntry(const QString& title, quintptr onTap, std::optional<quintptr> userData);

private:
    WindowContext& _ctx;
    PeerPicker _picker;
};

// Registers the window's handler for the core's "native_ui" events (event and handler name
// "native_ui"); a bad request ends with its reason in the log and nothing shown.
void installNativeUiHandler(WindowContext& ctx);
