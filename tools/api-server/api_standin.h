#pragma once
// ApiStandin: a stand-in for the product's API server. It listens on 127.0.0.1 only and serves
// the account endpoints (login with password, e-mail code and two-factor code, login options,
// current user, log-out, external providers) and paged lists, from accounts and providers given
// as JSON:
//
//   {
//     "accounts": [{"username": "ada", "password": "...", "name": "ada", "email": "ada@example.org",
//                   "is_admin": false, "status": 1,
//                   "verification": "none" | "email" | "tfa", "code": "123456"}],
//     "providers": [{"name": "github", "approve_after_polls": 3, "account": "ada"}],
//     "paged": {"/api/peers": 250},
//     "scripted": [{"path": "/api/ab/peer/update/ab-personal", "status": 403, "body": {"error": "..."}}],
//     "address_books": {"personal_peers": 3, "legacy": false, "legacy_book": "<content JSON text>",
//                       "licensed_devices": 0,
//                       "shared": [{"guid": "g-team", "name": "Team", "rule": 2, "peers": 2}]}
//   }
//
// Address books and groups (any signed-in account sees the same data): the personal book (guid
// "ab-personal"), shared profiles, each book's peers and tags, peer updates, the legacy single
// book (GET and POST /api/ab, when legacy mode is on the personal-book request answers 404), and
// the accessible users and devices of the group lists, all paged by "current" and "pageSize".
//
// Tests steer it: the bearer check (401 for a token it did not hand out), scripted answers per
// route, routes that never answer, totals of the paged lists, and the request log. Request
// bodies sent with "Content-Encoding: gzip" are inflated; replies are gzipped when the client
// accepts gzip. GET "/redirect?to=<url>" answers 302 (or "&code=" 301 to 308) to the given address.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QtHttpServer/QAbstractHttpServer>
#include <optional>

class QTcpSocket;

class ApiStandin : public QAbstractHttpServer {
    Q_OBJECT
public:
    struct Request {
        QString method;  // "GET", "POST", ...
        QString path;
        QString query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;  // inflated when it came gzipped
        bool bodyWasGzipped = false;
        QByteArray header(const QByteArray& name) const;
    };
    struct Scripted {
        Scripted(int s = 200, QByteArray b = {}, QByteArray type = "application/json")
            : status(s), body(std::move(b)), contentType(std::move(type)) {}
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QByteArray location;  // for redirects
    };

    explicit ApiStandin(QObject* parent = nullptr);
    ~ApiStandin() override;

    // Listens on 127.0.0.1 (port 0: any free port); the port, or 0 when it could not listen.
    quint16 start(quint16 port = 0);
    quint16 port() const { return _port; }
    // "http://127.0.0.1:<port>".
    QString baseUrl() const;

    // Accounts, providers and paged totals as described above; an error text when the data is
    // not of that form (nothing is changed then).
    QString load(const QJsonObject& data);

    // ---- control ----
    // When on (the default), the authorised routes answer 401 unless the bearer token is one
    // this server handed out and has not revoked.
    void setBearerCheck(bool on) { _bearerCheck = on; }
    // Every request to the path gets this answer until cleared (before any other rule).
    void script(const QString& path, int status, const QByteArray& body);
    void clearScript(const QString& path);
    // Requests to the path are read and never answered.
    void setNeverAnswer(const QString& path, bool never = true);
    // The "total" that a paged list reports.
    void setPagedTotal(const QString& path, int total) { _paged.insert(path, total); }
    // ---- address books and groups ----
    static inline const QString kPersonalGuid = QStringLiteral("ab-personal");
    void setAbLegacy(bool legacy) { _abLegacy = legacy; }
    void setMaxPeerOneAb(qint64 max) { _maxPeerOneAb = max; }
    // A shared book (rule 1 read, 2 read/write, 3 full control).
    void addSharedProfile(const QString& guid, const QString& name, int rule, const QString& owner = QStringLiteral("admin"));
    void setAbPeers(const QString& guid, const QList<QJsonObject>& peers);
    // `count` made-up peers: ids "1000000<i>", host "host-<i>".
    void setAbPeerCount(const QString& guid, int count);
    QList<QJsonObject> abPeers(const QString& guid) const { return _abPeers.value(guid); }
    void setAbTags(const QString& guid, const QJsonArray& tags) { _abTags.insert(guid, tags); }
    // The legacy book's "data" text and device limit.
    void setLegacyBook(const QString& data, int licensedDevices = 0) {
        _legacyData = data;
        _licensedDevices = licensedDevices;
    }
    QString legacyBook() const { return _legacyData; }
    void setGroupUsers(const QList<QJsonObject>& users) { _groupUsers = users; }
    void setGroupDevices(const QList<QJsonObject>& devices) { _groupDevices = devices; }

    // Hands out a token for the account (as a login would).
    QString issueToken(const QString& username);
    QList<Request> requests() const { return _requests; }
    QList<Request> requestsTo(const QString& path) const;
    void clearRequests() { _requests.clear(); }
    int pollsOf(const QString& provider) const;

Q_SIGNALS:
    void requestSeen(const QString& path);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Account {
        QString username, password, name, email, verification, code;
        bool isAdmin = false;
        int status = 1;
    };
    struct Provider {
        QString name, account;
        int approveAfterPolls = 1;
    };
    struct AuthSession {
        QString provider;
        int polls = 0;
    };

    Scripted route(const Request& request);
    Scripted login(const QJsonObject& body);
    Scripted loginOptions() const;
    Scripted currentUser(const Request& request);
    Scripted logout(const Request& request);
    Scripted oidcAuth(const QJsonObject& body);
    Scripted oidcQuery(const Request& request);
    Scripted pagedList(const Request& request);
    std::optional<Scripted> addressBook(const Request& request);
    Scripted page(const Request& request, const QList<QJsonObject>& all) const;
    std::optional<QString> bearerUser(const Request& request) const;
    QJsonObject userJson(const Account& account) const;
    Scripted signedIn(const Account& account);
    const Account* account(const QString& username) const;
    void write(QTcpSocket* socket, const Request& request, const Scripted& reply);

    quint16 _port = 0;
    bool _bearerCheck = true;
    QList<Account> _accounts;
    QList<Provider> _providers;
    QHash<QString, int> _paged;
    QHash<QString, Scripted> _scripted;
    QSet<QString> _neverAnswer;
    QHash<QString, QString> _tokens;          // token -> username
    QHash<QString, QString> _pendingSecrets;  // secret -> username
    QHash<QString, AuthSession> _authSessions;  // code -> session
    QHash<QString, int> _pollsByProvider;
    QList<Request> _requests;
    struct SharedProfile {
        QString guid, name, owner;
        int rule = 1;
    };
    bool _abLegacy = false;
    qint64 _maxPeerOneAb = 0;
    QList<SharedProfile> _sharedProfiles;
    QHash<QString, QList<QJsonObject>> _abPeers;  // book guid -> peers
    QHash<QString, QJsonArray> _abTags;
    QString _legacyData;
    int _licensedDevices = 0;
    QList<QJsonObject> _groupUsers;
    QList<QJsonObject> _groupDevices;
};
