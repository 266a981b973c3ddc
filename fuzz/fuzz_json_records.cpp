// The JSON record readers: incoming clients (`Client`, from the core's events), the cached peer
// state a moved tab carries, remote window coordinates, saved window frames and the screen
// rectangle of a new window's parameters.
//
// Input: the first byte picks the reader; the rest is the JSON text.
//
// Checks: a reader refuses with a reason or gives a record; a record written back and read again
// is the same record.
#include "fuzz_support.h"

#include "models/cached_peer_data.h"
#include "models/model.h"
#include "models/server_model.h"
#include "models/window_frames.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {

QJsonObject objectOf(const QByteArray& text) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    return doc.isObject() ? doc.object() : QJsonObject();
}

void checkClient(const QByteArray& text) {
    QString error;
    const std::optional<Client> client = Client::fromJsonText(QString::fromUtf8(text), &error);
    fuzz::check(client.has_value() || !error.isEmpty(), QStringLiteral("a client refused without a reason"));
    if (!client) return;
    (void)client->type();
    (void)getLoginDialogTag(client->id);
    // The same object read again from its parsed form agrees (the text as the reader saw it:
    // damaged UTF-8 already replaced).
    const std::optional<Client> again = Client::fromJson(objectOf(QString::fromUtf8(text).toUtf8()), &error);
    fuzz::check(again && again->id == client->id && again->name == client->name && again->peerId == client->peerId,
                QStringLiteral("a client read differently from text and object"));
}

void checkCachedPeerData(const QByteArray& text) {
    const std::optional<CachedPeerData> data = CachedPeerData::fromString(QString::fromUtf8(text));
    if (!data) return;
    const QString written = data->toString();
    const std::optional<CachedPeerData> again = CachedPeerData::fromString(written);
    fuzz::check(again.has_value(), QStringLiteral("cached peer data did not read back: ") + written);
    fuzz::check(again->toString() == written, QStringLiteral("cached peer data changed on a round trip"));
}

bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

void checkCoords(const QByteArray& text) {
    const std::optional<RemoteWindowCoords> coords = RemoteWindowCoords::fromJson(objectOf(text));
    if (!coords) return;
    const std::optional<RemoteWindowCoords> again = RemoteWindowCoords::fromJson(objectOf(coords->toJsonText().toUtf8()));
    fuzz::check(again.has_value(), QStringLiteral("window coordinates did not read back"));
    fuzz::check(sameNumber(again->canvas.scale, coords->canvas.scale) &&
                    sameNumber(again->cursor.offset.x(), coords->cursor.offset.x()) &&
                    again->canvas.scrollStyle == coords->canvas.scrollStyle,
                QStringLiteral("window coordinates changed on a round trip"));
}

void checkFrame(const QByteArray& text) {
    const std::optional<LastWindowPosition> pos = LastWindowPosition::loadFromString(QString::fromUtf8(text));
    if (!pos) return;
    const QString written = pos->toString();
    const std::optional<LastWindowPosition> again = LastWindowPosition::loadFromString(written);
    fuzz::check(again.has_value(), QStringLiteral("a window frame did not read back: ") + written);
    fuzz::check(again->toString() == written, QStringLiteral("a window frame changed on a round trip: ") + written);
}

void checkScreenRect(const QByteArray& text) {
    const QVariantMap params = objectOf(text).toVariantMap();
    const std::optional<QRectF> rect = parseParamScreenRect(params);
    if (rect) (void)rect->isValid();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 8192) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    const QByteArray text = in.rest();
    switch (pick % 5) {
        case 0: checkClient(text); break;
        case 1: checkCachedPeerData(text); break;
        case 2: checkCoords(text); break;
        case 3: checkFrame(text); break;
        default: checkScreenRect(text); break;
    }
    return 0;
}
