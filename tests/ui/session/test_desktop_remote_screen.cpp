// The remote-desktop window on the development core: its tabs answer the other windows' method
// calls, a repeated request selects the open tab without touching its session, a tab closed
// normally ends its core session while a tab handed to another window keeps it, and a tab moved
// through the main window to a window of its own (and back) keeps its session id and its frames.
#include "await_task.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "log_capture.h"
#include "multi_window_fixture.h"
#include "test_env.h"

#include "bridge/kestrine.h"
#include "foundation/window_context.h"
#include "models/session/cached_peer_data.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/draggable_positions.h"
#include "models/session/ffi_model.h"
#include "models/display/canvas_model.h"
#include "models/display/image_model.h"
#include "models/display/remote_window_coords.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/native_model.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"
#include "platform/window_host.h"
#include "ui/windows/window_method_handlers.h"
#include "ui/session/desktop_remote_screen.h"
#include "ui/display/image_paint.h"
#include "ui/session/remote_page.h"
#include "ui/widgets/popup_menu.h"
#include "models/toolbar/toolbar_state.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QPointingDevice>
#include <QScrollBar>
#include <QtTest>
#include <map>
#include <memory>

namespace {

const char* kSid1 = "0f0e0d0c-0b0a-4908-8706-050403020100";

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

QVariant call(WindowContext& ctx, const QString& method, const QVariant& arg = {}) {
    return testawait::run(handleRemoteDesktopMethod(&ctx, method, arg, 0));
}

QString request(const QString& id, const QJsonObject& extra = {}) {
    QJsonObject o = extra;
    o.insert("id", id);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// A press on the tab that holds the label row of `key`, as a mouse (or a touch screen) gives it.
void pressTab(ConnectionTabPage& page, const QString& key, Qt::MouseButtons buttons, bool touch = false) {
    static QPointingDevice touchScreen(QStringLiteral("touch screen"), 4711, QInputDevice::DeviceType::TouchScreen,
                                       QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 10, 0);
    QWidget* tab = nullptr;
    for (QWidget* t : page.findChildren<QWidget*>(QStringLiteral("tab_") + key))
        if (t->isVisible()) tab = t;
    QWidget* row = tab ? tab->findChild<QWidget*>(QStringLiteral("remoteTabLabel")) : nullptr;
    QVERIFY2(row, qPrintable(key));
    const QPointF at = row->mapTo(tab, row->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, tab->mapToGlobal(at), Qt::RightButton, buttons, Qt::NoModifier,
                      touch ? &touchScreen : QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(tab, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, tab->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier,
                        touch ? &touchScreen : QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(tab, &release);
}

// The open tab menu of the window (none when it is closed).
PopupMenu* openMenu(QWidget& window) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (PopupMenu* m : window.findChildren<PopupMenu*>())
        if (m->isVisible()) return m;
    return nullptr;
}

// The texts of the open menu's lines, in order; the divider shows as "-".
QStringList menuLines(QWidget& window) {
    QStringList lines;
    if (PopupMenu* menu = openMenu(window)) {
        for (QWidget* item : menu->items()) {
            auto* text = item->findChild<QLabel*>(QStringLiteral("menuEntryText"));
            lines << (text ? text->text() : QStringLiteral("-"));
        }
    }
    return lines;
}

void chooseLine(QWidget& window, const QString& line) {
    PopupMenu* menu = openMenu(window);
    QVERIFY(menu);
    for (QWidget* item : menu->items()) {
        auto* text = item->findChild<QLabel*>(QStringLiteral("menuEntryText"));
        if (text && text->text() == line) {
            QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(4, item->height() / 2));
            return;
        }
    }
    QFAIL(qPrintable("no menu line " + line));
}

int callsWithSession(const QString& op, const QString& sessionId) {
    int n = 0;
    for (const QJsonObject& c : DevcoreWindow::callLog())
        if (c.value("op").toString() == op && c.value("args").toArray().first().toString() == sessionId) ++n;
    return n;
}

int sessionCloses(const QString& sessionId) {
    int n = 0;
    for (const QJsonObject& c : DevcoreWindow::callLog()) {
        if (c.value("op").toString() == "session_close" && c.value("args").toArray().first().toString() == sessionId) ++n;
    }
    return n;
}

}  // namespace

class TestDesktopRemoteScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tabTextsOfTheLabel() {
        QCOMPARE(ConnectionTabPage::connectionText("secure", ""), QString("Direct and encrypted connection"));
        QCOMPARE(ConnectionTabPage::connectionText("secure", "_relay"), QString("Relayed and encrypted connection"));
        QCOMPARE(ConnectionTabPage::connectionText("insecure", ""), QString("Direct and unencrypted connection"));
        QCOMPARE(ConnectionTabPage::connectionText("insecure", "_relay"), QString("Relayed and unencrypted connection"));
        QCOMPARE(ConnectionTabPage::fingerprintText(""), QString("N/A"));
        const QString forty(40, QChar('a'));
        QCOMPARE(ConnectionTabPage::fingerprintText(forty), forty);
        QCOMPARE(ConnectionTabPage::fingerprintText(QString(39, QChar('a')) + "XY"), QString(39, QChar('a')) + "\nY");
    }

    // The window's methods answered in-process, one after the other on one window.
    void windowMethods() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}});
        page.resize(900, 600);
        page.show();
        QCOMPARE(call(w.ctx(), "get_remote_list"), QVariant(""));
        QCOMPARE(call(w.ctx(), "new_remote_desktop", request("111", {{"session_id", QString(kSid1).toUpper()}})), QVariant());
        QCOMPARE(call(w.ctx(), "new_remote_desktop", request("222")), QVariant());
        QCOMPARE(call(w.ctx(), "get_remote_list"), QVariant("111,222"));
        QCOMPARE(RemoteCountState::find(w.ctx())->value(), 2);
        // The given session id, lower-cased, is the tab's session.
        QCOMPARE(page.page("111")->sessionId(), QString(kSid1));
        QCOMPARE(call(w.ctx(), "get_session_id_list"),
                 QVariant(QString("111,%1;222,%2").arg(kSid1, page.page("222")->sessionId())));

        // A repeated request selects the open tab; its page and states stay as they are.
        RemotePage* first = page.page("111");
        FingerprintState::find(w.ctx().registry(), "111")->set("kept");
        QCOMPARE(call(w.ctx(), "new_remote_desktop", request("111")), QVariant());
        QCOMPARE(page.controller()->length(), 2);
        QCOMPARE(page.controller()->state().selected, 0);
        QCOMPARE(page.page("111"), first);
        QCOMPARE(FingerprintState::find(w.ctx().registry(), "111")->value(), QString("kept"));

        // A session id that is no UUID adds nothing and fails the call.
        QVERIFY_THROWS_EXCEPTION(std::exception, call(w.ctx(), "new_remote_desktop", request("333", {{"session_id", "nope"}})));
        QCOMPARE(page.controller()->length(), 2);

        QCOMPARE(call(w.ctx(), "active_session", "222"), QVariant(true));
        QCOMPARE(page.controller()->state().selected, 1);
        QCOMPARE(call(w.ctx(), "active_session", "999"), QVariant(false));
        QCOMPARE(page.controller()->state().selected, 1);

        w.ctx().state().setFullscreen(true);
        call(w.ctx(), "set_fullscreen", "TRUE");
        QVERIFY(!w.ctx().state().fullscreen());
        call(w.ctx(), "set_fullscreen", "true");
        QVERIFY(w.ctx().state().fullscreen());
        w.ctx().state().setFullscreen(false);

        // Hand-over data of a peer without a tab: none, and nothing closes.
        QCOMPARE(call(w.ctx(), "get_cached_session_data", R"({"id":"999","close":true})"), QVariant());
        QCOMPARE(page.controller()->length(), 2);
        const QVariant data = call(w.ctx(), "get_cached_session_data", R"({"id":"222","close":false})");
        QVERIFY(CachedPeerData::fromString(data.toString()));
        QCOMPARE(page.controller()->length(), 2);

        QCOMPARE(call(w.ctx(), "onDestroy"), QVariant());
        QCOMPARE(page.controller()->length(), 0);
        QCOMPARE(RemoteCountState::find(w.ctx())->value(), 0);
        QCOMPARE(call(w.ctx(), "get_session_id_list"), QVariant(""));
    }

    // The window's frame in the coordinate record is in physical pixels: the readers compare it
    // with their own frame in physical pixels and divide by the view's ratio.
    void remoteWindowCoordsInPhysicalPixels() {
        WindowHost host;
        WindowHost* previous = WindowHost::setInstance(&host);
        auto control = std::make_shared<FakeWindowControl>();
        control->currentFrame = QRectF(100, 50, 800, 600);
        host.setControl(1, control);
        auto textures = std::make_shared<FakeTextureRegistry>();
        host.setTextures(textures);
        {
            DevcoreWindow w(DesktopType::remote, 1);
            configure(QJsonObject{{"fps", 10}});
            ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "123"}});
            page.show();
            FFI* ffi = page.page("123")->ffi();
            QTRY_VERIFY_WITH_TIMEOUT(ffi->ffiModel->displaysRect().has_value(), 15000);
            InputModel::ViewGeometry view = ffi->inputModel->viewGeometry();
            view.devicePixelRatio = 2;
            ffi->inputModel->setViewGeometry(view);
            const QJsonObject json = QJsonDocument::fromJson(call(w.ctx(), "remote_window_coords").toString().toUtf8()).object();
            const std::optional<RemoteWindowCoords> coords = RemoteWindowCoords::fromJson(json);
            QVERIFY(coords);
            QCOMPARE(coords->windowRect, QRectF(200, 100, 1600, 1200));
        }
        // The page's textures are freed a moment after it went, through this host.
        QTRY_COMPARE(textures->log.filter("close key").size(), textures->log.filter("create key").size());
        WindowHost::setInstance(previous);
    }

    // The logged call leaves out the access password and the switch-sides token.
    void loggedCallMasksSecrets() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}});
        LogCapture log;
        call(w.ctx(), "new_remote_desktop", request("555", {{"password", "pw-Secret-1"}, {"switch_uuid", "sw-Token-2"}}));
        const QStringList lines = log.linesStartingWith("[Remote Page] call new_remote_desktop");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(!lines.first().contains("pw-Secret-1") && !lines.first().contains("sw-Token-2"), qPrintable(lines.first()));
        QVERIFY(lines.first().contains("555"));
    }

    // A normal close ends the core session; a hand-over with "close" keeps it, and its mark is
    // gone afterwards, so the next tab of the peer closes its own session again.
    void closeOrKeepTheCoreSession() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "123"}});
        page.show();
        const QString moved = page.page("123")->sessionId();
        QTRY_VERIFY_WITH_TIMEOUT(page.page("123")->ffi()->imageModel->image().has_value(), 15000);
        const QVariant data = call(w.ctx(), "get_cached_session_data", R"({"id":"123","close":true})");
        QVERIFY(!data.toString().isEmpty());
        QCOMPARE(page.controller()->length(), 0);
        QTRY_VERIFY(!w.ctx().registry().find<FFI>("123"));
        QCOMPARE(sessionCloses(moved), 0);
        QVERIFY(CloseSessionOnDispose::of(w.ctx()).entries.isEmpty());

        call(w.ctx(), "new_remote_desktop", request("123"));
        const QString fresh = page.page("123")->sessionId();
        page.controller()->closeBy("123");
        QTRY_COMPARE(sessionCloses(fresh), 1);
        QTRY_VERIFY(!w.ctx().registry().find<FFI>("123"));
        QVERIFY(!BlockInputState::find(w.ctx().registry(), "123"));
    }

    // A 4K peer in the original view style with scroll bars: the image scrolls under two bars,
    // and the input follows the scroll position.
    void scrollBarsOnA4kPeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}, {"displays", QJsonArray{QJsonObject{{"width", 3840}, {"height", 2160}}}}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "4k"}});
        page.resize(1000, 700);
        page.show();
        RemotePage* remote = page.page("4k");
        FFI* ffi = remote->ffi();
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->image().has_value(), 15000);
        testawait::run(w.core().sessionSetViewStyle(ffi->sessionId, "original"));
        testawait::run(w.core().sessionSetScrollStyle(ffi->sessionId, "scrollbar"));
        testawait::run(ffi->canvasModel->updateViewStyle());
        testawait::run(ffi->canvasModel->updateScrollStyle());
        ImagePaint* paint = remote->imagePaint();
        QTRY_VERIFY2(paint->layout() == image_paint::Layout::scrollBar,
                     qPrintable(ffi->canvasModel->lastViewStyle.style + QString(" overflow %1 style %2 size %3x%4").arg(ffi->canvasModel->imageOverflow.value()).arg(int(ffi->canvasModel->scrollStyle)).arg(ffi->canvasModel->size.width()).arg(ffi->canvasModel->size.height())));
        QVERIFY(paint->horizontalBar()->isVisible());
        QVERIFY(paint->verticalBar()->isVisible());
        QCOMPARE(paint->horizontalBar()->height(), 12);
        QCOMPARE(paint->horizontalBar()->maximum(), 3840 - paint->width());
        paint->horizontalBar()->setValue(1000);
        QCOMPARE(ffi->canvasModel->scrollX, 1000.0 / 3840);
        QCOMPARE(ffi->inputModel->viewGeometry().coords.scrollX, 1000.0 / 3840);
        // The wheel over a bar scrolls five steps of 20 pixels per notch, animated, and a second
        // notch within 50 ms is dropped.
        QScrollBar* vbar = paint->verticalBar();
        vbar->setValue(0);
        auto wheelOn = [](QScrollBar* bar, int notches) {
            const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
            QWheelEvent e(at, bar->mapToGlobal(at), QPoint(), QPoint(0, notches * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(bar, &e);
        };
        wheelOn(vbar, -1);
        wheelOn(vbar, -1);
        QTRY_COMPARE(vbar->value(), 100);
        QTest::qWait(60);
        wheelOn(vbar, 1);
        QTRY_COMPARE(vbar->value(), 0);
        if (!qEnvironmentVariableIsEmpty("PALLISANT_SHOT_DIR"))
            page.grab().save(qEnvironmentVariable("PALLISANT_SHOT_DIR") + "/remote_4k_scrollbars.png");
    }

    // The tab menu opens on a press of the secondary mouse button alone, once the tab's peer
    // information is in: not before it, not with another button held, not from a touch.
    void tabMenuOpensOnASecondaryMouseClickOnly() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}, {"password", "pw"}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "111"}});
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        FFI* ffi = page.page("111")->ffi();
        QTRY_VERIFY_WITH_TIMEOUT(DevcoreWindow::calledOperations().contains("session_start"), 15000);
        pressTab(page, "111", Qt::RightButton);
        QVERIFY(!openMenu(page));
        ffi->login("", "", ffi->sessionId, "pw", false);
        QTRY_VERIFY_WITH_TIMEOUT(ffi->ffiModel->pi.isSet.value(), 15000);
        pressTab(page, "111", Qt::RightButton | Qt::LeftButton);
        QVERIFY(!openMenu(page));
        pressTab(page, "111", Qt::RightButton, /*touch=*/true);
        QVERIFY(!openMenu(page));
        pressTab(page, "111", Qt::RightButton);
        QTRY_VERIFY(openMenu(page));
    }

    // The lines of the tab menu follow the peer, its permissions, the session and the tab count.
    void tabMenuLines_data() {
        QTest::addColumn<QJsonObject>("peer");
        QTest::addColumn<bool>("twoTabs");
        QTest::addColumn<bool>("viewOnly");
        QTest::addColumn<QStringList>("lines");
        const QString cad = QStringLiteral("Insert Ctrl + Alt + Del");
        QTest::newRow("Windows peer") << QJsonObject{{"platform", "Windows"}} << false << false
                                      << QStringList{"Restart remote device", "Insert Lock", "-", "Copy Fingerprint", "Close"};
        QTest::newRow("Windows peer with Secure Attention")
            << QJsonObject{{"platform", "Windows"}, {"sas_enabled", true}} << false << false
            << QStringList{"Restart remote device", "Insert Lock", cad, "-", "Copy Fingerprint", "Close"};
        QTest::newRow("Linux peer, two tabs")
            << QJsonObject{{"platform", "Linux"}} << true << false
            << QStringList{"Move tab to new window", "Restart remote device", "Insert Lock", cad, "-", "Copy Fingerprint", "Close"};
        QTest::newRow("Android peer") << QJsonObject{{"platform", "Android"}} << false << false
                                      << QStringList{"Insert Lock", "-", "Copy Fingerprint", "Close"};
        QTest::newRow("restart and keyboard refused")
            << QJsonObject{{"platform", "Linux"}, {"permissions", QJsonObject{{"restart", false}, {"keyboard", false}}}} << false
            << false << QStringList{"-", "Copy Fingerprint", "Close"};
        QTest::newRow("view-only session") << QJsonObject{{"platform", "Mac OS"}} << false << true
                                           << QStringList{"Restart remote device", "-", "Copy Fingerprint", "Close"};
    }
    void tabMenuLines() {
        QFETCH(QJsonObject, peer);
        QFETCH(bool, twoTabs);
        QFETCH(bool, viewOnly);
        QFETCH(QStringList, lines);
        DevcoreWindow w(DesktopType::remote, 1);
        peer.insert("fps", 10);
        configure(peer);
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "111"}});
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (twoTabs) call(w.ctx(), "new_remote_desktop", request("222"));
        FFI* ffi = page.page("111")->ffi();
        QTRY_VERIFY_WITH_TIMEOUT(ffi->ffiModel->pi.isSet.value() && !ffi->ffiModel->permissions().isEmpty(), 15000);
        if (viewOnly) {
            auto inject = reinterpret_cast<devcore_inject_session_event_fn>(
                DevcoreWindow::library().resolve(DEVCORE_INJECT_SESSION_EVENT));
            inject(ffi->sessionIdText().toUtf8().constData(), R"({"name":"sync_peer_option","k":"view-only","v":true})");
            QTRY_VERIFY(ffi->ffiModel->viewOnly);
        }
        pressTab(page, "111", Qt::RightButton);
        QTRY_VERIFY(openMenu(page));
        const QStringList shown = menuLines(page);
        QVERIFY2(!shown.isEmpty() && (shown.first() == "Hide Toolbar" || shown.first() == "Show Toolbar"), qPrintable(shown.join('|')));
        QCOMPARE(shown.mid(1), lines);
    }

    // The tab menu acts on its tab's session: the toolbar line follows the toolbar while the menu
    // is open and switches it; "Insert Lock" locks the peer's screen; "Close" ends the session.
    void tabMenuActsOnTheSession() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}, {"platform", "Linux"}});
        ConnectionTabPage page(w.ctx(), QJsonObject{{"windowId", 1}, {"id", "111"}});
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        RemotePage* remote = page.page("111");
        const QString sid = remote->sessionId();
        QTRY_VERIFY_WITH_TIMEOUT(remote->ffi()->imageModel->image().has_value(), 15000);
        ToolbarState* toolbar = remote->toolbarState();
        QTRY_VERIFY(toolbar->show.value());

        pressTab(page, "111", Qt::RightButton);
        QTRY_COMPARE(menuLines(page).value(0), QString("Hide Toolbar"));
        toolbar->show.set(false);
        QTRY_COMPARE(menuLines(page).value(0), QString("Show Toolbar"));
        toolbar->show.set(true);
        chooseLine(page, "Hide Toolbar");
        QVERIFY(!toolbar->show.value());
        QTRY_VERIFY(!openMenu(page));

        pressTab(page, "111", Qt::RightButton);
        QTRY_VERIFY(openMenu(page));
        chooseLine(page, "Insert Lock");
        QTRY_VERIFY(!openMenu(page));
        QTRY_COMPARE(callsWithSession("session_lock_screen", sid), 1);

        pressTab(page, "111", Qt::RightButton);
        QTRY_VERIFY(openMenu(page));
        chooseLine(page, "Close");
        QTRY_COMPARE(page.controller()->length(), 0);
        QTRY_COMPARE(sessionCloses(sid), 1);
        QVERIFY(!openMenu(page));
    }

    // The window's start reads the floating windows' stored positions before any page needs them.
    void startLoadsTheDraggablePositions() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"fps", 10}});
        testawait::run(w.ctx().core().setLocalUiOption(DraggablePositions::kChatKey, "120.0,45.5"));
        QVERIFY(!w.ctx().registry().find<DraggablePositions>(DraggablePositions::kRegistryTag));
        DesktopRemoteScreen screen(w.ctx(), QJsonObject{{"windowId", 1}});
        auto* positions = w.ctx().registry().find<DraggablePositions>(DraggablePositions::kRegistryTag);
        QVERIFY(positions);
        QCOMPARE(positions->chat.pos(), QPointF(120.0, 45.5));
        QVERIFY(positions->mobileActions.isInvalid());
    }

    // The tab moves through the main window to a window of its own and back: the core session
    // stays the same, the frames keep coming, the peer information is replayed.
    void tabHandOverThroughTwoWindows() {
        MultiWindowFixture f;
        configure(QJsonObject{{"fps", 20}});
        std::map<int, std::unique_ptr<DesktopRemoteScreen>> screens;
        f.remoteDesktopEntry = [&screens](WindowContext& ctx, const QJsonObject& params) {
            // The window's own link to the core, as a session window starts with.
            ctx.libraryDir = testenv::devcoreDir();
            testawait::run(ctx.platform().init("remote"));
            auto screen = std::make_unique<DesktopRemoteScreen>(ctx, params);
            screen->resize(800, 600);
            screen->show();
            screens[*ctx.windowId] = std::move(screen);
        };
        f.setLocalOption("enable-open-new-connections-in-tabs", "Y");
        auto& manager = f.main().windowManager();
        testawait::run(manager.newRemoteDesktop("peer-a"));
        QVERIFY(f.waitStarted(1));
        testawait::run(manager.newRemoteDesktop("peer-b"));
        ConnectionTabPage* a = screens.at(1)->tabPage();
        QTRY_COMPARE(a->controller()->length(), 2);
        FFI* original = a->page("peer-a")->ffi();
        const QString sessionId = original->sessionIdText();
        QTRY_VERIFY_WITH_TIMEOUT(original->imageModel->image().has_value() && original->ffiModel->pi.isSet.value(), 15000);
        const QJsonObject peerInfo = original->ffiModel->cachedPeerData.peerInfo;

        testawait::run(WindowHost::instance().invokeMethod(f.sub(1), WindowHost::kMainWindowId, "move_tab_to_new_window",
                                                           QString("1,peer-a,%1").arg(sessionId)));
        QTRY_VERIFY(screens.count(2));
        ConnectionTabPage* b = screens.at(2)->tabPage();
        QTRY_VERIFY(b->page("peer-a"));
        QTRY_COMPARE(a->controller()->indexOf("peer-a"), -1);
        FFI* moved = b->page("peer-a")->ffi();
        QCOMPARE(moved->sessionIdText(), sessionId);
        QTRY_VERIFY_WITH_TIMEOUT(moved->ffiModel->pi.isSet.value(), 15000);
        QCOMPARE(moved->ffiModel->cachedPeerData.peerInfo, peerInfo);
        QTRY_VERIFY_WITH_TIMEOUT(moved->imageModel->framesDecoded >= 3, 15000);
        QCOMPARE(sessionCloses(sessionId), 0);

        // ... and back to the first window, which still shows the other peer.
        call(f.sub(1), "new_remote_desktop",
             request("peer-a", {{"session_id", sessionId}, {"tab_window_id", 2}}));
        QTRY_VERIFY(a->page("peer-a"));
        QTRY_COMPARE(b->controller()->length(), 0);
        FFI* again = a->page("peer-a")->ffi();
        QCOMPARE(again->sessionIdText(), sessionId);
        QTRY_VERIFY_WITH_TIMEOUT(again->ffiModel->pi.isSet.value(), 15000);
        const int seen = again->imageModel->framesDecoded;
        QTRY_VERIFY_WITH_TIMEOUT(again->imageModel->framesDecoded >= seen + 3, 15000);
        QCOMPARE(sessionCloses(sessionId), 0);
        screens.clear();
    }
};

QTEST_MAIN(TestDesktopRemoteScreen)
#include "test_desktop_remote_screen.moc"
