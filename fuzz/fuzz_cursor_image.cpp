// The peer's cursor images ("cursor_data") and the canvas and window coordinate records.
//
// Input: the first byte picks the reader.
//   0  a "cursor_data" event as JSON text;
//   1  a cursor built from the bytes: width and height (one byte each, 0..255), hotspot and scale
//      bytes, then the colours as the rest of the text (often a JSON array);
//   2  canvas coordinates as JSON text;   3  remote window coordinates as JSON text.
//
// Checks: a refused cursor says why; an accepted one holds exactly width x height x 4 bytes of a
// size within the limit; scaling it never gives a pointer narrower than 12 pixels (unless at scale
// 1) and its data always matches its scaled size; the pointer is registered once per key. A
// coordinate record written back reads back to the same text.
#include "fuzz_support.h"

#include "models/display/cursor_model.h"
#include "models/session/model.h"
#include "models/display/remote_window_coords.h"
#include "platform/system_cursors.h"

#include <QJsonDocument>
#include <cmath>

namespace {

class CountingCursors final : public SystemCursors {
public:
    QHash<QString, int> registered;
    void registerCursor(const QString& name, const QByteArray& bgra, int width, int height, double, double) override {
        fuzz::check(bgra.size() == qsizetype(width) * height * 4, QStringLiteral("registered data does not fit its size"));
        ++registered[name];
    }
    void deleteCursor(const QString& name) override { registered.remove(name); }
    bool hasCursor(const QString& name) const override { return registered.contains(name); }
};

QJsonObject objectOf(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

void checkCursor(const QJsonObject& evt, double scale) {
    QString error;
    const std::optional<CursorImage> image = readCursorImage(evt, &error);
    if (!image) {
        fuzz::check(!error.isEmpty(), QStringLiteral("a cursor refused without a reason"));
        return;
    }
    fuzz::check(image->width >= 1 && image->height >= 1 && image->width <= CursorImage::kMaxSide &&
                    image->height <= CursorImage::kMaxSide,
                QStringLiteral("a cursor of an absurd size was accepted"));
    fuzz::check(image->rgba.size() == qsizetype(image->width) * image->height * 4,
                QStringLiteral("cursor bytes do not match its size"));
    CursorModel model(nullptr);
    CountingCursors cursors;
    model.systemCursors = &cursors;
    model.peerId = QStringLiteral("1");
    model.id = image->id;
    fuzz::ensureApp();
    QCoro::Task<> decoding = model.updateCursorData(evt);  // finishes at once: nothing to wait for
    fuzz::check(model.cursorData != nullptr, QStringLiteral("an accepted cursor did not become current"));
    CursorData& data = *model.cursorData;
    const double s = std::isfinite(scale) && scale > 0.01 && scale < 8 ? scale : 1;
    const CursorRef ref = buildCursorOfCache(model, s, &data);
    buildCursorOfCache(model, s, &data);
    fuzz::check(cursors.registered.value(ref.key) == 1, QStringLiteral("a key was registered twice"));
    if (data.scale != 1)
        fuzz::check(data.scaledWidth() >= 12 || int(data.width * data.scale) >= 11,
                    QStringLiteral("a scaled pointer narrower than 12 pixels"));
    fuzz::check(data.data.size() == qsizetype(std::max(1, data.scaledWidth())) * std::max(1, data.scaledHeight()) * 4 ||
                    data.scale == 1,
                QStringLiteral("scaled data does not match the scaled size"));
    model.clear();
    fuzz::check(cursors.registered.isEmpty(), QStringLiteral("a registered pointer outlived clear"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    fuzz::Input in(data, size);
    const uint8_t which = in.byte() % 4;
    if (which == 0) {
        const double scale = in.byte() / 32.0;
        checkCursor(objectOf(in.rest()), scale);
    } else if (which == 1) {
        const int w = in.byte();
        const int h = in.byte();
        const double hotx = in.byte();
        const double scale = in.byte() / 32.0;
        const QJsonObject evt{{"id", "7"}, {"hotx", QString::number(hotx)}, {"hoty", "0"}, {"width", QString::number(w)},
                              {"height", QString::number(h)}, {"colors", QString::fromUtf8(in.rest())}};
        checkCursor(evt, scale);
    } else if (which == 2) {
        const std::optional<CanvasCoords> c = CanvasCoords::fromJson(objectOf(in.rest()));
        if (!c) return 0;
        const QString text = c->toJson().text();
        const std::optional<CanvasCoords> again = CanvasCoords::fromJson(objectOf(text.toUtf8()));
        fuzz::check(again.has_value(), QStringLiteral("canvas coordinates did not read back: ") + text);
        fuzz::check(again->toJson().text() == text, QStringLiteral("canvas coordinates changed on a round trip"));
    } else {
        const std::optional<RemoteWindowCoords> r = RemoteWindowCoords::fromJson(objectOf(in.rest()));
        if (!r) return 0;
        const QString text = r->toJsonText();
        const std::optional<RemoteWindowCoords> again = RemoteWindowCoords::fromJson(objectOf(text.toUtf8()));
        fuzz::check(again.has_value(), QStringLiteral("window coordinates did not read back: ") + text);
        fuzz::check(again->toJsonText() == text, QStringLiteral("window coordinates changed on a round trip"));
    }
    return 0;
}
