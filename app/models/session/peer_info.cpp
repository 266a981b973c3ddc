/*
 * Decodes the peer's displays and resolutions from JSON, and answers questions about the peer
 * info. It tells which display is current, that display's rect and scale, what the platform
 * additions say, and the rect that covers several displays. Every number read from JSON is
 * checked: integers must be exact and inside the int range, doubles must be finite, and bad or
 * missing values fall back to defaults instead of failing. A currentDisplay of -1 means all
 * displays. tryGetDisplay falls back to display 0 for an invalid index, while the other lookups
 * return nothing.
 */
#include "models/session/peer_info.h"

#include "foundation/checked_number.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <algorithm>
#include <cmath>

namespace {

// An integer JSON number (a double without fraction inside the int range), else none.
std::optional<int> exactIntOf(const QJsonValue& v) {
    // Non-numbers, fractions and values outside the int range give none: 1920 gives 1920, and
    // 1920.5 gives none.
    if (!v.isDouble()) return std::nullopt;
    return checked::toInt<int>(v.toDouble(), checked::Rounding::Exact);
}

int intOf(const QJsonValue& v, int fallback) { return exactIntOf(v).value_or(fallback); }

// A finite JSON number, else the fallback.
double finiteOf(const QJsonValue& v, double fallback) {
    return v.isDouble() ? checked::finite(v.toDouble()).value_or(fallback) : fallback;
}

}  // namespace

PeerDisplay PeerDisplay::fromJson(const QJsonObject& json) {
    PeerDisplay d;
    // Missing or non-finite coordinates become 0.
    d.x = finiteOf(json.value(QLatin1String("x")), 0);
    d.y = finiteOf(json.value(QLatin1String("y")), 0);
    // A width or height that is missing or fractional falls back to 1080 or 720. Integers not
    // above 0 fall back too, and are also logged.
    d.width = sideOr(exactIntOf(json.value(QLatin1String("width"))), "the peer's display width", 1080);
    d.height = sideOr(exactIntOf(json.value(QLatin1String("height"))), "the peer's display height", 720);
    // Only the number 1 marks the cursor as embedded; a missing key reads as 0.
    d.cursorEmbedded = json.value(QLatin1String("cursor_embedded")).toDouble() == 1;
    // -1 marks an unknown original size.
    d.originalWidth = intOf(json.value(QLatin1String("original_width")), -1);
    d.originalHeight = intOf(json.value(QLatin1String("original_height")), -1);
    // The scale arrives as a percentage, so 150 gives 1.5. A missing value reads as 100, and any
    // result below 1 becomes 1.
    const double s = finiteOf(json.value(QLatin1String("scale")), 100.0) / 100.0;
    d.scale = s > 1 ? s : 1;
    return d;
}

int PeerDisplay::sideOr(std::optional<int> side, const char* what, int fallback) {
    if (!side) return fallback;
    if (*side > 0) return *side;
    checked::logRefusal(what, QStringLiteral("%1 is not above 0, %2 taken").arg(*side).arg(fallback));
    return fallback;
}

QString Resolution::toString() const { return QStringLiteral("Resolution(%1,%2)").arg(width).arg(height); }

void PeerInfo::reset() {
    version.clear();
    username.clear();
    hostname.clear();
    platform.clear();
    sasEnabled = false;
    isSupportMultiUiSession = false;
    currentDisplay = 0;
    primaryDisplay = -1;
    displays.clear();
    features = Features{};
    resolutions.clear();
    platformAdditions.clear();
    // The observables are set last, after every other field has been reset.
    displaysCount.set(0);
    isSet.set(false);
}

std::optional<PeerDisplay> PeerInfo::tryGetDisplay() const {
    if (displays.isEmpty()) return std::nullopt;
    // When isValidIndex rejects the current display, display 0 is returned instead.
    if (!isValidIndex(currentDisplay)) return displays.at(0);
    return displays.at(currentDisplay);
}

bool PeerInfo::cursorEmbedded() const {
    const auto d = tryGetDisplay();
    return d && d->cursorEmbedded;
}

QList<PeerDisplay> PeerInfo::getCurDisplays() const {
    // -1 returns every display; any other invalid index returns an empty list.
    if (currentDisplay == -1) return displays.items();
    if (!isValidIndex(currentDisplay)) return {};
    return {displays.at(currentDisplay)};
}

std::optional<PeerDisplay> PeerInfo::tryGetDisplayIfNotAllDisplay(std::optional<int> display) const {
    // An explicit display overrides currentDisplay, and -1 (all displays) gives none.
    const int index = display.value_or(currentDisplay);
    if (displays.isEmpty() || index == -1 || !isValidIndex(index)) return std::nullopt;
    return displays.at(index);
}

std::optional<QRectF> PeerInfo::getDisplayRect(int display) const {
    const auto d = tryGetDisplayIfNotAllDisplay(display);
    if (!d) return std::nullopt;
    return QRectF(d->x, d->y, d->width, d->height);
}

double PeerInfo::scaleOfDisplay(int display) const {
    // An invalid display counts as scale 1, and scales below 1 are raised to 1 as in fromJson.
    if (!isValidIndex(display)) return 1;
    const double s = displays.at(display).scale;
    return s > 1 ? s : 1;
}

int PeerInfo::amyuniVirtualDisplayCount() const {
    bool ok = false;
    // A missing or non-integer value counts as 0.
    const int n = platformAdditions.value(QStringLiteral("amyuni_virtual_displays")).toInt(&ok);
    return ok ? n : 0;
}

bool PeerInfo::isAmyuniIdd() const {
    return platformAdditions.value(QStringLiteral("idd_impl")).toString() == QLatin1String("amyuni_idd");
}

QList<int> PeerInfo::kestrineVirtualDisplays() const {
    QList<int> out;
    // Entries that are not integers are skipped.
    for (const QVariant& v : platformAdditions.value(QStringLiteral("kestrine_virtual_displays")).toList()) {
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok) out.append(n);
    }
    return out;
}

bool PeerInfo::isKestrineIdd() const {
    return platformAdditions.value(QStringLiteral("idd_impl")).toString() == QLatin1String("kestrine_idd");
}

bool PeerInfo::isInstalled() const {
    // Any platform other than Windows counts as installed; on Windows a missing flag reads as
    // false.
    if (platform != QLatin1String("Windows")) return true;
    return platformAdditions.value(QStringLiteral("is_installed")).toBool();
}

bool PeerInfo::isHeadless() const { return platformAdditions.value(QStringLiteral("headless")).toBool(); }

std::optional<QRectF> displaysRectOf(const QList<PeerDisplay>& displays, bool global) {
    if (displays.isEmpty()) return std::nullopt;
    double l = 0, t = 0, r = 0, b = 0;
    bool first = true;
    for (const PeerDisplay& d : displays) {
        // The whole scale divides (2880x1620 at 150 % covers 1920x1080); it is never below 1.
        const double s = global && std::isfinite(d.scale) ? std::max(1.0, d.scale) : 1.0;
        const double w = d.width / s;
        const double h = d.height / s;
        if (first) {
            // The rect grows from the first display, so it need not start at 0, 0. Displays at 0,0
            // of 1920x1080 and at 1920,0 of 1280x1024 give 0,0 to 3200,1080.
            l = d.x, t = d.y, r = d.x + w, b = d.y + h;
            first = false;
        } else {
            l = std::min(l, d.x), t = std::min(t, d.y);
            r = std::max(r, d.x + w), b = std::max(b, d.y + h);
        }
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

QList<PeerDisplay> decodePeerDisplays(const QString& text) {
    QList<PeerDisplay> out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is not a JSON array gives an empty list, and the failure is logged only for
    // non-empty text.
    if (!doc.isArray()) {
        if (!text.isEmpty()) qDebug().noquote() << "Failed to decode displays: not a list";
        return out;
    }
    // An entry that is not an object decodes as an empty one: 1080x720 at 0,0.
    for (const QJsonValue& v : doc.array()) out.append(PeerDisplay::fromJson(v.toObject()));
    return out;
}

std::optional<QList<Resolution>> parseResolutions(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    QJsonValue value;
    if (error.error != QJsonParseError::NoError) {
        qDebug().noquote() << QStringLiteral("Failed to parse resolutions:") + error.errorString();
        return std::nullopt;
    }
    // Both an object with a "resolutions" list and a bare array are accepted.
    value = doc.isObject() ? doc.object().value(QLatin1String("resolutions")) : QJsonValue(doc.array());
    if (!value.isArray()) {
        qDebug().noquote() << QStringLiteral("Failed to parse resolutions:not a list");
        return std::nullopt;
    }
    QList<Resolution> out;
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonObject o = entry.toObject();
        const int w = intOf(o.value(QLatin1String("width")), 0);
        const int h = intOf(o.value(QLatin1String("height")), 0);
        // Entries with a missing, fractional or non-positive side are dropped.
        if (w > 0 && h > 0) out.append(Resolution{w, h});
    }
    // Widest first, then taller first on equal width, and stable for equal sizes: 1280x720,
    // 1920x1080, 1920x1200 become 1920x1200, 1920x1080, 1280x720.
    std::stable_sort(out.begin(), out.end(), [](const Resolution& a, const Resolution& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return out;
}
