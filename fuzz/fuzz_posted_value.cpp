// The posted-value reader and the reply and result decoders behind every core call, fed a value
// tree built from the input: every kind (and invalid kinds), texts, arrays with bounded depth,
// typed data with element storage of the length it claims, kind 8 blocks with a release
// callback, negative and huge lengths and null pointers.
//
// The same tree (built anew from the input for each road, so that each owns its blocks) also
// takes the other roads of the bridge: as a synchronous call's return (read, then released once
// through the core's release function), posted to an open port and delivered on the next turn
// (the queue of every asynchronous reply), posted to a closed port (dropped), and posted as a
// stream's message (an item, the end, an error or an unsupported message).
//
// Checks: the reader never crashes; every kind 8 block is released exactly once when the value
// is dropped, also when the tree is damaged elsewhere, whatever road it took; a sync return is
// released exactly once; a posted message reaches its port exactly once; the decoders fail only
// with the bridge's own errors.
#include "fuzz_support.h"

#include "bridge/core_stream.h"
#include "bridge/core_value.h"
#include "bridge/kestrine_impl.h"
#include "bridge/port_table.h"

#include <QCoreApplication>

#include <QHash>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxDepth = 12;
constexpr int kMaxNodes = 400;
constexpr int kMaxElements = 64;

// Release counts of the kind 8 blocks of the current input, by peer.
QHash<void*, int>& releases() {
    static QHash<void*, int> counts;
    return counts;
}

void countRelease(intptr_t, void* peer) { ++releases()[peer]; }

// Owns every node and buffer of one tree.
class TreeBuilder {
public:
    explicit TreeBuilder(fuzz::Input& in) : _in(in) {}
    ~TreeBuilder() {
        for (KestrinePostedValue* v : _nodes) {
            if (v->kind == KESTRINE_KIND_ARRAY) std::free(v->value.as_array.values);
            delete v;
        }
    }

    KestrinePostedValue* build(int depth) {
        if (_nodes.size() >= size_t(kMaxNodes)) return node(KESTRINE_KIND_NULL);
        const uint8_t op = _in.byte();
        // A few raw kinds beyond the known ones.
        if (op >= 250) return node(int32_t(op) - 240);
        switch (op % 10) {
            case 0: return node(KESTRINE_KIND_NULL);
            case 1: {
                auto* v = node(KESTRINE_KIND_BOOL);
                v->value.as_bool = _in.byte() & 1;
                return v;
            }
            case 2: {
                auto* v = node(KESTRINE_KIND_INT32);
                v->value.as_int32 = int32_t(_in.u32());
                return v;
            }
            case 3: {
                auto* v = node(KESTRINE_KIND_INT64);
                v->value.as_int64 = int64_t(_in.u64());
                return v;
            }
            case 4: {
                auto* v = node(KESTRINE_KIND_DOUBLE);
                v->value.as_double = _in.f64();
                return v;
            }
            case 5: {
                auto* v = node(KESTRINE_KIND_STRING);
                if (op & 0x80) return v;  // a null text
                _texts.push_back(_in.bytes(200));
                v->value.as_string = _texts.back().data();
                return v;
            }
            case 6:
            case 7: return array(depth, op);
            case 8: return typed(KESTRINE_KIND_TYPED_DATA);
            default: return typed(KESTRINE_KIND_EXTERNAL_TYPED_DATA);
        }
    }

    int externalBlocks() const { return _external; }

private:
    KestrinePostedValue* node(int32_t kind) {
        auto* v = new KestrinePostedValue;
        std::memset(v, 0, sizeof *v);
        v->kind = kind;
        _nodes.push_back(v);
        return v;
    }

    KestrinePostedValue* array(int depth, uint8_t op) {
        auto* v = node(KESTRINE_KIND_ARRAY);
        const uint8_t shape = _in.byte();
        if (shape == 0xff) {  // a negative length
            v->value.as_array.length = -intptr_t(_in.byte()) - 1;
            return v;
        }
        if (shape == 0xfe) {  // elements claimed, none given
            v->value.as_array.length = 3;
            return v;
        }
        const int length = depth >= kMaxDepth ? 0 : shape % 8;
        v->value.as_array.length = length;
        if (length == 0) {
            if (op & 0x80) v->value.as_array.values = static_cast<KestrinePostedValue**>(std::calloc(1, sizeof(void*)));
            return v;
        }
        auto** items = static_cast<KestrinePostedValue**>(std::calloc(size_t(length), sizeof(void*)));
        v->value.as_array.values = items;
        for (int i = 0; i < length; ++i) {
            // A null element now and then, and (when sharing is on) a node already used elsewhere.
            const uint8_t pick = _in.byte();
            if (pick == 0xee) {
                items[i] = nullptr;
            } else if (pick == 0xed && sharedNodes() && !_done.empty()) {
                items[i] = _done[_in.byte() % _done.size()];
            } else {
                items[i] = build(depth + 1);
                _done.push_back(items[i]);
            }
        }
        return v;
    }

    KestrinePostedValue* typed(int32_t kind) {
        auto* v = node(kind);
        const uint8_t typeByte = _in.byte();
        const int32_t type = typeByte < 240 ? int32_t(typeByte % 12) : int32_t(typeByte) - 256;
        const uint8_t shape = _in.byte();
        int64_t length;
        uint8_t* storage = nullptr;
        if (shape == 0xff) {
            length = -int64_t(_in.u32()) - 1;
        } else if (shape == 0xfe) {
            length = int64_t(_in.u64() | (uint64_t(1) << 40));  // claims far more than it has: no storage
            if (length < 0) length = -length;
        } else {
            length = shape % (kMaxElements + 1);
            const int width = std::max(1, CoreTypedData::elementSize(type));
            _buffers.emplace_back(size_t(length * width) + 1);
            storage = _buffers.back().data();
            for (int64_t i = 0; i < length * width; ++i) storage[i] = _in.byte();
            if (length == 0 && (shape & 0x80)) storage = nullptr;
        }
        if (kind == KESTRINE_KIND_TYPED_DATA) {
            v->value.as_typed_data.type = type;
            v->value.as_typed_data.length = intptr_t(length);
            v->value.as_typed_data.values = storage;
        } else {
            auto& e = v->value.as_external_typed_data;
            e.type = type;
            e.length = intptr_t(length);
            e.data = storage;
            e.peer = v;  // unique per block
            e.callback = (_in.byte() & 3) == 0 ? nullptr : &countRelease;
            if (e.callback) ++_external;
        }
        return v;
    }

    // A tree in which one node is reached under several parents (a finished subtree, so never a
    // cycle): the core should not post one, but the reader must still read it once and release a
    // kind 8 block once. On by default; FUZZ_SHARED_NODES=0 builds plain trees only.
    static bool sharedNodes() {
        static const bool on = qgetenv("FUZZ_SHARED_NODES") != "0";
        return on;
    }

    fuzz::Input& _in;
    std::vector<KestrinePostedValue*> _done;  // finished nodes, which sharing may reuse
    std::vector<KestrinePostedValue*> _nodes;
    std::vector<QByteArray> _texts;
    std::vector<std::vector<uint8_t>> _buffers;
    int _external = 0;
};

template <typename Decode>
void decodeQuietly(const Decode& decode) {
    try {
        decode();
    } catch (const CoreCallError&) {
    } catch (const BridgeError&) {
    }
}

void runDecoders(const CoreValue& v) {
    decodeQuietly([&] { KestrineImpl::_wire2api_String(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_StringList(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_bool(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_i32(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_i64(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_f64(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_usize(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_opt_String(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_opt_box_autoadd_bool(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_opt_int_32_list(v); });
    decodeQuietly([&] { KestrineImpl::_wire2api_event_to_ui(v).toString(); });
}


int& syncReleases() {
    static int count = 0;
    return count;
}

// The roads a tree takes besides the plain read.
enum class Road { SyncReturn, OpenPort, ClosedPort, Stream };

// Sends the tree down one road and delivers what was queued; the builder still owns the tree's
// memory while this runs.
void take(Road road, KestrinePostedValue* root) {
    static PortReceiver* receiver = new PortReceiver;
    switch (road) {
        case Road::SyncReturn: {
            syncReleases() = 0;
            try {
                const CoreValue payload = KestrineImpl::takeSyncReturn(root, [](WireSyncReturn) { ++syncReleases(); });
                runDecoders(payload);
            } catch (const CoreCallError&) {
            }
            if (root && syncReleases() != 1) fuzz::fail(QStringLiteral("a sync return was released %1 times").arg(syncReleases()));
            break;
        }
        case Road::OpenPort:
        case Road::ClosedPort: {
            int delivered = 0;
            const int64_t port = receiver->open([&delivered](int64_t, PortReceiver::Message m) {
                ++delivered;
                decodeQuietly([&] { runDecoders(bridge_detail::replyPayload(m)); });
            });
            if (road == Road::ClosedPort) receiver->close(port);
            const bool taken = ports::post(port, root);
            QCoreApplication::sendPostedEvents();
            receiver->close(port);
            if (taken != (road == Road::OpenPort) || delivered != (taken ? 1 : 0))
                fuzz::fail(QStringLiteral("a post to a%1 port was taken %2, delivered %3 times")
                               .arg(road == Road::OpenPort ? " open" : " closed")
                               .arg(taken)
                               .arg(delivered));
            break;
        }
        case Road::Stream: {
            int items = 0;
            int ends = 0;
            CoreStream<EventToUI> stream(receiver, "fuzz_stream", &KestrineImpl::_wire2api_event_to_ui,
                                         [root](int64_t port) { ports::post(port, root); });
            stream.listen([&items](const EventToUI& e) { ++items; (void)e.toString(); }, [&ends](std::exception_ptr) { ++ends; });
            QCoreApplication::sendPostedEvents();
            if (items + ends != 1) fuzz::fail(QStringLiteral("one stream message gave %1 items and %2 ends").arg(items).arg(ends));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    releases().clear();
    int blocks = 0;
    bool readOk = false;
    {
        fuzz::Input in(data, size);
        TreeBuilder builder(in);
        KestrinePostedValue* root = builder.build(0);
        blocks = builder.externalBlocks();
        QString error;
        CoreValue value = readPostedValue(root, &error);
        readOk = error.isEmpty();
        (void)value.debugText();
        (void)holdsExternalData(value);
        if (readOk) {
            // As a reply: [action, payload...] read by the calling forms.
            PortReceiver::Message message{value, QString()};
            decodeQuietly([&] {
                const CoreValue payload = bridge_detail::replyPayload(message);
                runDecoders(payload);
            });
            runDecoders(value);
            for (const CoreValue& item : value.isList() ? value.toList() : CoreValue::List()) runDecoders(item);
        } else {
            PortReceiver::Message message{value, error};
            decodeQuietly([&] { bridge_detail::replyPayload(message); });
        }
    }
    for (const Road road : {Road::SyncReturn, Road::OpenPort, Road::ClosedPort, Road::Stream}) {
        fuzz::Input in(data, size);
        TreeBuilder builder(in);
        KestrinePostedValue* root = builder.build(0);
        blocks += builder.externalBlocks();
        take(road, root);
        QCoreApplication::sendPostedEvents();  // values dropped for closed ports go on this turn
    }
    // Every value is dropped: each block went back exactly once, damage or not. The counts are
    // taken out of the process-wide table, so that the input frees all it allocated (libFuzzer
    // runs a leak scan after an input that does not).
    const QHash<void*, int> released = std::exchange(releases(), {});
    for (auto it = released.cbegin(); it != released.cend(); ++it)
        if (it.value() != 1) fuzz::fail(QStringLiteral("a kind 8 block was released %1 times").arg(it.value()));
    if (released.size() != blocks)
        fuzz::fail(QStringLiteral("%1 of %2 kind 8 blocks were released (read %3)")
                       .arg(released.size())
                       .arg(blocks)
                       .arg(readOk ? "ok" : "failed"));
    return 0;
}
