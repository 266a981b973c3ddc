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
#include "ui/windows/tab_pages.h"
#include "ui/settings/desktop_setting_page.h"
#include "foundation/instance_registry.h"
#include "ui/windows/desktop_tab.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/window_action_panel.h"
#include "models/windows/native_model.h"
#include "tabbar_fixture.h"
#include "await_task.h"
#include "plain_text_check.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

// Each slot builds its own TabbarFixture, so scripted core answers and window state start fresh
// for every test. Pages are created with new and handed to the main window by place, and only
// tabControllerLivesWithThePage deletes one itself, because the deletion is what it checks.
class TestDesktopTabPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void incomingOnlySettingsResizeTheWindow() {
        TabbarFixture f;
        // The answer is scripted before the page is built, and the check right after place already
        // expects the settings button to be hidden.
        DevcoreWindow::scriptAnswer("is_incoming_only", "true");
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        QVERIFY(!page->settingsButton()->isVisible());

        DesktopTabPage::onAddSetting(f.mainCtx());  // the home page's "Settings" link
        // With incoming-only on, opening Settings should grow the window to 768 by 600 and make it
        // resizable. Closing the tab restores the size from getIncomingOnlyHomeSize and makes the
        // window not resizable again.
        QCOMPARE(f.mainControl->currentFrame.size(), QSizeF(768, 600));
        QVERIFY(f.mainControl->resizable);

        // Index 1 is the Settings tab, which was added after the home tab at index 0.
        page->controller()->remove(1);  // the Settings tab's close button
        QCOMPARE(f.mainControl->currentFrame.size(), getIncomingOnlyHomeSize(f.mainCtx()));
        QVERIFY(!f.mainControl->resizable);
    }

    // Two rows, one for each core answer, so one test body checks both visibility states. The
    // button text is expected to be "Settings" in either case.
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

    // The core's application name on the home placeholder shows as written.
    void theApplicationNameShowsAsWritten() {
        TabbarFixture f;
        // Wraps kHostile in a one-element JSON array and serialises it compactly, then cuts the
        // leading "[" and trailing "]". What is left is the escaped, quoted JSON string that the
        // scripted answer is given. For example, the array ["a\"b"] becomes the text "a\"b".
        const QByteArray name = QJsonDocument(QJsonArray{plain_text_check::kHostile}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        DevcoreWindow::scriptAnswer("main_get_app_name_sync", name.constData());
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        QVERIFY_PLAIN_TEXT(page, plain_text_check::kHostile, 1);
    }

    void resumeRunsTheBlockingTest() {
        TabbarFixture f;
        // The core's access mode is set to full and awaited before the page exists.
        testawait::run(f.main->core().mainSetOption(QStringLiteral("access-mode"), QStringLiteral("full")));
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        // The flag is raised by hand so the test can see the activation signal clear it.
        // QTRY_VERIFY polls because the clearing need not happen within the emit call.
        page->blockFlag().set(true);
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_VERIFY(!page->blockFlag()());
    }

    void tabControllerLivesWithThePage() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        // The context exposes the page's controller as soon as the page is constructed, before it
        // is placed in any window.
        QVERIFY(f.mainCtx().tabController() == page->controller());
        QVERIFY(isInHomePage(f.mainCtx()));
        DesktopTabPage::onAddSetting(f.mainCtx());
        QVERIFY(!isInHomePage(f.mainCtx()));
        // After the page is deleted, the context has no controller, and isInHomePage reports false
        // when there is none.
        delete page;
        QVERIFY(!f.mainCtx().tabController());
        QVERIFY(!isInHomePage(f.mainCtx()));
    }

    // The settings button and the home page's link, pressed while Settings is open, only select
    // the tab: the open page keeps its state and the handles it published, until its tab closes.
    void openingSettingsAgainKeepsTheOpenPage() {
        TabbarFixture f;
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page);
        DesktopTabPage::onAddSetting(f.mainCtx());
        TabPages& pages = TabPages::of(*page->controller());
        QPointer<DesktopSettingPage> settings = qobject_cast<DesktopSettingPage*>(pages.page(DesktopTabPage::kSettingsKey));
        QVERIFY(settings);
        settings->select(SettingsTabKey::about);
        // Moves back to the home tab, so the later presses must switch the selection to Settings
        // rather than find it already selected.
        page->controller()->jumpTo(0);

        DesktopTabPage::onAddSetting(f.mainCtx());
        QTest::mouseClick(page->settingsButton(), Qt::LeftButton);
        // Flushes deferred deletions, so that a page removed with deleteLater would already have
        // nulled the QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(settings);
        QCOMPARE(pages.page(DesktopTabPage::kSettingsKey), settings.data());
        // There are still only two tabs, home and Settings, so the presses added no second
        // Settings tab.
        QCOMPARE(page->controller()->length(), 2);
        QCOMPARE(page->controller()->state().selected, 1);
        QCOMPARE(settings->selectedTab().value(), SettingsTabKey::about);
        InstanceRegistry& registry = f.mainCtx().registry();
        // The registry handles must still point at this same page's selected-tab value and
        // controller.
        auto* tabKey = registry.find<SettingPageTabKeyHandle>(DesktopSettingPage::kTabKeyTag);
        QVERIFY(tabKey && tabKey->selectedTab() == &settings->selectedTab());
        auto* controller = registry.find<SettingPageControllerHandle>(DesktopSettingPage::kControllerTag);
        QVERIFY(controller && controller->controller == &settings->controller());

        page->controller()->remove(1);  // the tab's close button
        // After the tab closes, the flush lets the page go. The page's handles are then expected
        // to be gone from the registry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!settings);
        QVERIFY(!registry.contains(DesktopSettingPage::kTabKeyTag));
        QVERIFY(!registry.contains(DesktopSettingPage::kControllerTag));
    }

    void rightMenuShowsUntilClosedOrTimedOut() {
        TabbarFixture f;
        auto* content = new QWidget;
        TabbarFixture::place(f.mainWindow(), content);
        // Returns a new label on each call, named so that shown() can find it among the window's
        // children.
        auto builder = [] {
            auto* menu = new QLabel(QStringLiteral("Close tab"));
            menu->setObjectName(QStringLiteral("rightMenu"));
            return static_cast<QWidget*>(menu);
        };
        auto shown = [&] {
            // Pending deferred deletions are flushed first, so a menu closed with deleteLater
            // already counts as gone.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return f.mainWindow().findChild<QLabel*>(QStringLiteral("rightMenu")) != nullptr;
        };
        auto close = DesktopTab::showRightMenu(content, builder, f.mainWindow().mapToGlobal(QPoint(40, 30)));
        QVERIFY(shown());
        // The global point (40, 30) maps back to the menu's top-left corner in window coordinates.
        QCOMPARE(f.mainWindow().findChild<QLabel*>(QStringLiteral("rightMenu"))->mapTo(&f.mainWindow(), QPoint(0, 0)),
                 QPoint(40, 30));
        close();
        QVERIFY(!shown());
        // close is expected to do nothing once the menu is already gone.
        close();  // closing twice does nothing

        DesktopTab::showRightMenu(content, builder, f.mainWindow().mapToGlobal(QPoint(40, 30)));
        // Without close, the menu is still shown after the fixture clock advances by 299999. One
        // more unit, reaching 300000, removes it.
        f.clock.advance(300'000 - 1);
        QVERIFY(shown());
        f.clock.advance(1);
        QVERIFY(!shown());
    }

    void tabLabelOfAPeer() {
        TabbarFixture f;
        // A peer the core knows nothing about is labelled with its id.
        auto label = DesktopTab::tablabelGetter(f.mainCtx(), QStringLiteral("123456789"));
        // When the core has no name for the peer, the label falls back to the id string as given.
        QCOMPARE(label->value(), QStringLiteral("123456789"));
    }
};

QTEST_MAIN(TestDesktopTabPage)
#include "test_desktop_tab_page.moc"
