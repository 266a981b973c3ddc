/*
 * Writes the handed-over session state as JSON text and reads it back. Writing builds the object
 * by hand so the keys keep their fixed order. Reading checks each member's presence and type
 * through small helpers that throw. One catch turns any such failure into a log line and an empty
 * result.
 */
#include "models/session/cached_peer_data.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <stdexcept>

namespace {

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
QString compact(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

// Only an absent key counts as missing here. A key that is present but null passes, and the typed
// helpers below then refuse it by its type.
QJsonValue member(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) throw std::runtime_error(std::string("missing \"") + key + "\"");
    return v;
}

QJsonObject objectMember(const QJsonObject& o, const char* key) {
    const QJsonValue v = member(o, key);
    if (!v.isObject()) throw std::runtime_error(std::string("\"") + key + "\" is not an object");
    return v.toObject();
}

bool boolMember(const QJsonObject& o, const char* key) {
    const QJsonValue v = member(o, key);
    if (!v.isBool()) throw std::runtime_error(std::string("\"") + key + "\" is not a boolean");
    return v.toBool();
}

}  // namespace

QString CachedPeerData::toString() const {
    QJsonArray cursors;
    // Each cursor object goes into the array as it is; an empty list is written as [].
    for (const QJsonObject& c : cursorDataList) cursors.append(c);
    QJsonObject perms;
    // The map becomes a JSON object of booleans. Both QMap and QJsonObject keep keys sorted, so
    // inside "permissions" the keys come in key order.
    for (auto it = permissions.cbegin(); it != permissions.cend(); ++it) perms.insert(it.key(), it.value());
    auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    // The key order is part of the form; QJsonObject would sort the keys.
    return QStringLiteral("{\"updatePrivacyMode\":") + compact(updatePrivacyMode) + QStringLiteral(",\"peerInfo\":") +
           compact(peerInfo) + QStringLiteral(",\"cursorDataList\":") + compact(cursors) +
           QStringLiteral(",\"lastCursorId\":") + compact(lastCursorId) + QStringLiteral(",\"permissions\":") +
           compact(perms) + QStringLiteral(",\"secure\":") + b(secure) + QStringLiteral(",\"direct\":") + b(direct) +
           QLatin1Char('}');
}

std::optional<CachedPeerData> CachedPeerData::fromString(const QString& text) {
    try {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &err);
        // A parse error becomes an exception, so the one catch below handles every failure the
        // same way.
        if (err.error != QJsonParseError::NoError) throw std::runtime_error(err.errorString().toStdString());
        if (!doc.isObject()) throw std::runtime_error("not a JSON object");
        const QJsonObject o = doc.object();
        CachedPeerData d;
        // Every member is required, but the text may hold them in any order. A text without
        // "direct", for example, gives no result at all.
        d.updatePrivacyMode = objectMember(o, "updatePrivacyMode");
        d.peerInfo = objectMember(o, "peerInfo");
        const QJsonValue cursors = member(o, "cursorDataList");
        if (!cursors.isArray()) throw std::runtime_error("\"cursorDataList\" is not a list");
        // A single non-object entry refuses the whole text; bad entries are not skipped.
        for (const QJsonValue& c : cursors.toArray()) {
            if (!c.isObject()) throw std::runtime_error("\"cursorDataList\" holds a non-object");
            d.cursorDataList.append(c.toObject());
        }
        d.lastCursorId = objectMember(o, "lastCursorId");
        const QJsonObject perms = objectMember(o, "permissions");
        // Only JSON booleans are taken: a permission written as the string "true" refuses the
        // text.
        for (auto it = perms.constBegin(); it != perms.constEnd(); ++it) {
            if (!it.value().isBool()) throw std::runtime_error("\"permissions\" holds a non-boolean");
            d.permissions.insert(it.key(), it.value().toBool());
        }
        d.secure = boolMember(o, "secure");
        d.direct = boolMember(o, "direct");
        return d;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to parse CachedPeerData: ") + QString::fromStdString(e.what());
        return std::nullopt;
    }
}
