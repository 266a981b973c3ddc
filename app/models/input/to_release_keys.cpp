#include "models/input/to_release_keys.h"

std::optional<ToReleaseKeys::Slot> ToReleaseKeys::slotFor(quint64 key, const KeyModifiers& m) {
    using namespace LogicalKey;
    // One branch by the modifier state, in this order; a key outside the branch is not stored.
    if (m.alt()) {
        if (key == kAltLeft) return LeftAlt;
        if (key == kAltRight) return RightAlt;
        return std::nullopt;
    }
    if (m.ctrl()) {
        if (key == kControlLeft) return LeftCtrl;
        if (key == kControlRight) return RightCtrl;
        return std::nullopt;
    }
    if (m.shift()) {
        if (key == kShiftLeft) return LeftShift;
        if (key == kShiftRight) return RightShift;
        return std::nullopt;
    }
    if (m.meta()) {
        if (key == kMetaLeft) return LeftMeta;
        if (key == kMetaRight) return RightMeta;
        if (key == kSuper) return Super;
    }
    return std::nullopt;
}

void ToReleaseKeys::updateKeyDown(quint64 logicalKey, const KeyEvent& down) {
    if (const auto s = slotFor(logicalKey, down.modifiers)) _slots[size_t(*s)] = down;
}

void ToReleaseKeys::updateKeyUp(quint64 logicalKey, const KeyEvent& up) {
    if (const auto s = slotFor(logicalKey, up.modifiers)) _slots[size_t(*s)].reset();
}

void ToReleaseKeys::release(const std::function<void(const KeyEvent&)>& handler) {
    for (size_t i = 0; i < _slots.size(); ++i) {
        if (!_slots[i]) continue;
        KeyEvent up = *_slots[i];
        _slots[i].reset();
        up.kind = KeyEvent::Kind::Up;
        handler(up);
    }
}

bool ToReleaseKeys::empty() const {
    for (const auto& s : _slots)
        if (s) return false;
    return true;
}
