#pragma once
// GroupModel: the users and the devices that the API server lists for the signed-in account
// (both as accessible items), pulled page by page, kept in memory and mirrored into a cache the
// core keeps (written under a digest of the access token, restored at most once per process and
// only under the same token). A pull replaces the lists only when both were read completely.
// A 401 on the last page received signs the account out. A pull asked for while one runs returns
// at once; the running pull goes once more only when the account changed since it began.

#include "foundation/observable.h"
#include "models/account/api_payloads.h"
#include "models/addressbook/peer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class WindowContext;

class GroupModel : public QObject {
    Q_OBJECT
public:
    explicit GroupModel(QPointer<FFI> parent);

    ObservableList<UserPayload> users;  // the account's own user first
    ObservableList<Peer> peers;
    Observable<bool> loading{false};
    Observable<QString> loadError;
    bool initialized = false;
    bool cacheLoaded = false;
    int lastStatusCode = 200;

    QCoro::Task<> pull(bool force = true);
    QCoro::Task<> loadCache();
    QCoro::Task<> reset();

Q_SIGNALS:
    // A pull was asked for (whether it then fetches or not) and a pull ended.
    void pullRequested();
    void pullFinished();
    // The model and the core's cache were emptied.
    void resetDone();

private:
    enum class ListKind { users, devices };
    QCoro::Task<> _pull();
    // Fetches one list; false (and loadError set) when it failed.
    QCoro::Task<bool> fetchList(ListKind kind, QString apiServer, QList<UserPayload>* users, QList<Peer>* devices);
    void _saveCache();
    WindowContext* context() const;
    QString userName() const;
    QString accessToken() const;

    QPointer<FFI> _parent;
    // The local option "access_token" when the running pull began, and whether it must go once
    // more for the account that took its place.
    QString _pullToken;
    bool _pullAgain = false;
};
