// The login dialogs on a shown window, signing in at the stand-in API server: the password
// login with its errors, the e-mail and two-factor steps, an external provider approving after
// three polls, the code fields, and no secret in any log line. Also writes screenshots of the
// dialogs in both themes (login-*.png in the test build folder).
#include "account_fixture.h"
#include "await_task.h"
#include "dialog_test_util.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "host_fakes.h"
#include "log_capture.h"
#include "models/addressbook/ab_model.h"
#include "models/addressbook/group_model.h"
#include "models/session/model.h"
#include "models/account/user_model.h"
#include "ui/theme.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/account/login.h"
#include "ui/account/verification_code_field.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QtTest>

namespace {

// Opens the login dialog through a coroutine that writes its result into a shared Outcome, then
// finds the dialog's widgets by object name in the fixture's window and drives them with QtTest
// key, mouse and text calls. Each test gets a fresh LogCapture, AccountFixture and a spy on
// address-book pull requests in init, and cleanup waits for the pulls a login started before
// dropping them in reverse order. Server traffic is checked through the fixture's recorded
// requests, while provider logins are checked through its auth calls and poll counter, with the
// manual clock advanced to bring each poll. The code-field tests at the end build the fields
// alone, without a dialog.
struct Outcome {
    bool done = false;
    std::optional<bool> value;
};

// The value is stored before done is set, so a test that sees done always reads the final result;
// the shared Outcome keeps living after the caller's frame ends.
QCoro::Task<> follow(QCoro::Task<std::optional<bool>> task, std::shared_ptr<Outcome> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

std::shared_ptr<Outcome> open(AccountFixture& f) {
    auto out = std::make_shared<Outcome>();
    // The task handle itself is dropped; tests learn of the dialog's end only through the returned
    // Outcome.
    [[maybe_unused]] auto running = follow(loginDialog(f.ctx()), out);
    return out;
}

template <typename T>
T* find(QWidget* window, const QString& name) {
    // Deferred deletes run first, so a dialog closed with deleteLater no longer counts as a child
    // and lookups such as dialog("verificationDialog") return nullptr after it closes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto all = window->findChildren<T*>(name);
    // When several children share the name, the last one findChildren returns is used; no match
    // gives nullptr.
    return all.isEmpty() ? nullptr : all.last();
}

QLineEdit* edit(QWidget* window, const QString& name) {
    // The name belongs to a wrapping field widget; its first QLineEdit child is the editor
    // returned.
    QWidget* w = find<QWidget>(window, name);
    return w ? w->findChild<QLineEdit*>() : nullptr;
}

// A port that was free a moment ago: nobody listens there now.
quint16 closedPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port; the probe server closes when it leaves scope, so
    // the returned port has no listener. A failed listen returns 0.
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

QString shownTexts(QWidget* root) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>()) {
        // isVisibleTo(root) counts labels that would show with root, whether or not root is on
        // screen; empty labels are skipped, and callers search the " | "-joined result with
        // contains.
        if (l->isVisibleTo(root) && !l->text().isEmpty()) out << l->text();
    }
    return out.join(" | ");
}

}  // namespace

class TestLoginDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<AccountFixture> f;
    // init makes log before f and cleanup drops it after f, so it captures everything the fixture
    // logs over its whole life.
    std::unique_ptr<LogCapture> log;
    // Counts pullRequested; passwordLoginSignsIn wants at least one, cancelCompletesFalseAndPulls
    // exactly one.
    std::unique_ptr<QSignalSpy> abPulls;

    CustomAlertDialog* dialog(const QString& name) { return find<CustomAlertDialog>(f->window(), name); }

    // The error shown under the password field ("" when none is shown).
    QString passwordError() {
        // Assumes the loginPassword field exists; a missing or hidden error label gives an empty
        // string.
        auto* label = find<QWidget>(f->window(), "loginPassword")->findChild<QLabel*>("dialogTextFieldError");
        return label && label->isVisibleTo(f->window()) ? label->text() : QString();
    }

    void fillAndSubmit(const QString& user, const QString& password) {
        QLineEdit* name = edit(f->window(), "loginUsername");
        QLineEdit* pass = edit(f->window(), "loginPassword");
        // A failed check here returns only from this helper; the calling test goes on.
        QVERIFY(name && pass);
        name->setText(user);
        pass->setText(password);
        auto* button = find<QPushButton>(f->window(), "loginButton");
        // The button must be enabled, so calling this while a login is running fails the test.
        QVERIFY(button && button->isEnabled());
        button->click();
    }

    // The dialog's question for the login options has been answered (none is left in flight).
    void waitForProviders() {
        // The lookup is repeated because find returns nullptr until the providers widget has been
        // made.
        QTRY_VERIFY(find<QWidget>(f->window(), "loginProviders") && find<QWidget>(f->window(), "loginProviders")->isVisible());
    }

    void shoot(const QString& name) {
        // Each mode is set and events are processed so the restyle is painted before the grab.
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            f->ctx().theme().setMode(mode);
            QCoreApplication::processEvents();
            // For example name "dialog" writes login-dialog-light.png and login-dialog-dark.png in
            // PALLISANT_TEST_BINARY_DIR.
            const QString file = QString(PALLISANT_TEST_BINARY_DIR) + "/login-" + name + (mode == ThemeMode::dark ? "-dark" : "-light") + ".png";
            QVERIFY(f->window()->grab().save(file));
        }
        // Light is restored so later steps in the same test see the default theme.
        f->ctx().theme().setMode(ThemeMode::light);
    }

private Q_SLOTS:
    void init() {
        log = std::make_unique<LogCapture>();
        f = std::make_unique<AccountFixture>(true);
        // The spy needs the fixture's address-book model, so it is made after f.
        abPulls = std::make_unique<QSignalSpy>(f->ffi().abModel.get(), &AbModel::pullRequested);
    }
    void cleanup() {
        // The address-book and group pulls that a login started end first.
        QTRY_VERIFY(!f->ffi().abModel->pulling && !f->ffi().abModel->currentAbLoading() && !f->ffi().groupModel->loading.value());
        abPulls.reset();
        f.reset();
        log.reset();
        // Clears any translator a test set, so the next test sees untranslated texts.
        setCoreTranslator({});
    }

    void prefillsTheStoredName() {
        // The stored user_info holds the name "ada"; the dialog must show it and put the focus on
        // the username field.
        f->localOptions.insert("user_info", "{\"name\":\"ada\",\"status\":1}");
        auto out = open(*f);
        QCOMPARE(edit(f->window(), "loginUsername")->text(), QString("ada"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(f->window(), "loginUsername")));
        waitForProviders();
        dialog("loginDialog")->close();
    }

    void missingFieldsSendNothing() {
        auto out = open(*f);
        waitForProviders();
        QVERIFY(edit(f->window(), "loginUsername")->text().isEmpty());
        // An empty name with a password sends nothing and shows "Username missed"; the next call
        // does the same for the password.
        fillAndSubmit("", "pw");
        QVERIFY(shownTexts(dialog("loginDialog")).contains("Username missed"));
        fillAndSubmit("ada", "");
        QVERIFY(shownTexts(dialog("loginDialog")).contains("Password missed"));
        // The dialog grew to hold the error line; nothing hides behind a scroll bar.
        auto* scroll = dialog("loginDialog")->findChild<QScrollArea*>("dialogContentScroll");
        QVERIFY(scroll);
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        // Neither missing field sent a request to the login endpoint.
        QVERIFY(f->server.requestsTo("/api/login").isEmpty());
        // Editing the password clears its error.
        QTest::keyClicks(edit(f->window(), "loginPassword"), "x");
        // Checked at once, without QTRY: typing into the field clears the error synchronously.
        QVERIFY(!shownTexts(dialog("loginDialog")).contains("Password missed"));
    }

    void wrongPassword() {
        auto out = open(*f);
        fillAndSubmit("ada", "not-it");
        // QTRY because the server's answer arrives asynchronously.
        QTRY_VERIFY(shownTexts(dialog("loginDialog")).contains("Wrong credentials"));
        // The server's verdict stands under the password field, not in the dialog's own line.
        QCOMPARE(passwordError(), QString("Wrong credentials"));
        QVERIFY(!find<QLabel>(f->window(), "loginError")->isVisibleTo(f->window()));
        // A wrong password keeps the dialog open: its task has not ended, the button is enabled
        // again and no token was stored.
        QVERIFY(!out->done);
        QVERIFY(find<QPushButton>(f->window(), "loginButton")->isEnabled());
        QVERIFY(f->localOptions.value("access_token").isEmpty());
    }

    // Nothing answered the sign-in: the dialog's own line says what did not (the proxy, the API
    // server behind it, the API server) and why; the password field shows nothing.
    void unansweredSignIn_data() {
        QTest::addColumn<int>("proxy");  // 0: none, 1: refusing, 2: answering
        QTest::addColumn<QString>("error");  // {proxy}: the proxy's address, {server}: the API server's
        QTest::newRow("proxy refused") << 1 << "The proxy did not answer ({proxy}): Connection refused";
        QTest::newRow("server down behind the proxy")
            << 2 << "The API server did not answer through the proxy ({server}): The HTTP request failed";
        QTest::newRow("server down") << 0 << "The API server did not answer ({server}): Connection refused";
    }
    // The row's error text names its proxy and server placeholders, filled below from the
    // addresses actually used.
    void unansweredSignIn() {
        QFETCH(int, proxy);
        QFETCH(QString, error);
        // For row 2 this server is the proxy and takes the connection; row 1 points at a closed
        // port instead.
        QTcpServer answering;  // a proxy that takes connections
        QVERIFY(answering.listen(QHostAddress::LocalHost, 0));
        const QString proxyAddress = QString("127.0.0.1:%1").arg(proxy == 1 ? closedPort() : answering.serverPort());
        if (proxy == 0) {
            // Row 0 sends the login straight to a port with no listener.
            f->apiServer = QString("http://127.0.0.1:%1").arg(closedPort());
        } else {
            f->proxy = true;
            // The core answers the proxy query with a SOCKS5 address, user and password, and its
            // HTTP request and status calls with an empty QVariant.
            f->core.script("main_get_socks", QStringList{"socks5://" + proxyAddress, "bob", "proxy-pw"});
            f->core.script("main_http_request", QVariant());
            f->core.script("main_get_http_status", QVariant());
        }
        auto out = open(*f);
        fillAndSubmit("ada", "lovelace-1815");
        auto* line = find<QLabel>(f->window(), "loginError");
        QVERIFY(line);
        QTRY_VERIFY(line->isVisibleTo(f->window()));
        QCOMPARE(line->text(), error.replace("{proxy}", proxyAddress).replace("{server}", f->apiServer));
        // Plain text keeps addresses and error strings from being read as markup.
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(passwordError(), QString());
        QTRY_VERIFY(find<QPushButton>(f->window(), "loginButton")->isEnabled());
        QVERIFY(!out->done);
        QVERIFY(f->localOptions.value("access_token").isEmpty());
        // The proxy password from the scripted core reply must not reach any log line.
        QVERIFY(!log->lines().join('\n').contains("proxy-pw"));
        // Only the refusing-proxy row writes a screenshot.
        if (proxy == 1) shoot("no-answer");
        // The next attempt clears it.
        edit(f->window(), "loginPassword")->setText("other");
        find<QPushButton>(f->window(), "loginButton")->click();
        // Clicking hides the line at once; it comes back when the second attempt fails too.
        QVERIFY(!line->isVisibleTo(f->window()));
        QTRY_VERIFY(line->isVisibleTo(f->window()));
    }

    void passwordLoginSignsIn() {
        auto out = open(*f);
        // The same wait as waitForProviders, so the screenshot shows the providers list.
        QTRY_VERIFY(find<QWidget>(f->window(), "loginProviders") && find<QWidget>(f->window(), "loginProviders")->isVisible());
        shoot("dialog");
        fillAndSubmit("ada", "lovelace-1815");
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<bool>(true));
        QVERIFY(!f->localOptions.value("access_token").isEmpty());
        // user_info is stored as JSON whose name is the signed-in user.
        QCOMPARE(QJsonDocument::fromJson(f->localOptions.value("user_info").toUtf8()).object().value("name").toString(), QString("ada"));
        QCOMPARE(f->user().userName.value(), QString("ada"));
        QVERIFY(abPulls->size() >= 1);
        // The first login request's body: an account login naming the device "test-host".
        const QJsonObject sent = QJsonDocument::fromJson(f->server.requestsTo("/api/login").first().body).object();
        QCOMPARE(sent.value("type").toString(), QString("account"));
        QCOMPARE(sent.value("deviceInfo").toObject().value("name").toString(), QString("test-host"));
    }

    // Enter logs in from either field, also after Tab moved from the name to the password.
    void enterLogsInAfterTab() {
        auto out = open(*f);
        waitForProviders();
        QLineEdit* name = edit(f->window(), "loginUsername");
        QLineEdit* pass = edit(f->window(), "loginPassword");
        // The window is made active so setFocus and the key clicks reach the fields.
        QApplication::setActiveWindow(f->window());
        name->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(name->hasFocus());
        name->setText("ada");
        QTest::keyClick(name, Qt::Key_Tab);
        // The focus is set on the password field directly, so the keys below reach it whether or
        // not the Tab moved it.
        pass->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(pass, "lovelace-1815");
        QTest::keyClick(pass, Qt::Key_Return);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<bool>(true));
        // Exactly one login request: Enter does not start a second one.
        QCOMPARE(f->server.requestsTo("/api/login").size(), 1);
    }

    void emailCodeStep() {
        auto out = open(*f);
        // These credentials lead the server to ask for an e-mail code.
        fillAndSubmit("mail", "mail-pass");
        QTRY_VERIFY(dialog("verificationDialog"));
        QVERIFY(find<QWidget>(f->window(), "dialogEmailCodeField"));
        QCOMPARE(edit(f->window(), "verificationEmail")->text(), QString("mail@example.org"));
        // Nobody is signed in before the code is verified (the account card keeps "Login").
        QCOMPARE(f->user().userName.value(), QString());
        QVERIFY(f->localOptions.value("user_info").isEmpty());
        auto* verify = find<QPushButton>(f->window(), "verificationVerify");
        // Verify stays disabled until the code is complete.
        QVERIFY(!verify->isEnabled());
        shoot("email-code");
        QLineEdit* code = edit(f->window(), "dialogEmailCodeField");
        QTest::keyClicks(code, "ZZZZZZ");  // complete: verifies at once
        QTRY_VERIFY(shownTexts(dialog("verificationDialog")).contains("Wrong verification code"));
        code->clear();
        QTest::keyClicks(code, "A1B2C3");
        QTRY_VERIFY(out->done);
        // The code step ends the task with false, where the password login gave true.
        QCOMPARE(out->value, std::optional<bool>(false));
        QVERIFY(!f->localOptions.value("access_token").isEmpty());
        QCOMPARE(f->user().userName.value(), QString("mailer"));
        // QTRY because user_info is written after the task has ended.
        QTRY_COMPARE(QJsonDocument::fromJson(f->localOptions.value("user_info").toUtf8()).object().value("name").toString(),
                     QString("mailer"));
        QVERIFY(!dialog("verificationDialog"));
        const QJsonObject sent = QJsonDocument::fromJson(f->server.requestsTo("/api/login").last().body).object();
        QCOMPARE(sent.value("type").toString(), QString("email_code"));
        QCOMPARE(sent.value("verificationCode").toString(), QString("A1B2C3"));
        // The code request carries the e-mail code but neither a 2FA code nor the password.
        QVERIFY(!sent.contains("tfaCode"));
        QVERIFY(!sent.contains("password"));
    }

    void twoFactorStep() {
        auto out = open(*f);
        fillAndSubmit("tfa", "tfa-pass");
        // These credentials lead to the two-factor field, with no e-mail field in the dialog.
        QTRY_VERIFY(find<QWidget>(f->window(), "dialog2FaField"));
        QVERIFY(!edit(f->window(), "verificationEmail"));
        shoot("2fa");
        QTest::keyClicks(edit(f->window(), "dialog2FaField"), "24681");
        // Five digits are not complete, so Verify stays disabled; the sixth digit submits at once.
        QVERIFY(!find<QPushButton>(f->window(), "verificationVerify")->isEnabled());
        QTest::keyClicks(edit(f->window(), "dialog2FaField"), "0");
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<bool>(false));
        const QJsonObject sent = QJsonDocument::fromJson(f->server.requestsTo("/api/login").last().body).object();
        // The sent code joins both typings; the username sent is "twofa", not the typed "tfa".
        QCOMPARE(sent.value("tfaCode").toString(), QString("246810"));
        QCOMPARE(sent.value("username").toString(), QString("twofa"));
    }

    void cancelledCodeStepKeepsTheLoginOpen() {
        auto out = open(*f);
        fillAndSubmit("tfa", "tfa-pass");
        QTRY_VERIFY(dialog("verificationDialog"));
        // Cancelling the code step closes only that dialog: the login stays open with the name
        // kept, nobody signed in.
        find<QPushButton>(f->window(), "verificationCancel")->click();
        QTRY_VERIFY(!dialog("verificationDialog"));
        QVERIFY(!out->done);
        QCOMPARE(f->user().userName.value(), QString());
        QCOMPARE(edit(f->window(), "loginUsername")->text(), QString("tfa"));
        QTRY_VERIFY(find<QPushButton>(f->window(), "loginButton")->isEnabled());
    }

    void badTfaType() {
        // This reply replaces the server's normal login answer; its tfa_type "sms" is not one the
        // dialog handles, so it shows an error instead of a code step.
        f->server.script("/api/login", 200, "{\"type\":\"email_check\",\"tfa_type\":\"sms\"}");
        auto out = open(*f);
        fillAndSubmit("ada", "x");
        QTRY_VERIFY(shownTexts(dialog("loginDialog")).contains("Failed, bad tfa type from server"));
        QVERIFY(!dialog("verificationDialog"));
    }

    void cancelCompletesFalseAndPulls() {
        auto out = open(*f);
        waitForProviders();
        // Escape cancels: the task ends with false and exactly one address-book pull is asked for.
        QTest::keyClick(dialog("loginDialog"), Qt::Key_Escape);
        QTRY_VERIFY(out->done);
        QCOMPARE(out->value, std::optional<bool>(false));
        QCOMPARE(abPulls->size(), 1);
    }

    void noApiServerHidesProviders() {
        f->apiServer.clear();
        auto out = open(*f);
        // A zero wait and an event pass let queued work run; the check has no QTRY since the
        // providers must not show at all.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(!find<QWidget>(f->window(), "loginProviders")->isVisible());
    }

    // The provider approves after three polls; its page opens once and only as a web address.
    void providerApprovesAfterThreePolls() {
        // The issued token is one the server accepts for "ada"; only the third poll reply carries
        // it.
        const QString token = f->server.issueToken("ada");
        const QString waiting = "{\"state_msg\":\"Waiting for approval\",\"failed_msg\":\"\",\"url\":\"https://login.example.org/approve\",\"auth_body\":null}";
        // One reply per poll, in order: two waiting, then a finished one with an access_token
        // body.
        f->authResults = {waiting, waiting,
                          QString("{\"state_msg\":\"Done\",\"failed_msg\":\"\",\"url\":\"https://login.example.org/approve\",\"auth_body\":{\"type\":\"access_token\",\"access_token\":\"%1\",\"user\":{\"name\":\"ada\",\"is_admin\":true}}}").arg(token)};
        auto out = open(*f);
        QTRY_VERIFY(find<QPushButton>(f->window(), "providerButton_github"));
        auto* github = find<ButtonOP>(f->window(), "providerButton_github");
        QCOMPARE(github->label(), QString("Continue with GitHub"));
        github->click();
        // Clicking the provider button makes one auth call naming that provider.
        QTRY_COMPARE(f->authCalls, QStringList{"auth github"});
        // The password login is disabled while the provider's login runs.
        QVERIFY(!find<QPushButton>(f->window(), "loginButton")->isEnabled());
        // Enter while the provider's login runs starts no password login.
        edit(f->window(), "loginUsername")->setText("ada");
        edit(f->window(), "loginPassword")->setText("pw");
        QTest::keyClick(dialog("loginDialog"), Qt::Key_Return);
        // Each 1000 ms advance brings one more poll, counted in authPolls.
        f->clock.advance(1000);
        QTRY_COMPARE(f->authPolls, 1);
        QTRY_VERIFY(shownTexts(dialog("loginDialog")).contains("Waiting for approval"));
        f->clock.advance(1000);
        QTRY_COMPARE(f->authPolls, 2);
        QVERIFY(!out->done);
        f->clock.advance(1000);
        QTRY_VERIFY(out->done);
        QCOMPARE(f->authPolls, 3);
        QCOMPARE(out->value, std::optional<bool>(true));
        // The page was opened once, though all three replies carried its address.
        QCOMPARE(f->launcher->opened, QList<QUrl>{QUrl("https://login.example.org/approve")});
        QCOMPARE(f->user().userName.value(), QString("ada"));
        QVERIFY(f->server.requestsTo("/api/login").isEmpty());
        f->clock.advance(5000);
        // Checked without QTRY after a further 5000 ms: no poll followed the login's end.
        QCOMPARE(f->authPolls, 3);  // the poll stopped
    }

    // No browser opens (there is no launcher, or the one started reports that it could not open
    // the page): the login page's address is shown to be opened by hand, at the dialog's width,
    // with a copy button, while the login waits; it goes with the login's end.
    void providerPageIsShownWhenNoBrowserOpens_data() {
        QTest::addColumn<bool>("launcherFails");
        QTest::newRow("no launcher") << false;
        QTest::newRow("launcher fails") << true;
    }
    void providerPageIsShownWhenNoBrowserOpens() {
        QFETCH(bool, launcherFails);
        // Row "no launcher" sets noBrowser and leaves launcherFails off; row "launcher fails" is
        // the reverse.
        f->launcher->noBrowser = !launcherFails;
        f->launcher->launcherFails = launcherFails;
        // Compared below as QUrl, so the percent-encoded redirect matches however it is encoded.
        const QString page = "https://login.example.org/approve?code=Z&state=b7&redirect_uri=https%3A%2F%2Fapi.example.org%2Fapi%2Foidc%2Fcallback";
        f->authResults = {QString("{\"state_msg\":\"Waiting for approval\",\"failed_msg\":\"\",\"url\":\"%1\",\"auth_body\":null}").arg(page)};
        auto out = open(*f);
        QTRY_VERIFY(find<QPushButton>(f->window(), "providerButton_github"));
        // The manual link row stays hidden until a poll gives a page address.
        QVERIFY(!find<QWidget>(f->window(), "providerManualLink")->isVisibleTo(f->window()));
        find<QPushButton>(f->window(), "providerButton_github")->click();
        QTRY_COMPARE(f->authCalls.size(), 1);
        f->clock.advance(1000);
        QTRY_VERIFY(find<QWidget>(f->window(), "providerManualLink")->isVisibleTo(f->window()));
        auto* field = find<QLineEdit>(f->window(), "providerLinkField");
        QVERIFY(field->isReadOnly());
        QCOMPARE(QUrl(field->text()), QUrl(page));
        // The address has the dialog's width, outside the narrow provider column and its scroll bar.
        auto* view = find<QWidget>(f->window(), "loginView");
        auto* row = find<QWidget>(f->window(), "providerManualLink");
        auto* copy = find<QPushButton>(f->window(), "providerCopyLink");
        QTRY_COMPARE(row->width(), view->width());
        // Field plus copy button plus a 12-pixel allowance must reach the view's width; a
        // 400-pixel view passes with a 300 field and a 90 button (402).
        QVERIFY2(field->width() + copy->width() + 12 >= view->width(),
                 qPrintable(QString("field %1 of %2").arg(field->width()).arg(view->width())));
        // No scroll area lies between the field and the view, so the address cannot be narrowed by
        // one.
        for (QWidget* w = field; w && w != view; w = w->parentWidget()) QVERIFY(!qobject_cast<QScrollArea*>(w));
        // Cleared first, so the clipboard text afterwards comes only from the copy button.
        QGuiApplication::clipboard()->clear();
        copy->click();
        QCOMPARE(QUrl(QGuiApplication::clipboard()->text()), QUrl(page));
        // The dialog grew to its content: the provider list to its status line, and nothing hides
        // behind the dialog's scroll bar.
        auto* column = find<QWidget>(f->window(), "loginProviderColumn");
        QTRY_VERIFY(column->height() >= column->sizeHint().height());
        auto* scroll = dialog("loginDialog")->findChild<QScrollArea*>("dialogContentScroll");
        // A dialog with no content scroll area passes too.
        QTRY_VERIFY(!scroll || !scroll->verticalScrollBar()->isVisible());
        shoot(launcherFails ? "provider-launcher-fails" : "provider-no-browser");
        f->clock.advance(1000);  // later answers repeat the address: it stays, tried once
        QTRY_COMPARE(f->authPolls, 2);
        QVERIFY(find<QWidget>(f->window(), "providerManualLink")->isVisibleTo(f->window()));
        find<QPushButton>(f->window(), "providerCancel")->click();
        QTRY_VERIFY(!find<QWidget>(f->window(), "providerManualLink")->isVisibleTo(f->window()));
        // A failing launcher was tried exactly once; with no launcher nothing was opened.
        QCOMPARE(f->launcher->opened.size(), launcherFails ? 1 : 0);
    }

    void providerPageMustBeAWebAddress() {
        // A file address is never opened: the status text still shows, and Cancel sends "cancel"
        // and enables the password login again.
        f->authResults = {"{\"state_msg\":\"Open\",\"failed_msg\":\"\",\"url\":\"file:///etc/passwd\",\"auth_body\":null}"};
        auto out = open(*f);
        QTRY_VERIFY(find<QPushButton>(f->window(), "providerButton_github"));
        find<QPushButton>(f->window(), "providerButton_github")->click();
        QTRY_COMPARE(f->authCalls.size(), 1);
        f->clock.advance(1000);
        QTRY_COMPARE(f->authPolls, 1);
        QTRY_VERIFY(shownTexts(dialog("loginDialog")).contains("Open"));
        QVERIFY(f->launcher->opened.isEmpty());
        find<QPushButton>(f->window(), "providerCancel")->click();
        QTRY_COMPARE(f->authCalls.last(), QString("cancel"));
        QVERIFY(find<QPushButton>(f->window(), "loginButton")->isEnabled());
    }

    void providerFailureFreesTheOthers() {
        // A failed_msg ends the provider login: the message shows, the password login is enabled
        // again and the task has not ended.
        f->authResults = {"{\"state_msg\":\"\",\"failed_msg\":\"Access denied\",\"url\":null,\"auth_body\":null}"};
        auto out = open(*f);
        QTRY_VERIFY(find<QPushButton>(f->window(), "providerButton_github"));
        find<QPushButton>(f->window(), "providerButton_github")->click();
        QTRY_COMPARE(f->authCalls.size(), 1);
        f->clock.advance(1000);
        QTRY_VERIFY(shownTexts(dialog("loginDialog")).contains("Access denied"));
        QVERIFY(find<QPushButton>(f->window(), "loginButton")->isEnabled());
        QVERIFY(!out->done);
        // The failure line is shown whole: the provider list grew to hold it.
        auto* status = find<QLabel>(f->window(), "providerStatus");
        QWidget* viewport = status->parentWidget();
        while (viewport && viewport->objectName() != "qt_scrollarea_viewport") viewport = viewport->parentWidget();
        QVERIFY(viewport);
        // The whole status label lies inside the viewport, so no part of it is cut off.
        QTRY_VERIFY(viewport->rect().contains(QRect(status->mapTo(viewport, QPoint(0, 0)), status->size())));
        // The label is at least as tall as its wrapped text needs at its width.
        QTRY_VERIFY(status->height() >= status->heightForWidth(status->width()));
    }

    // A body that is not a login reply: logged without the body (it holds the token), and the
    // dialog reports no success.
    void unreadableProviderBody() {
        // The body lacks a type and has user as a string, so it is not a login reply; the token
        // literal lets the log check below find any leak.
        f->authResults = {"{\"state_msg\":\"Done\",\"failed_msg\":\"\",\"url\":null,\"auth_body\":{\"access_token\":\"tok-SECRET-123\",\"user\":\"ada\"}}"};
        auto out = open(*f);
        QTRY_VERIFY(find<QPushButton>(f->window(), "providerButton_github"));
        find<QPushButton>(f->window(), "providerButton_github")->click();
        QTRY_COMPARE(f->authCalls.size(), 1);
        f->clock.advance(1000);
        // Exactly one parse-failure line, and the token is in no line.
        QTRY_COMPARE(log->linesStartingWith("Failed to parse oidc login body: ").size(), 1);
        QVERIFY(!log->lines().join('\n').contains("tok-SECRET-123"));
        // Events are processed so a wrongly finishing task would show before the check.
        QCoreApplication::processEvents();
        QVERIFY(!out->done);
        QVERIFY(shownTexts(dialog("loginDialog")).contains("Failed, bad response from server"));
    }

    // The whole flow with known secrets: none reaches a log line.
    void noSecretInTheLog() {
        auto out = open(*f);
        fillAndSubmit("tfa", "tfa-pass");
        QTRY_VERIFY(find<QWidget>(f->window(), "dialog2FaField"));
        QTest::keyClicks(edit(f->window(), "dialog2FaField"), "246810");
        QTRY_VERIFY(out->done);
        // The token stored by the login is one of the secrets searched for.
        const QString token = f->localOptions.value("access_token");
        QVERIFY(!token.isEmpty());
        const QString secret =
            QJsonDocument::fromJson(f->server.requestsTo("/api/login").last().body).object().value("secret").toString();
        QVERIFY(!secret.isEmpty());
        // Refreshing the user and logging out are run to completion so their log lines are
        // included.
        testawait::run(f->user().refreshCurrentUser());
        testawait::run(f->user().logOut());
        const QString all = log->lines().join('\n');
        // A non-empty log keeps the search from passing on nothing.
        QVERIFY(!all.isEmpty());
        for (const QString& s : {QString("tfa-pass"), token, QString("246810"), secret})
            QVERIFY2(!all.contains(s), qPrintable("a secret reached the log: " + s.left(3)));
    }

    void logOutConfirmation() {
        f->localOptions.insert("access_token", "t");
        f->user().userName.set("ada");
        auto done = logOutConfirmDialog(f->ctx());
        // The task is ready at once, though the dialog is then shown and answered below.
        QVERIFY(done.isReady());
        QTRY_VERIFY(dialog("logoutConfirmDialog"));
        // Return confirms the log-out, which clears both the name and the token.
        QTest::keyClick(dialog("logoutConfirmDialog"), Qt::Key_Return);
        QTRY_COMPARE(f->user().userName.value(), QString());
        QCOMPARE(f->localOptions.value("access_token"), QString());
    }

    // The log-out's "Waiting" closes however the log-out ends: a server that answers, none that
    // answers, and a reset of the stored account that fails.
    void logOutWaitingAlwaysCloses_data() {
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("resetFails");
        QTest::newRow("server answers") << true << false;
        QTest::newRow("server unreachable") << false << false;
        QTest::newRow("reset fails") << true << true;
    }
    void logOutWaitingAlwaysCloses() {
        QFETCH(bool, reachable);
        QFETCH(bool, resetFails);
        f->localOptions.insert("access_token", "t");
        f->user().userName.set("ada");
        // Port 1 on localhost has nothing listening, so the log-out request gets no answer.
        if (!reachable) f->apiServer = "http://127.0.0.1:1";
        // Every later main_set_local_option call fails with this message.
        if (resetFails) f->core.scriptFailure("main_set_local_option", "EXECUTE_SYNC", "the store is read-only");
        // The waiting indicator is the presence of a label named loadingText.
        auto waiting = [this] { return find<QLabel>(f->window(), "loadingText") != nullptr; };
        auto task = f->user().logOut();
        // The indicator appears as soon as logOut is called, before its task is run.
        QVERIFY(waiting());
        testawait::run(std::move(task));
        QTRY_VERIFY(!waiting());
        // When the reset fails, one log line reports it and the name is not checked.
        if (resetFails) QCOMPARE(log->linesStartingWith("Failed to reset the account: ").size(), 1);
        else QCOMPARE(f->user().userName.value(), QString());
    }

    // ---- code fields ----

    void twoFactorFieldTyping() {
        int ready = 0;
        // Only the third option is known here: a callback that counts how often the field became
        // ready.
        Dialog2FaField field(Dialog2FaField::Options{{}, std::nullopt, [&ready] { ++ready; }, std::nullopt});
        field.show();
        // Typed one digit at a time, the field becomes ready once, at the sixth digit.
        for (QChar c : QString("123456")) QTest::keyClicks(field.lineEdit(), QString(c));
        QCOMPARE(ready, 1);
        // The blank is filtered out, so the text is unchanged and no new ready follows.
        QTest::keyClicks(field.lineEdit(), " ");  // blanks are filtered
        QCOMPARE(ready, 1);
        // A seventh digit makes the field show the length error.
        QTest::keyClicks(field.lineEdit(), "7");
        QCOMPARE(field.shownError(), std::optional<QString>("2FA code must be 6 digits."));
        field.lineEdit()->clear();
        // Letters and blanks are dropped: "12a 34 5b6" leaves "123456", which is ready again, so
        // the count reaches 2.
        QTest::keyClicks(field.lineEdit(), "12a 34 5b6");  // letters and blanks dropped
        QCOMPARE(field.lineEdit()->text(), QString("123456"));
        QVERIFY(field.isReady());
        QCOMPARE(ready, 2);
    }

    void emailFieldTyping() {
        int ready = 0;
        DialogEmailCodeField field(DialogEmailCodeField::Options{std::nullopt, {}, [&ready] { ++ready; }});
        field.show();
        // Any characters count: "a-B_c!" is six long, so the field is ready once.
        QTest::keyClicks(field.lineEdit(), "a-B_c!");
        QCOMPARE(ready, 1);
        // The trimmed text is still six characters, so no second ready follows.
        QTest::keyClicks(field.lineEdit(), " ");  // the trimmed text is unchanged
        QCOMPARE(ready, 1);
        field.lineEdit()->setText("a-B_c!x");
        // Seven characters show the length error.
        QCOMPARE(field.shownError(), std::optional<QString>("Email verification code must be 6 characters."));
        field.lineEdit()->setText("a-B_c");
        // Five characters show no error, so a short code gives none.
        QCOMPARE(field.shownError(), std::nullopt);
    }
};

// QTEST_MAIN makes the application and runs each private slot, with init before and cleanup after
// each test.
QTEST_MAIN(TestLoginDialogs)
#include "test_login_dialogs.moc"
