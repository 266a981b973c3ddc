// The install page: the shortcut choices read from the core, the choice words sent with the
// installation, the folder picker, the inert page after Accept while the bar's Close still
// closes, and "Run without install" only when the core allows it.

#include "models/windows/common_core.h"
#include "foundation/window_context.h"
#include "models/session/model.h"
#include "ui/windows/install_page.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/window_action_panel.h"
#include "tabbar_fixture.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QtTest>

namespace {

// What the core answers the page (after the fixture started the core over).
void scriptInstallAnswers(bool hideRunWithoutInstall = false) {
    // The flag goes into the scripted answer as written, so the offered and hidden rows of
    // runWithoutInstallOnlyWhenOffered differ only in this text.
    DevcoreWindow::scriptAnswer("install_show_run_without_install", hideRunWithoutInstall ? "true" : "false");
    // The options answer is a JSON string that holds an empty object, so the page starts with both
    // shortcut choices on, as the "no members" row of installOptions shows and choicesGoToTheCore
    // checks before any click.
    DevcoreWindow::scriptAnswer("install_install_options", R"("{}")");
    // The default folder; choicesGoToTheCore expects this exact text back as the second argument
    // of the install call, and the cancelled row of pickedFolderGetsTheAppName expects it
    // unchanged.
    DevcoreWindow::scriptAnswer("install_install_path", R"("C:\\Program Files\\Pallisant Remote")");
}

// Filters the core's call log by operation name and keeps the log's order; where a test clears the
// log first, the count covers only what follows.
QList<QJsonObject> callsOf(const QString& op) {
    QList<QJsonObject> out;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value(QStringLiteral("op")).toString() == op) out << call;
    return out;
}

}  // namespace

// Drives a placed InstallPage with mouse clicks and checks what reaches the core, the window
// control, the folder picker and the URL launcher.
class TestInstallPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row is the text read from the core and the expected pair (start menu, desktop icon).
    // Only a member whose text is "0" turns a choice off: "1", an empty string, an absent member
    // and a non-object text all leave it on.
    void installOptions_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("startMenu");
        QTest::addColumn<bool>("desktopIcon");
        QTest::newRow("no members") << "{}" << true << true;
        QTest::newRow("start menu off") << R"({"STARTMENUSHORTCUTS":"0"})" << false << true;
        QTest::newRow("both off") << R"({"STARTMENUSHORTCUTS":"0","DESKTOPSHORTCUTS":"0"})" << false << false;
        QTest::newRow("other texts are on") << R"({"STARTMENUSHORTCUTS":"1","DESKTOPSHORTCUTS":""})" << true << true;
        QTest::newRow("not an object") << "[1]" << true << true;
    }
    void installOptions() {
        QFETCH(QString, text);
        QFETCH(bool, startMenu);
        QFETCH(bool, desktopIcon);
        // readInstallOptions returns a std::pair, so one comparison checks both choices; the
        // "start menu off" row, for example, expects (false, true).
        QCOMPARE(InstallPageBody::readInstallOptions(text), std::make_pair(startMenu, desktopIcon));
    }

    // Rows give the choices at the moment of Accept and the words the install call must carry.
    // Each chosen option adds a space and its word, start menu first, so no choice gives the empty
    // text and both give " startmenu desktopicon".
    void choicesGoToTheCore_data() {
        QTest::addColumn<bool>("startMenu");
        QTest::addColumn<bool>("desktopIcon");
        QTest::addColumn<QString>("words");
        QTest::newRow("none") << false << false << "";
        QTest::newRow("start menu") << true << false << " startmenu";
        QTest::newRow("desktop icon") << false << true << " desktopicon";
        QTest::newRow("both") << true << true << " startmenu desktopicon";
    }
    void choicesGoToTheCore() {
        QFETCH(bool, startMenu);
        QFETCH(bool, desktopIcon);
        QFETCH(QString, words);
        TabbarFixture f;
        scriptInstallAnswers();
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        InstallPageBody* body = page->body();
        // Both choices start on, so a click is made only for a choice that the row turns off.
        QVERIFY(body->startMenuShortcuts() && body->desktopIcon());
        // Clicks on the rows flip the choices.
        if (!startMenu) QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("startMenuOption")), Qt::LeftButton);
        if (!desktopIcon) QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("desktopIconOption")), Qt::LeftButton);
        // The click went to the row widget, not the box, so this shows that a row click reaches
        // its box.
        QCOMPARE(body->findChild<QCheckBox*>(QStringLiteral("startMenuOptionBox"))->isChecked(), startMenu);
        // Clearing here means the install call counted below can only come from Accept.
        DevcoreWindow::clearCallLog();
        QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("installAccept")), Qt::LeftButton);
        // QTRY_COMPARE processes events while it polls, so the call may arrive after the click
        // returns; exactly one install call is expected.
        QTRY_COMPARE(callsOf(QStringLiteral("install_install_me")).size(), 1);
        // The first argument is the choice words and the second is the folder.
        const QJsonArray args = callsOf(QStringLiteral("install_install_me"))[0].value(QStringLiteral("args")).toArray();
        QCOMPARE(args.at(0).toString(), words);
        QCOMPARE(args.at(1).toString(), QStringLiteral("C:\\Program Files\\Pallisant Remote"));
    }

    // Accept disables the body and shows the progress widget; after that no control on the page
    // reacts to clicks, but the tab bar's Close still closes the window.
    void afterAcceptOnlyCloseWorks() {
        TabbarFixture f;
        scriptInstallAnswers();
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        InstallPageBody* body = page->body();
        QWidget* progress = body->findChild<QWidget*>(QStringLiteral("installProgress"));
        QVERIFY(!progress->isVisible());
        QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("installAccept")), Qt::LeftButton);
        QVERIFY(!body->enabled());
        QVERIFY(progress->isVisible());

        // A click on the start menu row after Accept leaves the choice on, as it was before.
        QTest::mouseClick(body->findChild<QWidget*>(QStringLiteral("startMenuOption")), Qt::LeftButton);
        QVERIFY(body->startMenuShortcuts());
        // Each control is checked as disabled and then clicked anyway; the checks after the loop
        // show that no click had an effect: no folder question, no close call and no
        // run-without-install call.
        for (const char* name : {"changePathButton", "installCancel", "installRunWithout", "installAccept"}) {
            QWidget* button = body->findChild<QWidget*>(QString::fromLatin1(name));
            QVERIFY2(!button->isEnabled(), name);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Runs any reaction that the clicks queued, so that a zero count below means nothing
        // happened.
        QCoreApplication::processEvents();
        QCOMPARE(f.folderPicker->asked, 0);
        QVERIFY(f.mainControl->callsOf(QStringLiteral("close")).isEmpty());
        QCOMPARE(callsOf(QStringLiteral("install_run_without_install")).size(), 0);

        // The bar's Close still closes the window.
        QTest::mouseClick(page->tabView()->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(f.mainControl->callsOf(QStringLiteral("close")).size(), 1);
    }

    // A picked folder gets the separator and the app name appended, so "C:\Apps" becomes that
    // folder plus the separator plus the name. An empty optional, which is a cancelled picker,
    // leaves the default path from the core.
    void pickedFolderGetsTheAppName_data() {
        QTest::addColumn<std::optional<QString>>("picked");
        QTest::addColumn<QString>("folder");
        // QDir::separator is "\" on Windows and "/" elsewhere, so the expected text follows the
        // platform that runs the test.
        const QString sep = QDir::separator();
        QTest::newRow("picked") << std::optional<QString>(QStringLiteral("C:\\Apps")) << "C:\\Apps" + sep + "Pallisant Remote";
        QTest::newRow("cancelled") << std::optional<QString>() << "C:\\Program Files\\Pallisant Remote";
    }
    void pickedFolderGetsTheAppName() {
        QFETCH(std::optional<QString>, picked);
        QFETCH(QString, folder);
        TabbarFixture f;
        scriptInstallAnswers();
        // The fake picker gives back this answer when asked, and asked counts the questions.
        f.folderPicker->answer = picked;
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        QTest::mouseClick(page->body()->findChild<QWidget*>(QStringLiteral("changePathButton")), Qt::LeftButton);
        QTRY_COMPARE(f.folderPicker->asked, 1);
        // Both the body's folder value and the visible line edit must show the result.
        QTRY_COMPARE(page->body()->folder(), folder);
        QCOMPARE(page->body()->findChild<QLineEdit*>(QStringLiteral("installFolder"))->text(), folder);
    }

    // Each row sets the hide flag that scriptInstallAnswers passes to the core.
    void runWithoutInstallOnlyWhenOffered_data() {
        QTest::addColumn<bool>("hide");
        QTest::newRow("offered") << false;
        QTest::newRow("hidden") << true;
    }
    void runWithoutInstallOnlyWhenOffered() {
        QFETCH(bool, hide);
        TabbarFixture f;
        scriptInstallAnswers(hide);
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        QWidget* button = page->body()->findChild<QWidget*>(QStringLiteral("installRunWithout"));
        // In the hidden case the button is never created, so findChild returns null; a button that
        // exists but is hidden would fail this check.
        QCOMPARE(button == nullptr, hide);
        if (button) {
            DevcoreWindow::clearCallLog();
            QTest::mouseClick(button, Qt::LeftButton);
            QTRY_COMPARE(callsOf(QStringLiteral("install_run_without_install")).size(), 1);
        }
    }

    // With preventClose set, a bare close request would not close the window. The page's handling
    // must clear the flag, let closed be emitted and mark the global model closed.
    void closeRequestClosesTheModelAndTheWindow() {
        TabbarFixture f;
        scriptInstallAnswers();
        f.mainControl->preventClose = true;
        // Creates the global object whose closed flag is read at the end of the test.
        initGlobalFFI(f.mainCtx());
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        QSignalSpy closed(f.mainControl.get(), &WindowControl::closed);
        f.mainControl->close();  // the system's close control
        QTRY_COMPARE(closed.size(), 1);
        // The page reset preventClose while it handled the request, so the close could go through.
        QVERIFY(!f.mainControl->preventClose);
        QTRY_VERIFY(globalFFI(f.mainCtx())->closed);
    }

    // The install page shows the tab bar with no tab buttons. Cancel closes the window once, and
    // the agreement link hands exactly one URL to the launcher.
    void cancelAndTheBarShowNoTab() {
        TabbarFixture f;
        scriptInstallAnswers();
        auto* page = new InstallPage(f.mainCtx());
        TabbarFixture::place(f.mainWindow(), page, QSize(800, 600));
        QVERIFY(page->tabView()->bar()->isVisible());
        QVERIFY(page->tabView()->tabButtons().isEmpty());
        QTest::mouseClick(page->body()->findChild<QWidget*>(QStringLiteral("installCancel")), Qt::LeftButton);
        // Plain QCOMPARE, not QTRY: the close call is expected before the click returns.
        QCOMPARE(f.mainControl->callsOf(QStringLiteral("close")).size(), 1);
        // The privacy link opens the web page.
        QTest::mouseClick(page->body()->findChild<QWidget*>(QStringLiteral("agreementLink")), Qt::LeftButton);
        // The launcher must have opened exactly one URL, equal to kPrivacyPolicyUrl.
        QCOMPARE(f.urlLauncher->opened, QList<QUrl>{QUrl(InstallPageBody::kPrivacyPolicyUrl)});
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn, and every _data slot
// feeds rows to the test of the same name.
QTEST_MAIN(TestInstallPage)
#include "test_install_page.moc"
