#pragma once
// The last key-down of each modifier key, kept so that the keys can be released when the remote
// view gains or loses keyboard focus: a key whose key-up the view never sees would otherwise stay
// held on the peer.

#include "models/input/key_event.h"

#include <array>
#include <functional>
#include <optional>

class ToReleaseKeys {
public:
    // The slots in release order.
    enum Slot { LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftMeta, RightMeta, Super, SlotCount };

    // Remembers a key-down of a modifier key, whatever other modifiers are held.
    void updateKeyDown(quint64 logicalKey, const KeyEvent& down);
    // Forgets the modifier key of a key-up, whatever other modifiers are held.
    void updateKeyUp(quint64 logicalKey, const KeyEvent& up);
    // Hands a key-up for every remembered key-down to `handler`, in slot order. The handler is
    // expected to clear the slots through updateKeyUp; the slots are emptied in any case.
    void release(const std::function<void(const KeyEvent&)>& handler);

    const std::optional<KeyEvent>& slot(Slot s) const { return _slots[size_t(s)]; }
    bool empty() const;

private:
    static std::optional<Slot> slotFor(quint64 logicalKey);
    std::array<std::optional<KeyEvent>, SlotCount> _slots;
};
