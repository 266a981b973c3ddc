// AbModel and its books against the stand-in API server: paging, the legacy interface with gzip
// both ways, failures that keep the books, the 401 sign-out, the cache round trip (no token in
// it), a pull asked for during a pull, the sync with recent sessions on the timer, and the
// toast of a refused password-hash update.
#include "account_fixture.h"
#include "await_task.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/group_model.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "ui/dialogs/toast.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

QString legacyContent(int peers, int aliasLength = 4) {
    QJsonArray list;
    for (int i = 0; i < peers; ++i)
        list.append(QJsonObject{{"id", QString::number(500 + i)}, {"hash", "h"}, {"alias", QString(aliasLength, QChar('a' + i % 26))}});
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"tags", QJsonArray{"work"}}, {"peers", list}, {"tag_colors", "{}"}})
                                 .toJson(QJsonDocument::Compact));
}

}  // namespace

class TestAbModel : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    QString token;

    AbModel& ab() { return *f->ffi().abModel; }

    void signIn() {
        token = f->server.issueToken("ada");
        f->localOptions.insert("access_token", token);
        f->user().userName.set("ada");
    }
    // A full pull, waiting until the current book has been read.
    void pullAll() {
        testawait::run(ab().pullAb(ForcePullAb::listAndCurrent));
        QTRY_VERIFY(!ab().currentAbLoading());
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AccountFixture>();
        signIn();
    }
    void cleanup() { f.reset(); }

    // Pages of 100 until the total is reached; a total of 0 asks once.
    void pagingFollowsTheTotal_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pages");
        QTest::newRow("0") << 0 << 1;
        QTest::newRow("100") << 100 << 1;
        QTest::newRow("101") << 101 << 2;
        QTest::newRow("250") << 250 << 3;
    }
    void pagingFollowsTheTotal() {
        QFETCH(int, total);
        QFETCH(int, pages);
        f->server.setAbPeerCount(ApiStandin::kPersonalGuid, total);
        pullAll();
        QCOMPARE(ab().bookNames(), QStringList{"My address book"});
        QCOMPARE(ab().currentName.value(), QString("My address book"));
        QVERIFY(ab().current().initialized);
        QCOMPARE(ab().current().peers.size(), total);
        const auto sent = f->server.requestsTo("/api/ab/peers");
        QCOMPARE(sent.size(), pages);
        for (int i = 0; i < pages; ++i) {
            const QUrlQuery q(sent.at(i).query);
            QCOMPARE(q.queryItemValue("current"), QString::number(i + 1));
            QCOMPARE(q.queryItemValue("pageSize"), QString("100"));
            QCOMPARE(q.queryItemValue("ab"), ApiStandin::kPersonalGuid);
            QCOMPARE(sent.at(i).header("Authorization"), ("Bearer " + token).toUtf8());
        }
        if (total) QCOMPARE(ab().current().peers.at(total - 1).id, QString::number(1000000 + total - 1));
    }

    // A 404 on the personal book is the legacy interface; its reply comes gzipped.
    void legacyServerGivesTheLegacyBook() {
        f->server.setAbLegacy(true);
        f->server.setLegacyBook(legacyContent(3), 0);
        pullAll();
        QVERIFY(ab().legacyMode.value());
        QCOMPARE(ab().bookNames(), QStringList{"Legacy address book"});
        QCOMPARE(ab().currentName.value(), QString("Legacy address book"));
        QCOMPARE(ab().current().peers.size(), 3);
        QCOMPARE(ab().current().tags.items(), QList<QString>{"work"});
        QVERIFY(ab().current().tagColors.value().contains("work"));  // given a colour
        const auto sent = f->server.requestsTo("/api/ab");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Accept-Encoding"), QByteArray("gzip"));
    }

    // The legacy upload is gzipped only above 1024 characters and only with a device limit.
    void legacyUploadCompressesLargeBodies_data() {
        QTest::addColumn<int>("licensed");
        QTest::addColumn<int>("aliasLength");
        QTest::addColumn<bool>("gzipped");
        QTest::newRow("limit, large") << 10 << 400 << true;
        QTest::newRow("limit, small") << 10 << 4 << false;
        QTest::newRow("no limit, large") << 0 << 400 << false;
    }
    void legacyUploadCompressesLargeBodies() {
        QFETCH(int, licensed);
        QFETCH(int, aliasLength);
        QFETCH(bool, gzipped);
        f->server.setAbLegacy(true);
        f->server.setLegacyBook(legacyContent(4, aliasLength), licensed);
        pullAll();
        auto* legacy = qobject_cast<LegacyAb*>(ab().book("Legacy address book"));
        QVERIFY(legacy);
        QCOMPARE(legacy->licensedDevices, qint64(licensed));
        QVERIFY(testawait::run(legacy->pushAb(false, false)));
        const auto sent = f->server.requestsTo("/api/ab");
        QCOMPARE(sent.last().method, QString("POST"));
        QCOMPARE(sent.last().bodyWasGzipped, gzipped);
        // The server stored what the book holds.
        const QJsonObject stored = QJsonDocument::fromJson(f->server.legacyBook().toUtf8()).object();
        QCOMPARE(stored.value("peers").toArray().size(), 4);
        QCOMPARE(stored.value("peers").toArray().first().toObject().value("alias").toString().size(), aliasLength);
        QVERIFY(legacy->pushError.value().isEmpty());
    }

    void legacyBookKeepsTheLicensedNumber() {
        f->server.setAbLegacy(true);
        f->server.setLegacyBook(legacyContent(6), 5);
        pullAll();
        QCOMPARE(ab().current().peers.size(), 5);
        auto* legacy = qobject_cast<LegacyAb*>(&ab().current());
        QVERIFY(legacy && legacy->isFull());
        // A recent peer new to a full book is not added; a known one takes the new hash.
        Peer fresh;
        fresh.id = "999";
        Peer known;
        known.id = "500";
        known.hash = "new-hash";
        testawait::run(legacy->syncFromRecent({fresh, known}));
        QCOMPARE(legacy->peers.size(), 5);
        QCOMPARE(legacy->peers.at(0).hash, QString("new-hash"));
        QVERIFY(f->server.legacyBook().contains("new-hash"));
    }

    // The server's numbers become integers only through the checked reader: a value no 64-bit
    // integer holds (or one with a fraction) is refused, for the peer limit of the settings
    // (which stays unknown) and for the device limit of the legacy book (the one known stays).
    void serverNumbersOutsideTheIntegersAreRefused_data() {
        QTest::addColumn<QString>("number");
        QTest::newRow("huge") << "1e300";
        QTest::newRow("huge negative") << "-1e300";
        QTest::newRow("2^63") << "9223372036854775808";
        QTest::newRow("fraction") << "2.5";
        QTest::newRow("not finite") << "1e400";
    }
    void serverNumbersOutsideTheIntegersAreRefused() {
        QFETCH(QString, number);
        f->server.script("/api/ab/settings", 200, QString("{\"max_peer_one_ab\":%1}").arg(number).toUtf8());
        pullAll();
        QCOMPARE(f->server.requestsTo("/api/ab/settings").size(), 1);
        QCOMPARE(ab().maxPeerOneAb, qint64(0));  // still unknown: asked again with the next pull
        f->server.clearScript("/api/ab/settings");
        f->server.setMaxPeerOneAb(7);
        pullAll();
        QCOMPARE(ab().maxPeerOneAb, qint64(7));

        f->server.setAbLegacy(true);
        f->server.setLegacyBook(legacyContent(3), 5);
        pullAll();
        auto* legacy = qobject_cast<LegacyAb*>(ab().book("Legacy address book"));
        QVERIFY(legacy);
        QCOMPARE(legacy->licensedDevices, qint64(5));
        const QByteArray data = QJsonDocument(QJsonArray{legacyContent(4)}).toJson(QJsonDocument::Compact);
        f->server.script("/api/ab", 200, "{\"data\":" + data.mid(1, data.size() - 2) + ",\"licensed_devices\":" + number.toUtf8() + "}");
        pullAll();
        legacy = qobject_cast<LegacyAb*>(ab().book("Legacy address book"));
        QVERIFY(legacy);
        QCOMPARE(legacy->licensedDevices, qint64(5));
        if (number != "1e400") QCOMPARE(legacy->peers.size(), 4);  // the rest of the reply is read
    }

    // A server error during a pull keeps the books and their peers; it is not the legacy case
    // and the list is asked for again on the timer.
    void serverErrorsKeepTheBooks() {
        f->server.addSharedProfile("g-team", "Team", 2);
        f->server.setAbPeerCount(ApiStandin::kPersonalGuid, 3);
        f->server.setAbPeerCount("g-team", 2);
        pullAll();
        QCOMPARE(ab().bookNames(), (QStringList{"My address book", "Team"}));
        QCOMPARE(ab().current().peers.size(), 3);

        f->server.script("/api/ab/peers", 500, "oops");
        testawait::run(ab().pullAb(ForcePullAb::current));
        QCOMPARE(ab().current().peers.size(), 3);
        QVERIFY(!ab().current().initialized);
        QVERIFY2(ab().current().pullError.value().contains("HTTP 500, oops"), qPrintable(ab().current().pullError.value()));
        f->server.clearScript("/api/ab/peers");

        f->server.script("/api/ab/shared/profiles", 500, "{}");
        pullAll();
        QCOMPARE(ab().bookNames(), (QStringList{"My address book", "Team"}));
        f->server.clearScript("/api/ab/shared/profiles");

        f->server.script("/api/ab/personal", 500, "{}");
        const int asked = f->server.requestsTo("/api/ab/personal").size();
        pullAll();
        QVERIFY(!ab().legacyMode.value());
        QCOMPARE(ab().bookNames(), (QStringList{"My address book", "Team"}));
        QCOMPARE(ab().current().peers.size(), 3);
        f->server.clearScript("/api/ab/personal");
        f->clock.advance(AbModel::kSyncTickMs);  // the next sync round tries the list again
        QTRY_COMPARE(f->server.requestsTo("/api/ab/personal").size(), asked + 2);
        QTRY_VERIFY(!ab().pulling && !ab().currentAbLoading());
        QVERIFY(ab().current().initialized);
    }

    // A 401 to a book's fetch signs the account out and empties the books and their cache.
    void unauthorizedSignsOut() {
        f->server.setAbPeerCount(ApiStandin::kPersonalGuid, 2);
        pullAll();
        QTRY_VERIFY(!f->abCache.isEmpty());
        f->server.script("/api/ab/peers", 401, R"({"error":"expired"})");
        testawait::run(ab().pullAb(ForcePullAb::current));
        QTRY_COMPARE(f->user().userName.value(), QString());
        QCOMPARE(f->localOptions.value("access_token"), QString());
        QTRY_VERIFY(ab().bookNames().isEmpty());
        QVERIFY(f->abCache.isEmpty());
        // Signed out, a pull sends nothing.
        f->server.clearRequests();
        testawait::run(ab().pullAb(ForcePullAb::listAndCurrent));
        QVERIFY(f->server.requests().isEmpty());
    }

    // The cache carries a digest of the token, never the token, and restores the books.
    void cacheRoundTrip() {
        f->server.setAbPeers(ApiStandin::kPersonalGuid, {QJsonObject{{"id", "42"}, {"hash", "hh"}, {"alias", "desk"}, {"password", "pw-1"}}});
        f->server.setAbTags(ApiStandin::kPersonalGuid, QJsonArray{QJsonObject{{"name", "home"}, {"color", 4294198070.0}}});
        pullAll();
        QTRY_VERIFY(!f->abCache.isEmpty());
        QVERIFY(!f->abCache.contains(token));
        QVERIFY(!f->abCache.contains("pw-1"));
        QVERIFY(f->abCache.contains(accessTokenDigest(token)));

        AbModel restored(&f->ffi());
        testawait::run(restored.loadCache());
        QCOMPARE(restored.bookNames(), QStringList{"My address book"});
        const BaseAb* book = restored.book("My address book");
        QCOMPARE(book->peers.size(), 1);
        QCOMPARE(book->peers.at(0).hash, QString("hh"));
        QCOMPARE(book->peers.at(0).alias, QString("desk"));
        QCOMPARE(book->tags.items(), QList<QString>{"home"});
        QCOMPARE(book->tagColors.value().value("home"), qint64(4294198070));
        QVERIFY(!book->initialized);
        // Once per process.
        f->abCache.clear();
        testawait::run(restored.loadCache());
        QCOMPARE(restored.bookNames(), QStringList{"My address book"});
    }

    void cacheOfAnotherTokenRestoresNothing() {
        f->server.setAbPeerCount(ApiStandin::kPersonalGuid, 1);
        pullAll();
        QTRY_VERIFY(!f->abCache.isEmpty());
        f->localOptions.insert("access_token", "another-token");
        AbModel other(&f->ffi());
        testawait::run(other.loadCache());
        QVERIFY(other.bookNames().isEmpty());
        f->localOptions.insert("access_token", QString());
        const int loads = f->core.callCount("main_load_ab");
        AbModel none(&f->ffi());
        testawait::run(none.loadCache());
        QCOMPARE(f->core.callCount("main_load_ab"), loads);
    }

    // A pull asked for while one runs returns at once and asks nothing more of the server.
    void pullDuringPullReturnsAtOnce() {
        auto first = ab().pullAb(ForcePullAb::listAndCurrent);
        QVERIFY(ab().pulling);
        auto second = ab().pullAb(ForcePullAb::listAndCurrent);
        auto third = ab().pullAb(ForcePullAb::current);
        QVERIFY(second.isReady());
        QVERIFY(third.isReady());
        testawait::run(std::move(first));
        QVERIFY(!ab().pulling);
        QCOMPARE(f->server.requestsTo("/api/ab/personal").size(), 1);
    }

    // Signed in as another account while a pull runs: the new account's pull returns at once, and
    // the running pull goes once more, under the new token, so that its books are not lost.
    void accountChangedDuringPullIsPulledAgain() {
        auto first = ab().pullAb(ForcePullAb::listAndCurrent);
        QVERIFY(ab().pulling);
        const QString other = f->server.issueToken("mail");
        f->localOptions.insert("access_token", other);
        f->user().userName.set("mailer");
        auto second = ab().pullAb(ForcePullAb::listAndCurrent);
        QVERIFY(second.isReady());
        testawait::run(std::move(first));
        QVERIFY(!ab().pulling);
        const auto personal = f->server.requestsTo("/api/ab/personal");
        QCOMPARE(personal.size(), 2);
        QCOMPARE(personal.last().header("Authorization"), ("Bearer " + other).toUtf8());
        QTRY_VERIFY(!ab().currentAbLoading());
        QCOMPARE(f->server.requestsTo("/api/ab/peers").last().header("Authorization"), ("Bearer " + other).toUtf8());
    }

    // Every sixth tick of the timer syncs the current book with the recent sessions.
    void timerSyncsRecentSessions() {
        f->server.setAbPeers(ApiStandin::kPersonalGuid, {QJsonObject{{"id", "42"}, {"hash", "old"}, {"username", "u"}}});
        pullAll();
        f->localOptions.insert("sync-ab-with-recent-sessions", "Y");
        f->recentPeers = R"([{"id":"42","hash":"new","username":"","hostname":"box"},{"id":"77"},7])";
        f->clock.advance(AbModel::kSyncTickMs);
        QTRY_COMPARE(f->server.requestsTo("/api/ab/peer/update/" + ApiStandin::kPersonalGuid).size(), 1);
        const QJsonObject change =
            QJsonDocument::fromJson(f->server.requestsTo("/api/ab/peer/update/" + ApiStandin::kPersonalGuid).first().body).object();
        QCOMPARE(change, (QJsonObject{{"id", "42"}, {"hash", "new"}, {"hostname", "box"}}));
        QCOMPARE(ab().current().peers.at(0).username, QString("u"));  // an empty name never clears one
        QCOMPARE(f->core.lastArgs("main_load_recent_peers_for_ab").value(0).toString(), QString("[]"));
        QTRY_VERIFY(f->abCache.contains("\"new\""));
        // The next round asks only for the newly stored peers.
        f->newStoredPeers = "[]";
        f->clock.advance(AbModel::kSyncTickMs * AbModel::kSyncEveryTicks);
        QTRY_COMPARE(f->core.callCount("main_get_new_stored_peers"), 1);
        QCOMPARE(f->core.callCount("main_load_recent_peers_for_ab"), 1);
    }

    void storedHashGoesToThePersonalBook() {
        f->server.setAbPeers(ApiStandin::kPersonalGuid, {QJsonObject{{"id", "42"}, {"hash", "old"}}});
        pullAll();
        QVERIFY(testawait::run(ab().changePersonalHashPassword("42", "fresh")));
        QTRY_COMPARE(ab().current().peers.at(0).hash, QString("fresh"));  // from the quiet pull after
        QVERIFY(testawait::run(ab().changePersonalHashPassword("nobody", "x")));
    }

    // The server's refusal of a password-hash update reaches the user as a red toast.
    void refusedHashUpdateShowsARedToast() {
        f = std::make_unique<AccountFixture>(true);
        signIn();
        f->server.setAbPeers(ApiStandin::kPersonalGuid, {QJsonObject{{"id", "42"}, {"hash", "old"}}});
        pullAll();
        f->server.script("/api/ab/peer/update/" + ApiStandin::kPersonalGuid, 403, R"({"error":"Not allowed to change it"})");
        QVERIFY(!testawait::run(ab().changePersonalHashPassword("42", "fresh")));
        QTRY_VERIFY(f->window()->findChild<ToastEntry*>());
        const ToastEntry* toast = f->window()->findChild<ToastEntry*>();
        QCOMPARE(toast->text(), QString("Not allowed to change it"));
        QVERIFY(toast->isError());
    }
};

QTEST_MAIN(TestAbModel)
#include "test_ab_model.moc"
