/*
 * Decodes the API server's address-book and group replies and reads and writes the core's caches
 * for them. Parsing goes through parse, which reports a JSON syntax error as text. The reply
 * decoders turn that into ApiError through failDecode, and the record readers throw PayloadError
 * or ApiError on a value of the wrong kind. PagedProgress decides from each page's "total" whether
 * another page is due. The cache writers store a SHA-256 digest of the access token beside the
 * content. The cache readers restore content only when that digest matches the caller's, and they
 * catch ApiError and PayloadError into a failure text that keeps what was read before it.
 */
#include "models/addressbook/api_replies.h"

#include "foundation/tag_color.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <cmath>

namespace {

const QString kAccessToken = QStringLiteral("access_token");
const QString kLegacyBookName = QStringLiteral("Legacy address book");

// Single-line JSON, used for error values and for the cache texts.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The failure of a body that is not of the expected kind.
[[noreturn]] void failDecode(int status, const QByteArray& body, const QString& parseError) {
    // The body is quoted only when it is non-empty and under kReplyQuoteLimit characters; a long
    // page gives the parser's message instead. Status 502 with body "Bad gateway" throws "HTTP
    // 502, Bad gateway", while status 200 drops the HTTP prefix.
    const QString text = QString::fromUtf8(body);
    const QString message = !text.isEmpty() && text.size() < kReplyQuoteLimit ? text : parseError;
    if (status == 200) throw ApiError(message);
    throw ApiError(QStringLiteral("HTTP %1, %2").arg(status).arg(message));
}

// error is left untouched on success, so callers test it for emptiness; after a syntax error the
// returned document is null.
QJsonDocument parse(const QByteArray& body, QString* error) {
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) *error = parseError.errorString();
    return doc;
}

// Only whole JSON numbers within the bound are accepted: 3.0 gives 3, while 3.5, "3" and true give
// none. The bound keeps the cast to qint64 in range.
std::optional<qint64> integerOf(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != std::floor(d) || std::abs(d) > 9007199254740992.0) return std::nullopt;
    return qint64(d);
}

// Absent and null both read as the empty text. Any other non-text kind throws PayloadError naming
// the record and key: an "owner" of 5 gives profile: "owner" must be a text.
QString textOrEmpty(const QJsonObject& json, const char* record, const char* key) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw PayloadError(QStringLiteral("%1: \"%2\" must be a text").arg(QLatin1String(record), QLatin1String(key)));
    return v.toString();
}

// Elements that tagText rejects (objects, lists, booleans, null) are skipped rather than failing,
// so a stray value never stops a read.
QStringList tagList(const QJsonArray& list) {
    QStringList out;
    for (const QJsonValue& v : list) {
        if (const auto t = tagText(v)) out << *t;
    }
    return out;
}

// The peers are written in list order, with withHash passed on to each peer's toCustomJson.
QJsonArray peersJson(const QList<Peer>& peers, bool withHash) {
    QJsonArray out;
    for (const Peer& p : peers) out.append(p.toCustomJson(withHash));
    return out;
}

// The document of a cache text: none for an empty text; a failure for one that is no object.
std::optional<QJsonObject> cacheObject(const QString& text, std::optional<QString>* failure) {
    // An empty text means no cache and no failure, and a syntax error becomes the failure. Valid
    // JSON that is not an object, such as a list, is ignored without a failure, so readers treat
    // it like an absent cache.
    if (text.isEmpty()) return std::nullopt;
    QString error;
    const QJsonDocument doc = parse(text.toUtf8(), &error);
    if (!error.isEmpty()) {
        *failure = error;
        return std::nullopt;
    }
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace

QJsonObject jsonDecodeRespMap(int status, const QByteArray& body) {
    QString error;
    const QJsonDocument doc = parse(body, &error);
    // The syntax check comes before the kind check, so an empty body fails with the parser's
    // message.
    if (!error.isEmpty()) failDecode(status, body, error);
    if (!doc.isObject()) failDecode(status, body, QStringLiteral("not a JSON object"));
    return doc.object();
}

QJsonArray jsonDecodeRespList(int status, const QByteArray& body) {
    QString error;
    const QJsonDocument doc = parse(body, &error);
    if (!error.isEmpty()) failDecode(status, body, error);
    if (!doc.isArray()) failDecode(status, body, QStringLiteral("not a JSON list"));
    return doc.array();
}

// Numbers are printed with 17 significant digits, so 404 stays "404" and fractions are not
// rounded. Null and an absent value both give "null".
QString errorValueText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isObject()) return compact(value.toObject());
    if (value.isArray()) return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return QStringLiteral("null");
}

QString jsonDecodeActionResp(int status, const QByteArray& body) {
    // An empty 200 body means success. Otherwise a non-empty "error" member decides the text.
    // Failing that, the text is built from the status and the raw body: status 500 with body
    // "oops" gives "HTTP 500, oops", and a 200 body {"error":""} is returned as it stands.
    if (status == 200 && body.isEmpty()) return QString();
    QString error;
    const QJsonDocument doc = parse(body, &error);
    if (error.isEmpty() && doc.isObject()) {
        const QJsonValue e = doc.object().value(QStringLiteral("error"));
        if (!e.isUndefined() && !e.isNull()) {
            const QString text = errorValueText(e);
            if (!text.isEmpty()) return text;
        }
    }
    QString out;
    if (status != 200) out = QStringLiteral("HTTP %1").arg(status);
    const QString text = QString::fromUtf8(body);
    if (!text.isEmpty()) {
        if (!out.isEmpty()) out += QStringLiteral(", ");
        out += text;
    }
    return out.isEmpty() ? QStringLiteral("unknown error") : out;
}

// The error member comes before the status, so a 401 reply with {"error":"expired"} fails with
// "expired", not "HTTP 401".
void checkReply(int status, const QJsonObject& reply) {
    const QJsonValue e = reply.value(QStringLiteral("error"));
    if (!e.isUndefined() && !e.isNull()) throw ApiError(errorValueText(e));
    if (status != 200) throw ApiError(QStringLiteral("HTTP %1").arg(status));
}

bool PagedProgress::take(const QJsonObject& reply, QJsonArray* data) {
    // The reply is counted first, so page is 1 after the first reply.
    ++page;
    const QJsonValue totalValue = reply.value(QStringLiteral("total"));
    if (!totalValue.isUndefined()) {
        // Only the first non-zero total is kept, and a later page's different total is ignored. A
        // non-integer or negative total reads as 0, which leaves the total open for a later page
        // to set.
        if (total == 0) total = std::max<qint64>(0, integerOf(totalValue).value_or(0));
        const QJsonValue list = reply.value(QStringLiteral("data"));
        // A reply without "total" gives no data, even if it carries a "data" list.
        if (list.isArray() && data) *data = list.toArray();
    }
    // A total of 250 asks for more after pages 1 and 2 (100 and 200 are below 250) and stops after
    // page 3 (300 is not). A total of 0 stops after the first page.
    const bool more = qint64(page) * kPageSize < total;
    // At kMaxPages the fetch stops as if it were complete but sets capped: a total of 150000 stops
    // after page 1000.
    if (more && page >= kMaxPages) {
        capped = true;
        return false;
    }
    return more;
}

// "guid" and "name" must be texts. "rule", when present, must be an integer that fits an int, so
// 2.5 or 3000000000 throw, while absent or null leave 0.
AbProfile AbProfile::fromJson(const QJsonObject& json) {
    AbProfile p;
    const QJsonValue guid = json.value(QStringLiteral("guid"));
    const QJsonValue name = json.value(QStringLiteral("name"));
    if (!guid.isString()) throw PayloadError(QStringLiteral("profile: \"guid\" must be a text"));
    if (!name.isString()) throw PayloadError(QStringLiteral("profile: \"name\" must be a text"));
    p.guid = guid.toString();
    p.name = name.toString();
    p.owner = textOrEmpty(json, "profile", "owner");
    const QJsonValue rule = json.value(QStringLiteral("rule"));
    if (!rule.isUndefined() && !rule.isNull()) {
        const auto r = integerOf(rule);
        if (!r || *r < INT_MIN || *r > INT_MAX) throw PayloadError(QStringLiteral("profile: \"rule\" must be an integer"));
        p.rule = int(*r);
    }
    return p;
}

// Profiles are matched on name, not guid, so two server books of the same name collapse into the
// later one, held at the earlier one's position.
void mergeProfile(QList<AbProfile>& profiles, AbProfile profile) {
    for (AbProfile& p : profiles) {
        if (p.name == profile.name) {
            p = std::move(profile);
            return;
        }
    }
    profiles.append(std::move(profile));
}

// The name may be absent, but the colour may not: a missing or fractional colour throws instead of
// defaulting to 0.
AbTag AbTag::fromJson(const QJsonObject& json) {
    AbTag tag;
    tag.name = textOrEmpty(json, "tag", "name");
    const auto color = integerOf(json.value(QStringLiteral("color")));
    if (!color) throw PayloadError(QStringLiteral("tag: \"color\" must be an integer"));
    tag.color = *color;
    return tag;
}

// A document that parses but holds nothing reads as no colours. One colour that is not an integer
// fails the whole map, so every colour is lost with it.
TagColors parseTagColors(const QString& text) {
    QString error;
    const QJsonDocument doc = parse(text.toUtf8(), &error);
    if (!error.isEmpty()) throw ApiError(QStringLiteral("tag colours: ") + error);
    if (doc.isNull()) return {};
    if (!doc.isObject()) throw ApiError(QStringLiteral("tag colours: not a JSON object"));
    TagColors out;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto color = integerOf(it.value());
        if (!color) throw ApiError(QStringLiteral("tag colours: the colour of \"%1\" must be an integer").arg(it.key()));
        out.insert(it.key(), *color);
    }
    return out;
}

// The colours are written as JSON numbers, which parseTagColors reads back through integerOf. The
// result is a JSON text stored as a string in the cache entry, not as a nested object.
QString tagColorsText(const TagColors& colors) {
    QJsonObject o;
    for (auto it = colors.begin(); it != colors.end(); ++it) o.insert(it.key(), double(it.value()));
    return compact(o);
}

// The list of existing colours is rebuilt for each missing tag, so a colour given to an earlier
// tag in the same call is one tagColorValue sees for the next. Tags that already have a colour, or
// that repeat in the list, are left as they are.
void assignMissingTagColors(const QStringList& tags, TagColors& colors) {
    for (const QString& tag : tags) {
        if (colors.contains(tag)) continue;
        QList<quint32> existing;
        for (qint64 c : std::as_const(colors)) existing << quint32(c);
        colors.insert(tag, qint64(tagColorValue(tag, existing)));
    }
}

std::optional<QString> tagText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toDouble(), 'g', 17);
    return std::nullopt;
}

// Missing or non-list "tags" and "peers" read as empty; only a non-object peer or unreadable
// "tag_colors" fails.
LegacyAbContent LegacyAbContent::fromJson(const QJsonObject& json, qint64 licensedDevices) {
    LegacyAbContent c;
    const QJsonValue tags = json.value(QStringLiteral("tags"));
    if (tags.isArray()) c.tags = tagList(tags.toArray());
    const QJsonValue peers = json.value(QStringLiteral("peers"));
    if (peers.isArray()) {
        for (const QJsonValue& v : peers.toArray()) {
            if (!v.isObject()) throw ApiError(QStringLiteral("a peer of the address book is not an object"));
            c.peers.append(Peer::fromJson(v.toObject()));
        }
    }
    // Peers over the limit are dropped from the end, so the first ones in server order stay: a
    // limit of 5 with 8 peers keeps the first 5.
    if (licensedDevices > 0 && c.peers.size() > licensedDevices) c.peers.resize(qsizetype(licensedDevices));
    const QJsonValue colors = json.value(QStringLiteral("tag_colors"));
    if (colors.isString()) c.tagColors = parseTagColors(colors.toString());
    // Colours are filled in after reading, so every tag ends with a colour even when "tag_colors"
    // was absent or not a text.
    assignMissingTagColors(c.tags, c.tagColors);
    return c;
}

// Gives the lowercase hex SHA-256 of the UTF-8 token. An empty token gives the empty text, which
// the cache readers never accept as a match.
QString accessTokenDigest(const QString& token) {
    if (token.isEmpty()) return QString();
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject AbCacheEntry::toJson() const {
    return QJsonObject{{QStringLiteral("guid"), guid},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
                       {QStringLiteral("peers"), peersJson(peers, withHash)},
                       {QStringLiteral("tag_colors"), tagColorsText(tagColors)}};
}

// One record per account: the digest beside the "ab_entries" list, in the given order of entries.
QString abCacheText(const QString& tokenDigest, const QList<AbCacheEntry>& entries) {
    QJsonArray list;
    for (const AbCacheEntry& e : entries) list.append(e.toJson());
    return compact(QJsonObject{{kAccessToken, tokenDigest}, {QStringLiteral("ab_entries"), list}});
}

AbCacheRead readAbCache(const QString& text, const QString& tokenDigest) {
    AbCacheRead read;
    const std::optional<QJsonObject> record = cacheObject(text, &read.failure);
    if (!record) return read;
    const QJsonValue digest = record->value(kAccessToken);
    // Without a matching digest the result has matches false and no entries, so a cache written
    // for another account is never restored; an empty expected digest matches nothing.
    if (tokenDigest.isEmpty() || !digest.isString() || digest.toString() != tokenDigest) return read;
    read.matches = true;
    const QJsonValue entries = record->value(QStringLiteral("ab_entries"));
    if (!entries.isArray()) return read;
    try {
        for (const QJsonValue& v : entries.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject o = v.toObject();
            const QJsonValue guid = o.value(QStringLiteral("guid"));
            const QJsonValue name = o.value(QStringLiteral("name"));
            AbCacheEntry entry;
            // The legacy book is recognised by its name alone and keeps an empty guid. Other
            // entries without a guid or a name are skipped, while a present non-text one fails the
            // read.
            if (name.isString() && name.toString() == kLegacyBookName) {
                entry.name = kLegacyBookName;
            } else {
                if (guid.isUndefined() || guid.isNull() || name.isUndefined() || name.isNull()) continue;
                if (!guid.isString() || !name.isString()) throw ApiError(QStringLiteral("a book's \"guid\" and \"name\" must be texts"));
                entry.guid = guid.toString();
                entry.name = name.toString();
            }
            // The entry is appended before its tags and peers are read, so a failure partway
            // leaves it in the list as far as it was read.
            read.entries.append(entry);
            AbCacheEntry& e = read.entries.last();
            const QJsonValue tags = o.value(QStringLiteral("tags"));
            if (tags.isArray()) e.tags = tagList(tags.toArray());
            const QJsonValue peers = o.value(QStringLiteral("peers"));
            if (peers.isArray()) {
                for (const QJsonValue& p : peers.toArray()) {
                    if (!p.isObject()) throw ApiError(QStringLiteral("a cached peer is not an object"));
                    e.peers.append(Peer::fromJson(p.toObject()));
                }
            }
            const QJsonValue colors = o.value(QStringLiteral("tag_colors"));
            if (colors.isString()) e.tagColors = parseTagColors(colors.toString());
        }
    } catch (const ApiError& e) {
        read.failure = e.text();
    } catch (const PayloadError& e) {
        read.failure = e.text();
    }
    return read;
}

// Uses the same digest-keyed layout as the address-book cache, with the users and the devices as
// two lists.
QString groupCacheText(const QString& tokenDigest, const QList<UserPayload>& users, const QList<Peer>& peers) {
    QJsonArray userList;
    for (const UserPayload& u : users) userList.append(u.toGroupCacheJson());
    QJsonArray peerList;
    for (const Peer& p : peers) peerList.append(p.toGroupCacheJson());
    return compact(QJsonObject{{kAccessToken, tokenDigest}, {QStringLiteral("users"), userList}, {QStringLiteral("peers"), peerList}});
}

GroupCacheRead readGroupCache(const QString& text, const QString& tokenDigest) {
    GroupCacheRead read;
    const std::optional<QJsonObject> record = cacheObject(text, &read.failure);
    if (!record) return read;
    const QJsonValue digest = record->value(kAccessToken);
    if (tokenDigest.isEmpty() || !digest.isString() || digest.toString() != tokenDigest) return read;
    read.matches = true;
    try {
        const QJsonValue users = record->value(QStringLiteral("users"));
        if (users.isArray()) {
            for (const QJsonValue& v : users.toArray()) {
                if (!v.isObject()) throw ApiError(QStringLiteral("a cached user is not an object"));
                read.users.append(UserPayload::fromJson(v.toObject()));
            }
        }
        const QJsonValue peers = record->value(QStringLiteral("peers"));
        if (peers.isArray()) {
            for (const QJsonValue& v : peers.toArray()) {
                if (!v.isObject()) throw ApiError(QStringLiteral("a cached device is not an object"));
                QJsonObject o = v.toObject();
                // The cache writes the login name under "login_name".
                const QJsonValue login = o.value(QStringLiteral("login_name"));
                // Any "loginName" the record already holds is removed, so only the value under
                // "login_name" is carried over, and nothing is when "login_name" is absent.
                o.remove(QStringLiteral("loginName"));
                if (!login.isUndefined()) o.insert(QStringLiteral("loginName"), login);
                read.peers.append(Peer::fromJson(o));
            }
        }
    } catch (const ApiError& e) {
        read.failure = e.text();
    } catch (const PayloadError& e) {
        read.failure = e.text();
    }
    return read;
}
