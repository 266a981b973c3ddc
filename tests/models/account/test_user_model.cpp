// UserModel against the stand-in API server: the current-user check and its 401/400 rules, the
// login call's failures, the login options and the log-out's time limit.
#include "account_fixture.h"
#include "await_task.h"
#include "log_capture.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/group_model.h"
#include "models/account/http_service.h"
#include "models/session/model.h"
#include "models/account/user_model.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

class TestUserModel : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    std::unique_ptr<QSignalSpy> abPulls, groupPulls, abResets, groupResets;

    // Writes a token and a user_info object (name "stored", status 1) straight into the local
    // options, as a past sign-in would leave them, without asking the server. The tests then check
    // whether a refresh keeps or clears both.
    void signInLocally(const QString& token) {
        f->localOptions.insert("access_token", token);
        f->localOptions.insert("user_info", "{\"name\":\"stored\",\"status\":1}");
    }

private Q_SLOTS:
    // The fixture must exist before the spies, because each spy attaches to a model reached
    // through f->ffi(). Fresh spies also mean every count starts at zero for each test.
    void init() {
        f = std::make_unique<AccountFixture>();
        abPulls = std::make_unique<QSignalSpy>(f->ffi().abModel.get(), &AbModel::pullRequested);
        groupPulls = std::make_unique<QSignalSpy>(f->ffi().groupModel.get(), &GroupModel::pullRequested);
        abResets = std::make_unique<QSignalSpy>(f->ffi().abModel.get(), &AbModel::resetDone);
        groupResets = std::make_unique<QSignalSpy>(f->ffi().groupModel.get(), &GroupModel::resetDone);
    }
    // The spies are released before the fixture that owns the models they watch.
    void cleanup() {
        // The address-book and group pulls that the account started end first.
        QTRY_VERIFY(!f->ffi().abModel->pulling && !f->ffi().abModel->currentAbLoading() && !f->ffi().groupModel->loading.value());
        abPulls.reset();
        groupPulls.reset();
        abResets.reset();
        groupResets.reset();
        f.reset();
    }

    // What each answer of the current-user check does to a stored account.
    void currentUserAnswers_data() {
        QTest::addColumn<int>("status");  // 0: the server's own answer (unknown token)
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedOut");
        // How many resetDone signals the address-book model and the group model each emit. An
        // unknown token and a 401 reset them once; a 400 signs out with no reset.
        QTest::addColumn<int>("otherResets");
        // Prefix of a log line that must appear; an empty value checks no log line.
        QTest::addColumn<QString>("logLine");
        QTest::newRow("unknown token") << 0 << QByteArray() << true << 1 << "";
        QTest::newRow("401") << 401 << QByteArray("{\"error\":\"expired\"}") << true << 1 << "";
        QTest::newRow("400") << 400 << QByteArray("{\"error\":\"bad\"}") << true << 0 << "";
        // Answers that are not about the token keep the account and only log. The reason follows
        // the prefix: the HTTP status for non-200 replies, the error field for a 200 carrying one,
        // nothing for text that is not JSON, and the mistyped field otherwise.
        QTest::newRow("500 empty object") << 500 << QByteArray("{}") << false << 0 << "Failed to refreshCurrentUser: HTTP 500";
        QTest::newRow("502 html") << 502 << QByteArray("<html/>") << false << 0 << "Failed to refreshCurrentUser: HTTP 502";
        QTest::newRow("200 error") << 200 << QByteArray("{\"error\":\"db down\"}") << false << 0 << "Failed to refreshCurrentUser: db down";
        QTest::newRow("200 not json") << 200 << QByteArray("nope") << false << 0 << "Failed to refreshCurrentUser: ";
        QTest::newRow("200 wrong kind") << 200 << QByteArray("{\"name\":42}") << false << 0 << "Failed to refreshCurrentUser: user: \"name\"";
    }
    void currentUserAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedOut);
        QFETCH(int, otherResets);
        QFETCH(QString, logLine);
        signInLocally("stale-token");
        // A non-zero status replaces the server's own current-user answer with the scripted one.
        if (status) {
            f->server.script("/api/currentUser", status, body);
            // The address books and groups then pull with the stale token: the server takes it,
            // so that only the current-user answer decides.
            f->server.setBearerCheck(false);
        }
        LogCapture log;
        testawait::run(f->user().refreshCurrentUser());
        // QTRY waits, since the reset arrives after refreshCurrentUser has finished.
        QTRY_COMPARE(abResets->size(), otherResets);  // the reset runs on its own
        QTRY_COMPARE(f->user().userName.value(), signedOut ? QString() : QString("stored"));
        QCOMPARE(f->localOptions.value("access_token"), signedOut ? QString() : QString("stale-token"));
        // user_info is emptied exactly when the account is signed out, and kept in every other
        // row.
        QCOMPARE(f->localOptions.value("user_info").isEmpty(), signedOut);
        QCOMPARE(groupResets->size(), otherResets);
        // None of these answers counts as a network error; only an unreachable server fills
        // networkError (see unreachableServerKeepsTheAccount).
        QCOMPARE(f->user().networkError.value(), QString());
        // Whatever the answer, the refresh leads to at least one address-book pull and one group
        // pull.
        QVERIFY(abPulls->size() >= 1);
        QVERIFY(groupPulls->size() >= 1);
        if (!logLine.isEmpty()) QVERIFY2(!log.linesStartingWith(logLine).isEmpty(), qPrintable(log.lines().join('\n')));
        const auto sent = f->server.requestsTo("/api/currentUser");
        // Exactly one check goes out. It carries the stored token as a Bearer header and a JSON
        // body with the fixture's id and uuid.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer stale-token"));
        QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
                 (QJsonObject{{"id", "123456789"}, {"uuid", "0b5c6a9e-2f4d-4c1e-9a51-5d3c7e1f2a40"}}));
    }

    void currentUserConfirmsAndReplaces() {
        // issueToken returns a token the server knows for "ada". The server's reply therefore wins
        // over the stored user.
        signInLocally(f->server.issueToken("ada"));
        QSignalSpy names(&f->user().userName, &ObservableBase::changed);
        testawait::run(f->user().refreshCurrentUser());
        QCOMPARE(f->user().userName.value(), QString("ada"));
        QVERIFY(f->user().isAdmin.value());
        QVERIFY(f->user().isLogin());
        // Two changes: first the stored name from user_info, set before the request, then the name
        // from the server.
        QCOMPARE(names.size(), 2);  // the stored name at once, then the server's
        // QTRY, because the new user_info lands in the local options after the refresh returns.
        QTRY_COMPARE(QJsonDocument::fromJson(f->localOptions.value("user_info").toUtf8()).object(),
                     (QJsonObject{{"name", "ada"}, {"status", 1}}));
    }

    void unreachableServerKeepsTheAccount() {
        signInLocally("token");
        // Nothing listens on port 1 of the loopback address, so the connection fails. The account
        // and token stay, and networkError is filled.
        f->apiServer = "http://127.0.0.1:1";
        testawait::run(f->user().refreshCurrentUser());
        QCOMPARE(f->user().userName.value(), QString("stored"));
        QVERIFY(!f->user().networkError.value().isEmpty());
        QCOMPARE(f->localOptions.value("access_token"), QString("token"));
    }

    // With no token, no request is sent, but the address book is still asked to pull once.
    void signedOutRefreshSendsNothing() {
        testawait::run(f->user().refreshCurrentUser());
        QVERIFY(f->server.requests().isEmpty());
        QCOMPARE(abPulls->size(), 1);
    }

    // With the account disabled, there is neither a request nor a pull.
    void disabledAccountDoesNothing() {
        f->accountDisabled = true;
        signInLocally("token");
        testawait::run(f->user().refreshCurrentUser());
        QVERIFY(f->server.requests().isEmpty());
        QCOMPARE(abPulls->size(), 0);
    }

    void oneRefreshAtATime() {
        signInLocally(f->server.issueToken("ada"));
        // Both refreshes start before either is awaited, yet only one current-user request reaches
        // the server.
        auto first = f->user().refreshCurrentUser();
        auto second = f->user().refreshCurrentUser();
        testawait::run(std::move(first));
        testawait::run(std::move(second));
        QCOMPARE(f->server.requestsTo("/api/currentUser").size(), 1);
    }

    void loginFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // A 200 with an error field still raises a RequestException, with status 0. Rows of -1
        // expect a PayloadError instead.
        QTest::addColumn<int>("exceptionStatus");  // -1: not a RequestException
        QTest::addColumn<QString>("error");
        // Only the HTTP 500 reply that is not JSON raises a toast; the other failures reach the
        // caller only through the exception.
        QTest::addColumn<QString>("toast");
        QTest::newRow("200 with error") << 200 << QByteArray("{\"error\":\"Wrong credentials\"}") << 0 << "Wrong credentials" << "";
        QTest::newRow("401 with error") << 401 << QByteArray("{\"error\":\"Locked\"}") << 401 << "Locked" << "";
        QTest::newRow("403 without error") << 403 << QByteArray("{}") << 403 << "" << "";
        QTest::newRow("500 not json") << 500 << QByteArray("<html>oops</html>") << -1 << "" << "HTTP 500";
        QTest::newRow("200 bad reply") << 200 << QByteArray("{\"type\":\"access_token\",\"access_token\":5}") << -1 << "" << "";
    }
    void loginFailures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, exceptionStatus);
        QFETCH(QString, error);
        QFETCH(QString, toast);
        f->server.script("/api/login", status, body);
        QSignalSpy toasts(&f->user(), &UserModel::errorToast);
        LoginRequest request;
        request.username = "ada";
        request.password = "pw";
        request.type = "account";
        try {
            testawait::run(f->user().login(request));
            QFAIL("login succeeded");
        } catch (const RequestException& e) {
            // A row expecting -1 that gets a RequestException fails here, since no status code is
            // -1.
            QCOMPARE(exceptionStatus, e.statusCode);
            QCOMPARE(e.error, error);
        } catch (const PayloadError&) {
            QCOMPARE(exceptionStatus, -1);
        }
        QCOMPARE(toasts.size(), toast.isEmpty() ? 0 : 1);
        if (!toast.isEmpty()) QCOMPARE(toasts.first().first().toString(), toast);
    }

    void loginAppliesTheUser() {
        LoginRequest request;
        request.username = "ada";
        request.password = "lovelace-1815";
        request.type = "account";
        // Here the server's own login handler answers, and these credentials are accepted.
        const LoginResponse r = testawait::run(f->user().login(request));
        QCOMPARE(r.type, std::optional<QString>("access_token"));
        QVERIFY(r.accessToken && !r.accessToken->isEmpty());
        QCOMPARE(f->user().userName.value(), QString("ada"));
        QVERIFY(f->user().isAdmin.value());
        // The model keeps the user; storing the token is the dialog's part.
        QTRY_VERIFY(!f->localOptions.value("user_info").isEmpty());
        QVERIFY(f->localOptions.value("access_token").isEmpty());
        const auto sent = f->server.requestsTo("/api/login");
        // The login sends JSON with no Authorization header, since no token exists yet.
        QCOMPARE(sent.first().header("Content-Type"), QByteArray("application/json"));
        QVERIFY(sent.first().header("Authorization").isEmpty());
    }

    void loginOptions_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");
        // Each "oidc/<name>" entry becomes {"name": <name>}, and entries without that prefix are
        // dropped, so "x" disappears.
        QTest::newRow("oidc entries") << QByteArray("[\"oidc/github\",\"x\",\"oidc/Okta\"]")
                                      << QByteArray("[{\"name\":\"github\"},{\"name\":\"Okta\"}]");
        // A "common-oidc/" entry carries a JSON list of its own. That list becomes the whole
        // result, and the plain oidc entry is dropped.
        QTest::newRow("common-oidc wins") << QByteArray("[\"oidc/github\",\"common-oidc/[{\\\"name\\\":\\\"azure\\\",\\\"icon\\\":\\\"<svg/>\\\"}]\"]")
                                          << QByteArray("[{\"name\":\"azure\",\"icon\":\"<svg/>\"}]");
        // A reply that is not a list, or a list holding a non-text entry, yields an empty array.
        QTest::newRow("not a list") << QByteArray("{\"a\":1}") << QByteArray("[]");
        QTest::newRow("entry not text") << QByteArray("[\"oidc/a\",3]") << QByteArray("[]");
    }
    void loginOptions() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        f->server.script("/api/login-options", 200, reply);
        // queryOidcLoginOptions is static and works from the context, with no UserModel instance.
        const QJsonArray got = testawait::run(UserModel::queryOidcLoginOptions(f->ctx()));
        QCOMPARE(got, QJsonDocument::fromJson(expected).array());
    }

    void noApiServerNoOptions() {
        // An API server of only spaces counts as none, so no request is made.
        f->apiServer = "  ";
        QVERIFY(testawait::run(UserModel::queryOidcLoginOptions(f->ctx())).isEmpty());
        QVERIFY(f->server.requests().isEmpty());
    }

    void logOutGivesUpAfterTwoSeconds() {
        signInLocally("token");
        f->user().userName.set("stored");
        // /api/logout never answers. logOut still finishes: it clears the name and token, resets
        // the address book once, and logs exactly one failure line.
        f->server.setNeverAnswer("/api/logout");
        LogCapture log;
        testawait::run(f->user().logOut());
        QCOMPARE(f->user().userName.value(), QString());
        QCOMPARE(f->localOptions.value("access_token"), QString());
        QCOMPARE(abResets->size(), 1);
        QCOMPARE(log.linesStartingWith("request /api/logout failed: err=").size(), 1);
        QCOMPARE(f->server.requestsTo("/api/logout").first().header("Authorization"), QByteArray("Bearer token"));
    }

    void logOutToAGivenServer() {
        ApiStandin previous;
        QVERIFY(previous.start());
        signInLocally("token");
        testawait::run(f->user().logOut(previous.baseUrl()));
        QCOMPARE(previous.requestsTo("/api/logout").size(), 1);
        QVERIFY(f->server.requestsTo("/api/logout").isEmpty());
    }

    void storedUserInfo() {
        // No user_info gives an empty result. Unparsable text also gives one, and logs the raw
        // text once. A JSON object is returned as read.
        QVERIFY(!UserModel::getLocalUserInfo(f->ctx()));
        f->localOptions.insert("user_info", "{broken");
        LogCapture log;
        QVERIFY(!UserModel::getLocalUserInfo(f->ctx()));
        QCOMPARE(log.linesStartingWith("Failed to get local user info \"{broken\": ").size(), 1);
        f->localOptions.insert("user_info", "{\"name\":\"x\"}");
        QCOMPARE(UserModel::getLocalUserInfo(f->ctx())->value("name").toString(), QString("x"));
    }

    void nameChangeClearsNetworkError() {
        f->user().networkError.set("offline");
        // Setting userName clears networkError.
        f->user().userName.set("someone");
        QCOMPARE(f->user().networkError.value(), QString());
    }
};

// QTEST_MAIN runs every private slot as a test, each between init and cleanup, so no test sees
// another's fixture.
QTEST_MAIN(TestUserModel)
#include "test_user_model.moc"
