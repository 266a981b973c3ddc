#pragma once
// The state a remote-desktop session hands over when its tab moves to another window: the peer
// information, the cursors, the permissions and the connection type. Its text form is one JSON
// object whose keys come in a fixed order.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

class CachedPeerData {
public:
    QJsonObject updatePrivacyMode;  // always empty
    QJsonObject peerInfo;
    QList<QJsonObject> cursorDataList;
    QJsonObject lastCursorId;
    QMap<QString, bool> permissions;
    bool secure = false;
    bool direct = false;

    // {"updatePrivacyMode", "peerInfo", "cursorDataList", "lastCursorId", "permissions", "secure",
    // "direct"}, in that order.
    QString toString() const;
    // None (and the log line "Failed to parse CachedPeerData: ...") for text that is not such an
    // object or has a member missing or of the wrong type.
    static std::optional<CachedPeerData> fromString(const QString& text);
};
