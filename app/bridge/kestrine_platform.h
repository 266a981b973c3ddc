#pragma once
// The argument side of the bridge: encodes arguments into lists that the core allocates (and owns
// from the moment they are passed to an export), and receives the core's posts through its port
// receiver. At most one exists per interface instance (window).

#include "bridge/kestrine_wire.h"
#include "bridge/port_table.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

class KestrinePlatform {
public:
    // `instance` identifies the interface instance (its WindowContext). Throws BridgeError when
    // that instance already has a platform.
    KestrinePlatform(std::unique_ptr<KestrineWire> wire, const void* instance);
    ~KestrinePlatform();
    KestrinePlatform(const KestrinePlatform&) = delete;
    KestrinePlatform& operator=(const KestrinePlatform&) = delete;

    KestrineWire& wire() { return *_wire; }
    PortReceiver& receiver() { return *_receiver; }

    wire_uint_8_list* api2wire_uint_8_list(const QByteArray& bytes);
    wire_uint_8_list* api2wire_String(const QString& text) { return api2wire_uint_8_list(text.toUtf8()); }
    wire_uint_8_list* api2wire_Uuid(const QUuid& id) { return api2wire_uint_8_list(id.toRfc4122()); }
    wire_uint_8_list* api2wire_opt_String(const std::optional<QString>& text) {
        return text ? api2wire_String(*text) : nullptr;
    }
    wire_int_32_list* api2wire_int_32_list(const QList<int>& values);
    // A display index of -1 goes into the unsigned argument as it is (bit-cast).
    static uintptr_t api2wire_usize(qint64 value) { return static_cast<uintptr_t>(value); }

private:
    std::unique_ptr<KestrineWire> _wire;
    std::unique_ptr<PortReceiver> _receiver;
    const void* _instance;
};
