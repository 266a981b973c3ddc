/*
 * Loads, clamps and saves the positions of the windows that float over a remote page. Each key
 * position reads its text from the core's local UI options on load and takes updates at once,
 * emitting changed. Once it has been loaded, it writes the formatted text through a debounced
 * timer. The chat and mobile-bar pair lives in the window's registry and is made and loaded on the
 * first request.
 */
#include "models/session/draggable_positions.h"

#include "bridge/core_value.h"
#include "bridge/kestrine.h"
#include "foundation/number_text.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"

#include <QDebug>
#include <cmath>

DraggableKeyPosition::DraggableKeyPosition(WindowContext& ctx, QString key, QObject* parent)
    : QObject(parent), _ctx(&ctx), _key(std::move(key)), _debouncerStore(ctx.clock(), this) {}

// The text is split on the comma into exactly two parts, and each part is trimmed and read as a
// double. "120.0, 45.5" gives (120, 45.5), "1,2,3" fails as "not two parts", and a part that reads
// as infinity or NaN fails as "not two numbers".
std::optional<QPointF> DraggableKeyPosition::parse(const QString& text, QString* why) {
    auto fail = [why](const QString& cause) -> std::optional<QPointF> {
        if (why) *why = cause;
        return std::nullopt;
    };
    if (text.isEmpty()) return fail(QStringLiteral("empty"));
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2) return fail(QStringLiteral("not two parts"));
    bool okX = false, okY = false;
    const double x = parts[0].trimmed().toDouble(&okX);
    const double y = parts[1].trimmed().toDouble(&okY);
    if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return fail(QStringLiteral("not two numbers"));
    return QPointF(x, y);
}

QString DraggableKeyPosition::format(QPointF pos) {
    // No space is written after the comma; parse accepts the text with or without one.
    return numberText(pos.x()) + QLatin1Char(',') + numberText(pos.y());
}

// Every failure gives the invalid position: a context that is gone, a core call that throws
// (logged), an empty option, or a malformed text (logged).
QPointF DraggableKeyPosition::_loadPosition(const QString& key) {
    if (!_ctx) return kInvalid;
    QString text;
    try {
        text = _ctx->core().getLocalUiOption(key);
    } catch (const CoreCallError& e) {
        qDebug().noquote() << QStringLiteral("Failed to read the position \"%1\": %2").arg(key, QString::fromUtf8(e.what()));
        return kInvalid;
    }
    // An empty option is a position that was never stored, so it gives the invalid position
    // quietly, with no log line.
    if (text.isEmpty()) return kInvalid;
    QString why;
    const std::optional<QPointF> pos = parse(text, &why);
    if (!pos) {
        // Shown as it is: a position is no secret, and the line says what to mend.
        qDebug().noquote() << QStringLiteral("Failed to read the position \"%1\" from \"%2\": %3, placed afresh")
                                  .arg(key, text.left(64), why);
        return kInvalid;
    }
    return *pos;
}

// A call to load does not write anything back. Its only effects are that stores are now allowed
// and that changed is emitted, even when the position read equals the one held.
void DraggableKeyPosition::load() {
    _pos = _loadPosition(_key);
    // The count of stores requested since the last load starts again from zero.
    _storeCounter = 0;
    _loaded = true;
    Q_EMIT changed();
}

// Before load, the position is still taken and signalled but never stored.
void DraggableKeyPosition::update(QPointF offset) {
    _pos = offset;
    _triggerStore();
    Q_EMIT changed();
}

void DraggableKeyPosition::_triggerStore() {
    // The store follows only a loaded position: an unread one must not overwrite what is stored.
    if (!_loaded) return;
    ++_storeCounter;
    // Each call starts the timer again, so a drag that sends many updates ends in a single write,
    // half a second after its last update.
    _debouncerStore.start(kStoreDebounceMs, [this] { _store(); }, false);
}

void DraggableKeyPosition::_store() {
    if (!_ctx) return;
    // The write is not awaited; spawn runs it, and the label names the task.
    spawn(_ctx->core().setLocalUiOption(_key, format(_pos)), QStringLiteral("store the position \"%1\"").arg(_key));
}

// Worked example: a view of 800 × 600 and a box of 200 × 100 at scale 1.5 make 300 × 150. At (600,
// 500), x becomes 800 − 300 = 500, and y becomes 600 − 28 − 150 = 422. A box larger than the view
// ends at 0, and the invalid position is clamped to (0, 0). Only a position that actually changed
// goes through update and is therefore stored.
void DraggableKeyPosition::tryAdjust(double width, double height, double scale, QSizeF view) {
    double x = _pos.x();
    double y = _pos.y();
    if (x + width * scale > view.width()) x = view.width() - width * scale;
    if (y + height * scale > view.height() - 28) y = view.height() - 28 - height * scale;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    if (QPointF(x, y) != _pos) update(QPointF(x, y));
}

// Both positions have this object as their Qt parent, and their keys are fixed.
DraggablePositions::DraggablePositions(WindowContext& ctx, QObject* parent)
    : QObject(parent),
      chat(ctx, QString::fromLatin1(kChatKey), this),
      mobileActions(ctx, QString::fromLatin1(kMobileKey), this) {}

void DraggablePositions::load() {
    chat.load();
    mobileActions.load();
}

DraggablePositions& DraggablePositions::of(WindowContext& ctx) {
    // The factory loads the positions before handing them to the registry, so even the first
    // caller sees the stored values.
    return *ctx.registry().findOrPut<DraggablePositions>(QString::fromLatin1(kRegistryTag), [&ctx] {
        auto positions = std::make_unique<DraggablePositions>(ctx);
        positions->load();
        return positions;
    }, true);
}
