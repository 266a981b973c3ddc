/*
 * Ties one platform to each interface instance and turns arguments into lists the core allocated.
 * The constructor records the instance in a static set and refuses one that is already there. The
 * destructor removes it again, so a later platform for the same instance is allowed. Both encoders
 * refuse sizes above the int32 range, allocate through the core's allocators, check the result and
 * fill it.
 */
#include "bridge/kestrine_platform.h"

#include <QSet>
#include <cstring>
#include <limits>

namespace {
// Interface instances that hold a platform (UI thread only).
QSet<const void*>& instancesWithPlatform() {
    static QSet<const void*> set;
    return set;
}
}  // namespace

KestrinePlatform::KestrinePlatform(std::unique_ptr<KestrineWire> wire, const void* instance)
    : _wire(std::move(wire)), _receiver(std::make_unique<PortReceiver>()), _instance(instance) {
    // The refused instance keeps the first platform's entry in the set untouched.
    if (instancesWithPlatform().contains(instance)) {
        _instance = nullptr;
        throw BridgeError(QStringLiteral("Bad state: the bridge of this window was already created"));
    }
    instancesWithPlatform().insert(instance);
}

KestrinePlatform::~KestrinePlatform() {
    if (_instance) instancesWithPlatform().remove(_instance);
}

// An empty input still gets a list record, whose ptr may be null, so the copy is skipped.
wire_uint_8_list* KestrinePlatform::api2wire_uint_8_list(const QByteArray& bytes) {
    if (bytes.size() > std::numeric_limits<int32_t>::max()) throw BridgeError(QStringLiteral("Failed to pass %1 bytes: too long").arg(bytes.size()));
    const auto len = static_cast<int32_t>(bytes.size());
    wire_uint_8_list* list = _wire->newUint8List()(len);
    if (!list || (len > 0 && !list->ptr)) throw BridgeError(QStringLiteral("Failed to allocate a list of %1 bytes").arg(len));
    if (len > 0) std::memcpy(list->ptr, bytes.constData(), static_cast<size_t>(len));
    return list;
}

wire_int_32_list* KestrinePlatform::api2wire_int_32_list(const QList<int>& values) {
    if (values.size() > std::numeric_limits<int32_t>::max()) throw BridgeError(QStringLiteral("Failed to pass %1 integers: too many").arg(values.size()));
    const auto len = static_cast<int32_t>(values.size());
    wire_int_32_list* list = _wire->newInt32List()(len);
    if (!list || (len > 0 && !list->ptr)) throw BridgeError(QStringLiteral("Failed to allocate a list of %1 integers").arg(len));
    // Each element is written through ptr, which was checked to be non-null whenever len is above
    // zero.
    for (int32_t i = 0; i < len; ++i) list->ptr[i] = static_cast<int32_t>(values[i]);
    return list;
}
