// The account on the development core: its "api-server" option points the interface at the
// stand-in API server, and a sign-in there is confirmed by the current-user check.
#include "api_standin.h"
#include "await_task.h"
#include "bridge/kestrine.h"
#include "devcore_window.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/account/user_model.h"

#include <QJsonDocument>
#include <QtTest>

class TestAccountDevcore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signInAndConfirm() {
        ApiStandin server;
        QVERIFY(server.load(QJsonDocument::fromJson(
                                "{\"accounts\":[{\"username\":\"ada\",\"password\":\"pw-1815\",\"name\":\"Ada\"}]}")
                                .object())
                    .isEmpty());
        QVERIFY(server.start());
        DevcoreWindow w;
        testawait::run(w.core().mainSetOption("api-server", server.baseUrl() + "/"));
        QCOMPARE(testawait::run(w.core().mainGetApiServer()), server.baseUrl());
        const QString uuid = testawait::run(w.core().mainGetUuid());
        QVERIFY(!uuid.isEmpty());
        QCOMPARE(testawait::run(w.core().mainGetUuid()), uuid);
        QVERIFY(!testawait::run(w.core().mainGetProxyStatus()));

        UserModel& user = *initGlobalFFI(w.ctx())->userModel;
        LoginRequest request;
        request.username = "ada";
        request.password = "pw-1815";
        request.id = testawait::run(w.core().mainGetMyId());
        request.uuid = uuid;
        request.type = "account";
        request.deviceInfo = decodeLoginDeviceInfo(w.core().mainGetLoginDeviceInfo());
        QVERIFY(!request.deviceInfo.isEmpty());
        const LoginResponse reply = testawait::run(user.login(request));
        QVERIFY(reply.accessToken);
        testawait::run(w.core().mainSetLocalOption("access_token", *reply.accessToken));

        user.userName.set(QString());
        testawait::run(user.refreshCurrentUser());
        QCOMPARE(user.userName.value(), QString("Ada"));
        QCOMPARE(server.requestsTo("/api/currentUser").size(), 1);
        QCOMPARE(server.requestsTo("/api/currentUser").first().header("Authorization"),
                 "Bearer " + reply.accessToken->toUtf8());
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
        testawait::run(w.core().mainAccountAuth("github"));
        QJsonObject state;
        QTRY_VERIFY_WITH_TIMEOUT(
            (state = QJsonDocument::fromJson(testawait::run(w.core().mainAccountAuthResult()).toUtf8()).object(),
             state.value("auth_body").isObject() || !state.value("failed_msg").toString().isEmpty()),
            20000);
        QCOMPARE(state.value("failed_msg").toString(), QString());
        QVERIFY(state.value("url").toString().startsWith(server.baseUrl()));
        QCOMPARE(server.pollsOf("github"), 3);
        const QString token = state.value("auth_body").toObject().value("access_token").toString();
        QVERIFY(!token.isEmpty());
        QCOMPARE(w.core().mainGetLocalOption("access_token"), token);
        testawait::run(w.core().mainAccountAuthCancel());
        QCOMPARE(testawait::run(w.core().mainAccountAuthResult()), QString());
    }
};

QTEST_MAIN(TestAccountDevcore)
#include "test_account_devcore.moc"
