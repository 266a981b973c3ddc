#pragma once
// Readers of the address-book and group replies of the API server and of the caches the core
// keeps for them. Pure functions over outside data: every malformed part ends in ApiError (or
// PayloadError from a record reader) with a text that says what was wrong; nothing is guessed.

#include "models/account/api_payloads.h"
#include "models/addressbook/peer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A failed address-book or group request; the text is what the user sees (translated).
class ApiError : public std::runtime_error {
public:
    explicit ApiError(const QString& text) : std::runtime_error(text.toStdString()), _text(text) {}
    QString text() const { return _text; }

private:
    QString _text;
};

// Body texts shorter than this are quoted in a decoding failure; longer ones give the parser's
// message instead.
inline constexpr int kReplyQuoteLimit = 128;

// A reply expected to be a JSON object. When it is not, the message is the body (non-empty and
// shorter than 128 characters) or the parse error; with a status other than 200 it reads
// "HTTP <status>, <message>".
QJsonObject jsonDecodeRespMap(int status, const QByteArray& body);
// The same for a JSON list.
QJsonArray jsonDecodeRespList(int status, const QByteArray& body);
// The error text of an action reply; the empty text means success.
QString jsonDecodeActionResp(int status, const QByteArray& body);
// The text of a reply's "error" value (a text as it is, other values as JSON).
QString errorValueText(const QJsonValue& value);
// After decoding: "error" fails with its value, then a status other than 200 with "HTTP <status>".
void checkReply(int status, const QJsonObject& reply);

// ---- Paged lists ----

// Pages hold 100 items; a fetch never asks for more than kMaxPages pages, whatever the server's
// "total" says.
inline constexpr int kPageSize = 100;
inline constexpr int kMaxPages = 1000;

// The progress of one paged fetch: the total known so far and the last page read.
struct PagedProgress {
    qint64 total = 0;
    int page = 0;
    bool capped = false;  // stopped by kMaxPages before the total was reached
    // Takes page `page + 1`'s reply: its "data" list (or nothing) to merge, and whether another
    // page is due. Only a reply with "total" contributes; the first non-zero total counts.
    bool take(const QJsonObject& reply, QJsonArray* data);
};

// ---- Address-book records ----

// One profile of the account: a book on the server.
struct AbProfile {
    QString guid;
    QString name;
    QString owner;
    int rule = 0;
    // "guid" and "name" texts, "owner" text or absent/null, "rule" integer or absent/null.
    static AbProfile fromJson(const QJsonObject& json);
};
// Merged by name: a profile of a known name replaces it at its position.
void mergeProfile(QList<AbProfile>& profiles, AbProfile profile);

struct AbTag {
    QString name;
    qint64 color = 0;  // 0xAARRGGBB
    // "name" text (absent or null: empty), "color" an integer (required).
    static AbTag fromJson(const QJsonObject& json);
};

using TagColors = QMap<QString, qint64>;
// A JSON text of tag name -> colour integer; ApiError when it is not such an object.
TagColors parseTagColors(const QString& text);
QString tagColorsText(const TagColors& colors);
// Gives each tag without a colour one, taking the colours given so far into account.
void assignMissingTagColors(const QStringList& tags, TagColors& colors);
// A tag list element as text (texts as they are, numbers as numbers, other kinds dropped).
std::optional<QString> tagText(const QJsonValue& value);

// The content of the legacy book ("tags", "peers" with "hash", "tag_colors" as JSON text).
struct LegacyAbContent {
    QStringList tags;
    QList<Peer> peers;
    TagColors tagColors;
    // Reads the content; a peer that is not an object, or unreadable tag colours, fail.
    // `licensedDevices` above 0 keeps only that many peers.
    static LegacyAbContent fromJson(const QJsonObject& json, qint64 licensedDevices);
};

// ---- Caches ----

// What a cache carries in its "access_token" member: a SHA-256 digest of the token, never the
// token itself.
QString accessTokenDigest(const QString& token);

// One book of the address-book cache.
struct AbCacheEntry {
    QString guid;  // empty for the legacy book
    QString name;
    QStringList tags;
    QList<Peer> peers;
    TagColors tagColors;
    bool withHash = false;  // writing: peers carry "hash"
    QJsonObject toJson() const;
};
QString abCacheText(const QString& tokenDigest, const QList<AbCacheEntry>& entries);

// A cache read back: the entries restored in order, and the failure that stopped the reading
// (the entries before it, and the failing one as far as it was read, stay).
struct AbCacheRead {
    bool matches = false;  // the record was an object written under the expected digest
    QList<AbCacheEntry> entries;
    std::optional<QString> failure;
};
AbCacheRead readAbCache(const QString& text, const QString& tokenDigest);

struct GroupCacheRead {
    bool matches = false;
    QList<UserPayload> users;
    QList<Peer> peers;
    std::optional<QString> failure;
};
QString groupCacheText(const QString& tokenDigest, const QList<UserPayload>& users, const QList<Peer>& peers);
GroupCacheRead readGroupCache(const QString& text, const QString& tokenDigest);
