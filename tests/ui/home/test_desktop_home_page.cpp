// The receive-only home page on the development core: the ID block, the set-password dialog
// (rules, confirmation, trimmed store, both empty, a failing store), the refresh of the
// stopped-service flag and the update-link read. With PALLISANT_SCREENSHOT_DIR set, the page
// and its dialog are also saved as PNG files in both themes.
#include "await_task.h"
#include "devcore_window.h"
#include "dialog_test_util.h"
#include "log_capture.h"
#include "plain_text_check.h"

#include "foundation/clock.h"
#include "foundation/translate.h"
#include "models/windows/common_core.h"
#include "ui/theme.h"
#include "foundation/window_context.h"
#include "ui/dialogs/toast.h"
#include "ui/home/desktop_home_page.h"
#include "platform/window_host.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Drives the receive-only home page end to end through a Home fixture, which builds a
// development-core window, hangs the page in a plain top-level widget and runs its timers off a
// manual clock. Tests script the core's replies with DevcoreWindow::scriptAnswer, using JSON text
// such as "\"123456789\"" or "false". They then act through widgets found by object name and wait
// on asynchronous core calls with testawait::run. Read-backs from the core, the call log and the
// registry confirm what the page stored. The prompt helper builds the expected rule error, so
// prompt({"digit"}) gives "Prompt: digit".
QString prompt(const QStringList& parts) { return QStringLiteral("Prompt: ") + parts.join(QStringLiteral(", ")); }

// A main window on the development core holding the home page, on a manual clock.
struct Home {
    // The window is built in the initializer list, so the option_synced answer below is scripted
    // only after the core window already exists.
    Home() : window(DesktopType::main) {
        DevcoreWindow::scriptAnswer("option_synced", "false");
        window.ctx().setClock(&clock);
        top = std::make_unique<QWidget>();
        top->resize(1100, 680);
        window.ctx().attachTo(top.get());
        auto* layout = new QVBoxLayout(top.get());
        layout->setContentsMargins(0, 0, 0, 0);
        page = new DesktopHomePage(window.ctx());
        layout->addWidget(page);
        top->show();
        // A constructor cannot use QVERIFY, so exposure is only recorded here; tests that depend
        // on real geometry assert it themselves.
        exposed = QTest::qWaitForWindowExposed(top.get());
    }
    ServerModel& server() { return *globalFFI(window.ctx())->serverModel; }
    QString idText() const { return page->findChild<QLabel*>("homeIdValue")->text(); }
    // Blocks until the task returned by refresh() finishes, so the labels it updates can be read
    // straight after.
    void refresh() { testawait::run(page->refresh()); }

    // Opens the dialog from the page's button and waits for it.
    QWidget* openDialog() {
        QTest::mouseClick(page->findChild<QPushButton*>("homeSetPassword"), Qt::LeftButton);
        QWidget* dialog = nullptr;
        // qWaitFor polls while processing events, up to its default timeout. The lambda stores the
        // found widget as a side effect, and a timeout yields nullptr so QVERIFY(h.openDialog())
        // fails.
        const bool opened = QTest::qWaitFor([&] { return (dialog = top->findChild<QWidget*>("setPasswordDialog")) != nullptr; });
        return opened ? dialog : nullptr;
    }
    QLineEdit* edit(const char* name) const { return top->findChild<QLineEdit*>(name); }
    QString error(const char* name) const {
        auto* l = top->findChild<QLabel*>(name);
        // A missing or hidden label reads as an empty string, so a stale error text that was
        // hidden compares equal to QString().
        return l && l->isVisibleTo(top.get()) ? l->text() : QString();
    }
    void fill(const QString& password, const QString& confirmation) {
        edit("setPasswordPasswordEdit")->setText(password);
        edit("setPasswordConfirmationEdit")->setText(confirmation);
    }
    void submit() { QTest::mouseClick(top->findChild<QPushButton*>("setPasswordOk"), Qt::LeftButton); }
    bool dialogOpen() const {
        // Flushes pending deleteLater calls first; otherwise a dialog that has already closed
        // would still be found in the tree and read as open.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return top->findChild<QWidget*>("setPasswordDialog") != nullptr;
    }
    // Reads what the core actually holds; an empty QString means no permanent password is stored.
    QString corePassword() { return testawait::run(window.core().mainGetPermanentPassword()); }
    QString option(const QString& key) { return testawait::run(window.core().mainGetOption(key)); }

    // Declaration order matters: the clock is built first and destroyed last, so the window's
    // context never outlives it. top, which owns the page through its layout, is destroyed before
    // the window.
    ManualClock clock;
    DevcoreWindow window;
    std::unique_ptr<QWidget> top;
    DesktopHomePage* page = nullptr;
    bool exposed = false;
};

void settle() {
    // Several passes let chained layout, resize and move events that post further events all land
    // before geometry is measured.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace

class TestDesktopHomePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passwordChecks_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("confirmationError");
        QTest::addColumn<QString>("stored");  // "<none>": nothing stored
        const QString none = QStringLiteral("<none>");
        const QString mismatch = QStringLiteral("Prompt: The confirmation is not identical.");
        // "abc" has lower case only, so the three missing rules are listed in this order: digit,
        // uppercase, then length.
        QTest::newRow("three lower-case letters") << "abc" << "xyz" << prompt({"digit", "uppercase", "length>=8"}) << "" << none;
        QTest::newRow("no digit") << "Abcdefgh" << "Abcdefgh" << prompt({"digit"}) << "" << none;
        QTest::newRow("no upper case") << "abcdef12" << "abcdef12" << prompt({"uppercase"}) << "" << none;
        QTest::newRow("no lower case") << "ABCDEF12" << "ABCDEF12" << prompt({"lowercase"}) << "" << none;
        QTest::newRow("seven characters") << "Abcde12" << "Abcde12" << prompt({"length>=8"}) << "" << none;
        QTest::newRow("eight characters") << "Abcdef12" << "Abcdef12" << "" << "" << "Abcdef12";
        QTest::newRow("confirmation differs in one character") << "Abcdef12" << "Abcdef13" << "" << mismatch << none;
        QTest::newRow("blanks around both are trimmed") << "  Abcdef12 " << " Abcdef12  " << "" << "" << "Abcdef12";
        QTest::newRow("both empty clears") << "" << "" << "" << "" << "";
        QTest::newRow("blanks only clear") << "   " << " " << "" << "" << "";
        // An empty password only clears when the confirmation is empty too; here the pair counts
        // as a mismatch and nothing is stored.
        QTest::newRow("empty password, confirmation given") << "" << "Abcdef12" << "" << mismatch << none;
    }
    void passwordChecks() {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, passwordError);
        QFETCH(QString, confirmationError);
        QFETCH(QString, stored);
        const SetPasswordCheck check = checkNewPermanentPassword(password, confirmation);
        QCOMPARE(check.passwordError, passwordError);
        QCOMPARE(check.confirmationError, confirmationError);
        QCOMPARE(check.toStore.value_or(QStringLiteral("<none>")), stored);
    }

    void idBlockShowsGroupedIdAndCopiesIt() {
        Home h;
        // Before the first refresh: the field's initial text.
        QCOMPARE(h.idText(), h.server().idPlaceholder);
        // An empty ID from the core makes the block show a waiting text, and copying is then a
        // no-op that leaves the clipboard's "before" in place.
        DevcoreWindow::scriptAnswer("main_get_my_id", "\"\"");
        h.refresh();
        QCOMPARE(h.idText(), QStringLiteral("Gerando ..."));
        QApplication::clipboard()->setText("before");
        QTest::mouseClick(h.page->findChild<QWidget*>("homeIdCopy"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        DevcoreWindow::scriptAnswer("main_get_my_id", "\"123456789\"");
        h.refresh();
        // The nine digits are grouped in threes, and the copy puts the grouped form on the
        // clipboard.
        QCOMPARE(h.idText(), QStringLiteral("123 456 789"));
        QTest::mouseClick(h.page->findChild<QWidget*>("homeIdCopy"), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123 456 789"));
        auto* toast = h.top->findChild<ToastEntry*>();
        QVERIFY(toast);
        QCOMPARE(toast->text(), QStringLiteral("Copied"));
    }

    // Every control of the page is reached with Tab and pressed with Space or Return: the ID's
    // copy icon, the set-password button and the settings link.
    void theKeyboardReachesAndPressesEveryControl() {
        Home h;
        DevcoreWindow::scriptAnswer("main_get_my_id", "\"123456789\"");
        h.refresh();
        int settingsOpened = 0;
        h.page->onOpenSettings = [&] { ++settingsOpened; };
        QApplication::setActiveWindow(h.top.get());
        // Activation can land asynchronously, and key clicks need the window active for focus to
        // move.
        QTRY_VERIFY(h.top->isActiveWindow());
        QWidget* copy = h.page->findChild<QWidget*>("homeIdCopy");
        copy->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(copy->hasFocus());
        QSet<QString> reached;
        // Twelve presses is more than the number of page controls, so the focus chain is walked at
        // least once around. The set only needs to contain the three named controls.
        for (int i = 0; i < 12; ++i) {
            if (QWidget* w = QApplication::focusWidget()) reached << w->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (const char* name : {"homeIdCopy", "homeSetPassword", "homeSettingsLink"})
            QVERIFY2(reached.contains(QString::fromLatin1(name)), name);

        QApplication::clipboard()->setText("before");
        copy->setFocus(Qt::TabFocusReason);
        // Space on the focused copy icon must copy just as a click does.
        QTest::keyClick(copy, Qt::Key_Space);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("123 456 789"));
        QWidget* settings = h.page->findChild<QWidget*>("homeSettingsLink");
        settings->setFocus(Qt::TabFocusReason);
        QTest::keyClick(settings, Qt::Key_Return);
        QCOMPARE(settingsOpened, 1);
        // A plain push button takes Return as well as Space.
        auto* setPassword = h.page->findChild<QPushButton*>("homeSetPassword");
        setPassword->setFocus(Qt::TabFocusReason);
        QTest::keyClick(setPassword, Qt::Key_Return);
        QTRY_VERIFY(h.top->findChild<QWidget*>("setPasswordDialog"));
    }

    // Enter submits the set-password dialog from either field, also after Tab moved between them;
    // OK is its default button.
    void enterSubmitsTheDialogFromEitherField() {
        Home h;
        QVERIFY(h.openDialog());
        // The dialog puts focus into the password field on its own when it opens.
        QTRY_VERIFY(h.edit("setPasswordPasswordEdit")->hasFocus());
        QVERIFY(h.top->findChild<QPushButton*>("setPasswordOk")->isDefault());
        QTest::keyClicks(h.edit("setPasswordPasswordEdit"), "Abcdef12");
        QTest::keyClick(h.edit("setPasswordPasswordEdit"), Qt::Key_Tab);
        // Only requires that Tab left the password field. Focus is then set on the confirmation
        // explicitly, so the test does not depend on where Tab landed.
        QTRY_VERIFY(QApplication::focusWidget() != h.edit("setPasswordPasswordEdit"));
        h.edit("setPasswordConfirmationEdit")->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(h.edit("setPasswordConfirmationEdit"), "Abcdef12");
        QTest::keyClick(h.edit("setPasswordConfirmationEdit"), Qt::Key_Return);
        QTRY_VERIFY(!h.dialogOpen());
        QCOMPARE(h.corePassword(), QStringLiteral("Abcdef12"));
    }

    void aValidPasswordIsStoredTrimmedThenBothPasswordsAreOffered() {
        Home h;
        // Both options are preset so the test can show that storing a password rewrites them.
        testawait::run(h.window.core().mainSetOption("approve-mode", "click"));
        testawait::run(h.window.core().mainSetOption("verification-method", "use-permanent-password"));
        QVERIFY(h.openDialog());
        // Accepts focus that is already set or that arrives shortly after opening.
        QVERIFY(h.edit("setPasswordPasswordEdit")->hasFocus() || QTest::qWaitFor([&] { return h.edit("setPasswordPasswordEdit")->hasFocus(); }));
        h.fill("  Abcdef12 ", " Abcdef12  ");
        h.submit();
        QTRY_VERIFY(!h.dialogOpen());
        QCOMPARE(h.corePassword(), QStringLiteral("Abcdef12"));
        // QTRY because the option update may land after the dialog has closed. A stored password
        // switches the method to use-both-passwords, and approve-mode reads back empty.
        QTRY_COMPARE(h.option("verification-method"), QStringLiteral("use-both-passwords"));
        QCOMPARE(h.option("approve-mode"), QString());
        // The call log never holds the password in the clear.
        for (const QJsonObject& call : DevcoreWindow::callLog())
            if (call["op"].toString() == "main_set_permanent_password")
                QCOMPARE(call["args"].toArray().at(0).toString(), QStringLiteral("***"));
    }

    void ruleAndConfirmationFailuresStayOnTheDialog() {
        Home h;
        QVERIFY(h.openDialog());
        h.fill("abc", "abc");
        // Return in the password field submits. Only the length rule passes through translate
        // here, matching how the page builds this text.
        QTest::keyClick(h.edit("setPasswordPasswordEdit"), Qt::Key_Return);  // Enter submits
        QCOMPARE(h.error("setPasswordPasswordError"), prompt({"digit", "uppercase", translate("length>=8")}));
        h.fill("Abcdef12", "Abcdef13");
        // Changing the field's text hides the earlier rule error before any new submit.
        QCOMPARE(h.error("setPasswordPasswordError"), QString());  // typing clears it
        h.submit();
        QCOMPARE(h.error("setPasswordConfirmationError"), QStringLiteral("Prompt: The confirmation is not identical."));
        QVERIFY(h.dialogOpen());
        // A failed check stores nothing.
        QCOMPARE(h.corePassword(), QString());
        // Escape closes the dialog without storing anything.
        QTest::keyClick(h.edit("setPasswordConfirmationEdit"), Qt::Key_Escape);  // Escape closes
        QTRY_VERIFY(!h.dialogOpen());
        QCOMPARE(h.corePassword(), QString());
    }

    void bothEmptyClearsThePasswordAndLeavesTheSettings() {
        Home h;
        // With a password already in the core, the dialog opens with it prefilled in both fields.
        testawait::run(h.window.core().mainSetPermanentPassword("Old12345"));
        testawait::run(h.window.core().mainSetOption("approve-mode", "click"));
        QVERIFY(h.openDialog());
        QCOMPARE(h.edit("setPasswordPasswordEdit")->text(), QStringLiteral("Old12345"));
        QCOMPARE(h.edit("setPasswordConfirmationEdit")->text(), QStringLiteral("Old12345"));
        h.fill("", "");
        h.submit();
        QTRY_VERIFY(!h.dialogOpen());
        QCOMPARE(h.corePassword(), QString());
        // Clearing leaves approve-mode as it was and does not set a verification method.
        QCOMPARE(h.option("approve-mode"), QStringLiteral("click"));
        QCOMPARE(h.option("verification-method"), QString());
    }

    void aFailedStoreIsShownNotReportedAsSuccess() {
        Home h;
        QVERIFY(h.openDialog());
        // The error hook is resolved by name from the development core's library; QVERIFY guards
        // the call against a missing symbol.
        auto scriptError = reinterpret_cast<void (*)(const char*, const char*, const char*, const char*)>(
            DevcoreWindow::library().resolve("devcore_script_error"));
        QVERIFY(scriptError);
        // Scripted after the dialog is open, so the next main_set_permanent_password call fails
        // with this code and message.
        scriptError("main_set_permanent_password", "DENIED", "the configuration is read-only", nullptr);
        h.fill("Abcdef12", "Abcdef12");
        h.submit();
        // The core's message appears in the password error line, the dialog stays open and no
        // verification method is written.
        QTRY_VERIFY(h.error("setPasswordPasswordError").contains("the configuration is read-only"));
        QVERIFY(h.dialogOpen());
        QCOMPARE(h.option("verification-method"), QString());
    }

    // The core's texts (the ID, a store's error) show as written; of the error line only the fixed
    // part is translated.
    void coreTextsShowAsWritten_data() {
        QTest::addColumn<bool>("storeError");
        QTest::newRow("the ID") << false;
        QTest::newRow("the set-password error") << true;
    }
    void coreTextsShowAsWritten() {
        QFETCH(bool, storeError);
        const QString hostile = plain_text_check::kHostile;
        Home h;
        if (!storeError) {
            // The string is encoded as a one-element JSON array, and the brackets are then
            // stripped to leave a quoted, escaped JSON string. For example, ["ab"] becomes "ab"
            // with its quotes kept.
            DevcoreWindow::scriptAnswer("main_get_my_id", QJsonDocument(QJsonArray{hostile}).toJson(QJsonDocument::Compact).mid(1).chopped(1));
            h.refresh();
            QVERIFY_PLAIN_TEXT(h.top.get(), hostile, 1);
            return;
        }
        // Only the fixed prefix is translated; any other name comes back unchanged, so the core's
        // text must appear exactly as written after "Falha ao definir a senha: ".
        setCoreTranslator([](const QString& name, const QString&) {
            return name == QStringLiteral("Failed to set the password") ? QStringLiteral("Falha ao definir a senha") : name;
        });
        // Resets the translator even when a check returns early, so later tests see untranslated
        // texts.
        const auto untranslated = qScopeGuard([] { setCoreTranslator({}); });
        QVERIFY(h.openDialog());
        auto scriptError = reinterpret_cast<void (*)(const char*, const char*, const char*, const char*)>(
            DevcoreWindow::library().resolve("devcore_script_error"));
        QVERIFY(scriptError);
        scriptError("main_set_permanent_password", "DENIED", hostile.toUtf8().constData(), nullptr);
        h.fill("Abcdef12", "Abcdef12");
        h.submit();
        QTRY_VERIFY(h.error("setPasswordPasswordError").contains(hostile));
        QVERIFY2(h.error("setPasswordPasswordError").startsWith("Falha ao definir a senha: "), qPrintable(h.error("setPasswordPasswordError")));
        QVERIFY_PLAIN_TEXT(h.top.get(), hostile, 1);
    }

    void refreshFollowsTheStoppedServiceAndTheServiceError() {
        Home h;
        // The page registers its stop-service flag in the context's registry under this tag, and
        // its accessor returns that same object.
        auto* flag = h.window.ctx().registry().find<Observable<bool>>(kStopServiceTag);
        QVERIFY(flag);
        QCOMPARE(flag, h.page->stopServiceFlag());
        h.refresh();
        QCOMPARE(flag->value(), false);
        testawait::run(h.window.core().mainSetOption("stop-service", "Y"));
        DevcoreWindow::scriptAnswer("main_get_error", "\"service unreachable\"");
        // Advancing the manual clock by one refresh period fires the periodic refresh without a
        // real wait. QTRY covers the asynchronous core calls it makes.
        h.clock.advance(DesktopHomePage::kRefreshMs);
        QTRY_COMPARE(flag->value(), true);
        QCOMPARE(h.page->serviceError(), QStringLiteral("service unreachable"));
        // Deleting the page unregisters the flag. The QObject destructor also detaches the page
        // from top, so Home's teardown does not delete it twice.
        delete h.page;
        QVERIFY(!h.window.ctx().registry().contains(kStopServiceTag));
    }

    void startInstallsTheMainHandlerAndDisposeCancelsTheLinks() {
        WindowHost host;
        // setInstance returns the host that was installed before, which is put back at the end.
        WindowHost* previous = WindowHost::setInstance(&host);
        QStringList seen;
        {
            // The inner scope destroys page, window and clock before the final check. The page is
            // a unique_ptr declared last, so it goes first.
            ManualClock clock;
            DevcoreWindow w;
            w.ctx().setClock(&clock);
            QWidget top;
            w.ctx().attachTo(&top);
            // Registers this window as the main window, so calls addressed to kMainWindowId reach
            // its handler.
            host.setMainWindow(&w.ctx(), &top);
            HomePageHooks::of(w.ctx()).listenUniLinks = [&seen](WindowContext&) {
                seen << "links";
                return std::function<void()>([&seen] { seen << "links cancelled"; });
            };
            // Building the page calls the listenUniLinks hook once. The cancel function it returns
            // has run by the end of the scope.
            auto page = std::make_unique<DesktopHomePage>(w.ctx());
            QCOMPARE(seen, QStringList{"links"});
            LogCapture log;
            // LogCapture is created just before this call, so only the handler's own line for the
            // unknown method is captured.
            testawait::run(host.invokeMethod(WindowHost::kMainWindowId, "no_such_method", QVariant(), 1));
            QVERIFY(!log.linesStartingWith("[Main] call no_such_method").isEmpty());
        }
        QCOMPARE(seen.last(), QStringLiteral("links cancelled"));
        WindowHost::setInstance(previous);
    }

    void updateLinkIsReadOnceUnlessCustomClient_data() {
        QTest::addColumn<bool>("custom");
        QTest::newRow("standard client") << false;
        QTest::newRow("custom client") << true;
    }
    void updateLinkIsReadOnceUnlessCustomClient() {
        QFETCH(bool, custom);
        DevcoreWindow keep;  // the core state outlives the page's window below
        DevcoreWindow::scriptAnswer("is_custom_client", custom ? "true" : "false");
        DevcoreWindow::scriptAnswer("main_get_software_update_url", "\"https://example.invalid/new\"");
        Home h;
        // Advancing by the delay fires the one-off read. A custom client makes no call at all, and
        // a standard client makes exactly one.
        h.clock.advance(DesktopHomePage::kUpdateLinkDelayMs);
        const QString expected = custom ? QString() : QStringLiteral("https://example.invalid/new");
        QTRY_COMPARE(h.page->updateLink(), expected);
        QCOMPARE(DevcoreWindow::calledOperations().count("main_get_software_update_url"), custom ? 0 : 1);
    }

    // A toast (the refusal of a connection request) stands clear of the instruction box at the
    // foot of the page, at the window's usual sizes and after a resize moves the box.
    void toastStandsClearOfTheInstructionBox_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("resized");
        QTest::newRow("default size, then taller") << QSize(960, 640) << QSize(960, 900);
        QTest::newRow("narrow, cards wrap") << QSize(700, 640) << QSize(1100, 680);
        QTest::newRow("short") << QSize(960, 520) << QSize(760, 560);
    }
    void toastStandsClearOfTheInstructionBox() {
        QFETCH(QSize, size);
        QFETCH(QSize, resized);
        Home h;
        QVERIFY(h.exposed);
        auto* box = h.page->findChild<QWidget*>("homeInstructionBox");
        QVERIFY(box);
        // Maps a widget's origin into top's coordinates, so the box and the toast bubble are
        // compared in the same frame.
        auto windowRect = [&h](QWidget* w) { return QRect(w->mapTo(h.top.get(), QPoint(0, 0)), w->size()); };
        h.top->resize(size);
        QTRY_COMPARE(h.top->size(), size);
        settle();
        showToast(h.page, QStringLiteral("Este cliente Pallisant apenas recebe acessos."));
        auto* toast = h.top->findChild<ToastEntry*>();
        QVERIFY(toast);
        // bubbleRect is in the toast's own coordinates and is mapped the same way before the
        // overlap test.
        auto bubble = [&] { return QRect(toast->mapTo(h.top.get(), toast->bubbleRect().topLeft()), toast->bubbleRect().size()); };
        QVERIFY2(!bubble().intersects(windowRect(box)), qPrintable(QStringLiteral("toast %1,%2 %3x%4 over the box at y %5")
                                                                     .arg(bubble().x()).arg(bubble().y()).arg(bubble().width())
                                                                     .arg(bubble().height()).arg(windowRect(box).y())));
        QVERIFY(bubble().top() >= 0);
        // Only the bubble takes the window's pixels: the mask follows it.
        QCOMPARE(toast->mask().boundingRect(), toast->bubbleRect());
        h.top->resize(resized);
        QTRY_COMPARE(h.top->size(), resized);
        settle();
        // QTRY because the toast repositions only after the resize events have been handled.
        QTRY_VERIFY(!bubble().intersects(windowRect(box)));
        QCOMPARE(toast->mask().boundingRect(), toast->bubbleRect());
        // Screenshots are taken for one data row only, so each theme's file is written once; the
        // window is resized back so both themes are captured at the same size.
        if (qEnvironmentVariableIsSet("PALLISANT_SCREENSHOT_DIR") && QTest::currentDataTag() == QStringLiteral("default size, then taller")) {
            for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
                h.window.ctx().theme().setMode(mode);
                h.top->resize(size);
                settle();
                QVERIFY(h.top->grab().save(QDir(qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR"))
                                               .filePath(QStringLiteral("home_toast_%1.png").arg(mode == ThemeMode::dark ? "dark" : "light"))));
            }
        }
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        // Without the directory, this test is reported as skipped rather than passed.
        if (dir.isEmpty()) QSKIP("PALLISANT_SCREENSHOT_DIR is not set");
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            // A fresh Home for each theme, so the second capture starts from an unchanged page.
            Home h;
            h.window.ctx().theme().setMode(mode);
            DevcoreWindow::scriptAnswer("main_get_my_id", "\"184203577\"");
            h.refresh();
            const QString name = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
            QVERIFY(h.top->grab().save(QDir(dir).filePath("home_" + name + ".png")));
            // Stored straight in the core, bypassing the dialog's rules. The dialog opens
            // prefilled with "abc", and submitting it captures the rule error in the screenshot.
            testawait::run(h.window.core().mainSetPermanentPassword("abc"));
            QVERIFY(h.openDialog());
            h.submit();
            settle();
            QVERIFY(h.top->grab().save(QDir(dir).filePath("home_dialog_" + name + ".png")));
            QTest::mouseClick(h.page->findChild<QWidget*>("homeIdCopy"), Qt::LeftButton);
            settle();
        }
    }
};

// Generates main, which runs each private slot as a test in declaration order and feeds each _data
// function's rows to the slot of the same name.
QTEST_MAIN(TestDesktopHomePage)
#include "test_desktop_home_page.moc"
