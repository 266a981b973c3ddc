#include "bridge/kestrine_wire.h"

#include "bridge/core_value.h"

void* KestrineWire::bind(int slot, const char* name) {
    if (slot < 0 || slot >= kSlotCount) throw BridgeError(QStringLiteral("No export slot %1 for %2").arg(slot).arg(QLatin1String(name)));
    if (_slots[slot]) return _slots[slot];
    void* address = lookup(name);
    if (!address) throw BridgeError(QStringLiteral("Failed to lookup symbol '%1'").arg(QLatin1String(name)));
    _slots[slot] = address;
    return address;
}
