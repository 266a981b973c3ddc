// The home page closed while one of its coroutines waits for the core: the refresh tick and the
// update-link read. The answer still arrives and resumes the coroutine, which must notice that
// the page is gone. Run under AddressSanitizer, a use of the freed page fails the test run.
//
// The development core answers on its own thread, in call order, through the window's event
// loop: once a later call was answered, every earlier answer has been delivered too.
#include "await_task.h"
#include "devcore_window.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "ui/home/desktop_home_page.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <optional>

class TestHomePageLifetime : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageClosesWhileItsCoroutineWaits_data();
    void pageClosesWhileItsCoroutineWaits();
};

void TestHomePageLifetime::pageClosesWhileItsCoroutineWaits_data() {
    QTest::addColumn<QString>("waiting");
    QTest::addColumn<QString>("operation");
    QTest::newRow("refresh") << QStringLiteral("refresh") << QStringLiteral("main_get_my_id");
    QTest::newRow("update-link read") << QStringLiteral("update link") << QStringLiteral("main_get_software_update_url");
}

void TestHomePageLifetime::pageClosesWhileItsCoroutineWaits() {
    QFETCH(QString, waiting);
    QFETCH(QString, operation);
    ManualClock clock;
    DevcoreWindow window(DesktopType::main);
    DevcoreWindow::scriptAnswer("option_synced", "false");
    DevcoreWindow::scriptAnswer("is_custom_client", "false");
    DevcoreWindow::scriptAnswer("main_get_software_update_url", "\"https://example.invalid/new\"");
    window.ctx().setClock(&clock);
    auto top = std::make_unique<QWidget>();
    window.ctx().attachTo(top.get());
    auto* layout = new QVBoxLayout(top.get());
    QPointer<DesktopHomePage> page = new DesktopHomePage(window.ctx());
    layout->addWidget(page);
    top->show();
    // Whatever the page started at construction has been answered.
    testawait::run(window.core().mainGetOption(QStringLiteral("barrier")));
    DevcoreWindow::clearCallLog();

    std::optional<QCoro::Task<>> refresh;
    if (waiting == QLatin1String("refresh")) {
        refresh.emplace(page->refresh());
        QVERIFY2(!refresh->isReady(), "the refresh must be waiting for the core");
    } else {
        clock.advance(DesktopHomePage::kUpdateLinkDelayMs);
    }
    QCOMPARE(DevcoreWindow::calledOperations().count(operation), 1);

    top.reset();
    QVERIFY(page.isNull());
    QVERIFY(!window.ctx().registry().contains(kStopServiceTag));

    // The waiting coroutine's answer arrives before the barrier's; the model it used lives on.
    if (refresh) testawait::run(std::move(*refresh));
    testawait::run(window.core().mainGetOption(QStringLiteral("barrier")));
    QVERIFY(globalFFI(window.ctx())->serverModel);
}

QTEST_MAIN(TestHomePageLifetime)
#include "test_home_page_lifetime.moc"
