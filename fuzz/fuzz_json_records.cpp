// The JSON record readers: incoming clients (`Client`, from the core's events), the cached peer
// state a moved tab carries, remote window coordinates (one record and the main window's list),
// saved window frames, the screen rectangle of a new window's parameters, the install options,
// the core's display list and the main window's screen list, the displays and resolutions of a
// peer, the peer record behind a tab label, and the connect status.
//
// Input: the first byte picks the reader; the rest is the JSON text (the tab label takes two
// texts from the front first).
//
// Checks: a reader refuses with a reason or gives a record; a record written back and read again
// is the same record; lists keep no more entries than they were given, in their order rules.
#include "fuzz_support.h"

#include "models/session/cached_peer_data.h"
#include "models/windows/common_core.h"
#include "models/settings/install_options.h"
#include "models/session/model.h"
#include "models/session/peer_info.h"
#include "models/cm/server_model.h"
#include "models/windows/window_frames.h"
#include "models/windows/screen_rects.h"

#include <QJsonArray>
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

void checkInstallOptions(const QByteArray& text) {
    const auto [startMenu, desktop] = readInstallOptions(QString::fromUtf8(text));
    if (!QJsonDocument::fromJson(QString::fromUtf8(text).toUtf8()).isObject())
        fuzz::check(startMenu && desktop, QStringLiteral("install options that do not read turned a shortcut off"));
}

qsizetype entriesOf(const QByteArray& text) { return QJsonDocument::fromJson(QString::fromUtf8(text).toUtf8()).array().size(); }

void checkDisplayRects(const QByteArray& text) {
    const QList<QRectF> rects = parseDisplayRects(QString::fromUtf8(text));
    fuzz::check(rects.size() <= entriesOf(text), QStringLiteral("more displays than entries"));
}

void checkScreenFrames(const QByteArray& text) {
    const QList<QRectF> rects = parseScreenFrames(QString::fromUtf8(text));
    fuzz::check(rects.size() <= entriesOf(text), QStringLiteral("more screens than entries"));
}

void checkPeerDisplays(const QByteArray& text) {
    const QList<PeerDisplay> displays = decodePeerDisplays(QString::fromUtf8(text));
    fuzz::check(displays.size() == entriesOf(text), QStringLiteral("displays lost or made up"));
    for (const PeerDisplay& d : displays) {
        fuzz::check(d.scale >= 1, QStringLiteral("a display scale below 1"));
        fuzz::check(d.width > 0 && d.height > 0, QStringLiteral("a display size not above 0"));
    }
}

void checkResolutions(const QByteArray& text) {
    const std::optional<QList<Resolution>> list = parseResolutions(QString::fromUtf8(text));
    if (!list) return;
    for (qsizetype i = 0; i < list->size(); ++i) {
        const Resolution& r = list->at(i);
        fuzz::check(r.width > 0 && r.height > 0, QStringLiteral("a resolution that is not positive: ") + r.toString());
        if (i > 0) {
            const Resolution& p = list->at(i - 1);
            fuzz::check(p.width > r.width || (p.width == r.width && p.height >= r.height),
                        QStringLiteral("resolutions not largest first"));
        }
    }
}

void checkTabLabel(fuzz::Input& in) {
    const QString peerId = in.text(24);
    const QString alias = in.text(24);
    const QString label = desktopTabLabelFromPeer(peerId, alias, QString::fromUtf8(in.rest()));
    const QString base = alias.isEmpty() ? peerId : alias;
    fuzz::check(label == base || label.startsWith(base + QLatin1Char('@')),
                QStringLiteral("a tab label that is not the peer's: ") + label);
}

void checkCoordsList(const QByteArray& text) {
    const QList<RemoteWindowCoords> list = parseRemoteWindowCoordsList(QString::fromUtf8(text));
    fuzz::check(list.size() <= entriesOf(text), QStringLiteral("more window coordinates than entries"));
    for (const RemoteWindowCoords& c : list)
        fuzz::check(RemoteWindowCoords::fromJson(c.toJson()).has_value(), QStringLiteral("listed coordinates did not read back"));
}

void checkConnectStatus(const QByteArray& text) {
    const std::optional<int> status = parseConnectStatus(QString::fromUtf8(text));
    if (status) fuzz::check(objectOf(QString::fromUtf8(text).toUtf8()).value(QStringLiteral("status_num")).isDouble(), QStringLiteral("a status without its number"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 8192) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    // The first five keep their numbers: the committed inputs start with them.
    switch (pick % 13) {
        case 0: checkClient(in.rest()); break;
        case 1: checkCachedPeerData(in.rest()); break;
        case 2: checkCoords(in.rest()); break;
        case 3: checkFrame(in.rest()); break;
        case 4: checkScreenRect(in.rest()); break;
        case 5: checkInstallOptions(in.rest()); break;
        case 6: checkDisplayRects(in.rest()); break;
        case 7: checkScreenFrames(in.rest()); break;
        case 8: checkPeerDisplays(in.rest()); break;
        case 9: checkResolutions(in.rest()); break;
        case 10: checkTabLabel(in); break;
        case 11: checkCoordsList(in.rest()); break;
        default: checkConnectStatus(in.rest()); break;
    }
    return 0;
}
