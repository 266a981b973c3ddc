#pragma once
// Per-peer shared states: small observable facts about one peer that several parts of a
// remote-desktop window read and write (tab bar, remote page, toolbar, session models), kept in
// the window's instance registry under a prefix followed by the peer id. Nobody holds a reference
// to another part for these; every part finds a state by its tag.

#include "foundation/instance_registry.h"
#include "foundation/observable.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class WindowContext;

// Security and route of the connection to a peer; the two texts name one of four icons.
class ConnectionType {
public:
    static inline const QString kInvalid = QStringLiteral("InvalidValueStr");
    Observable<QString> secure{kInvalid};  // "secure" or "insecure"
    Observable<QString> direct{kInvalid};  // "" (direct) or "_relay"

    void setSecure(bool v) { secure.set(v ? QStringLiteral("secure") : QStringLiteral("insecure")); }
    void setDirect(bool v) { direct.set(v ? QString() : QStringLiteral("_relay")); }
    bool isValid() const { return secure.value() != kInvalid && direct.value() != kInvalid; }
};

namespace shared_state {
struct PrivacyMode { using Value = QString; static constexpr const char* prefix = "privacy_mode_"; static constexpr bool resets = false; static Value initial() { return {}; } };
struct BlockInput { using Value = bool; static constexpr const char* prefix = "block_input_"; static constexpr bool resets = true; static Value initial() { return false; } };
struct CurrentDisplay { using Value = int; static constexpr const char* prefix = "current_display_"; static constexpr bool resets = true; static Value initial() { return 0; } };
struct KeyboardEnabled { using Value = bool; static constexpr const char* prefix = "keyboard_enabled_"; static constexpr bool resets = true; static Value initial() { return true; } };
struct ShowRemoteCursor { using Value = bool; static constexpr const char* prefix = "show_remote_cursor_"; static constexpr bool resets = true; static Value initial() { return false; } };
struct ShowRemoteCursorLock { using Value = bool; static constexpr const char* prefix = "show_remote_cursor_lock_"; static constexpr bool resets = true; static Value initial() { return false; } };
struct RemoteCursorMoved { using Value = bool; static constexpr const char* prefix = "remote_cursor_moved_"; static constexpr bool resets = true; static Value initial() { return false; } };
struct Fingerprint { using Value = QString; static constexpr const char* prefix = "fingerprint_"; static constexpr bool resets = true; static Value initial() { return {}; } };
struct UnreadChatCount { using Value = int; static constexpr const char* prefix = "unread_chat_count_"; static constexpr bool resets = true; static Value initial() { return 0; } };
}  // namespace shared_state

// One observable per peer, found by "prefix + peer id".
template <typename Kind>
class PeerState {
public:
    using Value = typename Kind::Value;
    using State = Observable<Value>;

    static QString tag(const QString& peerId) { return QLatin1String(Kind::prefix) + peerId; }

    // Creates the state, or when one is registered resets it to the initial value (a few kinds
    // keep theirs).
    static State* init(InstanceRegistry& registry, const QString& peerId) {
        if (State* existing = find(registry, peerId)) {
            if constexpr (Kind::resets) existing->set(Kind::initial());
            return existing;
        }
        return create(registry, peerId);
    }
    // Registers a new state under the tag, in place of any registered one.
    static State* create(InstanceRegistry& registry, const QString& peerId) {
        return registry.putShared<State>(tag(peerId), std::make_shared<State>(Kind::initial()));
    }
    // Null when nothing is registered: the caller goes on without the state.
    static State* find(const InstanceRegistry& registry, const QString& peerId) {
        return registry.find<State>(tag(peerId));
    }
    static void remove(InstanceRegistry& registry, const QString& peerId) { registry.remove(tag(peerId)); }
    // Writes the value when the state is registered; true when it was.
    static bool setIfPresent(InstanceRegistry& registry, const QString& peerId, Value value) {
        State* s = find(registry, peerId);
        if (s) s->set(std::move(value));
        return s != nullptr;
    }
};

using PrivacyModeState = PeerState<shared_state::PrivacyMode>;
using BlockInputState = PeerState<shared_state::BlockInput>;
using CurrentDisplayState = PeerState<shared_state::CurrentDisplay>;
using KeyboardEnabledState = PeerState<shared_state::KeyboardEnabled>;
using ShowRemoteCursorState = PeerState<shared_state::ShowRemoteCursor>;
using ShowRemoteCursorLockState = PeerState<shared_state::ShowRemoteCursorLock>;
using RemoteCursorMovedState = PeerState<shared_state::RemoteCursorMoved>;
using FingerprintState = PeerState<shared_state::Fingerprint>;
using UnreadChatCountState = PeerState<shared_state::UnreadChatCount>;

// One boolean option of one peer: "peer_{" + key + "}_" + peer id.
class PeerBoolOption {
public:
    using State = Observable<bool>;
    static QString tag(const QString& key, const QString& peerId) {
        return QStringLiteral("peer_{") + key + QStringLiteral("}_") + peerId;
    }
    static State* init(InstanceRegistry& registry, const QString& key, const QString& peerId,
                       const std::function<bool()>& getter);
    static State* create(InstanceRegistry& registry, const QString& key, const QString& peerId,
                         const std::function<bool()>& getter);
    static State* find(const InstanceRegistry& registry, const QString& key, const QString& peerId) {
        return registry.find<State>(tag(key, peerId));
    }
    static void remove(InstanceRegistry& registry, const QString& key, const QString& peerId) {
        registry.remove(tag(key, peerId));
    }
};

class ConnectionTypeState {
public:
    static QString tag(const QString& peerId) { return QStringLiteral("connection_type_") + peerId; }
    // Keeps a registered record as it is.
    static ConnectionType* init(InstanceRegistry& registry, const QString& peerId);
    static ConnectionType* find(const InstanceRegistry& registry, const QString& peerId) {
        return registry.find<ConnectionType>(tag(peerId));
    }
    static void remove(InstanceRegistry& registry, const QString& peerId) { registry.remove(tag(peerId)); }
};

// The states one owner registered: removing through it leaves alone any state that a newer owner
// registered under the same tag meanwhile. It keeps its states alive until it is dropped.
class SharedStatesToken {
public:
    bool isEmpty() const { return _entries.empty(); }
    int size() const { return static_cast<int>(_entries.size()); }
    void add(const QString& tag, std::shared_ptr<void> object) { _entries.emplace_back(tag, std::move(object)); }
    // Removes the entries that still hold this owner's states; the number removed.
    int removeFrom(InstanceRegistry& registry);

private:
    std::vector<std::pair<QString, std::shared_ptr<void>>> _entries;
};

inline const QString kZoomCursorOption = QStringLiteral("zoom-cursor");

// Runs init for the peer's states in their fixed order (resetting registered ones).
SharedStatesToken initSharedStates(InstanceRegistry& registry, const QString& peerId);
// Removes the peer's states in their fixed order (nothing for a state not registered).
void removeSharedStates(InstanceRegistry& registry, const QString& peerId);

// The states of a remote page for its peer. A page built for a peer whose tab is already open (a
// repeated request that the window answers by selecting the existing tab) registers nothing and
// leaves the live session's states as they are; otherwise the page gets fresh states of its own.
// Remove them with the token when the page goes.
SharedStatesToken openPeerSharedStates(WindowContext& ctx, const QString& peerId);
