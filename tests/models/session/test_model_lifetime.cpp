// Models destroyed while one of their coroutines waits for an answer: the answer still arrives
// and resumes the coroutine, which must notice that its model is gone and touch nothing of it.
// Run under AddressSanitizer, a use of the freed model fails the test run.
//
// The development core answers on its own thread through the window's event loop, so a
// coroutine that asked it something is suspended until the test spins the loop again.
#include "await_task.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "multi_window_fixture.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/cm/cm_window.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/cm/server_model.h"

#include <QPointer>
#include <QTest>

Q_DECLARE_METATYPE(DesktopType)
Q_DECLARE_METATYPE(WindowType)

class TestModelLifetime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusTickOutlivesItsServerModel_data();
    void statusTickOutlivesItsServerModel();
    void newSessionOutlivesItsManager_data();
    void newSessionOutlivesItsManager();
};

void TestModelLifetime::statusTickOutlivesItsServerModel_data() {
    QTest::addColumn<DesktopType>("type");
    // The connection-manager window's tick would go on to check the clients and hide or close
    // the window; the main window's only reads the status.
    QTest::newRow("main window") << DesktopType::main;
    QTest::newRow("connection manager") << DesktopType::cm;
}

void TestModelLifetime::statusTickOutlivesItsServerModel() {
    QFETCH(DesktopType, type);
    ManualClock clock;
    DevcoreWindow window(type);
    DevcoreWindow::scriptAnswer("option_synced", "false");
    window.ctx().setClock(&clock);
    if (type == DesktopType::cm) window.ctx().cmWindow().setControl(std::make_shared<FakeWindowControl>());

    auto ffi = std::make_unique<FFI>(window.ctx());
    QPointer<ServerModel> server = ffi->serverModel.get();
    DevcoreWindow::clearCallLog();

    QCoro::Task<> tick = server->tick();
    QVERIFY2(!tick.isReady(), "the tick must be waiting for the core");
    ffi.reset();
    QVERIFY(server.isNull());

    // The connect status arrives for a model that is gone: the tick ends there.
    testawait::run(std::move(tick));
    QCOMPARE(DevcoreWindow::calledOperations(), QStringList{"main_get_connect_status"});
}

void TestModelLifetime::newSessionOutlivesItsManager_data() {
    QTest::addColumn<WindowType>("type");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("waitsOn");
    QTest::addColumn<int>("requestsSent");
    // With tabs off a remote-desktop request first asks the existing window whether it already
    // shows the peer; a file transfer always joins the existing window and waits for its answer.
    QTest::newRow("remote desktop, asking") << WindowType::RemoteDesktop << QStringLiteral("new_remote_desktop")
                                            << QStringLiteral("active_session") << 0;
    QTest::newRow("file transfer, joining") << WindowType::FileTransfer << QStringLiteral("new_file_transfer")
                                            << QStringLiteral("new_file_transfer") << 1;
}

void TestModelLifetime::newSessionOutlivesItsManager() {
    QFETCH(WindowType, type);
    QFETCH(QString, method);
    QFETCH(QString, waitsOn);
    QFETCH(int, requestsSent);
    MultiWindowFixture f;
    f.setLocalOption("enable-open-new-connections-in-tabs", "N");
    auto manager = std::make_unique<KestrineMultiWindowManager>(f.main());
    const int first = manager->newSessionWindow(type, "111", sessionRequestParams(type, "111", {}, std::nullopt), false);
    QVERIFY(f.waitStarted(first));

    QCoro::Task<MultiWindowCallResult> session = manager->newSession(type, method, "222", {});
    QVERIFY2(!session.isReady(), "the request must be waiting for the window's answer");
    manager.reset();

    // The window answers a manager that is gone: the request ends there, with no further call
    // and no new window.
    testawait::run(std::move(session));
    QCOMPARE(f.received(first, waitsOn).size(), 1);
    QCOMPARE(f.received(first, method).size(), requestsSent);
    QCOMPARE(f.host.subWindowIds(), QList<int>{first});
}

QTEST_MAIN(TestModelLifetime)
#include "test_model_lifetime.moc"
