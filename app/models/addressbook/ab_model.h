#pragma once
// AbModel: the signed-in account's address books in memory, and when they are fetched, cached
// and synced. The books are kept by name in insertion order: the personal book "My address
// book", one book per shared profile the account may use, or, when the API server offers only
// the older interface, the one book "Legacy address book". One book is current; when no book
// has the current name, a placeholder stands in.
//
// In the main window a 500 ms tick syncs the current book with the computer's recent sessions
// on every sixth tick (every 3 s). The books are mirrored into a cache the core keeps, written
// under a digest of the access token; a cache is restored at most once per process and only
// under the same token.
//
// Rules beyond the plain pull:
//   - only a 404 on the personal book means the legacy interface; any other failure keeps the
//     books as they are and the list pull is tried again later (from 3 s, doubling);
//   - a failed shared-profile request keeps the shared books already known;
//   - a pull asked for while one runs returns at once; the running pull goes once more only
//     when the account changed since it began.

#include "foundation/observable.h"
#include "models/addressbook/address_book.h"
#include "models/addressbook/api_replies.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>
#include <vector>

class ClockTimer;
class FFI;
class WindowContext;

enum class ForcePullAb { listAndCurrent, current };
// "ForcePullAb.listAndCurrent", "ForcePullAb.current", or "null".
QString forcePullAbText(std::optional<ForcePullAb> force);

class AbModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kSyncTickMs = 500;
    static constexpr int kSyncEveryTicks = 6;
    // The longest wait before the list pull is tried again, in sync rounds of 3 s.
    static constexpr int kMaxListRetryRounds = 64;

    explicit AbModel(QPointer<FFI> parent);
    ~AbModel() override;

    // ---- state ----
    QStringList bookNames() const;
    BaseAb* book(const QString& name) const;
    bool hasBook(const QString& name) const { return book(name) != nullptr; }
    Observable<QString> currentName;
    std::optional<QString> personalAbGuid;
    Observable<bool> legacyMode{false};
    Observable<bool> sortTags{false};
    Observable<bool> filterByIntersection{false};
    bool syncAllFromRecent = true;
    bool syncFromRecentBusy = false;
    int syncTickCount = 0;
    bool cacheLoaded = false;
    bool listPulled = false;
    qint64 maxPeerOneAb = 0;
    bool pulling = false;

    // The book named currentName, else the placeholder.
    BaseAb& current() const;
    bool currentAbLoading() const { return current().abLoading.value(); }
    DummyAb& dummyBook() const { return *_dummy; }

    // ---- operations ----
    // Pulls as the rules say; never fails. Asked while a pull runs, it returns at once (the
    // running pull goes once more, reading the list, when the account changed meanwhile).
    QCoro::Task<> pullAb(std::optional<ForcePullAb> force = std::nullopt);
    QCoro::Task<> reset();
    QCoro::Task<> loadCache();
    QCoro::Task<> setCurrentName(QString name);
    void trySetCurrentToLast();
    // Stores a peer's password hash in the personal (or legacy) book; the cache is saved after.
    QCoro::Task<bool> changePersonalHashPassword(QString id, QString hash);

    // One tick of the 500 ms timer (the timer calls it).
    void tick();
    QCoro::Task<> syncFromRecentSessions();
    QCoro::Task<QList<Peer>> getRecentPeers();

    // ---- for the books ----
    void _saveCache();
    void _refreshTab();
    WindowContext* context() const;
    QString userName() const;
    // Signs the account out and resets the address books and groups (a 401 reply).
    void resetAccount();
    void showToast(const QString& text, bool error) { Q_EMIT toast(text, error); }

Q_SIGNALS:
    void booksChanged();
    // A message the window shows as a toast (red when error).
    void toast(const QString& text, bool error);
    // A pull was asked for (whether it then fetches or not) and a pull ended.
    void pullRequested();
    void pullFinished();
    // The model and the core's cache were emptied.
    void resetDone();

private:
    enum class PersonalAnswer { found, legacy, failed };
    QCoro::Task<> _pullAb(std::optional<ForcePullAb> force);
    QCoro::Task<> pullList();
    QCoro::Task<PersonalAnswer> getPersonalAb();
    QCoro::Task<> getAbSettings();
    QCoro::Task<bool> getSharedAbProfiles(QList<AbProfile>* profiles);
    void restore(const AbCacheRead& read);
    void putBook(std::unique_ptr<BaseAb> book);
    void removeBooksIf(const std::function<bool(const BaseAb&)>& pred);
    // Whether the sync may write to the book: not the placeholder, and a shared book only
    // under rule 2 or 3.
    static bool syncAllowed(const BaseAb& book);
    void scheduleListRetry();
    HttpHeaders headers() const;
    QString accessToken() const;

    QPointer<FFI> _parent;
    std::unique_ptr<DummyAb> _dummy;
    std::vector<std::unique_ptr<BaseAb>> _books;
    ClockTimer* _timer = nullptr;
    // The local option "access_token" when the running pull began, and whether it must go once
    // more for the account that took its place.
    QString _pullToken;
    bool _pullAgain = false;
    int _listRetryRounds = 0;  // sync rounds until the list pull is tried again; 0: none due
    int _listRetryDelay = 1;
};
