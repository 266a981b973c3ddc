// The remote page of a remote-desktop window's tab on the development core: it starts the
// session, shows the peer's frames, shows the session's dialogs over itself, the pointer and
// typed text reach the peer, and its disposal closes the session or, after a hand-over, keeps it.
#include "devcore_window.h"
#include "host_fakes.h"
#include "tabbar_fixture.h"

#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/cursor_model.h"
#include "models/session/ffi_model.h"
#include "models/session/model.h"
#include "models/display/quality_monitor_model.h"
#include "models/session/shared_states.h"
#include "models/toolbar/toolbar_entries.h"
#include "foundation/spawn.h"
#include "models/windows/desktop_tab_controller.h"
#include "platform/display_wake.h"
#include "platform/window_control.h"
#include "ui/session/blockable_overlay.h"
#include "ui/session/draggable.h"
#include "ui/display/quality_monitor.h"
#include "ui/session/desktop_remote_screen.h"
#include "ui/display/image_paint.h"
#include "ui/session/remote_page.h"
#include "ui/input/raw_touch_gesture_region.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/session/session_action_dialogs.h"
#include "ui/toolbar/remote_toolbar.h"
#include "ui/toolbar/toolbar_items.h"

#include "../../../devcore/devcore_control.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

QStringList sessionOps() { return DevcoreWindow::calledOperations(); }

// The shown dialog of that name over the view, if any.
QWidget* dialogNamed(QWidget& view, const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget* w : view.findChildren<QWidget*>(QLatin1String(name))) {
        if (w->isVisible()) return w;
    }
    return nullptr;
}

// A click through the top-level window, so that the widget under the point takes it as a user's
// click would reach it.
void clickThroughWindow(QWidget* at, QPoint local) {
    QWidget* top = at->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at->mapTo(top, local));
}

QLineEdit* lineEditIn(QWidget* dialog, const char* field) {
    QWidget* w = dialog ? dialog->findChild<QWidget*>(QLatin1String(field)) : nullptr;
    return w ? w->findChild<QLineEdit*>() : nullptr;
}

// The keys the peer got pressed, by name, in the order sent.
QStringList namedKeysDown() {
    QStringList keys;
    for (const QJsonObject& call : DevcoreWindow::callLog()) {
        const QJsonArray args = call.value("args").toArray();
        if (call.value("op").toString() == "session_input_key" && args.at(2).toBool()) keys << args.at(1).toString();
    }
    return keys;
}

struct WakeCalls : DisplayWake {
    QList<bool> calls;
    void setKeepAwake(bool on) override { calls << on; }
};

}  // namespace

class TestRemotePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsFramesAndPassesInputOn() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"displays", QJsonArray{QJsonObject{{"width", 800}, {"height", 450}}}}});
        {
            ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
            RemotePage& view = *tabs.page("123456789");
            tabs.resize(900, 560);
            tabs.show();
            QVERIFY(w.ctx().registry().find<FFI>("123456789") == view.ffi());
            QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
            QWidget* surface = view.imagePaint()->surface();
            QTest::mouseMove(surface, surface->rect().center());
            // A press on the image gives the view the keyboard.
            QTest::mouseClick(surface, Qt::LeftButton, {}, surface->rect().center());
            QTRY_COMPARE(view.window()->focusWidget(), &view);
            QTest::keyClicks(&view, "hi");
            QTRY_VERIFY(sessionOps().contains("session_send_mouse"));
            // Keys go the named or the raw way, whichever keyboard mode the session chose.
            QTRY_VERIFY(sessionOps().contains("session_input_key") || sessionOps().contains("session_handle_ui_key_event"));
            // Frames made after the input show it.
            const int seen = view.ffi()->imageModel->framesDecoded;
            QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->framesDecoded >= seen + 2, 15000);
            const QImage shot = view.grab().toImage();
            QVERIFY(!shot.isNull());
            if (!qEnvironmentVariableIsEmpty("PALLISANT_SHOT_DIR"))
                shot.save(qEnvironmentVariable("PALLISANT_SHOT_DIR") + "/remote_page.png");
        }
        // The view went: its bundle closed and left the registry, its states too.
        QTRY_VERIFY(!w.ctx().registry().find<FFI>("123456789"));
        QVERIFY(!BlockInputState::find(w.ctx().registry(), "123456789"));
        QVERIFY(sessionOps().contains("session_close"));
    }

    // The peer wants a password: a wrong one is refused with the wrong-password box, Retry asks
    // again, the right one brings the waiting dialog and then frames. No password reaches the
    // core's call log in the clear.
    void passwordDialogsOnThePeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"password", "right-pw"}, {"first_frame_after_ms", 1500}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        tabs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tabs));
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "loginDialog"), 15000);
        QTest::keyClicks(lineEditIn(dialogNamed(view, "loginDialog"), "loginPassword"), "wrong-pw");
        QTest::keyClick(dialogNamed(view, "loginDialog"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "wrongPasswordDialog"), 15000);
        QTest::mouseClick(dialogNamed(view, "wrongPasswordDialog")->findChild<QPushButton*>("dialogRetry"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "loginDialog"), 15000);
        QTest::keyClicks(lineEditIn(dialogNamed(view, "loginDialog"), "loginPassword"), "right-pw");
        QTest::keyClick(dialogNamed(view, "loginDialog"), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view.findChild<QWidget*>("waitingForImageContent"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_VERIFY(!view.findChild<QWidget*>("waitingForImageContent"));
        QCOMPARE(sessionOps().count("session_login"), 2);
        QVERIFY(sessionOps().contains("session_on_waiting_for_image_dialog_show"));
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            const QString text = QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
            QVERIFY2(!text.contains("right-pw") && !text.contains("wrong-pw"), qPrintable(text));
        }
        QCOMPARE(tabs.controller()->length(), 1);
        // Nothing had the keys before the login's dialogs came: once they are gone the view has
        // them, and they reach the peer without a click into the image.
        QTRY_COMPARE(tabs.focusWidget(), &view);
        DevcoreWindow::clearCallLog();
        QTest::keyClick(tabs.windowHandle(), Qt::Key_Y);
        QTRY_VERIFY(DevcoreWindow::keysSent().contains(true));
    }

    void twoFactorOnThePeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"two_factor", "123456"}, {"trusted_devices", true}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "twoFaDialog"), 15000);
        QVERIFY(dialogNamed(view, "twoFaDialog")->findChild<QCheckBox*>("twoFaTrust"));
        QTest::keyClicks(dialogNamed(view, "twoFaDialog")->findChild<QLineEdit*>(), "654321");
        QTest::keyClick(dialogNamed(view, "twoFaDialog"), Qt::Key_Return);
        // A wrong code is asked for again.
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "twoFaDialog") &&
                                     dialogNamed(view, "twoFaDialog")->findChild<QLineEdit*>()->text().isEmpty(),
                                 15000);
        QTest::keyClicks(dialogNamed(view, "twoFaDialog")->findChild<QLineEdit*>(), "123456");
        QTest::mouseClick(dialogNamed(view, "twoFaDialog")->findChild<QPushButton*>("dialogOk"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            const QString text = QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
            QVERIFY2(!text.contains("123456\"") && !text.contains("654321"), qPrintable(text));
        }
    }

    void waitingForTheRemoteUserThenElevation() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"accept_after_ms", 1200}, {"elevation", "on-uac"},
                              {"elevation_result", "error"}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "waitAcceptDialog"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "onBlockDialog"), 15000);
        QTest::keyClick(dialogNamed(view, "onBlockDialog"), Qt::Key_Return);
        QTRY_VERIFY(dialogNamed(view, "requestElevationDialog"));
        QTest::keyClick(dialogNamed(view, "requestElevationDialog"), Qt::Key_Return);
        QTRY_VERIFY(dialogNamed(view, "waitUacDialog"));
        QTRY_VERIFY(sessionOps().contains("session_elevate_direct"));
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "elevationErrorDialog"), 15000);
        QCOMPARE(tabs.controller()->length(), 1);
    }

    // The OS password goes to the core only: masked in its call log, in no file of its folder,
    // and read back from memory by the next dialog.
    void osPasswordStaysOutOfFiles() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        // The page clears the session's dialogs once its body shows; this one comes after.
        QTRY_VERIFY(!view.ffi()->ffiModel->waitForFirstImage.value());
        OverlayDialogManager& dm = dialogsOf(*view.ffi());
        const QString sid = view.ffi()->sessionIdText();
        spawn(showSetOSPassword(sid, true, &dm, std::nullopt, {}), "os password");
        QTRY_VERIFY(dialogNamed(view, "osPasswordDialog"));
        QTest::keyClicks(lineEditIn(dialogNamed(view, "osPasswordDialog"), "osPassword"), "Os-Secret-77");
        QTest::keyClick(dialogNamed(view, "osPasswordDialog"), Qt::Key_Return);
        QTRY_VERIFY(sessionOps().contains("session_input_os_password"));
        QTRY_COMPARE(sessionOps().count("session_peer_option"), 2);
        spawn(showSetOSPassword(sid, false, &dm, std::nullopt, {}), "os password");
        QTRY_VERIFY(dialogNamed(view, "osPasswordDialog"));
        QCOMPARE(lineEditIn(dialogNamed(view, "osPasswordDialog"), "osPassword")->text(), QString("Os-Secret-77"));
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            const QString text = QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
            QVERIFY2(!text.contains("Os-Secret-77"), qPrintable(text));
        }
        QDirIterator files(DevcoreWindow::stateDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(!file.readAll().contains("Os-Secret-77"), qPrintable(file.fileName()));
        }
    }

    // A session dialog takes the keyboard while it is shown; once it closes the keys go to the view
    // (and on to the peer) again, without a click into the image.
    void theKeysComeBackToTheViewAfterASessionDialog() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_VERIFY(!view.ffi()->ffiModel->waitForFirstImage.value());
        // The focus moves as in an active window (the session's start may have taken it away).
        tabs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tabs));
        clickThroughWindow(view.imagePaint()->surface(), view.imagePaint()->surface()->rect().center());
        QTRY_COMPARE(tabs.focusWidget(), &view);
        spawn(showSetOSPassword(view.ffi()->sessionIdText(), false, &dialogsOf(*view.ffi()), std::nullopt, {}), "os password");
        QTRY_VERIFY(dialogNamed(view, "osPasswordDialog"));
        QTRY_VERIFY(tabs.focusWidget() != &view);
        DevcoreWindow::clearCallLog();
        QTest::keyClick(tabs.windowHandle(), Qt::Key_X);
        QTest::keyClick(tabs.windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!dialogNamed(view, "osPasswordDialog"));
        QTRY_COMPARE(tabs.focusWidget(), &view);
        // At most the release of the Escape that closed the dialog reaches the view.
        QVERIFY(!DevcoreWindow::keysSent().contains(true));
        QTest::keyClick(tabs.windowHandle(), Qt::Key_Y);
        QTRY_VERIFY(DevcoreWindow::keysSent().contains(true));
    }

    // The OS Password entry of the toolbar's control menu, clicked as a user does: the click on the
    // bar leaves the keys with the view, the dialog takes them while it is open (none reaches the
    // peer), and once it closes they reach the peer again without a click into the image.
    void theKeysComeBackToTheViewAfterADialogOfTheToolbarMenu_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel") << false;
    }
    void theKeysComeBackToTheViewAfterADialogOfTheToolbarMenu() {
        QFETCH(bool, byEscape);
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"platform", "Windows"}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 600);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_VERIFY(!view.ffi()->ffiModel->waitForFirstImage.value());
        tabs.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tabs));
        auto* toolbar = qobject_cast<RemoteToolbar*>(view.toolbar());
        QVERIFY(toolbar);
        toolbar->state()->show.set(true);
        auto* control = toolbar->findChild<IconSubmenuButton*>(QStringLiteral("toolbarMenu_control"));
        QTRY_VERIFY(control && control->isVisible());
        clickThroughWindow(view.imagePaint()->surface(), view.imagePaint()->surface()->rect().center());
        QTRY_COMPARE(tabs.focusWidget(), &view);

        clickThroughWindow(control, control->rect().center());
        QMenu* menu = control->menu();
        QTRY_VERIFY(menu->isVisible() && QApplication::activePopupWidget() == menu);
        QCOMPARE(tabs.focusWidget(), &view);
        QWidget* row = nullptr;
        QTRY_VERIFY((row = menu->findChild<QWidget*>(QStringLiteral("toolbarMenuRow"))) && row->isVisible());
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, row->mapTo(menu, QPoint(20, row->height() / 2)));
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY(dialogNamed(view, "osPasswordDialog"));
        QWidget* dialog = dialogNamed(view, "osPasswordDialog");
        QLineEdit* field = lineEditIn(dialog, "osPassword");

        DevcoreWindow::clearCallLog();
        // At once (the dialog or already its field has the keys), and again once the password
        // field has the focus it takes.
        QVERIFY(QApplication::focusWidget());
        QTest::keyClicks(QApplication::focusWidget(), "pw");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        const QString typedAtOnce = field->text();
        QVERIFY(typedAtOnce.isEmpty() || typedAtOnce == QLatin1String("pw"));
        QTest::keyClicks(QApplication::focusWidget(), "pw");
        QCOMPARE(field->text(), typedAtOnce + QLatin1String("pw"));

        if (byEscape) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("dialogCancel")), Qt::LeftButton);
        QTRY_VERIFY(!dialogNamed(view, "osPasswordDialog"));
        QTRY_COMPARE(tabs.focusWidget(), &view);
        QTest::keyClicks(QApplication::focusWidget(), "ab");
        // The log keeps the order of the calls: keys of the dialog would stand before these.
        QTRY_COMPARE(namedKeysDown(), (QStringList{"VK_A", "VK_B"}));
    }

    // While the overlay's middle layer blocks, a press on the image reaches neither the image nor
    // the peer and lifts the block; the next press reaches the peer again.
    void blockedOverlayTakesThePress() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 560);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QWidget* surface = view.imagePaint()->surface();
        QVERIFY(view.blockableOverlay()->isAncestorOf(surface));
        QVERIFY(&dialogsOf(*view.ffi()).overlayState() == view.overlayState().get());

        view.overlayState()->setMiddleBlocked(true);
        const qsizetype before = sessionOps().count("session_send_mouse");
        clickThroughWindow(surface, surface->rect().center());
        QVERIFY(!view.overlayState()->middleBlocked.value());
        QTest::qWait(200);
        QCOMPARE(sessionOps().count("session_send_mouse"), before);

        // Away from the first point, so that it is no double click.
        clickThroughWindow(surface, surface->rect().center() + QPoint(60, 40));
        QTRY_VERIFY(sessionOps().count("session_send_mouse") > before);
    }

    // When the first image arrives after the peer information, the overlay starts unblocked (and
    // the session's dialogs go), unless the toolbar changed privacy mode within the last 3 s.
    void firstImageStartsAFreshOverlay_data() {
        QTest::addColumn<int>("privacyChangeSecondsAgo");
        QTest::addColumn<bool>("stillBlocked");
        QTest::newRow("no recent privacy change") << 3600 << false;
        QTest::newRow("privacy changed just now") << 0 << true;
    }
    void firstImageStartsAFreshOverlay() {
        QFETCH(int, privacyChangeSecondsAgo);
        QFETCH(bool, stillBlocked);
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 560);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        FfiModel& model = *view.ffi()->ffiModel;
        QTRY_VERIFY(model.pi.isSet.value() && !model.waitForFirstImage.value());
        // A reconnect waits for a first image again.
        model.waitForFirstImage.set(true);
        view.overlayState()->setMiddleBlocked(true);
        const QDateTime saved = togglePrivacyModeTime();
        togglePrivacyModeTime() = QDateTime::currentDateTime().addSecs(-privacyChangeSecondsAgo);
        model.waitForFirstImage.set(false);
        togglePrivacyModeTime() = saved;
        QCOMPARE(view.overlayState()->middleBlocked.value(), stillBlocked);
    }

    // The quality panel appears after the session's toggle is switched on, 10 pixels from the top
    // and the right of the image, stays there when the page grows, and lets clicks through to the
    // peer.
    void qualityPanelFollowsTheToggle() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 560);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QualityMonitor* panel = view.qualityMonitor();
        QVERIFY(!panel->isVisible());

        FFI* ffi = view.ffi();
        QCoro::waitFor([](FFI* f) -> QCoro::Task<> {
            co_await f->context().core().sessionToggleOption(f->sessionId, QStringLiteral("show-quality-monitor"));
            co_await f->qualityMonitorModel->checkShowQualityMonitor(f->sessionId);
        }(ffi));
        QTRY_VERIFY(panel->isVisible());
        auto checkPlace = [&] {
            const QRect r = panel->geometry();
            QCOMPARE(r.top(), 10);
            QCOMPARE(view.imageArea()->width() - (r.x() + r.width()), 10);
            QVERIFY(r.width() > 0 && r.width() <= QualityMonitor::kMaxWidth);
        };
        checkPlace();
        tabs.resize(1100, 640);
        QTRY_COMPARE(view.imageArea()->width(), view.width());
        checkPlace();

        const qsizetype before = sessionOps().count("session_send_mouse");
        clickThroughWindow(panel, panel->rect().center());
        QTRY_VERIFY(sessionOps().count("session_send_mouse") > before);
    }

    // In touch mode a one-finger pan over the image moves the session's own cursor by the finger's
    // way at the canvas scale.
    void touchPanMovesTheSessionCursor() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 560);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        auto* region = view.findChild<RawTouchGestureDetectorRegion*>("remoteInputRegion");
        QVERIFY(region);
        CursorModel& cursor = *view.ffi()->cursorModel;
        const double scale = view.ffi()->canvasModel->scale;
        QVERIFY(scale > 0);
        view.ffi()->ffiModel->touch = true;
        // The finger lands first: the gestures take the pointer for a touch one.
        region->gestures().tap().onTapDown({{}, QPointF(100, 100), PointerKind::touch});
        const QPointF before(cursor.x, cursor.y);
        region->gestures().customTouch().onOneFingerPanUpdate({QPointF(30, 20), {}, QPointF(100, 100)});
        QCOMPARE(QPointF(cursor.x, cursor.y), before + QPointF(30, 20) / scale);
    }

    // An Android peer gets the mobile action bar once its first image is in; its hide button
    // takes it away and stores the choice.
    void mobileActionsOfAnAndroidPeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"platform", "Android"}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.resize(900, 560);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_VERIFY(view.mobileActions() && view.mobileActions()->isVisible());
        QWidget* hide = view.mobileActions()->findChild<QWidget*>("mobileActionHide");
        QVERIFY(hide);
        QTest::mouseClick(hide, Qt::LeftButton, {}, hide->rect().center());
        QTRY_VERIFY(!view.mobileActions());
        QVERIFY(!dialogsOf(*view.ffi()).mobileActionsOverlayVisible().value());
    }

    // The page keeps the display awake from its start until its session closed; minimising lets
    // the display sleep, maximising and restoring keep it awake again.
    void keepsTheDisplayAwake() {
        auto wake = std::make_shared<WakeCalls>();
        KeepAwakeCounter& counter = KeepAwakeCounter::instance();
        counter.setBackend(wake);
        const int base = counter.holders();
        {
            TabbarFixture f;
            configure(QJsonObject{{"fps", 10}});
            const int id = f.addSubWindow(WindowType::RemoteDesktop);
            FakeWindowControl& control = f.subControl(id);
            SessionTabRequest request;
            request.id = QStringLiteral("123456789");
            auto page = std::make_unique<RemotePage>(f.sub(id), request, nullptr);
            QCOMPARE(counter.holders(), base + 1);
            QVERIFY(page->keepsDisplayAwake());
            Q_EMIT control.windowEvent(WindowEvent::minimize);
            QCOMPARE(counter.holders(), base);
            Q_EMIT control.windowEvent(WindowEvent::restore);
            QCOMPARE(counter.holders(), base + 1);
            Q_EMIT control.windowEvent(WindowEvent::maximize);  // awake already: no second hold
            QCOMPARE(counter.holders(), base + 1);
            Q_EMIT control.windowEvent(WindowEvent::minimize);
            Q_EMIT control.windowEvent(WindowEvent::maximize);
            QCOMPARE(counter.holders(), base + 1);
            if (base == 0) QCOMPARE(wake->calls, (QList<bool>{true, false, true, false, true}));
            DevcoreWindow::clearCallLog();
            page.reset();
            // Held until the session is closed.
            QCOMPARE(counter.holders(), base + 1);
            QTRY_COMPARE(counter.holders(), base);
            QVERIFY(sessionOps().contains("session_close"));
        }
        counter.setBackend(nullptr);
    }

    void cancellingTheLoginEndsTheSession() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 30}, {"password", "pw"}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", "123456789"}});
        RemotePage& view = *tabs.page("123456789");
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(dialogNamed(view, "loginDialog"), 15000);
        QTest::keyClick(dialogNamed(view, "loginDialog"), Qt::Key_Escape);
        QTRY_COMPARE(tabs.controller()->length(), 0);
        QTRY_VERIFY(sessionOps().contains("session_close"));
        QTRY_VERIFY(!w.ctx().registry().find<FFI>("123456789"));
    }
};

QTEST_MAIN(TestRemotePage)
#include "test_remote_page.moc"
