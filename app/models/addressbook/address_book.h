#pragma once
// The address books: a book of the newer interface (`Ab`), bound to one profile of the account
// (the personal book or a shared one) and fetched page by page with its tags; the legacy book
// (`LegacyAb`), the one book of the older interface, fetched and uploaded whole; and the
// placeholder (`DummyAb`), empty and never fetched. The address-book model owns them.
//
// A book's peers change only after a fetch read them completely: a failed fetch keeps what the
// book held (and what its cache will write).

#include "foundation/observable.h"
#include "models/addressbook/api_replies.h"
#include "models/account/http_service.h"
#include "models/addressbook/peer.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class AbModel;
class WindowContext;

inline const QString kPersonalAddressBookName = QStringLiteral("My address book");
inline const QString kLegacyAddressBookName = QStringLiteral("Legacy address book");
inline const QString kDummyAddressBookName = QStringLiteral("dummpy");

class BaseAb : public QObject {
    Q_OBJECT
public:
    enum class Kind { ab, legacy, dummy };

    explicit BaseAb(AbModel* model);

    virtual Kind kind() const = 0;
    virtual QString name() const = 0;
    // The personal book of either interface.
    bool isPersonal() const;

    ObservableList<Peer> peers;
    ObservableList<QString> tags;
    Observable<TagColors> tagColors;
    Observable<QString> pullError;
    Observable<QString> pushError;
    Observable<bool> abLoading{false};
    bool initialized = false;  // the last pull succeeded
    // The status of the last reply a fetch of this book received.
    int lastStatusCode = 0;

    // Pulls the book unless a pull of it runs; `quiet` keeps the loading flag and the error
    // text as they are.
    QCoro::Task<> pullAb(bool quiet = false);
    // Merges the computer's recent sessions into the book (books of either interface).
    virtual QCoro::Task<> syncFromRecent(QList<Peer> recent);
    // Stores a peer's password hash in a personal book.
    virtual QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash);

    // The index of the first peer with the id, or -1.
    qsizetype indexOf(const QString& id) const { return indexOfPeer(peers.items(), id); }

protected:
    virtual QCoro::Task<bool> pullAbImpl(bool quiet) = 0;
    // The common end of a failed fetch: the translated pull error (unless quiet), then the
    // sign-out on a 401.
    void fetchFailed(const QString& error, bool quiet);
    WindowContext* context() const;
    // "Authorization" and "Content-Type": application/json.
    HttpHeaders headers() const;
    QCoro::Task<QString> apiServer();

    QPointer<AbModel> _model;
};


class Ab : public BaseAb {
    Q_OBJECT
public:
    Ab(AbModel* model, AbProfile profile, bool personal);
    Kind kind() const override { return Kind::ab; }
    QString name() const override { return personal ? kPersonalAddressBookName : profile.name; }

    AbProfile profile;
    const bool personal;

    void setSharedProfile(const AbProfile& p) { profile = p; }
    QCoro::Task<> syncFromRecent(QList<Peer> recent) override;
    QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash) override;

protected:
    QCoro::Task<bool> pullAbImpl(bool quiet) override;

private:
    // One peer's update; true when the server took it. `hashChanged` tells whether the hash moved.
    QCoro::Task<bool> syncOnePeer(QString url, qsizetype index, Peer recent, bool* hashChanged);
};

class LegacyAb : public BaseAb {
    Q_OBJECT
public:
    // Legacy uploads longer than this go gzipped when the account has a device limit (and the
    // request goes out directly: the core carries text only).
    static constexpr int kCompressAboveChars = 1024;

    explicit LegacyAb(AbModel* model) : BaseAb(model) {}
    Kind kind() const override { return Kind::legacy; }
    QString name() const override { return kLegacyAddressBookName; }

    qint64 licensedDevices = 0;  // 0 or less: no limit
    bool isFull() const { return licensedDevices > 0 && peers.size() >= licensedDevices; }

    // Uploads the whole book.
    QCoro::Task<bool> pushAb(bool toastIfFail = true, bool toastIfSucc = true);
    QCoro::Task<> syncFromRecent(QList<Peer> recent) override;
    QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash) override;
    // The JSON content the legacy interface stores (missing tag colours given first).
    QJsonObject serialize();

protected:
    QCoro::Task<bool> pullAbImpl(bool quiet) override;
};

class DummyAb : public BaseAb {
    Q_OBJECT
public:
    explicit DummyAb(AbModel* model) : BaseAb(model) {}
    Kind kind() const override { return Kind::dummy; }
    QString name() const override { return kDummyAddressBookName; }

protected:
    QCoro::Task<bool> pullAbImpl(bool) override { co_return false; }
};
