/*
 * Registers, resets and removes the per-peer shared states in the window's instance registry.
 * forEachPeerState lists every state kind with its tag and a maker. The maker either creates a
 * fresh state, replacing a registered one, or inits it, resetting a registered one. registerStates
 * runs the makers and records each tag with the registry's handle in a token, so the owner can
 * later remove exactly the objects it registered. A page whose peer already has an open tab gets
 * an empty token and touches nothing.
 */
#include "models/session/shared_states.h"

#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"

PeerBoolOption::State* PeerBoolOption::init(InstanceRegistry& registry, const QString& key, const QString& peerId,
                                            const std::function<bool()>& getter) {
    if (State* existing = find(registry, key, peerId)) {
        // A registered option is rewritten from the getter, or set to false when there is no
        // getter, rather than replaced, so the pointer already handed out stays the same object.
        existing->set(getter ? getter() : false);
        return existing;
    }
    return create(registry, key, peerId, getter);
}

PeerBoolOption::State* PeerBoolOption::create(InstanceRegistry& registry, const QString& key, const QString& peerId,
                                              const std::function<bool()>& getter) {
    return registry.putShared<State>(tag(key, peerId), std::make_shared<State>(getter ? getter() : false));
}

ConnectionType* ConnectionTypeState::init(InstanceRegistry& registry, const QString& peerId) {
    if (ConnectionType* existing = find(registry, peerId)) return existing;
    // Unlike the peer states, a registered connection type is returned untouched and keeps its
    // secure and direct values.
    return registry.putShared<ConnectionType>(tag(peerId), std::make_shared<ConnectionType>());
}

int SharedStatesToken::removeFrom(InstanceRegistry& registry) {
    int removed = 0;
    // removeIfSame removes a tag only while it still holds this token's object, so a state
    // registered again by a newer page survives and is not counted. The token forgets all its
    // entries either way.
    for (const auto& [tag, object] : _entries) removed += registry.removeIfSame(tag, object) ? 1 : 0;
    _entries.clear();
    return removed;
}

namespace {

// Getter for the zoom-cursor option, which starts false for each peer.
bool zoomCursorDefault() { return false; }

// Every peer state in the fixed order, each made by `make(tag-maker)`.
template <typename Each>
void forEachPeerState(const QString& peerId, Each each) {
    // fresh picks create, which replaces any registered state, over init, which keeps the object
    // and resets its value; privacy mode keeps even its value.
    each(PrivacyModeState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)PrivacyModeState::create(r, peerId) : (void)PrivacyModeState::init(r, peerId);
    });
    each(BlockInputState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)BlockInputState::create(r, peerId) : (void)BlockInputState::init(r, peerId);
    });
    each(CurrentDisplayState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)CurrentDisplayState::create(r, peerId) : (void)CurrentDisplayState::init(r, peerId);
    });
    each(KeyboardEnabledState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)KeyboardEnabledState::create(r, peerId) : (void)KeyboardEnabledState::init(r, peerId);
    });
    each(ShowRemoteCursorState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)ShowRemoteCursorState::create(r, peerId) : (void)ShowRemoteCursorState::init(r, peerId);
    });
    each(ShowRemoteCursorLockState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)ShowRemoteCursorLockState::create(r, peerId)
                     : (void)ShowRemoteCursorLockState::init(r, peerId);
    });
    each(RemoteCursorMovedState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)RemoteCursorMovedState::create(r, peerId) : (void)RemoteCursorMovedState::init(r, peerId);
    });
    each(FingerprintState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)FingerprintState::create(r, peerId) : (void)FingerprintState::init(r, peerId);
    });
    each(PeerBoolOption::tag(kZoomCursorOption, peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)PeerBoolOption::create(r, kZoomCursorOption, peerId, zoomCursorDefault)
                     : (void)PeerBoolOption::init(r, kZoomCursorOption, peerId, zoomCursorDefault);
    });
    each(UnreadChatCountState::tag(peerId), [&](InstanceRegistry& r, bool fresh) {
        return fresh ? (void)UnreadChatCountState::create(r, peerId) : (void)UnreadChatCountState::init(r, peerId);
    });
}

SharedStatesToken registerStates(InstanceRegistry& registry, const QString& peerId, bool fresh) {
    SharedStatesToken token;
    forEachPeerState(peerId, [&](const QString& tag, auto make) {
        make(registry, fresh);
        // The handle is taken after the maker ran, so the token holds the object that is now
        // registered under the tag.
        token.add(tag, registry.handle(tag));
    });
    return token;
}

}  // namespace

SharedStatesToken initSharedStates(InstanceRegistry& registry, const QString& peerId) {
    return registerStates(registry, peerId, false);
}

void removeSharedStates(InstanceRegistry& registry, const QString& peerId) {
    PrivacyModeState::remove(registry, peerId);
    BlockInputState::remove(registry, peerId);
    CurrentDisplayState::remove(registry, peerId);
    ShowRemoteCursorState::remove(registry, peerId);
    ShowRemoteCursorLockState::remove(registry, peerId);
    KeyboardEnabledState::remove(registry, peerId);
    RemoteCursorMovedState::remove(registry, peerId);
    FingerprintState::remove(registry, peerId);
    PeerBoolOption::remove(registry, kZoomCursorOption, peerId);
    UnreadChatCountState::remove(registry, peerId);
}

SharedStatesToken openPeerSharedStates(WindowContext& ctx, const QString& peerId) {
    // An open tab means the live session owns the states; the empty token makes this page's later
    // removal do nothing.
    if (DesktopTabController* tabs = ctx.tabController(); tabs && tabs->indexOf(peerId) >= 0) return {};
    return registerStates(ctx.registry(), peerId, true);
}
