#pragma once
// The devices that may skip the two-factor step, as the core lists them. Read fresh on every
// get(); the interface keeps no list of its own.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class Kestrine;

struct TrustedDevice {
    static constexpr qint64 kTrustMs = 7'776'000'000;  // 90 days

    QByteArray hwid;
    qint64 time = 0;  // when it was trusted, ms since 1970-01-01 UTC
    QString id;
    QString name;
    QString platform;

    // Strict: all five keys, each of its type; PayloadError otherwise.
    static TrustedDevice fromJson(const QJsonObject& json);
    // Decodes the core's list text; a broken entry ends the list there (logged). Newest first.
    static QList<TrustedDevice> parseList(const QString& text);
    static QCoro::Task<QList<TrustedDevice>> get(Kestrine& core);
    // Whole days left of the trust, rounded; "0" once it ran out.
    QString daysRemaining(qint64 nowEpochMs) const;
};
