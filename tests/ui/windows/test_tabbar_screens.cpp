// The windows as the user sees them, light and dark: the main window with Home and with
// Settings, a remote-desktop window whose strip overflows, and the install page. Each picture
// is checked for the colours that must not follow the theme, and written to
// $PALLISANT_SCREENSHOT_DIR when that is set.

#include "ui/theme.h"
#include "foundation/window_context.h"
#include "ui/windows/desktop_tab_page.h"
#include "ui/windows/install_page.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/window_action_panel.h"
#include "tabbar_fixture.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>
#include "ui/windows/tab_pages.h"

namespace {

// Reads one pixel of a widget's rendering. The point is in logical pixels and is scaled by the
// image's device pixel ratio, so at ratio 2 the point (400, 14) reads image pixel (800, 28).
QColor pixel(QWidget& w, QPoint at) {
    const QImage image = w.grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.pixelColor(QPoint(qRound(at.x() * dpr), qRound(at.y() * dpr)));
}

// A plain tab page: a centred grey label that names the peer, with the object name page_ followed
// by the peer key.
QWidget* sessionPage(const QString& peer) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page_") + peer);
    auto* l = new QVBoxLayout(page);
    auto* label = new QLabel(QStringLiteral("Remote desktop of %1").arg(peer));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: #9aa0aa; font-size: 15px;"));
    l->addWidget(label);
    return page;
}

}  // namespace

// Renders real windows in both themes, checks the colours that must stay fixed, and saves shots
// through the fixture.
class TestTabbarScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Shared rows: each screen test runs once light and once dark, and the _data slots below only
    // call this.
    void theme_data() {
        QTest::addColumn<ThemeMode>("mode");
        QTest::newRow("light") << ThemeMode::light;
        QTest::newRow("dark") << ThemeMode::dark;
    }

    void mainWindow_data() { theme_data(); }
    void mainWindow() {
        QFETCH(ThemeMode, mode);
        // The suffix keeps the light and dark shots apart in the file names.
        const QString suffix = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        TabbarFixture f;
        f.mainCtx().theme().setMode(mode);
        auto* page = new DesktopTabPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(960, 600));
        TabbarFixture::saveShot(f.mainWindow(), QStringLiteral("main_one_tab_") + suffix);
        // The main window's page keeps its own dark colours in both themes.
        QCOMPARE(pixel(f.mainWindow(), QPoint(400, 14)), QColor::fromRgba(DesktopTabPage::kPageBackground));

        // Adds the Settings tab; advancing the fixture clock by kSettleDelayMs lets the controller
        // settle before the shot and the selection check.
        DesktopTabPage::onAddSetting(f.mainCtx());
        f.clock.advance(DesktopTabController::kSettleDelayMs);
        TabbarFixture::saveShot(f.mainWindow(), QStringLiteral("main_two_tabs_") + suffix);
        DesktopTabButton* settings = page->tabView()->tabButton(QStringLiteral("Settings"));
        QVERIFY(settings->isSelected());
        // mapTo turns a point 3 logical pixels inside the button into window coordinates, which
        // pixel expects.
        const QPoint inside = settings->mapTo(&f.mainWindow(), QPoint(3, 3));
        // The selected Settings button has one fixed fill in both themes.
        QCOMPARE(pixel(f.mainWindow(), inside), QColor::fromRgba(0xFF1F242D));
    }

    void remoteWindowWithManyTabs_data() { theme_data(); }
    void remoteWindowWithManyTabs() {
        QFETCH(ThemeMode, mode);
        const QString suffix = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        TabbarFixture f;
        const int id = f.addSubWindow();
        WindowContext& ctx = f.sub(id);
        ctx.theme().setMode(mode);
        auto* controller = new DesktopTabController(DesktopTabType::remoteScreen, &ctx, &f.subWindow(id));
        // Nine tabs in a 900-wide window give the overflow that the drop-down check below expects.
        for (int i = 0; i < 9; ++i) {
            TabInfo t;
            // Keys are built from the index: i = 0 gives "120 482 700" and i = 1 gives "127 482
            // 711", so every key is different.
            t.key = QStringLiteral("1%1 482 7%2%2").arg(20 + i * 7).arg(i);
            t.label = t.key;
            TabPages::add(*controller, t, sessionPage(t.key));
        }
        // Selects index 1 before the tab view is built.
        controller->jumpTo(1, false);
        DesktopTabOptions options;
        options.tail = makeAddButton(ctx);
        options.selectedBorderColor = QColor::fromRgba(0xFF0071FF);
        QPointer<DesktopTabController> c(controller);
        // The QPointer becomes null if the controller is destroyed, so the close handler never
        // gets a dangling pointer.
        options.onWindowCloseButton = [&ctx, c] { return closeSessionTabs(&ctx, c); };
        auto* tab = new DesktopTab(ctx, controller, options);
        TabbarFixture::place(f.subWindow(id), tab, QSize(900, 520));
        f.clock.advance(DesktopTabController::kSettleDelayMs);
        // With nine tabs at this width the action panel must show its drop-down button.
        QVERIFY(tab->actionPanel()->dropDownButton()->isVisible());
        // A tab is hovered so its close button shows.
        DesktopTabButton* hovered = tab->tabButton(controller->state().tabs[2].key);
        // Sending an enter event directly marks the third tab as hovered without moving the real
        // cursor.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(hovered, &enter);
        TabbarFixture::saveShot(f.subWindow(id), QStringLiteral("remote_overflow_") + suffix);
        QVERIFY(hovered->closeIconShown());
        // The page area of a remote-desktop window lies on black.
        QCOMPARE(pixel(f.subWindow(id), QPoint(5, 515)), QColor(Qt::black));
    }

    void installPage_data() { theme_data(); }
    void installPage() {
        QFETCH(ThemeMode, mode);
        const QString suffix = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        TabbarFixture f;
        // The options answer is JSON text inside a JSON string, escaped twice, and it turns the
        // desktop shortcut off; the check after the shot confirms that desktopIcon is false.
        DevcoreWindow::scriptAnswer("install_install_path", R"("C:\\Program Files\\Pallisant Remote")");
        DevcoreWindow::scriptAnswer("install_install_options", "\"{\\\"DESKTOPSHORTCUTS\\\":\\\"0\\\"}\"");
        f.mainCtx().theme().setMode(mode);
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        TabbarFixture::saveShot(f.mainWindow(), QStringLiteral("install_") + suffix);
        QVERIFY(!page->body()->desktopIcon());
        // The second shot after Accept shows the page in its progress state.
        QTest::mouseClick(page->body()->findChild<QWidget*>(QStringLiteral("installAccept")), Qt::LeftButton);
        TabbarFixture::saveShot(f.mainWindow(), QStringLiteral("install_progress_") + suffix);
    }
};

// Each test runs twice through theme_data, and a shot is saved only when the fixture's directory
// is set.
QTEST_MAIN(TestTabbarScreens)
#include "test_tabbar_screens.moc"
