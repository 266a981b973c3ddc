/*
 * Converts Peer records to and from JSON maps and keeps id-keyed lists of them. fromJson reads
 * each field with a strict type check and throws PayloadError naming the key that broke the rule.
 * Three writers give the full form, the book form and the group-cache form. indexOfPeer and
 * mergePeer let records read from paged replies replace an earlier record with the same id instead
 * of duplicating it.
 */
#include "models/addressbook/peer.h"

#include "models/account/api_payloads.h"

namespace {

// Absent and null both read as the empty text, so a caller cannot tell them apart. A number or
// list under the key throws instead of being converted.
QString readText(const QJsonObject& json, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw PayloadError(QStringLiteral("peer: \"%1\" must be a text").arg(QLatin1String(key)));
    return v.toString();
}

}  // namespace

Peer Peer::fromJson(const QJsonObject& json) {
    Peer p;
    p.id = readText(json, "id");
    p.hash = readText(json, "hash");
    p.password = readText(json, "password");
    p.username = readText(json, "username");
    p.hostname = readText(json, "hostname");
    p.platform = readText(json, "platform");
    p.alias = readText(json, "alias");
    const QJsonValue tags = json.value(QLatin1String("tags"));
    if (!tags.isUndefined() && !tags.isNull()) {
        if (!tags.isArray()) throw PayloadError(QStringLiteral("peer: \"tags\" must be a list"));
        p.tags = tags.toArray();
    }
    const QJsonValue relay = json.value(QLatin1String("forceAlwaysRelay"));
    // Any other value leaves the flag false instead of failing the read. This includes a JSON
    // boolean true and the text "TRUE".
    p.forceAlwaysRelay = relay.isString() && relay.toString() == QLatin1String("true");
    p.rdpPort = readText(json, "rdpPort");
    p.rdpUsername = readText(json, "rdpUsername");
    p.loginName = readText(json, "loginName");
    // Unlike the text fields, absence or null leaves sameServer unset, and toJson writes an unset
    // value back as null.
    const QJsonValue same = json.value(QLatin1String("same_server"));
    if (same.isBool()) p.sameServer = same.toBool();
    else if (!same.isUndefined() && !same.isNull())
        throw PayloadError(QStringLiteral("peer: \"same_server\" must be a boolean"));
    return p;
}

// Writes every field that fromJson reads, in the form fromJson accepts, so fromJson(p.toJson())
// gives back an equal record, password included.
QJsonObject Peer::toJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("hash"), hash},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("hostname"), hostname},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("alias"), alias},
                       {QStringLiteral("tags"), tags},
                       {QStringLiteral("forceAlwaysRelay"), forceAlwaysRelay ? QStringLiteral("true") : QStringLiteral("false")},
                       {QStringLiteral("rdpPort"), rdpPort},
                       {QStringLiteral("rdpUsername"), rdpUsername},
                       {QStringLiteral("loginName"), loginName},
                       {QStringLiteral("same_server"), sameServer ? QJsonValue(*sameServer) : QJsonValue(QJsonValue::Null)}};
}

// Leaves out password, the relay flag, the RDP fields, loginName and sameServer. hash is added
// only when includingHash is set.
QJsonObject Peer::toCustomJson(bool includingHash) const {
    QJsonObject o{{QStringLiteral("id"), id},          {QStringLiteral("username"), username},
                  {QStringLiteral("hostname"), hostname}, {QStringLiteral("platform"), platform},
                  {QStringLiteral("alias"), alias},    {QStringLiteral("tags"), tags}};
    if (includingHash) o.insert(QStringLiteral("hash"), hash);
    return o;
}

// Writes loginName under "login_name", not the "loginName" key that fromJson reads. So fromJson
// would read the login name of this form as empty.
QJsonObject Peer::toGroupCacheJson() const {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("username"), username},
                       {QStringLiteral("hostname"), hostname},
                       {QStringLiteral("platform"), platform},
                       {QStringLiteral("login_name"), loginName}};
}

// A linear scan, so merging n records one by one costs O(n²) comparisons.
qsizetype indexOfPeer(const QList<Peer>& peers, const QString& id) {
    for (qsizetype i = 0; i < peers.size(); ++i) {
        if (peers.at(i).id == id) return i;
    }
    return -1;
}

// A replaced record keeps its place. For ids [a, b], merging a new b gives [a, b'], and merging c
// gives [a, b, c].
void mergePeer(QList<Peer>& peers, Peer peer) {
    const qsizetype at = indexOfPeer(peers, peer.id);
    if (at >= 0) peers[at] = std::move(peer);
    else peers.append(std::move(peer));
}
