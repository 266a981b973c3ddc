// The main window's tab page beyond its strip: the incoming-only window sizes with the Settings
// tab, the settings button that the core can take away, the block flag after the application
// comes back, and the right-click menu helper of the tab framework.

#include "bridge/kestrine.h"
#include "ui/dialogs/overlay_host.h"
#include "foundation/window_context.h"
#include "models/windows/window_frames.h"
#include "models/windows/incoming_only_size.h"
#include "ui/builders.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/window_action_panel.h"
#include "models/windows/native_model.h"
#include "tabbar_fixture.h"
#include "await_task.h"

#include <QGuiApplication>
#include <QLabel>
#include <QtTest>

class TestDesktopTabPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void incomingOnlySettingsResizeTheWindow() {
        TabbarFixture f;
        DevcoreWindow::scriptAnswer("is_incoming_only", "true");
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        QVERIFY(!page->settingsButton()->isVisible());

        DesktopTabPage::onAddSetting(f.mainCtx());  // the home page's "Settings" link
        QCOMPARE(f.mainControl->currentFrame.size(), QSizeF(768, 600));
        QVERIFY(f.mainControl->resizable);

        page->controller()->remove(1);  // the Settings tab's close button
        QCOMPARE(f.mainControl->currentFrame.size(), getIncomingOnlyHomeSize(f.mainCtx()));
        QVERIFY(!f.mainControl->resizable);
    }

    void settingsButtonFollowsTheCore_data() {
        QTest::addColumn<bool>("disabled");
        QTest::newRow("settings allowed") << false;
        QTest::newRow("settings disabled") << true;
    }
    void settingsButtonFollowsTheCore() {
        QFETCH(bool, disabled);
        TabbarFixture f;
        DevcoreWindow::scriptAnswer("is_disable_settings", disabled ? "true" : "false");
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        QCOMPARE(page->settingsButton()->isVisible(), !disabled);
        QCOMPARE(page->settingsButton()->message(), QStringLiteral("Settings"));
    }

    void resumeRunsTheBlockingTest() {
        TabbarFixture f;
        testawait::run(f.main->core().mainSetOption(QStringLiteral("access-mode"), QStringLiteral("full")));
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        page->blockFlag().set(true);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(!page->blockFlag()());
    }

    void tabControllerLivesWithThePage() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        QVERIFY(f.mainCtx().tabController() == page->controller());
        QVERIFY(isInHomePage(f.mainCtx()));
        DesktopTabPage::onAddSetting(f.mainCtx());
        QVERIFY(!isInHomePage(f.mainCtx()));
        delete page;
        QVERIFY(!f.mainCtx().tabController());
        QVERIFY(!isInHomePage(f.mainCtx()));
    }

    void rightMenuShowsUntilClosedOrTimedOut() {
        TabbarFixture f;
        auto* content = new QWidget;
        TabbarFixture::place(f.mainWindow(), content);
        auto builder = [] {
            auto* menu = new QLabel(QStringLiteral("Close tab"));
            menu->setObjectName(QStringLiteral("rightMenu"));
            return static_cast<QWidget*>(menu);
        };
        auto shown = [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return f.mainWindow().findChild<QLabel*>(QStringLiteral("rightMenu")) != nullptr;
        };
        auto close = DesktopTab::showRightMenu(content, builder, f.mainWindow().mapToGlobal(QPoint(40, 30)));
        QVERIFY(shown());
        QCOMPARE(f.mainWindow().findChild<QLabel*>(QStringLiteral("rightMenu"))->mapTo(&f.mainWindow(), QPoint(0, 0)),
                 QPoint(40, 30));
        close();
        QVERIFY(!shown());
        close();  // closing twice does nothing

        DesktopTab::showRightMenu(content, builder, f.mainWindow().mapToGlobal(QPoint(40, 30)));
        f.clock.advance(300'000 - 1);
        QVERIFY(shown());
        f.clock.advance(1);
        QVERIFY(!shown());
    }

    void tabLabelOfAPeer() {
        TabbarFixture f;
        // A peer the core knows nothing about is labelled with its id.
        auto label = DesktopTab::tablabelGetter(f.mainCtx(), QStringLiteral("123456789"));
        QCOMPARE(label->value(), QStringLiteral("123456789"));
    }
};

QTEST_MAIN(TestDesktopTabPage)
#include "test_desktop_tab_page.moc"
