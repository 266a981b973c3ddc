#include "models/input/to_release_keys.h"

std::optional<ToReleaseKeys::Slot> ToReleaseKeys::slotFor(quint64 key) {
    using namespace LogicalKey;
    // By the key alone: a modifier pressed while another one is held went down on the peer too,
    // and must come up again whatever else is held.
    switch (key) {
    case kShiftLeft: return LeftShift;
    case kShiftRight: return RightShift;
    case kControlLeft: return LeftCtrl;
    case kControlRight: return RightCtrl;
    case kAltLeft: return LeftAlt;
    case kAltRight: return RightAlt;
    case kMetaLeft: return LeftMeta;
    case kMetaRight: return RightMeta;
    case kSuper: return Super;
    default: return std::nullopt;
    }
}

void ToReleaseKeys::updateKeyDown(quint64 logicalKey, const KeyEvent& down) {
    if (const auto s = slotFor(logicalKey)) _slots[size_t(*s)] = down;
}

void ToReleaseKeys::updateKeyUp(quint64 logicalKey, const KeyEvent&) {
    if (const auto s = slotFor(logicalKey)) _slots[size_t(*s)].reset();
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
