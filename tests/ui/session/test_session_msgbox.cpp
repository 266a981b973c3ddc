// The session's message boxes: the decision table, the automatic retry and its doubling delay,
// the relay hint, the delayed privacy box, the waiting-for-image dialog, and that only a user's
// cancel (never a program's dismissal) closes the session.
#include "session_dialog_fixture.h"

#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/msgbox.h"
#include "ui/session/session_msgbox.h"

#include <QLabel>
#include <QLayout>
#include <QtTest>

namespace {

// Each slot opens session boxes through handleMsgBox, or through events fed to the listener from
// startEventListener. It then checks which dialog is on top, which buttons its dialogActions row
// holds, and which core calls the fixture recorded. Time moves only through f.clock.advance, so
// each timer test pins the exact millisecond: one short of the delay shows nothing, and the delay
// itself shows the call. box here turns its retry flag into the string "true" or "false".
QJsonObject box(const QString& type, const QString& title = QStringLiteral("Title"),
                const QString& text = QStringLiteral("Text"), bool retry = false) {
    return QJsonObject{{"type", type}, {"title", title}, {"text", text}, {"link", ""},
                       {"hasRetry", retry ? "true" : "false"}};
}

// Returns the action row's widget names in layout order, so button order is compared too. Layout
// items without a widget are skipped, and a null dialog or missing row gives an empty list.
QStringList actionNames(QWidget* dialog) {
    QStringList out;
    auto* row = dialog ? dialog->findChild<QWidget*>("dialogActions") : nullptr;
    if (!row) return out;
    for (int i = 0; i < row->layout()->count(); ++i) {
        if (QWidget* w = row->layout()->itemAt(i)->widget()) out << w->objectName();
    }
    return out;
}

QString bodyText(QWidget* dialog) {
    auto* label = dialog ? dialog->findChild<QLabel*>("dialogContentText") : nullptr;
    return label ? label->text() : QString();
}

// The first frame's bookkeeping; the view-style reads after it are not scripted here.
void firstFrame(SessionDialogFixture& f) {
    // Any std::exception from the frame handler is swallowed, so only the state it set before
    // throwing counts; settle then runs whatever the frame left pending.
    try {
        QCoro::waitFor(f.ffi->onEvent2UIRgba());
    } catch (const std::exception&) {
    }
    f.settle();
}

}  // namespace

class TestSessionMsgBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tableChoosesTheDialog_data() {
        // Most types are matched by dialog object name. The relay hint and waiting-for-image boxes
        // are found by a child button, and plain boxes by a msgboxType property equal to the event
        // type. Waiting for image is chosen by type "success" with that exact text.
        QTest::addColumn<QJsonObject>("evt");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("re-input-password") << box("re-input-password") << "wrongPasswordDialog";
        QTest::newRow("input-2fa") << box("input-2fa") << "twoFaDialog";
        QTest::newRow("input-password") << box("input-password") << "loginDialog";
        QTest::newRow("session-login") << box("session-login") << "loginDialog";
        QTest::newRow("session-re-login") << box("session-re-login") << "loginDialog";
        QTest::newRow("session-login-password") << box("session-login-password") << "loginDialog";
        QTest::newRow("wait-remote-accept-nook") << box("wait-remote-accept-nook") << "waitAcceptDialog";
        QTest::newRow("on-uac") << box("on-uac") << "onBlockDialog";
        QTest::newRow("on-foreground-elevated") << box("on-foreground-elevated") << "onBlockDialog";
        QTest::newRow("wait-uac") << box("wait-uac") << "waitUacDialog";
        QTest::newRow("elevation-error") << box("elevation-error") << "elevationErrorDialog";
        QTest::newRow("relay-hint") << box("relay-hint") << "relayHint";
        QTest::newRow("waiting for image")
            << box("success", "Successful", "Connected, waiting for image...") << "waitingForImage";
        QTest::newRow("anything else") << box("error", "Connection Error", "Reset by peer") << "msgbox";
        QTest::newRow("restarting") << box("restarting") << "msgbox";
    }
    void tableChoosesTheDialog() {
        QFETCH(QJsonObject, evt);
        QFETCH(QString, dialog);
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, evt, f.sid());
        QTRY_VERIFY(f.topDialog());
        QWidget* top = f.topDialog();
        if (dialog == "relayHint") QVERIFY(top->findChild<QWidget*>("relayHintRetry"));
        else if (dialog == "waitingForImage") QVERIFY(top->findChild<QWidget*>("waitingForImageCancel"));
        else if (dialog == "msgbox") QVERIFY(top->property("msgboxType").toString() == evt.value("type").toString());
        else QCOMPARE(top->objectName(), dialog);
        // "restarting" offers no Cancel and no retry.
        if (evt.value("type") == "restarting") {
            // The restarting box has only OK, and because its hasRetry is "false" no reconnect
            // comes even after 60 s.
            QCOMPARE(actionNames(top), QStringList{"msgboxOk"});
            f.clock.advance(60'000);
            QVERIFY(f.calls("session_reconnect").isEmpty());
        }
    }

    void retriesDoubleAndResetWithoutRetry() {
        SessionDialogFixture f;
        auto retryable = box("error", "Connection Error", "Timeout", true);
        // Three retryable boxes: retries after 1, 2 and 4 s, each box replacing the pending one.
        for (qint64 seconds : {1, 2, 4}) {
            handleMsgBox(*f.ffi, retryable, f.sid());
            const int before = f.calls("session_reconnect").size();
            f.clock.advance(seconds * 1000 - 1);
            QCOMPARE(f.calls("session_reconnect").size(), before);
            f.clock.advance(1);
            QTRY_COMPARE(f.calls("session_reconnect").size(), before + 1);
            QCOMPARE(f.calls("session_reconnect").last().value(1).toBool(), false);
        }
        // After delays of 1, 2 and 4 s, the next one is already doubled to 8.
        QCOMPARE(f.ffi->ffiModel->reconnectSeconds.count(), 8);
        // A box without retry resets the next delay to 1 s and schedules nothing.
        handleMsgBox(*f.ffi, box("error", "Connection Error", "Refused", false), f.sid());
        // A box without retry puts the delay back to 1 s, and 10 s pass with no reconnect.
        QCOMPARE(f.ffi->ffiModel->reconnectSeconds.count(), 1);
        const int before = f.calls("session_reconnect").size();
        f.clock.advance(10'000);
        QCOMPARE(f.calls("session_reconnect").size(), before);
        handleMsgBox(*f.ffi, retryable, f.sid());
        f.clock.advance(1000);
        QTRY_COMPARE(f.calls("session_reconnect").size(), before + 1);
        // The reconnect shows "Connecting..." in place of the box.
        QTRY_VERIFY(f.topDialog() && f.topDialog()->findChild<QLabel*>("loadingText"));
    }

    void retryDelayNeverOverflows() {
        SessionDialogFixture f;
        FfiModel& m = *f.ffi->ffiModel;
        auto retryable = box("error", "Connection Error", "Timeout", true);
        for (int i = 0; i < 40; ++i) {
            // Before box i the delay is 2^i seconds, so 40 boxes walk it from 1 to 2^39 and leave
            // it at 2^40.
            const qint64 expected = qint64(1) << i;
            QCOMPARE(m.reconnectSeconds.count(), expected);
            handleMsgBox(*f.ffi, retryable, f.sid());
        }
        // Past 30 retries the wait is longer than a timer takes: the timer waits its longest.
        QCOMPARE(FfiModel::retryTimerMs(std::chrono::seconds(qint64(1) << 31)), FfiModel::kMaxTimerMs);
        QCOMPARE(FfiModel::retryTimerMs(std::chrono::seconds(1)), 1000);
        QCOMPARE(FfiModel::retryTimerMs(std::chrono::seconds(2'147'483)), 2'147'483'000);
        // The delay saturates instead of wrapping to a negative or zero wait.
        for (int i = 0; i < 40; ++i) handleMsgBox(*f.ffi, retryable, f.sid());
        QCOMPARE(m.reconnectSeconds.count(), std::numeric_limits<qint64>::max());
        QCOMPARE(FfiModel::retryTimerMs(m.reconnectSeconds), FfiModel::kMaxTimerMs);
        // The count-down shows the largest count it can.
        QTRY_COMPARE(f.window->findChildren<ReconnectCountDownButton*>().size(), 1);
        auto* countdown = f.window->findChild<ReconnectCountDownButton*>();
        // The count-down converts the saturated delay to the largest int.
        QCOMPARE(countdown->countdownSeconds(), std::numeric_limits<int>::max());
    }

    void relayHintButtons_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<bool>("tip");
        // relay-hint puts Connect via relay before Retry, while relay-hint2 reverses them. Text
        // containing 10054 drops the relay_hint_tip from the body.
        QTest::newRow("relay-hint") << "relay-hint" << "Connection timed out"
                                    << QStringList{"relayHintClose", "relayHintConnectViaRelay", "relayHintRetry"} << true;
        QTest::newRow("relay-hint2") << "relay-hint2" << "Failed"
                                     << QStringList{"relayHintClose", "relayHintRetry", "relayHintConnectViaRelay"} << true;
        QTest::newRow("10054 has no tip") << "relay-hint" << "os error 10054"
                                          << QStringList{"relayHintClose", "relayHintConnectViaRelay", "relayHintRetry"}
                                          << false;
    }
    void relayHintButtons() {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QStringList, buttons);
        QFETCH(bool, tip);
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box(type, "Connection Error", text), f.sid());
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(actionNames(f.topDialog()), buttons);
        QCOMPARE(bodyText(f.topDialog()).contains("relay_hint_tip"), tip);
        QVERIFY(f.dm().existing(f.sid() + "-" + type));
        // "Connect via relay" reconnects through the relay.
        QTest::mouseClick(f.topDialog()->findChild<DialogButton*>("relayHintConnectViaRelay"), Qt::LeftButton);
        QTRY_COMPARE(f.calls("session_reconnect").size(), 1);
        // The true argument marks the reconnect as going through the relay, and no tab closes.
        QCOMPARE(f.calls("session_reconnect").first().value(1).toBool(), true);
        QCOMPARE(f.closedTabs(), 0);
    }

    // A user's cancel closes the selected tab; the program's dismissal (a reconnect, a newer box,
    // the first frame) never does.
    void onlyTheUsersCancelClosesTheSession_data() {
        QTest::addColumn<QJsonObject>("evt");
        QTest::addColumn<QString>("cancelButton");  // empty: Escape
        QTest::newRow("relay hint, Close") << box("relay-hint") << "relayHintClose";
        QTest::newRow("relay hint, Escape") << box("relay-hint2") << "";
        QTest::newRow("waiting for image, Cancel")
            << box("success", "Successful", "Connected, waiting for image...") << "waitingForImageCancel";
        QTest::newRow("waiting for image, Escape") << box("success", "Successful", "Connected, waiting for image...") << "";
        QTest::newRow("password, Cancel") << box("input-password") << "dialogCancel";
        QTest::newRow("password, Escape") << box("input-password") << "";
        QTest::newRow("OS login, Escape") << box("session-login-password") << "";
        QTest::newRow("2FA, Cancel") << box("input-2fa") << "dialogCancel";
        QTest::newRow("2FA, Escape") << box("input-2fa") << "";
        QTest::newRow("wrong password, Cancel") << box("re-input-password") << "dialogCancel";
        QTest::newRow("wrong password, Escape") << box("re-input-password") << "";
        QTest::newRow("wait for accept, Cancel") << box("wait-remote-accept-nook") << "dialogCancel";
        QTest::newRow("wait for accept, Escape") << box("wait-remote-accept-nook") << "";
    }
    void onlyTheUsersCancelClosesTheSession() {
        QFETCH(QJsonObject, evt);
        QFETCH(QString, cancelButton);
        SessionDialogFixture f;
        // Dismissed by the program: the tab stays.
        handleMsgBox(*f.ffi, evt, f.sid());
        QTRY_VERIFY(f.topDialog());
        // dismissAll removes the box as the program would, and closedTabs stays 0.
        f.dm().dismissAll();
        QTRY_VERIFY(!f.topDialog());
        QCOMPARE(f.closedTabs(), 0);
        // The first frame dismisses it too, and leaves the tab.
        handleMsgBox(*f.ffi, evt, f.sid());
        QTRY_VERIFY(f.topDialog());
        firstFrame(f);
        QTRY_VERIFY(!f.topDialog());
        QCOMPARE(f.closedTabs(), 0);
        // Cancelled by the user: the selected tab ("b") closes.
        f.ffi->ffiModel->waitForFirstImage.set(true);
        handleMsgBox(*f.ffi, evt, f.sid());
        QTRY_VERIFY(f.topDialog());
        if (cancelButton.isEmpty()) QTest::keyClick(f.topDialog(), Qt::Key_Escape);
        else QTest::mouseClick(f.topDialog()->findChild<DialogButton*>(cancelButton), Qt::LeftButton);
        QTRY_COMPARE(f.closedTabs(), 1);
        // The tab closed is the selected one, "b".
        QCOMPARE(f.tabs->indexOf("b"), -1);
    }

    void waitingForImageTypesTheEmptyOsPasswordOnce() {
        SessionDialogFixture f;
        const QJsonObject waiting = box("success", "Successful", "Connected, waiting for image...");
        handleMsgBox(*f.ffi, waiting, f.sid());
        QTRY_VERIFY(f.topDialog());
        QVERIFY(f.dm().existing(f.sid() + "-waiting-for-image"));
        // Showing the box notifies the core once.
        QTRY_COMPARE(f.calls("session_on_waiting_for_image_dialog_show").size(), 1);
        // At 1499 ms nothing is typed; at 1500 ms an empty OS password is typed once, and 10 s
        // more add nothing.
        f.clock.advance(1499);
        f.settle();
        QVERIFY(f.calls("session_input_os_password").isEmpty());
        f.clock.advance(1);
        QTRY_COMPARE(f.calls("session_input_os_password").size(), 1);
        QCOMPARE(f.calls("session_input_os_password").first().value(1).toString(), QString());
        f.clock.advance(10'000);
        f.settle();
        QCOMPARE(f.calls("session_input_os_password").size(), 1);
    }

    void waitingAfterARenderSwitchTypesNothing() {
        SessionDialogFixture f;
        firstFrame(f);
        installSessionMsgBoxes(*f.ffi, f.window.get());
        auto handler = f.ffi->ffiModel->startEventListener(f.sid(), "123456789");
        // After a first frame, switching to texture rendering opens the waiting box again, yet 5 s
        // pass with no OS password typed.
        QCoro::waitFor(handler(QJsonObject{{"name", "use_texture_render"}, {"v", "Y"}}));
        QTRY_VERIFY(f.dm().existing(f.sid() + "-waiting-for-image"));
        f.clock.advance(5000);
        f.settle();
        QVERIFY(f.calls("session_input_os_password").isEmpty());
    }

    void waitingAfterTheFirstFrameOpensNothing() {
        SessionDialogFixture f;
        firstFrame(f);
        // After the first frame, a waiting-for-image box opens no dialog, sends no show notice and
        // types nothing.
        handleMsgBox(*f.ffi, box("success", "Successful", "Connected, waiting for image..."), f.sid());
        f.settle();
        QVERIFY(!f.topDialog());
        QVERIFY(f.calls("session_on_waiting_for_image_dialog_show").isEmpty());
        f.clock.advance(5000);
        f.settle();
        QVERIFY(f.calls("session_input_os_password").isEmpty());
    }

    void privacyBoxWaitsThreeSeconds_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("delay");
        // The two privacy-mode texts appear only at 3000 ms; any other text appears at once as an
        // info box.
        QTest::newRow("Enter privacy mode") << "Enter privacy mode" << qint64(3000);
        QTest::newRow("no physical displays") << "no_need_privacy_mode_no_physical_displays_tip" << qint64(3000);
        QTest::newRow("other") << "Failed to turn on privacy mode" << qint64(0);
    }
    void privacyBoxWaitsThreeSeconds() {
        QFETCH(QString, text);
        QFETCH(qint64, delay);
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box("info", "Privacy mode", text), f.sid());
        if (delay > 0) {
            f.clock.advance(delay - 1);
            QVERIFY(!f.topDialog());
            f.clock.advance(1);
        }
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(f.topDialog()->property("msgboxType").toString(), QString("info"));
    }

    void closingTheBundleCancelsBothTimers() {
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box("error", "Connection Error", "Timeout", true), f.sid());
        handleMsgBox(*f.ffi, box("success", "Successful", "Connected, waiting for image..."), f.sid());
        // clear() stops both the pending reconnect and the empty-password typing, so 60 s pass
        // with neither call.
        f.ffi->ffiModel->clear();
        f.clock.advance(60'000);
        f.settle();
        QVERIFY(f.calls("session_reconnect").isEmpty());
        QVERIFY(f.calls("session_input_os_password").isEmpty());
    }

    // The unplugged-display and "No Displays" boxes are plain boxes of the model: an automatic
    // reconnect already counting down still comes after its delay, and the delay stays doubled.
    void displayBoxesLeaveAPendingReconnect_data() {
        QTest::addColumn<QString>("displays");
        QTest::addColumn<QString>("type");
        // One display while currentDisplay is 1 gives the unplugged box; an empty list gives "No
        // Displays".
        QTest::newRow("shown display unplugged")
            << R"([{"x":0,"y":0,"width":1920,"height":1080}])" << "custom-nook-nocancel-hasclose-info";
        QTest::newRow("no displays") << "[]" << "nocancel-error";
    }
    void displayBoxesLeaveAPendingReconnect() {
        QFETCH(QString, displays);
        QFETCH(QString, type);
        SessionDialogFixture f;
        installSessionMsgBoxes(*f.ffi, f.window.get());
        handleMsgBox(*f.ffi, box("error", "Connection Error", "Timeout", true), f.sid());
        // One retryable box already doubles the next delay to 2 s, while its own reconnect waits 1
        // s.
        QCOMPARE(f.ffi->ffiModel->reconnectSeconds, std::chrono::seconds(2));
        f.ffi->ffiModel->pi.currentDisplay = 1;
        f.ffi->ffiModel->handleSyncPeerInfo(QJsonObject{{"displays", displays}}, f.sid(), "123456789");
        QTRY_VERIFY(f.topDialog());
        QCOMPARE(f.topDialog()->property("msgboxType").toString(), type);
        // The display box leaves that doubling alone, and the reconnect scheduled by the first box
        // still fires at 1000 ms.
        QCOMPARE(f.ffi->ffiModel->reconnectSeconds, std::chrono::seconds(2));
        f.clock.advance(1000);
        QTRY_COMPARE(f.calls("session_reconnect").size(), 1);
    }

    void cancelMsgBoxDismissesByTag() {
        SessionDialogFixture f;
        handleMsgBox(*f.ffi, box("wait-uac"), f.sid());
        QTRY_VERIFY(f.dm().existing(f.sid() + "-wait-uac"));
        auto handler = f.ffi->ffiModel->startEventListener(f.sid(), "123456789");
        // cancel_msgbox closes the box registered under the session id plus its tag, and no tab
        // closes.
        QCoro::waitFor(handler(QJsonObject{{"name", "cancel_msgbox"}, {"tag", "wait-uac"}}));
        QTRY_VERIFY(!f.topDialog());
        QCOMPARE(f.closedTabs(), 0);
    }
};

QTEST_MAIN(TestSessionMsgBox)
#include "test_session_msgbox.moc"
