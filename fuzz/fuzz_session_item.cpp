// The session stream item decoder: a reply [0, item] whose item is [0, json text] (an event),
// [1, display] (an RGBA frame is ready) or [2, display, gpu] (a texture), and everything near
// those shapes: other tags, wrong kinds, integers past the 32-bit range, short and long lists.
//
// Checks: decoding fails only with the bridge's errors; a decoded item keeps what it was given
// (an integer display in range, the event text unchanged) and prints and hashes.
#include "fuzz_support.h"

#include "bridge/core_stream.h"
#include "bridge/core_value.h"
#include "bridge/event_to_ui.h"
#include "bridge/kestrine_impl.h"

#include <limits>

namespace {

CoreValue buildValue(fuzz::Input& in, int depth) {
    const uint8_t op = in.byte();
    switch (op % 8) {
        case 0: return {};
        case 1: return CoreValue(bool(in.byte() & 1));
        case 2: {
            // Small tags and displays mostly, the edges of int32 and int64 sometimes.
            const uint8_t pick = in.byte();
            if (pick < 200) return CoreValue(qint64(pick % 8) - 1);
            if (pick < 220) return CoreValue(qint64(std::numeric_limits<int>::max()) + (pick - 210));
            if (pick < 240) return CoreValue(qint64(std::numeric_limits<int>::min()) - (pick - 230));
            return CoreValue(qint64(in.u64()));
        }
        case 3: return CoreValue(in.f64());
        case 4:
        case 5: return CoreValue(in.text(300));
        default: {
            if (depth >= 6) return {};
            CoreValue::List list;
            const int n = in.byte() % 5;
            for (int i = 0; i < n; ++i) list.push_back(buildValue(in, depth + 1));
            return CoreValue(std::move(list));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    fuzz::Input in(data, size);
    // Mostly well-shaped items with a fuzzed tail, sometimes anything at all.
    CoreValue item;
    const uint8_t shape = in.byte();
    if (shape < 200) {
        CoreValue::List list{CoreValue(qint64(shape % 4))};
        const int n = in.byte() % 4;
        for (int i = 0; i < n; ++i) list.push_back(buildValue(in, 1));
        item = CoreValue(std::move(list));
    } else {
        item = buildValue(in, 0);
    }
    const CoreValue reply(CoreValue::List{CoreValue(qint64(in.byte() % 3)), item});
    try {
        const EventToUI decoded = KestrineImpl::_wire2api_event_to_ui(bridge_detail::replyPayload({reply, QString()}));
        (void)decoded.toString();
        (void)qHash(decoded);
        if (const EventToUI_Event* e = decoded.event()) {
            fuzz::check(item.at(1).isText() && e->field0 == item.at(1).toText(), QStringLiteral("event text changed"));
        } else if (const EventToUI_Rgba* r = decoded.rgba()) {
            fuzz::check(item.at(1).isInt() && item.at(1).toInt() == r->field0, QStringLiteral("display changed"));
        } else if (const EventToUI_Texture* t = decoded.texture()) {
            fuzz::check(item.at(1).isInt() && item.at(1).toInt() == t->field0 && item.at(2).isBool() &&
                            item.at(2).toBool() == t->field1,
                        QStringLiteral("texture notice changed"));
        }
    } catch (const CoreCallError&) {
    } catch (const BridgeError&) {
    }
    return 0;
}
