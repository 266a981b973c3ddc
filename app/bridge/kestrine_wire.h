#pragma once
// The opened core library's exports, bound lazily by name. Every export has one slot; a slot is
// looked up on its first use and kept for the life of the bridge. A failed look-up leaves the
// slot unbound, so the next use tries again.

#include "bridge/kestrine_abi.h"

#include <QString>
#include <array>
#include <functional>

namespace kestrine {
// Index of each operation in the table, in table order.
enum class Op : int {
#define KESTRINE_OP(FORM, op, method, R, ...) op,
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
    Count
};
constexpr int kOperationCount = static_cast<int>(Op::Count);
}  // namespace kestrine

class KestrineWire {
public:
    // Resolves an export's address by name, or null when the library has none.
    using Lookup = std::function<void*(const char* name)>;

    // Slots: the set-up export, then one per operation, then the allocators and the release.
    static constexpr int kSetupSlot = 0;
    static constexpr int kNewInt32ListSlot = kestrine::kOperationCount + 1;
    static constexpr int kNewUint8ListSlot = kestrine::kOperationCount + 2;
    static constexpr int kFreeSyncReturnSlot = kestrine::kOperationCount + 3;
    static constexpr int kSlotCount = kestrine::kOperationCount + 4;
    static constexpr int slotOf(kestrine::Op op) { return static_cast<int>(op) + 1; }

    explicit KestrineWire(Lookup lookup) : _lookup(std::move(lookup)) {}

    // The export in the slot, looked up by name on first use. Throws BridgeError when the
    // library has no such export.
    void* bind(int slot, const char* name);
    template <typename Fn>
    Fn bindAs(int slot, const char* name) {
        void* address = _slots[slot];
        if (!address) address = bind(slot, name);
        return reinterpret_cast<Fn>(address);
    }
    bool isBound(int slot) const { return _slots[slot] != nullptr; }

    // Looks a name up without a slot (exports outside the table, like the raw frame accessor).
    void* lookup(const char* name) const { return _lookup ? _lookup(name) : nullptr; }

    kestrine_new_uint_8_list_fn newUint8List() { return bindAs<kestrine_new_uint_8_list_fn>(kNewUint8ListSlot, "new_uint_8_list_0"); }
    kestrine_new_int_32_list_fn newInt32List() { return bindAs<kestrine_new_int_32_list_fn>(kNewInt32ListSlot, "new_int_32_list_0"); }
    kestrine_free_sync_return_fn freeSyncReturn() { return bindAs<kestrine_free_sync_return_fn>(kFreeSyncReturnSlot, "free_WireSyncReturn"); }

private:
    Lookup _lookup;
    std::array<void*, kSlotCount> _slots{};
};
