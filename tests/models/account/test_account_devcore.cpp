// The account on the development core: its "api-server" option points the interface at the
// stand-in API server, and a sign-in there is confirmed by the current-user check; with a proxy
// set, the core carries the requests through it, the legacy book's gzipped upload included.
#include "api_standin.h"
#include "socks_relay.h"
#include "await_task.h"
#include "bridge/kestrine.h"
#include "devcore_window.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/http_service.h"
#include "models/account/user_model.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/address_book.h"

#include <QJsonArray>
#include <QTcpServer>

#include <QJsonDocument>
#include <QtTest>

// Each slot builds its own ApiStandin and DevcoreWindow, so no option, token or proxy setting is
// carried from one test into the next.
class TestAccountDevcore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInAndConfirm() {
        ApiStandin server;
        // The test goes on only if load gives back an empty result for this one account, and the
        // server is started only after that.
        QVERIFY(server.load(QJsonDocument::fromJson(
                                "{\"accounts\":[{\"username\":\"ada\",\"password\":\"pw-1815\",\"name\":\"Ada\"}]}")
                                .object())
                    .isEmpty());
        QVERIFY(server.start());
        DevcoreWindow w;
        // The option is stored with a trailing slash, yet the comparison on the next line expects
        // mainGetApiServer to give the base URL without it.
        testawait::run(w.core().mainSetOption("api-server", server.baseUrl() + "/"));
        QCOMPARE(testawait::run(w.core().mainGetApiServer()), server.baseUrl());
        // The uuid is read twice and both reads must match, so the value is stable; the login
        // request below carries this same value.
        const QString uuid = testawait::run(w.core().mainGetUuid());
        QVERIFY(!uuid.isEmpty());
        QCOMPARE(testawait::run(w.core().mainGetUuid()), uuid);
        // No proxy has been set in this test, so the status must be false and requests go the
        // direct way; the proxy test checks the opposite.
        QVERIFY(!testawait::run(w.core().mainGetProxyStatus()));

        // The user model is reached through initGlobalFFI on the window's context, so its requests
        // go to the api-server the core now reports.
        UserModel& user = *initGlobalFFI(w.ctx())->userModel;
        LoginRequest request;
        request.username = "ada";
        request.password = "pw-1815";
        request.id = testawait::run(w.core().mainGetMyId());
        request.uuid = uuid;
        request.type = "account";
        // The core's device text is decoded to an object; a text that does not decode gives an
        // empty object, which the next check refuses.
        request.deviceInfo = decodeLoginDeviceInfo(w.core().mainGetLoginDeviceInfo());
        QVERIFY(!request.deviceInfo.isEmpty());
        // QVERIFY on the next line stops the test when login gave no token, before accessToken is
        // dereferenced.
        const LoginResponse reply = testawait::run(user.login(request));
        QVERIFY(reply.accessToken);
        testawait::run(w.core().mainSetLocalOption("access_token", *reply.accessToken));

        // The name is cleared first, so "Ada" afterwards can only come from the currentUser reply
        // and not from the login.
        user.userName.set(QString());
        testawait::run(user.refreshCurrentUser());
        QCOMPARE(user.userName.value(), QString("Ada"));
        // Exactly one currentUser request is expected, so the refresh makes a single call.
        QCOMPARE(server.requestsTo("/api/currentUser").size(), 1);
        // The header is compared as bytes: "Bearer " followed by the token in UTF-8.
        QCOMPARE(server.requestsTo("/api/currentUser").first().header("Authorization"),
                 "Bearer " + reply.accessToken->toUtf8());
    }

    // With a proxy set the core carries every API request through it: the legacy book comes
    // (compressed on the way, plain to the interface) and goes back as plain text, the form any
    // server reads (the core takes a text body only), although the book is large enough to be
    // compressed on the direct path. A proxy nobody answers on fails the request.
    void legacyBookTravelsThroughTheCoresProxy() {
        ApiStandin server;
        QJsonArray peers;
        for (int i = 0; i < 6; ++i)
            peers.append(QJsonObject{{"id", QString::number(700 + i)}, {"hash", "h"}, {"alias", QString(300, QChar('a' + i))}});
        // The book is compact JSON text with tags, the peers and tag_colors held as the string
        // "{}".
        const QString content = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"tags", QJsonArray{"work"}}, {"peers", peers}, {"tag_colors", "{}"}}).toJson(QJsonDocument::Compact));
        QVERIFY(server.load(QJsonDocument::fromJson("{\"accounts\":[{\"username\":\"ada\",\"password\":\"x\",\"name\":\"Ada\"}]}").object())
                    .isEmpty());
        server.setAbLegacy(true);
        server.setLegacyBook(content, 10);
        QVERIFY(server.start());
        SocksRelay relay;
        QVERIFY(relay.start());
        DevcoreWindow w;
        testawait::run(w.core().mainSetOption("api-server", server.baseUrl()));
        testawait::run(w.core().mainSetSocks(relay.proxyUrl(), "relay-user", "relay-pw"));
        QVERIFY(testawait::run(w.core().mainGetProxyStatus()));
        // issueToken hands out a token the server accepts for ada, so no login request runs here.
        testawait::run(w.core().mainSetLocalOption("access_token", server.issueToken("ada")));
        FFI& ffi = *initGlobalFFI(w.ctx());
        // No login or currentUser request runs in this test, so the user name is set directly.
        ffi.userModel->userName.set("Ada");

        AbModel& ab = *ffi.abModel;
        // Loading can go on after the awaited pull, so QTRY_VERIFY polls until currentAbLoading
        // turns false.
        testawait::run(ab.pullAb(ForcePullAb::listAndCurrent));
        QTRY_VERIFY(!ab.currentAbLoading());
        // qobject_cast gives null when the book under kLegacyAddressBookName is not a LegacyAb,
        // and QVERIFY then stops the test.
        auto* legacy = qobject_cast<LegacyAb*>(ab.book(kLegacyAddressBookName));
        QVERIFY(legacy);
        QCOMPARE(legacy->peers.size(), 6);
        QCOMPARE(legacy->licensedDevices, qint64(10));
        // The first /api/ab request is the download, and it has to announce gzip in
        // Accept-Encoding.
        QVERIFY(server.requestsTo("/api/ab").first().header("Accept-Encoding").contains("gzip"));

        Peer changed = legacy->peers.at(0);
        changed.hash = "new-hash";
        legacy->peers.replace(0, changed);
        // pushAb has to report success and leave pushError empty.
        QVERIFY(testawait::run(legacy->pushAb(false, false)));
        QVERIFY(legacy->pushError.value().isEmpty());
        // The pull came first, so the last /api/ab request is the upload.
        const ApiStandin::Request upload = server.requestsTo("/api/ab").last();
        QCOMPARE(upload.method, QString("POST"));
        // No gzip, no Content-Encoding and no Content-Transfer-Encoding: the body travels as plain
        // text.
        QVERIFY(!upload.bodyWasGzipped);
        QVERIFY(upload.header("Content-Encoding").isEmpty());
        QVERIFY(upload.header("Content-Transfer-Encoding").isEmpty());
        // The body is still above the compression threshold, so the plain text comes from the
        // proxy path and not from a small book.
        QVERIFY(upload.body.size() > LegacyAb::kCompressAboveChars);
        // The server's stored text is parsed again to check that all six peers and the new hash
        // arrived.
        const QJsonObject stored = QJsonDocument::fromJson(server.legacyBook().toUtf8()).object();
        QCOMPARE(stored.value("peers").toArray().size(), 6);
        QCOMPARE(stored.value("peers").toArray().first().toObject().value("hash").toString(), QString("new-hash"));
        QVERIFY(!relay.targets().isEmpty());
        // Every target the relay was asked to reach is the server's port on the loopback host, and
        // the list is not empty, so the requests went through the relay.
        for (const QString& target : relay.targets()) QCOMPARE(target, QString("127.0.0.1:%1").arg(server.port()));
        QVERIFY(relay.users().contains("relay-user"));

        // Listening on port 0 lets the system pick a free port; closing it right away leaves a
        // port where nothing answers.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 nobody = closed.serverPort();
        closed.close();
        // The proxy is pointed at that dead port, with an empty username and password.
        testawait::run(w.core().mainSetSocks(QStringLiteral("socks5://127.0.0.1:%1").arg(nobody), "", ""));
        QString failure;
        // When httpGet returns normally, failure stays empty and the comparison below fails.
        try {
            testawait::run(httpGet(w.ctx(), server.baseUrl() + "/api/login-options"));
        } catch (const HttpError& e) {
            failure = e.text();
        }
        QCOMPARE(failure, QString("The HTTP request failed"));
    }

    // The provider approves on the third poll of the core; the core then hands over the reply and
    // keeps the token.
    void providerApprovesThroughTheCore() {
        ApiStandin server;
        QVERIFY(server.load(QJsonDocument::fromJson(
                                "{\"accounts\":[{\"username\":\"ada\",\"password\":\"x\",\"name\":\"Ada\"}],"
                                "\"providers\":[{\"name\":\"github\",\"approve_after_polls\":3,\"account\":\"ada\"}]}")
                                .object())
                    .isEmpty());
        QVERIFY(server.start());
        DevcoreWindow w;
        testawait::run(w.core().mainSetOption("api-server", server.baseUrl()));
        // The flow starts here, and its outcome is read afterwards through mainAccountAuthResult.
        testawait::run(w.core().mainAccountAuth("github"));
        QJsonObject state;
        // The comma expression parses the result again on each retry and stops on an auth_body
        // object or a non-empty failed_msg, waiting at most 20000 ms.
        QTRY_VERIFY_WITH_TIMEOUT(
            (state = QJsonDocument::fromJson(testawait::run(w.core().mainAccountAuthResult()).toUtf8()).object(),
             state.value("auth_body").isObject() || !state.value("failed_msg").toString().isEmpty()),
            20000);
        // An empty failed_msg shows that the wait ended on auth_body and not on a failure.
        QCOMPARE(state.value("failed_msg").toString(), QString());
        // The url given to the user has to start at the server's base URL.
        QVERIFY(state.value("url").toString().startsWith(server.baseUrl()));
        QCOMPARE(server.pollsOf("github"), 3);
        const QString token = state.value("auth_body").toObject().value("access_token").toString();
        QVERIFY(!token.isEmpty());
        // mainGetLocalOption is read without awaiting, and it must already hold the token from
        // auth_body.
        QCOMPARE(w.core().mainGetLocalOption("access_token"), token);
        // After the cancel, the result reads as an empty string.
        testawait::run(w.core().mainAccountAuthCancel());
        QCOMPARE(testawait::run(w.core().mainAccountAuthResult()), QString());
    }
};

// QTEST_MAIN, not the GUI-less form the other two files use, sets up the application object that
// DevcoreWindow needs.
QTEST_MAIN(TestAccountDevcore)
#include "test_account_devcore.moc"
