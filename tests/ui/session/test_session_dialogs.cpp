// The connection login dialogs, the waiting and elevation dialogs and the session action
// dialogs, on a scripted core: what each sends to the core, what it stores, and that no secret
// reaches the log.
#include "log_capture.h"
#include "session_dialog_fixture.h"

#include "foundation/spawn.h"
#include "models/session/shared_states.h"
#include "ui/theme.h"
#include "ui/session/connection_login_dialogs.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/widgets/custom_image_quality.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/session/elevation_dialogs.h"
#include "ui/session/session_action_dialogs.h"
#include "ui/session/session_msgbox.h"
#include "ui/account/verification_code_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSlider>
#include <QtTest>

namespace {

// Each slot builds a fresh SessionDialogFixture and opens a dialog, either through handleMsgBox
// with a JSON event made by box or through a show call directly. It then drives the dialog with
// QTest clicks and keys, finds widgets by object name, and reads back the core calls the fixture
// recorded under each op name. Tests that type secrets wrap the run in a LogCapture and scan every
// captured line afterwards. Events from box always carry an empty link and hasRetry as the string
// "false", not a bool.
QJsonObject box(const QString& type, const QString& title = QStringLiteral("Title"),
                const QString& text = QStringLiteral("Text")) {
    return QJsonObject{{"type", type}, {"title", title}, {"text", text}, {"link", ""}, {"hasRetry", "false"}};
}

// Returns null both when no widget has that name and when the named widget holds no QLineEdit, so
// a renamed field shows up as a null pointer where the caller types into it.
QLineEdit* edit(QWidget* dialog, const char* name) {
    QWidget* w = dialog->findChild<QWidget*>(name);
    return w ? w->findChild<QLineEdit*>() : nullptr;
}

// QVERIFY2 returns only from this helper, so a missing or disabled button is recorded as a failure
// while the calling slot keeps running; the button name doubles as the failure message.
void click(QWidget* dialog, const char* name) {
    auto* b = dialog->findChild<DialogButton*>(name);
    QVERIFY2(b, name);
    QVERIFY2(b->isEnabled(), name);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Records stored peer options so that a dialog opened again reads them back.
void keepPeerOptions(SessionDialogFixture& f) {
    // The lambda holds f by reference and must not outlive the fixture. Argument 0 is skipped, as
    // the .mid(1) comparisons elsewhere skip it, and arguments 1 and 2 are taken as key and value.
    f.script.kestrine.script("session_peer_option", [&f](const QVariantList& a) -> QVariant {
        f.sessionOptions.insert(a.value(1).toString(), a.value(2).toString());
        return QVariant();
    });
}

// Keeps the recorded order of every op across all names, so a test can compare positions of
// different calls.
QStringList opsOf(SessionDialogFixture& f) {
    QStringList out;
    for (const ScriptedCall& c : f.script.kestrine.calls()) out << c.op;
    return out;
}

}  // namespace

class TestSessionDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- login ----

    void loginRemembersTheAccountBeforeLoggingIn() {
        SessionDialogFixture f;
        // With nothing remembered, loginRememberAccount starts unticked and the test ticks it
        // itself.
        f.remembered = false;
        LogCapture log;
        handleMsgBox(*f.ffi, box("session-login-password"), f.sid());
        QTRY_VERIFY(f.topDialog());
        QWidget* d = f.topDialog();
        // Opening this dialog asks the core for remembered state exactly twice; an extra or
        // missing read changes this count.
        QCOMPARE(f.calls("session_get_remember").size(), 2);
        auto* rememberAccount = d->findChild<QCheckBox*>("loginRememberAccount");
        QVERIFY(!rememberAccount->isChecked());
        rememberAccount->click();
        // The padding around the user name and OS password checks trimming: the stored options and
        // the login arguments must read "admin" and "os-secret-1".
        QTest::keyClicks(edit(d, "loginOsUsername"), "  admin ");
        QTest::keyClicks(edit(d, "loginOsPassword"), " os-secret-1 ");
        QTest::keyClicks(edit(d, "loginPassword"), "peer-secret-2");
        d->findChild<QCheckBox*>("loginRememberPassword")->click();
        click(d, "dialogOk");
        QTRY_COMPARE(f.calls("session_login").size(), 1);
        // The options are written first, trimmed, then the login goes.
        const QStringList ops = opsOf(f);
        // Every option write must come before the first login. indexOf cannot be -1 here, because
        // the wait above already saw one login.
        QVERIFY(ops.lastIndexOf("session_peer_option") < ops.indexOf("session_login"));
        const QList<QVariantList> options = f.calls("session_peer_option");
        QCOMPARE(options.size(), 2);
        QCOMPARE(options[0].mid(1), (QVariantList{"os-username", "admin"}));
        QCOMPARE(options[1].mid(1), (QVariantList{"os-password", "os-secret-1"}));
        // The four login arguments are OS user, OS password, peer password and a final true, sent
        // here with loginRememberPassword ticked.
        QCOMPARE(f.calls("session_login").first().mid(1), (QVariantList{"admin", "os-secret-1", "peer-secret-2", true}));
        // After OK, a loading dialog showing loadingText takes the place of the login dialog.
        QTRY_VERIFY(f.topDialog() && f.topDialog()->findChild<QLabel*>("loadingText"));
        for (const QString& line : log.lines()) {
            QVERIFY2(!line.contains("os-secret-1") && !line.contains("peer-secret-2"), qPrintable(line));
        }
    }

    void loginWithoutRememberStoresNothingAndBlankPasswordSendsNothing() {
        SessionDialogFixture f;
        f.remembered = true;
        handleMsgBox(*f.ffi, box("input-password"), f.sid());
        QTRY_VERIFY(f.topDialog());
        QWidget* d = f.topDialog();
        // An input-password box asks only for the peer password, so it has no OS user name field.
        QVERIFY(!d->findChild<QWidget*>("loginOsUsername"));
        QVERIFY(d->findChild<QCheckBox*>("loginRememberPassword")->isChecked());
        // Three blanks count as empty: neither OK nor Return sends a login, and the same dialog
        // stays on top.
        QTest::keyClicks(edit(d, "loginPassword"), "   ");
        click(d, "dialogOk");
        QTest::keyClick(d, Qt::Key_Return);
        f.settle();
        QVERIFY(f.calls("session_login").isEmpty());
        QCOMPARE(f.topDialog(), d);
        QTest::keyClicks(edit(d, "loginPassword"), "pw");
        QTest::keyClick(d, Qt::Key_Return);
        QTRY_COMPARE(f.calls("session_login").size(), 1);
        // The OS fields go as empty strings, and no peer option is written because this dialog has
        // no remember-account box.
        QCOMPARE(f.calls("session_login").first().mid(1), (QVariantList{"", "", "pw", true}));
        QVERIFY(f.calls("session_peer_option").isEmpty());
        // The loading box's Cancel closes the selected tab.
        QTRY_VERIFY(f.topDialog() && f.topDialog()->findChild<DialogButton*>("loadingCancel"));
        // Cancel on the loading box closes the session tab, so closedTabs goes from 0 to 1.
        click(f.topDialog(), "loadingCancel");
        QTRY_COMPARE(f.closedTabs(), 1);
    }

    void wrongPasswordRetryOpensAFreshPasswordDialog() {
        SessionDialogFixture f;
        f.remembered = true;
        // A re-input-password box first shows wrongPasswordDialog, not the login form.
        handleMsgBox(*f.ffi, box("re-input-password", "Connection Error", "Wrong Password"), f.sid());
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(f.topDialog()->objectName(), QString("wrongPasswordDialog"));
        click(f.topDialog(), "dialogRetry");
        // Retry replaces the error dialog with a new loginDialog. The single open dialog shows the
        // old one is gone, and the empty field shows nothing carried over; the remember tick comes
        // from remembered.
        QTRY_COMPARE(f.topDialog()->objectName(), QString("loginDialog"));
        QCOMPARE(f.dialogs().size(), 1);
        QCOMPARE(edit(f.topDialog(), "loginPassword")->text(), QString());
        QVERIFY(f.topDialog()->findChild<QCheckBox*>("loginRememberPassword")->isChecked());
    }

    void twoFactorCode_data() {
        // The rows cover three cases. "12345" leaves OK disabled. "123456" enables it. "12a34b56"
        // has its letters dropped to "123456", so OK is enabled. trustOffered both sets
        // f.trustedDevices and says whether a twoFaTrust box must exist.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("okEnabled");
        QTest::addColumn<bool>("trustOffered");
        QTest::newRow("five digits") << "12345" << false << false;
        QTest::newRow("six digits") << "123456" << true << true;
        QTest::newRow("letters dropped") << "12a34b56" << true << false;
    }
    void twoFactorCode() {
        QFETCH(QString, typed);
        QFETCH(bool, okEnabled);
        QFETCH(bool, trustOffered);
        SessionDialogFixture f;
        f.trustedDevices = trustOffered;
        LogCapture log;
        handleMsgBox(*f.ffi, box("input-2fa"), f.sid());
        QTRY_VERIFY(f.topDialog());
        QWidget* d = f.topDialog();
        auto* field = d->findChild<Dialog2FaField*>();
        QVERIFY(field);
        QTest::keyClicks(field->lineEdit(), typed);
        QCOMPARE(d->findChild<DialogButton*>("dialogOk")->isEnabled(), okEnabled);
        auto* trust = d->findChild<QCheckBox*>("twoFaTrust");
        // The trust box exists only when trusted devices are on, and it is ticked whenever it
        // exists.
        QCOMPARE(trust != nullptr, trustOffered);
        if (trust) trust->click();
        // Enter sends the code as typed, ready or not.
        QTest::keyClick(d, Qt::Key_Return);
        QTRY_COMPARE(f.calls("session_send2fa").size(), 1);
        // The expected code is the typed text with non-digits removed, so "12345" is still sent
        // even though OK was disabled.
        const QString digits = QString(typed).remove(QRegularExpression("[^0-9]"));
        // The second argument equals trustOffered because the box was ticked exactly when it was
        // offered.
        QCOMPARE(f.calls("session_send2fa").first().mid(1), (QVariantList{digits, trustOffered}));
        QTRY_VERIFY(f.topDialog() && f.topDialog()->findChild<QLabel*>("loadingText"));
        for (const QString& line : log.lines()) QVERIFY2(!line.contains(digits), qPrintable(line));
    }

    // ---- waiting and elevation ----

    void onBlockText_data() {
        QTest::addColumn<QString>("type");
        // The separator column pins how body text and tip are joined: one newline for on-uac, two
        // for on-foreground-elevated.
        QTest::addColumn<QString>("separator");
        QTest::newRow("on-uac") << "on-uac" << "\n";
        QTest::newRow("on-foreground-elevated") << "on-foreground-elevated" << "\n\n";
    }
    void onBlockText() {
        QFETCH(QString, type);
        QFETCH(QString, separator);
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box(type, "Prompt", "blocked"), f.sid());
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(f.topDialog()->findChild<QLabel*>("dialogContentText")->text(),
                 "blocked" + separator + "request_elevation_tip");
        // The dialog is registered under the session id, a dash and the box type, for example the
        // sid followed by "-on-uac".
        QVERIFY(f.dm().existing(f.sid() + "-" + type));
    }

    void onBlockIsQuietWhileElevationIsUnderWay() {
        SessionDialogFixture f;
        // The wait-for-UAC dialog is opened first so that an on-uac box arrives while it is up.
        showWaitUacDialog(f.sid(), &f.dm(), "wait-uac");
        QTRY_VERIFY(f.topDialog());
        handleMsgBox(*f.ffi, box("on-uac"), f.sid());
        f.settle();
        // The on-uac box opened nothing new: only the waiting dialog is open.
        QCOMPARE(f.dialogs().size(), 1);
        QCOMPARE(f.topDialog()->objectName(), QString("waitUacDialog"));
        // Enter and Escape leave the wait-for-UAC dialog; OK closes it; then on-uac shows again.
        QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        QTest::keyClick(f.topDialog(), Qt::Key_Return);
        f.settle();
        QCOMPARE(f.dialogs().size(), 1);
        click(f.topDialog(), "dialogOk");
        // Only OK closes the waiting dialog; after that, the same on-uac event does open
        // onBlockDialog.
        QTRY_VERIFY(!f.topDialog());
        handleMsgBox(*f.ffi, box("on-uac"), f.sid());
        QTRY_COMPARE(f.topDialog() ? f.topDialog()->objectName() : QString(), QString("onBlockDialog"));
    }

    void requestElevation() {
        SessionDialogFixture f;
        LogCapture log;
        handleMsgBox(*f.ffi, box("on-uac"), f.sid());
        QTRY_VERIFY(f.topDialog());
        // onBlockRequest on the on-uac dialog leads to the request-elevation dialog.
        click(f.topDialog(), "onBlockRequest");
        QTRY_COMPARE(f.topDialog()->objectName(), QString("requestElevationDialog"));
        QWidget* d = f.topDialog();
        // The user name and password block stays hidden until the elevationLogon choice is picked.
        QVERIFY(!d->findChild<QWidget*>("elevationLogonBlock")->isVisible());
        d->findChild<QRadioButton*>("elevationLogon")->click();
        QVERIFY(d->findChild<QWidget*>("elevationLogonBlock")->isVisible());
        // A user name of blanks counts; an empty password is refused in its field.
        QTest::keyClicks(edit(d, "elevationUsername"), "  ");
        click(d, "dialogOk");
        f.settle();
        QVERIFY(f.calls("session_elevate_with_logon").isEmpty());
        QCOMPARE(f.topDialog(), d);
        QCOMPARE(d->findChild<PasswordWidget*>("elevationPassword")->field()->errorText(), std::optional<QString>("Empty Password"));
        QVERIFY(!d->findChild<DialogTextField*>("elevationUsername")->errorText());
        QTest::keyClicks(edit(d, "elevationPassword"), " admin-secret ");
        QTest::keyClick(d, Qt::Key_Return);
        QTRY_COMPARE(f.calls("session_elevate_with_logon").size(), 1);
        // Unlike the login dialog, elevation sends both texts untrimmed, blanks included.
        QCOMPARE(f.calls("session_elevate_with_logon").first().mid(1), (QVariantList{"  ", " admin-secret "}));
        // A successful request moves on to the wait-for-UAC dialog.
        QTRY_COMPARE(f.topDialog()->objectName(), QString("waitUacDialog"));
        for (const QString& line : log.lines()) QVERIFY2(!line.contains("admin-secret"), qPrintable(line));
    }

    void requestElevationEmptyUserAndSwitchBack() {
        SessionDialogFixture f;
        showRequestElevationDialog(f.sid(), &f.dm());
        QTRY_VERIFY(f.topDialog());
        QWidget* d = f.topDialog();
        d->findChild<QRadioButton*>("elevationLogon")->click();
        // With both fields empty, Return flags the user name as "Empty Username" and sends
        // nothing.
        QTest::keyClick(d, Qt::Key_Return);
        f.settle();
        QCOMPARE(d->findChild<DialogTextField*>("elevationUsername")->errorText(), std::optional<QString>("Empty Username"));
        QVERIFY(f.calls("session_elevate_with_logon").isEmpty());
        QTest::keyClicks(edit(d, "elevationPassword"), "x");
        // Switching back to asking the user hides the logon block, and Return then sends
        // session_elevate_direct; the typed password "x" plays no part.
        d->findChild<QRadioButton*>("elevationAskUser")->click();
        QVERIFY(!d->findChild<QWidget*>("elevationLogonBlock")->isVisible());
        QTest::keyClick(d, Qt::Key_Return);
        QTRY_COMPARE(f.calls("session_elevate_direct").size(), 1);
        QVERIFY(f.calls("session_elevate_with_logon").isEmpty());
    }

    void elevationErrorWithoutPermission() {
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box("elevation-error", "Elevation Error", "No permission"), f.sid());
        QTRY_VERIFY(f.topDialog());
        // This error box offers no Retry, and Return on it reopens the request-elevation dialog.
        QVERIFY(!f.topDialog()->findChild<DialogButton*>("dialogRetry"));
        QTest::keyClick(f.topDialog(), Qt::Key_Return);
        QTRY_COMPARE(f.topDialog()->objectName(), QString("requestElevationDialog"));
    }

    // ---- action dialogs ----

    void customQuality_data() {
        // Rows, as the table expects them. A public relay with stored 80 and fps "60" shows
        // neither the fps slider nor the more box and starts at 80 and 60. A public direct peer
        // keeps 1500, shows both, and turns fps "abc" into 30. A non-public 1.2.1 peer falls back
        // to quality 50 with fps "121" read as 30. The 1.1.9 peer gets 50 with fps 5 and no fps
        // slider.
        QTest::addColumn<bool>("publicServer");
        QTest::addColumn<bool>("direct");
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("fpsOption");
        QTest::addColumn<bool>("fpsShown");
        QTest::addColumn<bool>("moreShown");
        QTest::addColumn<double>("quality");
        QTest::addColumn<double>("fps");
        QTest::newRow("public relay") << true << false << "1.3.0" << 80 << "60" << false << false << 80.0 << 60.0;
        QTest::newRow("public direct") << true << true << "1.3.0" << 1500 << "abc" << true << true << 1500.0 << 30.0;
        QTest::newRow("1500 without the high range") << false << true << "1.2.1" << 1500 << "121" << true << false << 50.0 << 30.0;
        QTest::newRow("old peer") << false << true << "1.1.9" << 9 << "5" << false << false << 50.0 << 5.0;
    }
    void customQuality() {
        QFETCH(bool, publicServer);
        QFETCH(bool, direct);
        QFETCH(QString, version);
        QFETCH(int, stored);
        QFETCH(QString, fpsOption);
        QFETCH(bool, fpsShown);
        QFETCH(bool, moreShown);
        QFETCH(double, quality);
        QFETCH(double, fps);
        SessionDialogFixture f;
        // The peer's shared states and connection type state are registered before
        // setConnectionType records the direct flag. The token is removed from the registry at the
        // end of the slot.
        SharedStatesToken states = openPeerSharedStates(*f.ctx, "123456789");
        ConnectionTypeState::init(f.ctx->registry(), "123456789");
        f.ffi->ffiModel->setConnectionType("123456789", true, direct);
        f.publicServer = publicServer;
        f.customQuality = QList<int>{stored};
        f.sessionOptions.insert("custom-fps", fpsOption);
        f.ffi->ffiModel->pi.version = version;
        QPointer<FFI> bundle(f.ffi.get());
        // waitFor blocks until the coroutine returns; the dialog is then found as the top one.
        QCoro::waitFor(customImageQualityDialog(f.sid(), "123456789", bundle));
        QTRY_VERIFY(f.topDialog());
        auto* w = f.topDialog()->findChild<CustomImageQualityWidget*>();
        QVERIFY(w);
        QCOMPARE(w->fpsSlider() != nullptr, fpsShown);
        QCOMPARE(w->moreBox() != nullptr, moreShown);
        QCOMPARE(w->quality(), quality);
        QCOMPARE(w->fps(), fps);
        // Close without touching the sliders sends the initial values (the frame rate when shown).
        click(f.topDialog(), "customQualityClose");
        QTRY_COMPARE(f.calls("session_set_custom_image_quality").size(), 1);
        // The quality sent is the widget's starting value as an int: 1500 for the public direct
        // row, but 50 for the 1.2.1 row, whose stored 1500 was not kept.
        QCOMPARE(f.calls("session_set_custom_image_quality").first().value(1).toInt(), int(quality));
        f.settle();
        // The frame rate goes out on close only when its slider exists.
        QCOMPARE(f.calls("session_set_custom_fps").size(), fpsShown ? 1 : 0);
        QTRY_VERIFY(!f.topDialog());
        states.removeFrom(f.ctx->registry());
    }

    void customQualitySlidersAreDebounced() {
        SessionDialogFixture f;
        f.customQuality = QList<int>{50};
        QCoro::waitFor(customImageQualityDialog(f.sid(), "123456789", QPointer<FFI>(f.ffi.get())));
        QTRY_VERIFY(f.topDialog());
        auto* w = f.topDialog()->findChild<CustomImageQualityWidget*>();
        // Moves at 0 ms and 500 ms. If the delay counted from the first move, a call would go out
        // at 1000 ms. Nothing is sent at 1499 ms, and one call with 70 goes out at 1500 ms, so
        // each move restarts the one-second wait and 60 is never sent.
        w->setQualityFromUser(60);
        f.clock.advance(500);
        w->setQualityFromUser(70);
        f.clock.advance(999);
        f.settle();
        QVERIFY(f.calls("session_set_custom_image_quality").isEmpty());
        f.clock.advance(1);
        QTRY_COMPARE(f.calls("session_set_custom_image_quality").size(), 1);
        QCOMPARE(f.calls("session_set_custom_image_quality").first().value(1).toInt(), 70);
        // The first setter call also sends the initial frame rate, once; Escape sends nothing more.
        QTRY_COMPARE(f.calls("session_set_custom_fps").size(), 1);
        // The frame rate sent with the first quality is the default 30, since this fixture stores
        // no custom-fps.
        QCOMPARE(f.calls("session_set_custom_fps").first().value(1).toInt(), 30);
        QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!f.topDialog());
        f.settle();
        // Escape after the debounced send adds no second quality call.
        QCOMPARE(f.calls("session_set_custom_image_quality").size(), 1);
    }

    // A quality moved within the last second before the dialog goes is not lost: Close sends it
    // in place of the initial one, and Escape sends it too.
    void customQualityMovedJustBeforeClosing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Close") << false;
        QTest::newRow("Escape") << true;
    }
    void customQualityMovedJustBeforeClosing() {
        QFETCH(bool, escape);
        SessionDialogFixture f;
        f.customQuality = QList<int>{50};
        QCoro::waitFor(customImageQualityDialog(f.sid(), "123456789", QPointer<FFI>(f.ffi.get())));
        QTRY_VERIFY(f.topDialog());
        // 80 is set 300 ms before closing, well inside the one-second wait, so its timer is still
        // pending when the dialog goes.
        f.topDialog()->findChild<CustomImageQualityWidget*>()->setQualityFromUser(80);
        f.clock.advance(300);
        if (escape) QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        else click(f.topDialog(), "customQualityClose");
        QTRY_VERIFY(!f.topDialog());
        // Deferred deletions of the closed dialog are run before the calls are counted. The list
        // must be exactly 80: the pending value, never the initial 50 and never twice.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f.settle();
        QList<int> sent;
        for (const QVariantList& call : f.calls("session_set_custom_image_quality")) sent << call.value(1).toInt();
        QCOMPARE(sent, QList<int>{80});
        QCOMPARE(f.calls("session_set_custom_fps").size(), 1);
    }

    void noteKeepsLineBreaksAndIsRemembered() {
        SessionDialogFixture f;
        QPointer<FFI> bundle(f.ffi.get());
        spawn(showAuditDialog(bundle), "note");
        QTRY_VERIFY(f.topDialog());
        auto* note = f.topDialog()->findChild<QPlainTextEdit*>("noteText");
        // The placeholder text is checked verbatim.
        QCOMPARE(note->placeholderText(), QString("input note here"));
        QTest::keyClicks(note, "one");
        // Return inside the note adds a line break instead of confirming, so the dialog is still
        // up afterwards.
        QTest::keyClick(note, Qt::Key_Return);
        QTest::keyClicks(note, "two");
        QVERIFY(f.topDialog());
        click(f.topDialog(), "dialogOk");
        QTRY_COMPARE(f.calls("session_send_note").size(), 1);
        QCOMPARE(f.calls("session_send_note").first().value(1).toString(), QString("one\ntwo"));
        QTRY_VERIFY(!f.topDialog());
        spawn(showAuditDialog(bundle), "note");
        QTRY_VERIFY(f.topDialog());
        // Reopening with the same bundle shows the note last sent.
        QCOMPARE(f.topDialog()->findChild<QPlainTextEdit*>("noteText")->toPlainText(), QString("one\ntwo"));
        QTest::keyClicks(f.topDialog()->findChild<QPlainTextEdit*>("noteText"), QString(300, 'x'));
        // "one\ntwo" has 7 characters; after 300 more, the text is capped at 256 in total.
        QCOMPARE(f.topDialog()->findChild<QPlainTextEdit*>("noteText")->toPlainText().size(), 256);
    }

    void osPassword_data() {
        // Rows: from the edit icon the password is stored but not typed on the peer. At login it
        // is also typed once. An empty password with auto login ticked stores "Y" for auto-login
        // and types nothing.
        QTest::addColumn<bool>("login");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("tickAutoLogin");
        QTest::addColumn<int>("typedOnPeer");
        QTest::newRow("from the edit icon") << false << " os-secret " << false << 0;
        QTest::newRow("login") << true << " os-secret " << false << 1;
        QTest::newRow("empty with auto login") << true << "" << true << 0;
    }
    void osPassword() {
        QFETCH(bool, login);
        QFETCH(QString, typed);
        QFETCH(bool, tickAutoLogin);
        QFETCH(int, typedOnPeer);
        SessionDialogFixture f;
        keepPeerOptions(f);
        LogCapture log;
        int callbacks = 0;
        // At login the fourth argument is an empty string and otherwise nullopt; the callback must
        // run exactly once per confirm.
        spawn(showSetOSPassword(f.sid(), login, &f.dm(), login ? std::optional<QString>(QString()) : std::nullopt,
                                [&callbacks] { ++callbacks; }),
              "os password");
        QTRY_VERIFY(f.topDialog());
        QTest::keyClicks(edit(f.topDialog(), "osPassword"), typed);
        if (tickAutoLogin) f.topDialog()->findChild<QCheckBox*>("osPasswordAutoLogin")->click();
        QTest::keyClick(f.topDialog(), Qt::Key_Return);
        QTRY_COMPARE(callbacks, 1);
        // The password is stored trimmed. auto-login is "Y" when ticked and otherwise absent,
        // which reads as an empty string.
        QCOMPARE(f.sessionOptions.value("os-password"), typed.trimmed());
        QCOMPARE(f.sessionOptions.value("auto-login"), tickAutoLogin ? QString("Y") : QString());
        f.settle();
        QCOMPARE(f.calls("session_input_os_password").size(), typedOnPeer);
        // The text typed on the peer is trimmed too.
        if (typedOnPeer) QCOMPARE(f.calls("session_input_os_password").first().value(1).toString(), QString("os-secret"));
        for (const QString& line : log.lines()) QVERIFY2(!line.contains("os-secret"), qPrintable(line));
        // Opened again from the edit icon it shows the stored password.
        spawn(showSetOSPassword(f.sid(), false, &f.dm(), std::nullopt, {}), "os password");
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(edit(f.topDialog(), "osPassword")->text(), typed.trimmed());
        QCOMPARE(f.topDialog()->findChild<QCheckBox*>("osPasswordAutoLogin")->isChecked(), tickAutoLogin);
    }

    void osAccountStoresTrimmedTexts() {
        SessionDialogFixture f;
        keepPeerOptions(f);
        spawn(showSetOSAccount(f.sid(), &f.dm()), "os account");
        QTRY_VERIFY(f.topDialog());
        // The padding checks that both texts are stored trimmed and read back the same way when
        // the dialog opens again.
        QTest::keyClicks(edit(f.topDialog(), "osAccountUsername"), " root ");
        QTest::keyClicks(edit(f.topDialog(), "osAccountPassword"), " pw ");
        click(f.topDialog(), "dialogOk");
        QTRY_VERIFY(!f.topDialog());
        QCOMPARE(f.sessionOptions.value("os-username"), QString("root"));
        QCOMPARE(f.sessionOptions.value("os-password"), QString("pw"));
        spawn(showSetOSAccount(f.sid(), &f.dm()), "os account");
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(edit(f.topDialog(), "osAccountUsername")->text(), QString("root"));
        QCOMPARE(edit(f.topDialog(), "osAccountPassword")->text(), QString("pw"));
    }

    void windowsSessions() {
        SessionDialogFixture f;
        // The handler is the session's event listener, and installSessionMsgBoxes lets its events
        // open dialogs over the fixture window.
        auto handler = f.ffi->ffiModel->startEventListener(f.sid(), "123456789");
        installSessionMsgBoxes(*f.ffi, f.window.get());
        // Malformed text: logged, nothing shown, open dialogs stay.
        showWaitUacDialog(f.sid(), &f.dm(), "wait-uac");
        QTRY_VERIFY(f.topDialog());
        // Capturing starts only here, so the decode failure is the line under test.
        LogCapture log;
        // "[{" is not valid JSON: the failure is logged, and the waiting dialog stays on top.
        QCoro::waitFor(handler(QJsonObject{{"name", "set_multiple_windows_session"}, {"windows_sessions", "[{"}}));
        f.settle();
        QCOMPARE(f.topDialog()->objectName(), QString("waitUacDialog"));
        QVERIFY(!log.linesStartingWith("Failed to decode the Windows sessions").isEmpty());
        const QString list = R"([{"sid":"1","name":"Console"},{"sid":"2","name":"RDP alice"},{"sid":"7","name":"RDP bob"}])";
        QCoro::waitFor(handler(QJsonObject{{"name", "set_multiple_windows_session"}, {"windows_sessions", list}}));
        // A valid list replaces the waiting dialog, leaving one dialog.
        QTRY_COMPARE(f.topDialog()->objectName(), QString("windowsSessionsDialog"));
        QCOMPARE(f.dialogs().size(), 1);
        auto* chooser = f.topDialog()->findChild<ComboBox*>("windowsSessionsChooser");
        // The chooser starts on the first entry of the list.
        QCOMPARE(chooser->currentLabel(), QString("Console"));
        QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        // Escape does not close the sessions dialog.
        QVERIFY(f.topDialog());
        chooser->choose(2);
        click(f.topDialog(), "windowsSessionsConnect");
        QTRY_COMPARE(f.calls("session_send_selected_session_id").size(), 1);
        // choose(2) picks by position, so the third entry's sid "7" is sent, not the entry whose
        // sid is "2".
        QCOMPARE(f.calls("session_send_selected_session_id").first().value(1).toString(), QString("7"));
    }

    void restartAndSwitchSides() {
        SessionDialogFixture f;
        f.ffi->ffiModel->pi.username = "alice";
        f.ffi->ffiModel->pi.hostname = "box";
        spawn(showRestartRemoteDevice(f.ffi->ffiModel->pi, "123456789", f.sid(), &f.dm()), "restart");
        QTRY_VERIFY(f.topDialog());
        // The prompt joins user name and host name with "@" and puts the peer id in brackets.
        QCOMPARE(f.topDialog()->findChild<QLabel*>("restartText")->text(),
                 QString("Are you sure you want to restart \nalice@box(123456789) ?"));
        QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!f.topDialog());
        // Escape closes the restart prompt without restarting; Return on a second prompt confirms.
        QVERIFY(f.calls("session_restart_remote_device").isEmpty());
        spawn(showRestartRemoteDevice(f.ffi->ffiModel->pi, "123456789", f.sid(), &f.dm()), "restart");
        QTRY_VERIFY(f.topDialog());
        QTest::keyClick(f.topDialog(), Qt::Key_Return);
        QTRY_COMPARE(f.calls("session_restart_remote_device").size(), 1);

        spawn(showConfirmSwitchSidesDialog(f.sid(), "c", &f.dm()), "switch sides");
        QTRY_VERIFY(f.topDialog());
        click(f.topDialog(), "dialogOk");
        QTRY_COMPARE(f.calls("session_switch_sides").size(), 1);
        // Confirming the switch removes tab "c" from the tabs.
        QTRY_COMPARE(f.tabs->indexOf("c"), -1);
    }

    // The dialogs as the user sees them, in both themes (saved when PALLISANT_SHOT_DIR is set).
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots() {
        QFETCH(bool, dark);
        const QString dir = qEnvironmentVariable("PALLISANT_SHOT_DIR");
        // Each shot needs a dialog on top and grabs the whole window. It saves only when the
        // directory variable is set, with a _dark or _light suffix, and dismisses everything
        // before the next dialog opens.
        auto shoot = [&](SessionDialogFixture& f, const QString& name) {
            QTRY_VERIFY(f.topDialog());
            f.settle();
            const QImage shot = f.window->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty()) shot.save(dir + "/" + name + (dark ? "_dark" : "_light") + ".png");
            f.dm().dismissAll();
            QTRY_VERIFY(!f.topDialog());
        };
        SessionDialogFixture f;
        // The theme mode is set once for every shot in the row.
        f.ctx->theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        f.remembered = true;
        handleMsgBox(*f.ffi, box("input-password", "Password Required", ""), f.sid());
        shoot(f, "password");
        handleMsgBox(*f.ffi, box("session-login-password", "Password Required", ""), f.sid());
        shoot(f, "os_login");
        handleMsgBox(*f.ffi, box("relay-hint", "Connection Error", "Failed to connect via rendezvous server"), f.sid());
        shoot(f, "relay_hint");
        handleMsgBox(*f.ffi, box("success", "Successful", "Connected, waiting for image..."), f.sid());
        shoot(f, "waiting_for_image");
        handleMsgBox(*f.ffi, box("input-2fa"), f.sid());
        shoot(f, "two_factor");
        handleMsgBox(*f.ffi, box("on-uac", "Prompt", "Please wait for confirmation of UAC..."), f.sid());
        shoot(f, "on_uac");
        showRequestElevationDialog(f.sid(), &f.dm());
        QTRY_VERIFY(f.topDialog());
        // The logon choice is picked so the shot includes the user name and password fields.
        f.topDialog()->findChild<QRadioButton*>("elevationLogon")->click();
        shoot(f, "request_elevation");
        // A stored quality of 150 is set before the quality dialog is opened for its shot.
        f.customQuality = QList<int>{150};
        QCoro::waitFor(customImageQualityDialog(f.sid(), "123456789", QPointer<FFI>(f.ffi.get())));
        shoot(f, "custom_quality");
        spawn(showSetOSPassword(f.sid(), true, &f.dm(), QString(), {}), "os password");
        shoot(f, "os_password");
        const QString list = R"([{"sid":"1","name":"Console"},{"sid":"2","name":"RDP alice"}])";
        showWindowsSessionsDialog("Multiple Windows sessions found", "Please select the session you want to connect to",
                                  &f.dm(), f.sid(), list);
        shoot(f, "windows_sessions");
    }

    void closeConfirmation() {
        SessionDialogFixture f;
        clientClose(f.sid(), &f.dm());
        QTRY_VERIFY(f.topDialog());
        // Escape on the close prompt keeps the tab; only msgboxOk on a second prompt closes it.
        QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        QTRY_VERIFY(!f.topDialog());
        QCOMPARE(f.closedTabs(), 0);
        clientClose(f.sid(), &f.dm());
        QTRY_VERIFY(f.topDialog());
        click(f.topDialog(), "msgboxOk");
        QTRY_COMPARE(f.closedTabs(), 1);
    }
};

QTEST_MAIN(TestSessionDialogs)
#include "test_session_dialogs.moc"
