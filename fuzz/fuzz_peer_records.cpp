// The peer record and the readers of the address-book and group replies and caches: peer maps,
// object, list and action replies under any status, paged-list progress, profiles and tags, the
// legacy book's content and both caches.
//
// Input: the first byte picks the reader (the second is a status or a limit where one is
// needed); the rest is the text.
//
// Checks: a reader refuses with a reason or gives a record; a record written back and read
// again is the same; an action reply always has a text or success; a paged fetch never asks
// past its page cap; the legacy content keeps the device limit and gives every tag a colour.
#include "fuzz_support.h"

#include "models/addressbook/api_replies.h"
#include "models/addressbook/peer.h"

#include <QJsonDocument>

namespace {

QJsonObject objectOf(const QByteArray& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    return doc.isObject() ? doc.object() : QJsonObject();
}

void checkPeer(const QByteArray& text) {
    Peer p;
    try {
        p = Peer::fromJson(objectOf(text));
    } catch (const PayloadError& e) {
        fuzz::check(!e.text().isEmpty(), QStringLiteral("a peer refused without a reason"));
        return;
    }
    const QJsonObject full = p.toJson();
    const Peer again = Peer::fromJson(full);
    fuzz::check(again.toJson() == full, QStringLiteral("a peer changed on a round trip"));
    fuzz::check(Peer::fromJson(p.toCustomJson(true)).toCustomJson(true) == p.toCustomJson(true),
                QStringLiteral("the book form changed on a round trip"));
}

void checkReplies(int status, const QByteArray& body) {
    const QString action = jsonDecodeActionResp(status, body);
    // Success is exactly an empty 200; every other reply has an error text.
    fuzz::check(action.isEmpty() == (status == 200 && body.isEmpty()), QStringLiteral("an action reply misread: ") + action);
    try {
        const QJsonObject o = jsonDecodeRespMap(status, body);
        try {
            checkReply(status, o);
        } catch (const ApiError& e) {
            fuzz::check(!e.text().isNull(), QStringLiteral("a refused reply without a text"));
        }
    } catch (const ApiError& e) {
        fuzz::check(status == 200 || e.text().startsWith(QStringLiteral("HTTP %1, ").arg(status)),
                    QStringLiteral("a failed decode lost its status: ") + e.text());
    }
    try {
        jsonDecodeRespList(status, body);
    } catch (const ApiError&) {
    }
}

void checkPaging(const QByteArray& text) {
    const QJsonObject reply = objectOf(text);
    PagedProgress progress;
    QJsonArray data;
    while (progress.take(reply, &data)) {
        fuzz::check(progress.page < kMaxPages, QStringLiteral("a paged fetch went past its cap"));
    }
    fuzz::check(progress.page <= kMaxPages, QStringLiteral("a paged fetch went past its cap"));
}

void checkProfileAndTag(const QByteArray& text) {
    const QJsonObject o = objectOf(text);
    try {
        QList<AbProfile> profiles{AbProfile::fromJson(o)};
        mergeProfile(profiles, AbProfile::fromJson(o));
        fuzz::check(profiles.size() == 1, QStringLiteral("a profile merged twice"));
    } catch (const PayloadError&) {
    }
    try {
        (void)AbTag::fromJson(o);
    } catch (const PayloadError&) {
    }
}

void checkLegacy(int limit, const QByteArray& text) {
    try {
        const LegacyAbContent c = LegacyAbContent::fromJson(objectOf(text), limit);
        if (limit > 0) fuzz::check(c.peers.size() <= limit, QStringLiteral("the legacy book passed its device limit"));
        for (const QString& tag : c.tags) fuzz::check(c.tagColors.contains(tag), QStringLiteral("a tag without a colour"));
    } catch (const ApiError&) {
    } catch (const PayloadError&) {
    }
}

void checkCaches(const QByteArray& text) {
    const QString digest = accessTokenDigest(QStringLiteral("fuzz-token"));
    QString input = QString::fromUtf8(text);
    input.replace(QStringLiteral("DIGEST"), digest);
    const AbCacheRead ab = readAbCache(input, digest);
    if (ab.matches && !ab.failure) {
        QList<AbCacheEntry> entries = ab.entries;
        for (AbCacheEntry& e : entries) e.withHash = true;
        const AbCacheRead again = readAbCache(abCacheText(digest, entries), digest);
        fuzz::check(again.matches && !again.failure && again.entries.size() == entries.size(),
                    QStringLiteral("an address-book cache did not read back"));
    }
    const GroupCacheRead groups = readGroupCache(input, digest);
    if (groups.matches && !groups.failure) {
        const GroupCacheRead again = readGroupCache(groupCacheText(digest, groups.users, groups.peers), digest);
        fuzz::check(again.matches && !again.failure && again.peers.size() == groups.peers.size() &&
                        again.users.size() == groups.users.size(),
                    QStringLiteral("a group cache did not read back"));
        for (qsizetype i = 0; i < groups.peers.size(); ++i)
            fuzz::check(again.peers.at(i).loginName == groups.peers.at(i).loginName, QStringLiteral("a login name was lost"));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ensureApp();
    if (size > 16384) return -1;
    fuzz::Input in(data, size);
    const uint8_t pick = in.byte();
    const uint8_t extra = in.byte();
    const QByteArray text = in.rest();
    switch (pick % 6) {
        case 0: checkPeer(text); break;
        case 1: checkReplies(extra % 2 ? 200 : 100 + extra * 2, text); break;
        case 2: checkPaging(text); break;
        case 3: checkProfileAndTag(text); break;
        case 4: checkLegacy(int(extra % 8) - 1, text); break;
        default: checkCaches(text); break;
    }
    return 0;
}
