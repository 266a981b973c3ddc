/*
 * Parses the core's JSON list of trusted devices into TrustedDevice values and works out how many
 * days of trust each one has left. fromJson is strict and throws PayloadError on the first missing
 * or mistyped key. parseList keeps the devices read before the first broken entry and orders them
 * newest first. get takes the list text from the core and hands it to parseList.
 */
#include "models/account/trusted_device.h"

#include "bridge/kestrine.h"
#include "models/account/api_payloads.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <cmath>

TrustedDevice TrustedDevice::fromJson(const QJsonObject& json) {
    // A key that is absent throws here, but a key that is present with a null value passes and
    // fails the type check that follows it.
    auto need = [&json](const char* key) {
        const QJsonValue v = json.value(QLatin1String(key));
        if (v.isUndefined()) throw PayloadError(QStringLiteral("trusted device: \"%1\" is missing").arg(QLatin1String(key)));
        return v;
    };
    auto wrong = [](const char* key, const char* expected) {
        return PayloadError(QStringLiteral("trusted device: \"%1\" must be %2").arg(QLatin1String(key), QLatin1String(expected)));
    };
    TrustedDevice d;
    const QJsonValue hwid = need("hwid");
    if (!hwid.isArray()) throw wrong("hwid", "a list of bytes");
    for (const QJsonValue& b : hwid.toArray()) {
        const double n = b.toDouble(-1);
        // Each entry must be a whole number from 0 to 255, so 12.5, -1 and 256 are all refused, as
        // is any value that is not a number.
        if (!b.isDouble() || n < 0 || n > 255 || n != std::floor(n)) throw wrong("hwid", "a list of bytes");
        d.hwid.append(char(int(n)));
    }
    const QJsonValue time = need("time");
    // Whole and within the integers a JSON number holds exactly: a larger one would not even fit
    // the 64-bit time (converting it is undefined).
    const double timeNumber = time.toDouble();
    // The check is on the double before the cast, so a value like 1.5 fails the floor test and is
    // never truncated.
    if (!time.isDouble() || timeNumber != std::floor(timeNumber) || std::abs(timeNumber) > 9007199254740992.0)
        throw wrong("time", "an integer");
    d.time = qint64(time.toDouble());
    // The keys are checked in this order, so when several are wrong, the first one listed is the
    // one reported.
    for (auto [key, field] : {std::pair{"id", &d.id}, std::pair{"name", &d.name}, std::pair{"platform", &d.platform}}) {
        const QJsonValue v = need(key);
        if (!v.isString()) throw wrong(key, "a text");
        *field = v.toString();
    }
    return d;
}

QList<TrustedDevice> TrustedDevice::parseList(const QString& text) {
    QList<TrustedDevice> out;
    // Empty text means there is no list, and it returns nothing without logging a failure.
    if (text.isEmpty()) return out;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) {
        qDebug() << "Failed to read the trusted devices: not a JSON list";
        return out;
    }
    // The try wraps the whole loop, so the first bad entry stops the reading while the devices
    // already appended stay in the result.
    try {
        for (const QJsonValue& entry : doc.array()) {
            if (!entry.isObject()) throw PayloadError(QStringLiteral("trusted device: not an object"));
            out << fromJson(entry.toObject());
        }
    } catch (const PayloadError& e) {
        qDebug().noquote() << "Failed to read the trusted devices: " + e.text();
    }
    // Stable sort, newest first: devices with the same time keep the order the core gave them.
    std::stable_sort(out.begin(), out.end(), [](const TrustedDevice& a, const TrustedDevice& b) { return a.time > b.time; });
    return out;
}

QCoro::Task<QList<TrustedDevice>> TrustedDevice::get(Kestrine& core) {
    const QString text = co_await core.mainGetTrustedDevices();
    co_return parseList(text);
}

QString TrustedDevice::daysRemaining(qint64 nowEpochMs) const {
    // In doubles: the times come from outside and their sum may leave the 64-bit range.
    const double left = double(time) + double(kTrustMs) - double(nowEpochMs);
    // Rounds to the nearest day: 36 hours left is 129,600,000 ms, which is 1.5 days, and llround
    // makes that "2". A time already past gives "0".
    if (left < 0) return QStringLiteral("0");
    return QString::number(qint64(std::llround(left / 86'400'000.0)));
}
