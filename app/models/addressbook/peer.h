#pragma once
// Peer: the record of one remote computer wherever the account's data names one (address-book
// peers, devices of the group list, recent sessions for the address-book sync). Two records
// denote the same peer exactly when their ids are equal.
//
// The full JSON form holds "password": it is never written to a log line.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

struct Peer {
    QString id;
    QString hash;      // hash of the peer's access password kept by the personal or legacy book
    QString password;  // read and kept; written only in the full form
    QString username;
    QString hostname;
    QString platform;
    QString alias;
    QJsonArray tags;  // tag names in practice; elements taken as they are
    bool forceAlwaysRelay = false;
    QString rdpPort;
    QString rdpUsername;
    QString loginName;
    std::optional<bool> sameServer;

    // Reads a map: text fields absent or null give the empty text, another kind fails the read;
    // "tags" must be a list (absent or null: empty); "forceAlwaysRelay" is true only for the
    // text "true"; "same_server" is a boolean or absent. Unknown keys are ignored. PayloadError
    // names the key that broke the rule.
    static Peer fromJson(const QJsonObject& json);

    // The full form: the thirteen keys ("forceAlwaysRelay" as the text "true"/"false",
    // "same_server" as a boolean or null).
    QJsonObject toJson() const;
    // The book form of the address-book cache and the legacy upload: "id", "username",
    // "hostname", "platform", "alias", "tags", and "hash" when asked for.
    QJsonObject toCustomJson(bool includingHash) const;
    // The group-cache form: "id", "username", "hostname", "platform", "login_name".
    QJsonObject toGroupCacheJson() const;
};

// Finds the first record with the id; -1 when none.
qsizetype indexOfPeer(const QList<Peer>& peers, const QString& id);
// Puts a record into a list read from paged replies: a record whose id is present replaces the
// earlier one at its position, otherwise it is appended.
void mergePeer(QList<Peer>& peers, Peer peer);
