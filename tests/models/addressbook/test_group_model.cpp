// GroupModel against the stand-in API server: paging of both lists, the account's own user
// first, failures that keep both lists, the 401 sign-out, the cache round trip and a pull asked
// for during a pull.
#include "account_fixture.h"
#include "bridge/core_value.h"
#include "await_task.h"
#include "models/addressbook/api_replies.h"
#include "models/addressbook/group_model.h"
#include "models/session/model.h"
#include "models/account/user_model.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Builds the server data for GroupModel tests and checks each pull the model makes: how many pages
// of users and devices it requests, with which query items, and how the two lists end up. A pull
// either replaces both lists or keeps the old ones. It does nothing when the account is signed out
// or the group panel is disabled, and a 401 on the device list signs the account out. Each case
// runs on a new AccountFixture signed in as ada, and testawait::run drives one pull to the end.
QList<QJsonObject> users(int count, const QString& me = QString(), int mePosition = -1) {
    QList<QJsonObject> out;
    for (int i = 0; i < count; ++i) {
        // Only index mePosition gets the name me; with the default of -1 every user is userN. The
        // email is built from the name, and every user has status 1.
        const QString name = i == mePosition ? me : QStringLiteral("user%1").arg(i);
        out.append(QJsonObject{{"name", name}, {"email", name + "@example.org"}, {"status", 1}});
    }
    return out;
}

// Every device has user_name ada but info.username owner, so a test can tell which one the model
// reads as the login name; ids start at 7000.
QList<QJsonObject> devices(int count) {
    QList<QJsonObject> out;
    for (int i = 0; i < count; ++i)
        out.append(QJsonObject{{"id", QString::number(7000 + i)},
                               {"user_name", "ada"},
                               {"info", QJsonObject{{"os", "Windows / 11"}, {"device_name", QStringLiteral("pc-%1").arg(i)}, {"username", "owner"}}}});
    return out;
}

}  // namespace

// init makes a new fixture for each test and cleanup drops it, so no server data, scripts or
// cached groups carry over to the next test.
class TestGroupModel : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    QString token;

    GroupModel& groups() { return *f->ffi().groupModel; }
    // Issues a server token for ada, stores it as the access_token option and sets the user name;
    // the signed-out row below clears only the name, and that alone stops every request.
    void signIn() {
        token = f->server.issueToken("ada");
        f->localOptions.insert("access_token", token);
        f->user().userName.set("ada");
    }

private Q_SLOTS:
    void init() {
        f = std::make_unique<AccountFixture>();
        signIn();
    }
    void cleanup() { f.reset(); }

    void pullsBothListsPageByPage() {
        // 250 users with ada at index 170: at 100 a page that is three user pages (100, 100, 50),
        // and ada has to move from the second page to the front.
        f->server.setGroupUsers(users(250, "ada", 170));
        f->server.setGroupDevices(devices(3));
        testawait::run(groups().pull());
        // Three user requests for 250 users at 100 a page, while three devices fit in one device
        // request.
        QCOMPARE(f->server.requestsTo("/api/users").size(), 3);
        QCOMPARE(f->server.requestsTo("/api/peers").size(), 1);
        // The last user request asks for page 3 with pageSize 100, carries an accessible item and
        // filters on status 1.
        const QUrlQuery q(f->server.requestsTo("/api/users").last().query);
        QCOMPARE(q.queryItemValue("current"), QString("3"));
        QCOMPARE(q.queryItemValue("pageSize"), QString("100"));
        QVERIFY(q.hasQueryItem("accessible"));
        QCOMPARE(q.queryItemValue("status"), QString("1"));
        QCOMPARE(groups().users.size(), 250);
        QCOMPARE(groups().users.at(0).name, QString("ada"));  // the account's own user first
        QCOMPARE(groups().peers.size(), 3);
        // hostname comes from info.device_name, platform is the part of info.os before the slash
        // ("Windows / 11" gives Windows), and loginName is the top-level user_name, not
        // info.username.
        QCOMPARE(groups().peers.at(1).hostname, QString("pc-1"));
        QCOMPARE(groups().peers.at(1).platform, QString("Windows"));
        QCOMPARE(groups().peers.at(1).loginName, QString("ada"));
        QVERIFY(groups().initialized);
        QVERIFY(groups().loadError.value().isEmpty());
    }

    void signedOutOrDisabledSendsNothing_data() {
        QTest::addColumn<int>("why");
        QTest::newRow("signed out") << 0;
        QTest::newRow("group panel disabled") << 1;
        QTest::newRow("network error") << 2;
    }
    void signedOutOrDisabledSendsNothing() {
        QFETCH(int, why);
        // Each row blocks the pull in its own way: no user name, the group panel turned off, or a
        // network error already set on the user model.
        if (why == 0) f->user().userName.set(QString());
        if (why == 1) f->groupPanelDisabled = true;
        if (why == 2) f->user().networkError.set("unreachable");
        testawait::run(groups().pull());
        // Not one request reaches the server, and the model stays uninitialized.
        QVERIFY(f->server.requests().isEmpty());
        QVERIFY(!groups().initialized);
    }

    // Both lists change only when both were read.
    void aFailedListKeepsBoth_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // The rows cover a 500 on the device list, an error field in a 200 user reply, and the
        // Admin required! error, for which the model shows a fixed message instead of the server's
        // text.
        QTest::newRow("devices 500") << "/api/peers" << 500 << QByteArray("{}") << "HTTP 500";
        QTest::newRow("users error") << "/api/users" << 200 << QByteArray(R"({"error":"db down"})") << "db down";
        QTest::newRow("old server") << "/api/users" << 200 << QByteArray(R"({"error":"Admin required!"})")
                                    << "upgrade_kestrine_server_pro_to_{1.1.10}_tip";
    }
    void aFailedListKeepsBoth() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // A first good pull fills both lists with two entries each; the failed pull must leave
        // this baseline in place.
        f->server.setGroupUsers(users(2));
        f->server.setGroupDevices(devices(2));
        testawait::run(groups().pull());
        f->server.setGroupUsers(users(5));
        f->server.setGroupDevices(devices(5));
        // The server now holds five of each but answers the chosen path with the given status and
        // body.
        f->server.script(path, status, body);
        testawait::run(groups().pull());
        // Both lists stay at two, even the one that was read without error, and loadError holds
        // the expected text.
        QCOMPARE(groups().users.size(), 2);
        QCOMPARE(groups().peers.size(), 2);
        QVERIFY2(groups().loadError.value().contains(error), qPrintable(groups().loadError.value()));
    }

    // A core call that fails during a pull (the proxy status asked before each list's request)
    // ends the pull with its error shown; the next pull goes out and works.
    void aFailedCoreCallEndsThePull_data() {
        // The number of the main_get_proxy_status call that throws: call 1 comes before the user
        // requests, call 2 before the device request.
        QTest::addColumn<int>("failing");
        QTest::newRow("before the users") << 1;
        QTest::newRow("before the devices") << 2;
    }
    void aFailedCoreCallEndsThePull() {
        QFETCH(int, failing);
        f->server.setGroupUsers(users(2));
        f->server.setGroupDevices(devices(3));
        int calls = 0;
        // The counter lives outside the script, so every later call, including those of the second
        // pull, returns false and goes through.
        f->core.script("main_get_proxy_status", [&calls, failing](const QVariantList&) -> QVariant {
            if (++calls == failing) throw CoreCallError("EXECUTE", "proxy status unavailable");
            return false;
        });
        testawait::run(groups().pull());
        QVERIFY(!groups().loading.value());
        QVERIFY2(groups().loadError.value().contains("proxy status unavailable"), qPrintable(groups().loadError.value()));
        // Users stay empty even when only the device-side call failed, because a partial pull
        // keeps neither list; loading is cleared in both cases.
        QVERIFY(groups().users.isEmpty());

        // calls has passed failing by now, so this pull reads both lists and clears the earlier
        // error.
        testawait::run(groups().pull(true));
        QVERIFY(!groups().loading.value());
        QCOMPARE(groups().loadError.value(), QString());
        QCOMPARE(groups().users.size(), 2);
        QCOMPARE(groups().peers.size(), 3);
    }

    void unauthorizedDeviceListSignsOut() {
        f->server.setGroupUsers(users(2));
        // Only the device list answers 401; the user list succeeds.
        f->server.script("/api/peers", 401, R"({"error":"expired"})");
        testawait::run(groups().pull());
        QCOMPARE(groups().lastStatusCode, 401);
        // The sign-out finishes after the pull has returned, so the name is polled; it must also
        // empty the stored token and the group cache.
        QTRY_COMPARE(f->user().userName.value(), QString());
        QCOMPARE(f->localOptions.value("access_token"), QString());
        QVERIFY(f->groupCache.isEmpty());
    }

    void cacheRoundTrip() {
        // ada is second of two, so the restored order shows that the model put her first before
        // writing the cache.
        f->server.setGroupUsers(users(2, "ada", 1));
        f->server.setGroupDevices(devices(2));
        testawait::run(groups().pull());
        // The cache is written after the pull returns, so it is polled until it is not empty.
        QTRY_VERIFY(!f->groupCache.isEmpty());
        // The raw token never appears in the cache.
        QVERIFY(!f->groupCache.contains(token));

        // A second model on the same bridge reads only the cache and gets the same lists, with ada
        // first and the login name taken from user_name.
        GroupModel restored(&f->ffi());
        testawait::run(restored.loadCache());
        QCOMPARE(restored.users.size(), 2);
        QCOMPARE(restored.users.at(0).name, QString("ada"));
        QCOMPARE(restored.peers.size(), 2);
        QCOMPARE(restored.peers.at(0).loginName, QString("ada"));
        QCOMPARE(restored.peers.at(0).hostname, QString("pc-0"));

        // Under another access token the cache no longer belongs to the account, so nothing loads.
        f->localOptions.insert("access_token", "other");
        GroupModel other(&f->ffi());
        testawait::run(other.loadCache());
        QVERIFY(other.users.isEmpty());
    }

    // A pull asked for while one runs returns at once; only a change of the account meanwhile
    // makes the running pull go once more, under the new token.
    void pullDuringPull_data() {
        // userRequests is the number of user requests that reach the server: one if the token
        // stays the same, two if it changes during the first pull.
        QTest::addColumn<bool>("accountChanged");
        QTest::addColumn<int>("userRequests");
        QTest::newRow("same account") << false << 1;
        QTest::newRow("account changed") << true << 2;
    }
    void pullDuringPull() {
        QFETCH(bool, accountChanged);
        QFETCH(int, userRequests);
        f->server.setGroupUsers(users(1));
        // The first pull is started but not awaited, so it is still running when the second one is
        // asked for.
        auto first = groups().pull();
        QVERIFY(groups().loading.value());
        if (accountChanged) f->localOptions.insert("access_token", f->server.issueToken("mail"));
        auto second = groups().pull();
        // The second pull is ready at once and adds no request of its own.
        QVERIFY(second.isReady());
        testawait::run(std::move(first));
        QVERIFY(!groups().loading.value());
        const auto sent = f->server.requestsTo("/api/users");
        QCOMPARE(sent.size(), userRequests);
        // The last user request carries the token stored at the end, which is the new token when
        // the account changed.
        QCOMPARE(sent.last().header("Authorization"), ("Bearer " + f->localOptions.value("access_token")).toUtf8());
    }

    void resetEmptiesModelAndCache() {
        f->server.setGroupUsers(users(1));
        testawait::run(groups().pull());
        QTRY_VERIFY(!f->groupCache.isEmpty());
        // reset empties the users and the cache but leaves initialized set, so the pull(false)
        // that follows sends no request.
        testawait::run(groups().reset());
        QVERIFY(groups().users.isEmpty());
        QVERIFY(f->groupCache.isEmpty());
        QVERIFY(groups().initialized);
        f->server.clearRequests();
        testawait::run(groups().pull(false));
        QVERIFY(f->server.requests().isEmpty());
    }
};

QTEST_MAIN(TestGroupModel)
#include "test_group_model.moc"
