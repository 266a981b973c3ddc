// The connection-manager window on the development core: the click guard on an injected clock,
// accept / deny / elevate and the permission switches checked against the core's call log, the
// chat's arrival order and unread counts, the side-page layout, and the close rules with one and
// two clients.
#include "await_task.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "log_capture.h"

#include "../../../devcore/devcore_control.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/cm/audio_input.h"
#include "models/cm/cm_actions.h"
#include "models/cm/cm_window.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "ui/cm/cm_client_card.h"
#include "ui/cm/server_page.h"
#include "ui/cm/chat_page.h"
#include "ui/cm/file_transfer_log_page.h"
#include "ui/windows/desktop_tab.h"
#include "models/cm/cm_file_model.h"

#include "ui/theme.h"

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QVBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

namespace {

// Builds the client record the core takes, with every permission on, no recording, no voice call
// and not disconnected; only the id, name, peer id and authorized flag vary. For example,
// clientJson(7, name, "123") gives a client still waiting for approval, because authorized
// defaults to false.
QJsonObject clientJson(qint64 id, const QString& name, const QString& peerId, bool authorized = false) {
    return QJsonObject{{"id", id},          {"authorized", authorized}, {"is_file_transfer", false}, {"port_forward", ""},
                       {"name", name},      {"peer_id", peerId},        {"keyboard", true},          {"clipboard", true},
                       {"audio", true},     {"file", true},             {"restart", true},           {"recording", false},
                       {"block_input", false}, {"disconnected", false}, {"from_switch", false},      {"in_voice_call", false},
                       {"incoming_voice_call", false}};
}

// Serialises an object as compact UTF-8 JSON text. This is the form passed to the core's entry
// points and used for injected events and event fields.
QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Looks up the add-client entry point in the loaded core library on each call. A missing symbol
// yields -2, so the caller's `>= 1` check fails instead of calling through a null pointer.
// Otherwise the core's own return value comes back unchanged.
int addCoreClient(const QJsonObject& client) {
    auto fn = reinterpret_cast<devcore_add_client_fn>(DevcoreWindow::library().resolve(DEVCORE_ADD_CLIENT));
    return fn ? fn(text(client).toUtf8().constData()) : -2;
}

// Scripts the core to answer the named operation with an error whose reason is "refused".
// aSwitchShowsWhatTheCoreConfirmed looks for that word on the card's notice.
void scriptError(const char* op) {
    auto fn = reinterpret_cast<devcore_script_error_fn>(DevcoreWindow::library().resolve(DEVCORE_SCRIPT_ERROR));
    fn(op, "1", "refused", nullptr);
}

// The calls of an operation in the call log, as their argument lists.
QList<QJsonArray> callsOf(const QString& op) {
    // Walks the whole call log in order, so the returned argument lists keep the order of the
    // calls. An operation that was never called gives an empty list, which tests use to assert
    // that something did not reach the core.
    QList<QJsonArray> out;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value("op").toString() == op) out << call.value("args").toArray();
    return out;
}

// A connection-manager window on the development core, on a manual clock, with a fake window
// control and its global bundle.
struct Fixture {
    // Declared before `window` because members are built in declaration order. The window's
    // beforeInit hook takes this clock's address and installs it while the window is being
    // constructed.
    ManualClock clock;
    // Fake window control: it records the calls made on it and the visible, minimized, title-bar,
    // frame and preventClose state the tests read back.
    std::shared_ptr<FakeWindowControl> control = std::make_shared<FakeWindowControl>();
    DevcoreWindow window;
    // Stays null until the constructor calls initGlobalFFI, so the accessors below are usable only
    // after construction.
    FFI* ffi = nullptr;

    // Options for a connection-manager window whose beforeInit hook puts the manual clock into the
    // context before the window initialises. Time reads and timers in the window then follow the
    // test, not the wall clock.
    static DevcoreWindow::Options options(ManualClock* clock) {
        DevcoreWindow::Options o;
        o.type = DesktopType::cm;
        o.beforeInit = [clock](WindowContext& c) { c.setClock(clock); };
        return o;
    }
    // The order matters here. First the core is scripted to report options as unsynced. The fake
    // control is set before the window is shown, so the show lands on it. The control's log is
    // then cleared so each test sees only its own calls. Finally the event listener is awaited, so
    // events injected later reach the models.
    Fixture() : window(options(&clock)) {
        DevcoreWindow::scriptAnswer("option_synced", "false");
        ctx().cmWindow().setControl(control);
        ctx().cmWindow().setCompatibleUiMode(false);
        ctx().cmWindow().showCmWindow(true);
        control->calls.clear();
        ffi = initGlobalFFI(ctx());
        ffi->chatModel->isConnManager = true;
        testawait::run(ffi->ffiModel->updateEventListener(ffi->sessionIdText(), QString()));
    }
    WindowContext& ctx() { return window.ctx(); }
    ServerModel& server() { return *ffi->serverModel; }
    ChatModel& chat() { return *ffi->chatModel; }
    // The core must take the client (a return of 1 or more). The client then reaches the server
    // model through an event, so the method waits until a tab keyed by the decimal id exists.
    void add(const QJsonObject& client) {
        QVERIFY(addCoreClient(client) >= 1);
        const qint64 id = client.value("id").toInteger();
        QTRY_VERIFY(server().clientOfTab(QString::number(id)));
    }

    // Runs a task that waits on this fixture's clock: time moves on while the task waits.
    template <typename T>
    T run(QCoro::Task<T> task) {
        // Held in an optional because T need not be default-constructible; the driver fills it
        // only when the task returns normally.
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        // The driver runs the task and writes its result, any exception and the done flag through
        // these pointers. It must stay alive for the whole loop below, hence the named variable.
        [[maybe_unused]] auto driver = testawait::detail::drive(std::move(task), &value, &error, &done);
        // A cap in real time, so a task that never ends fails the test after 30 seconds instead of
        // hanging it.
        QDeadlineTimer limit(30000);
        while (!done && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
            // When something sleeps on the manual clock, time moves on by one click-guard
            // interval. A task that waits out the guard therefore wakes after one pass instead of
            // needing real time to pass.
            if (!done && clock.pending() > 0) clock.advance(cm::kClickGuardMs);
        }
        // A timeout throws rather than dereferencing an empty optional. An exception thrown by the
        // task is rethrown here, so the test sees the task's own failure.
        if (!done) throw std::runtime_error("task did not finish");
        if (error) std::rethrow_exception(error);
        return *value;
    }
    // Runs queued work and moves the clock on in guard-sized steps until `done` holds.
    bool settle(const std::function<bool()>& done) {
        QDeadlineTimer limit(30000);
        // Unlike run, this loop does not block waiting for events, so `done` is checked again on
        // every pass of up to 20 ms.
        while (!done() && !limit.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (!done() && clock.pending() > 0) clock.advance(cm::kClickGuardMs);
        }
        // Returns the final state, so a caller's QVERIFY fails when the 30-second cap ends the
        // loop first.
        return done();
    }
    // Scripts the core's last-click time as the clock's epoch time minus msBeforeNow, with no
    // decimals. For example, an epoch time of 50,000 and 200 gives "49800". A negative value puts
    // the core's click after the current time.
    void setClickTime(double msBeforeNow) {
        const QByteArray value = QByteArray::number(double(clock.epochMs()) - msBeforeNow, 'f', 0);
        DevcoreWindow::scriptAnswer("cm_get_click_time", value.constData());
    }
};

}  // namespace

class TestConnectionManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows fix the guard boundary. A core click 121 ms or more before now lets the action go
    // ahead, while exactly 120 ms, 30 ms, or a click later than now (-50) is treated as not ours.
    void clickGuardActsOnlyWellAfterTheCoresLastClick_data() {
        QTest::addColumn<double>("clickBefore");
        QTest::addColumn<bool>("acts");
        QTest::newRow("core's click 200 ms before: acts") << 200.0 << true;
        QTest::newRow("121 ms before: acts") << 121.0 << true;
        QTest::newRow("exactly 120 ms before: ignored") << 120.0 << false;
        QTest::newRow("a remote click 30 ms before: ignored") << 30.0 << false;
        QTest::newRow("a click after ours: ignored") << -50.0 << false;
    }
    void clickGuardActsOnlyWellAfterTheCoresLastClick() {
        QFETCH(double, clickBefore);
        QFETCH(bool, acts);
        Fixture f;
        f.setClickTime(clickBefore);
        // Clears the log only after the click time is scripted, so exactly the check's own calls
        // remain to be counted.
        DevcoreWindow::clearCallLog();
        QCOMPARE(f.run(cm::checkClickTime(&f.ctx(), 9)), acts);
        // Each check asks the core once with the given id (9) and reads the click time once,
        // whatever the outcome.
        QCOMPARE(callsOf("cm_check_click_time"), QList<QJsonArray>{QJsonArray{9}});
        QCOMPARE(callsOf("cm_get_click_time").size(), 1);
    }

    void allowRemoteModificationSkipsTheGuard() {
        Fixture f;
        testawait::run(f.window.core().mainSetLocalOption("allow-remote-cm-modification", "Y"));
        // A click 0 ms before now would fail the guard, so a true result here shows that the
        // option bypasses it. The empty call lists show that the core is not asked at all.
        f.setClickTime(0);
        DevcoreWindow::clearCallLog();
        QVERIFY(f.run(cm::checkClickTime(&f.ctx(), 9)));
        QVERIFY(callsOf("cm_check_click_time").isEmpty());
        QVERIFY(callsOf("cm_get_click_time").isEmpty());
    }

    // Each row names the action, the core operations it must cause exactly once, and whether the
    // window ends minimized. Only deny leaves the window unminimized, because it hides instead.
    void acceptDenyAndElevateReachTheCore_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<bool>("minimised");
        QTest::newRow("accept") << "accept" << QStringList{"cm_login_res"} << true;
        QTest::newRow("accept and elevate") << "elevate-accept" << QStringList{"cm_login_res", "cm_elevate_portable"} << true;
        QTest::newRow("deny") << "deny" << QStringList{"cm_close_connection"} << false;
        QTest::newRow("elevate an admitted client") << "elevate" << QStringList{"cm_elevate_portable"} << true;
    }
    void acceptDenyAndElevateReachTheCore() {
        QFETCH(QString, action);
        QFETCH(QStringList, ops);
        QFETCH(bool, minimised);
        Fixture f;
        // Only the "elevate" row starts with an admitted client, since elevating applies to one
        // already accepted.
        f.add(clientJson(7, "Ana", "123456789", action == "elevate"));
        // Turns the elevation offer on so that the elevate paths can be seen switching it off.
        f.server().setShowElevation(true);
        // 1000 ms before now is well past the guard, so each action goes ahead.
        f.setClickTime(1000);
        DevcoreWindow::clearCallLog();
        f.control->calls.clear();
        bool acted = false;
        if (action == "accept") acted = f.run(cm::accept(&f.ctx(), 7, false));
        else if (action == "elevate-accept") acted = f.run(cm::accept(&f.ctx(), 7, true));
        else if (action == "deny") acted = f.run(cm::closeConnection(&f.ctx(), 7));
        else acted = f.run(cm::elevate(&f.ctx(), 7));
        QVERIFY(acted);
        // QTRY because the core calls may be logged after the task has already returned.
        for (const QString& op : ops) QTRY_COMPARE(callsOf(op).size(), 1);
        if (ops.contains("cm_login_res")) {
            // Accepting sends the connection id and true, and the model marks the client
            // authorized.
            QCOMPARE(callsOf("cm_login_res").first(), (QJsonArray{7, true}));
            QVERIFY(f.server().clientOfTab("7")->authorized);
        }
        if (ops.contains("cm_elevate_portable")) {
            QCOMPARE(callsOf("cm_elevate_portable").first(), QJsonArray{7});
            QVERIFY(!f.server().showElevation);
        }
        // Deny closes the connection without any login answer. After the core drops the client,
        // the list is empty and the window hides.
        if (action == "deny") {
            QCOMPARE(callsOf("cm_close_connection").first(), QJsonArray{7});
            QVERIFY(callsOf("cm_login_res").isEmpty());
            // The core drops the client; the empty window hides.
            QTRY_VERIFY(f.server().clients().isEmpty());
            QVERIFY(!f.control->visible);
        }
        if (minimised) QVERIFY(f.control->minimized);
    }

    void aGuardedClickThatCameFromRemoteDoesNothing() {
        Fixture f;
        f.add(clientJson(7, "Ana", "123456789"));
        // A click 10 ms before now falls inside the guard, so the accept counts as a remote click:
        // it returns false and changes nothing.
        f.setClickTime(10);
        DevcoreWindow::clearCallLog();
        QVERIFY(!f.run(cm::accept(&f.ctx(), 7, false)));
        // Lets any queued work run, so a late login call would show up in the log before the
        // checks.
        QCoreApplication::processEvents();
        QVERIFY(callsOf("cm_login_res").isEmpty());
        QVERIFY(!f.server().clientOfTab("7")->authorized);
    }

    void aSwitchShowsWhatTheCoreConfirmed_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("taken") << false;
        QTest::newRow("refused") << true;
    }
    void aSwitchShowsWhatTheCoreConfirmed() {
        QFETCH(bool, refused);
        Fixture f;
        f.add(clientJson(7, "Ana", "123456789", true));
        f.setClickTime(1000);
        // Scripted before the switch is pressed, so the core refuses this switch.
        if (refused) scriptError("cm_switch_permission");
        CmClientCard card(f.ctx(), 7);
        QToolButton* keyboard = card.permissionSwitch("keyboard");
        QVERIFY(keyboard);
        // The switch starts on, because clientJson turns the keyboard on; its tooltip ends with ":
        // ON".
        QCOMPARE(keyboard->property("on").toBool(), true);
        QVERIFY(keyboard->toolTip().endsWith(": ON"));
        DevcoreWindow::clearCallLog();
        // The switch reports success unless refused. It asks the core for the opposite of the
        // state shown, false here.
        QCOMPARE(f.run(cm::switchPermission(&f.ctx(), 7, "keyboard")), !refused);
        QCOMPARE(callsOf("cm_switch_permission"), (QList<QJsonArray>{QJsonArray{7, "keyboard", false}}));
        // A refused switch leaves the model and the button as they were, and a taken one shows
        // off.
        QCOMPARE(f.server().clientOfTab("7")->keyboard, refused);
        QCOMPARE(keyboard->property("on").toBool(), refused);
        QVERIFY(keyboard->toolTip().endsWith(refused ? ": ON" : ": OFF"));
        // A refused switch says so on the card: which switch, and the core's reason.
        QLabel* notice = card.permissionNotice();
        QCOMPARE(notice->isVisibleTo(&card), refused);
        if (refused) {
            // The notice is plain text so that the core's reason cannot carry markup. It names the
            // switch's label together with the core's reason.
            QCOMPARE(notice->textFormat(), Qt::PlainText);
            QVERIFY2(notice->text().contains("Enable keyboard/mouse") && notice->text().contains("refused"), qPrintable(notice->text()));
            // Pressing a switch again clears it; another client's refusal does not show here.
            auto act = reinterpret_cast<devcore_technician_fn>(DevcoreWindow::library().resolve(DEVCORE_TECHNICIAN));
            // Stops the core's refusals (the call returns 0), so the next switch goes through.
            QCOMPARE(act(R"({"action":"refuse_permissions","on":false})"), 0);
            // Clicking another switch hides the notice at once, before the core has answered.
            QTest::mouseClick(card.permissionSwitch("audio"), Qt::LeftButton);
            QVERIFY(!notice->isVisibleTo(&card));
            // Waits until the audio switch reaches the core as the second switch call.
            QVERIFY(f.settle([] { return callsOf("cm_switch_permission").size() == 2; }));
            QTRY_VERIFY(!f.server().clientOfTab("7")->audio);
            QVERIFY(!notice->isVisibleTo(&card));
            // A refusal for connection 8 must not show on the card of connection 7.
            f.server().notePermissionRefused(8, "audio", "refused");
            QVERIFY(!notice->isVisibleTo(&card));
        }
        // Another switch starts from the state shown.
        if (!refused) {
            // Starting from the shown state, which is now off, the next press asks the core for
            // true.
            DevcoreWindow::clearCallLog();
            QVERIFY(f.run(cm::switchPermission(&f.ctx(), 7, "keyboard")));
            QCOMPARE(callsOf("cm_switch_permission").first(), (QJsonArray{7, "keyboard", true}));
        }
    }

    // Closing one client's card (or any refresh of the list) leaves the other clients' tabs
    // alone: their cards keep their connected time and their buttons.
    void closingOneClientKeepsTheOthersCards() {
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        // 300 px is the page width without the side page.
        page->resize(300, 490);
        page->show();
        f.add(clientJson(5, "Ana", "111", true));
        f.add(clientJson(7, "Bia", "222", true));
        f.setClickTime(1000);
        // Finds a card by its connection id, or returns null when no card has it.
        auto cardOf = [&page](qint64 id) -> CmClientCard* {
            for (CmClientCard* card : page->findChildren<CmClientCard*>())
                if (card->connId() == id) return card;
            return nullptr;
        };
        QTRY_VERIFY(cardOf(7));
        // QPointer becomes null if the card is deleted, so the later check shows that the card
        // survived.
        QPointer<CmClientCard> bia = cardOf(7);
        QPointer<QPushButton> disconnect = bia->button("cmDisconnect");
        // Five one-second steps drive the card's once-a-second tick, giving 5 connected seconds.
        for (int i = 0; i < 5; ++i) f.clock.advance(1000);
        QCOMPARE(bia->connectedSeconds(), 5);
        auto remove = reinterpret_cast<devcore_remove_client_fn>(DevcoreWindow::library().resolve(DEVCORE_REMOVE_CLIENT));
        // Marks client 5 disconnected in the core; the model learns of it through an event, hence
        // the QTRY.
        QVERIFY(remove(5, 0) >= 1);
        QTRY_VERIFY(f.server().clientOfTab("5")->disconnected);
        // "Close" on Ana's card: the core forgets her without an event; the next tick finds
        // the counts apart and reads the list again.
        QVERIFY(f.run(cm::removeDisconnected(&f.ctx(), 5)));
        QVERIFY(f.settle([&] { return f.server().clients().size() == 1; }));
        QCOMPARE(page->clientNames(), QStringList{"Bia"});
        // The other client's card, its disconnect button and its elapsed time all outlive the
        // refresh; none of them is rebuilt or reset.
        QVERIFY(bia);
        QCOMPARE(cardOf(7), bia.data());
        QVERIFY(bia->connectedSeconds() >= 5);
        QCOMPARE(bia->button("cmDisconnect"), disconnect.data());
    }

    void cardButtonsFollowTheClientsState() {
        Fixture f;
        // Copies the record so that only this client carries a forwarded port.
        QJsonObject forward = clientJson(3, "Caio", "333");
        forward.insert("port_forward", "80");
        f.add(clientJson(1, "web", "111"));
        f.add(forward);
        CmClientCard waiting(f.ctx(), 1);
        QVERIFY(waiting.button("cmAccept"));
        QVERIFY(waiting.button("cmCancel"));
        // A client named "web" is shown under a fixed title with the web tag visible, and its peer
        // id is prefixed with "ID ".
        QCOMPARE(waiting.findChild<QLabel*>("cmName")->text(), QStringLiteral("Suporte Pallisant"));
        QVERIFY(!waiting.findChild<QLabel*>("cmWebTag")->isHidden());
        QCOMPARE(waiting.findChild<QLabel*>("cmPeerId")->text(), QStringLiteral("ID 111"));
        // With the approve mode set to password, a refresh drops both accept buttons but keeps
        // cancel.
        testawait::run(f.server().setApproveMode("password"));
        testawait::run(f.server().updatePasswordModel());
        waiting.refresh();
        QCoreApplication::processEvents();
        QVERIFY(!waiting.button("cmAccept"));
        QVERIFY(!waiting.button("cmAcceptElevate"));
        QVERIFY(waiting.button("cmCancel"));
        CmClientCard portForward(f.ctx(), 3);
        // A port-forward client's card hides its permission board.
        QVERIFY(portForward.findChild<QWidget*>("cmBoard")->isHidden());
    }

    void chatMessagesAreFiledInArrivalOrder() {
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        for (int i = 1; i <= 2; ++i)
            DevcoreWindow::injectEvent("cm", text({{"name", "chat_server_mode"}, {"id", "5"}, {"text", QString("m%1").arg(i)}}));
        // Waits until the thread keyed by peer id 123 and connection 5 holds both messages.
        QTRY_VERIFY(f.chat().thread(MessageKey("123", 5)) && f.chat().thread(MessageKey("123", 5))->chatMessages.size() == 2);
        testawait::run(f.chat().receivedAll());
        const auto& messages = f.chat().thread(MessageKey("123", 5))->chatMessages;
        // The thread is stored newest first, so m2 is at index 0; the author is the client's name.
        QCOMPARE(messages[0].text, QStringLiteral("m2"));  // newest first
        QCOMPARE(messages[1].text, QStringLiteral("m1"));
        QCOMPARE(messages[1].author.name, QStringLiteral("Ana"));
        // An incoming message opens the side page and widens the frame from 300 to 700. Toggling
        // the page shrinks it back to 300 while the height stays 490.
        QVERIFY(f.chat().isShowCMSidePage());
        QCOMPARE(f.control->currentFrame.size(), QSizeF(700, 490));
        // The call is wrapped in a coroutine lambda so that testawait::run gets a task to await.
        testawait::run([](ChatModel* chat) -> QCoro::Task<> { co_await chat->toggleCMSidePage(); }(&f.chat()));
        QVERIFY(!f.chat().isShowCMSidePage());
        QCOMPARE(f.control->currentFrame.size(), QSizeF(300, 490));
    }

    void aMessageForAnotherClientRaisesItsUnreadCountOnlyWhileTyping_data() {
        QTest::addColumn<bool>("typing");
        QTest::newRow("typing in client 5's thread") << true;
        QTest::newRow("input without focus") << false;
    }
    // Client 5 is selected, and the only thing that varies is whether the input has focus when
    // client 7's message arrives.
    void aMessageForAnotherClientRaisesItsUnreadCountOnlyWhileTyping() {
        QFETCH(bool, typing);
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        f.add(clientJson(7, "Bia", "456", true));
        f.server().jumpTo(5);
        f.chat().setInputHasFocus(typing);
        f.chat().receive(7, "oi");
        testawait::run(f.chat().receivedAll());
        const Client* bia = f.server().clientOfTab("7");
        // While typing, the selection stays on client 5 and client 7 gets an unread count of 1.
        // Without focus, the selection moves to 7 and its message counts as read.
        QCOMPARE(bia->unreadChatCount->value(), typing ? 1 : 0);
        const DesktopTabState& tabs = f.server().tabController().state();
        QCOMPARE(tabs.tabs[tabs.selected].key, typing ? QStringLiteral("5") : QStringLiteral("7"));
        // The shown thread is the selected client's: what is being typed still goes to client 5.
        QCOMPARE(f.chat().currentKey().connId, typing ? 5 : 7);
        QCOMPARE(f.chat().thread(MessageKey("456", 7))->chatMessages.first().text, QStringLiteral("oi"));
        // Selecting the tab reads the messages.
        if (typing) {
            // Selecting the tab and passing it to onTabSelected brings the unread count back to 0.
            f.server().jumpTo(7);
            cm::onTabSelected(f.ctx(), "7");
            QTRY_COMPARE(bia->unreadChatCount->value(), 0);
        }
    }

    void aReconnectingPeerKeepsItsChatHistory() {
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        f.chat().receive(5, "antes");
        testawait::run(f.chat().receivedAll());
        DevcoreWindow::clearCallLog();
        // The client leaves but its card is kept ("close" is "false").
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "5"}, {"close", "false"}});
        // The same peer id comes back under a new connection id, 9.
        f.add(clientJson(9, "Ana", "123", true));
        // The single chat key is moved to connection 9 instead of a second one being made, and the
        // old message comes with it (2 messages).
        QVERIFY(f.chat().keys().size() == 1);
        QCOMPARE(f.chat().keys().first().connId, 9);
        f.chat().receive(9, "depois");
        testawait::run(f.chat().receivedAll());
        QCOMPARE(f.chat().thread(MessageKey("123", 9))->chatMessages.size(), 2);
        f.chat().changeCurrentKey(MessageKey("123", 9));
        // The text is sent trimmed, and a message of only blanks is not sent at all, so the core
        // gets one call with connection 9.
        f.chat().send("  resposta  ");
        f.chat().send("   ");
        QTRY_COMPARE(callsOf("cm_send_chat").size(), 1);
        QCOMPARE(callsOf("cm_send_chat").first(), (QJsonArray{9, "resposta"}));
    }

    // Only the time text changes once a second: the buttons stay the same widgets, the core is
    // not asked about elevation again, and a press held across the tick still clicks.
    void aPressHeldAcrossTheTickStillClicks() {
        Fixture f;
        f.add(clientJson(7, "Ana", "123456789", true));
        f.setClickTime(1000);
        CmClientCard card(f.ctx(), 7);
        card.resize(300, 490);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QPointer<QPushButton> disconnect = card.button("cmDisconnect");
        QVERIFY(disconnect);
        // The build count before the ticks, used to prove that the ticks rebuild nothing.
        const int builds = card.panelBuilds();
        DevcoreWindow::clearCallLog();
        // Three one-second steps give 3 connected seconds, shown as 00:00:03, with the same button
        // object and no elevation query.
        for (int i = 0; i < 3; ++i) f.clock.advance(1000);
        QCOMPARE(card.connectedSeconds(), 3);
        QVERIFY(card.findChild<QLabel*>("cmState")->text().endsWith("00:00:03"));
        QCOMPARE(card.button("cmDisconnect"), disconnect.data());
        QCOMPARE(card.panelBuilds(), builds);
        QVERIFY(callsOf("cm_can_elevate").isEmpty());
        // A change of what the buttons show builds them again, and asks the core again.
        f.server().setShowElevation(true);
        // Turning the elevation offer on rebuilds the panel once, and the core is asked once
        // whether it can elevate.
        QCOMPARE(card.panelBuilds(), builds + 1);
        QTRY_COMPARE(callsOf("cm_can_elevate").size(), 1);
        // Fetched again after the rebuild, and pressed before the tick and released after it.
        disconnect = card.button("cmDisconnect");
        QTest::mousePress(disconnect, Qt::LeftButton);
        f.clock.advance(1000);
        QVERIFY(card.findChild<QLabel*>("cmState")->text().endsWith("00:00:04"));
        QTest::mouseRelease(disconnect, Qt::LeftButton);
        // The release after the tick still counts as a click and closes connection 7.
        QVERIFY(f.settle([] { return !callsOf("cm_close_connection").isEmpty(); }));
        QCOMPARE(callsOf("cm_close_connection").first(), QJsonArray{7});
    }

    // An incoming voice call says that it is one and who calls, above its two answers.
    void anIncomingCallSaysWhoIsCalling() {
        Fixture f;
        // A name containing markup, to check that the caller line shows it literally.
        f.add(clientJson(7, "Ana <i>Souza</i>", "123456789", true));
        CmClientCard card(f.ctx(), 7);
        // There is no prompt before the voice-call state changes.
        QVERIFY(!card.findChild<QWidget*>("cmVoiceCallPrompt"));
        QJsonObject calling = clientJson(7, "Ana <i>Souza</i>", "123456789", true);
        calling.insert("incoming_voice_call", true);
        // The state update carries the whole client record with incoming_voice_call set.
        f.server().updateVoiceCallState({{"name", "update_voice_call_state"}, {"client", text(calling)}});
        QVERIFY(card.findChild<QWidget*>("cmVoiceCallPrompt"));
        QCOMPARE(card.findChild<QLabel*>("cmVoiceCallTitle")->text(), QStringLiteral("Incoming voice call"));
        auto* caller = card.findChild<QLabel*>("cmVoiceCallCaller");
        // The caller line is the name followed by "(ID <peer id>)", in plain text, so the tags
        // stay visible as characters.
        QCOMPARE(caller->text(), QStringLiteral("Ana <i>Souza</i> (ID 123456789)"));
        QCOMPARE(caller->textFormat(), Qt::PlainText);
        QVERIFY(card.button("cmVoiceAccept"));
        QVERIFY(card.button("cmVoiceDismiss"));
    }

    // Names a caller chooses, and paths of the peer, are shown as written: labels in plain text,
    // tooltips escaped.
    void outsideTextIsShownAsWritten_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("heading") << "<h1>Support</h1>";
        QTest::newRow("ampersand") << "a&b";
        QTest::newRow("image") << "<img src=x>";
    }
    void outsideTextIsShownAsWritten() {
        QFETCH(QString, name);
        // Renders a tooltip as Qt would, as HTML when it looks rich and as plain text otherwise,
        // then compares the visible text. Escaped markup passes, and markup left raw fails.
        auto shownAsWritten = [](const QString& tooltip, const QString& text) {
            QTextDocument doc;
            if (Qt::mightBeRichText(tooltip)) doc.setHtml(tooltip);
            else doc.setPlainText(tooltip);
            return doc.toPlainText() == text;
        };
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        page->resize(700, 490);
        page->show();
        QJsonObject client = clientJson(7, name, "123456789", true);
        // A file-transfer client, so that the page has a file log for it.
        client.insert("is_file_transfer", true);
        f.add(client);
        QTRY_VERIFY(page->tabView()->tabButton("7"));
        QLabel* tabLabel = page->tabView()->tabButton("7")->labelWidget();
        QCOMPARE(tabLabel->textFormat(), Qt::PlainText);
        // The tab label holds the name elided to 100 px, in plain text.
        QCOMPARE(tabLabel->text(), tabLabel->fontMetrics().elidedText(name, Qt::ElideRight, 100));
        auto* card = page->findChild<CmClientCard*>();
        QVERIFY(card);
        auto* title = card->findChild<QLabel*>("cmName");
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // The card title is elided to 150 px, while its tooltip still shows the full name.
        QCOMPARE(title->text(), title->fontMetrics().elidedText(name, Qt::ElideRight, 150));
        QVERIFY(shownAsWritten(title->toolTip(), name));
        // The file log of the client: a path and a rename with markup in them.
        QAbstractItemModelTester tester(page->fileLogPage()->itemModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        CmFileModel& log = *f.ffi->cmFileModel;
        // One transfer whose path ends in the name, and one rename whose new name is the name.
        log.onFileTransferLog({{"transfer", text(QJsonObject{{"connId", 7}, {"id", 1}, {"path", "C:/" + name}, {"totalSize", 10}})}});
        log.onFileTransferLog({{"rename", text(QJsonObject{{"connId", 7}, {"path", "C:/a"}, {"newName", name}})}});
        QTRY_COMPARE(page->fileLogPage()->itemModel()->rowCount(), 2);
        CmFileLogItemModel* rows = page->fileLogPage()->itemModel();
        QCOMPARE(rows->index(0).data(Qt::DisplayRole).toString(), "C:/" + name);
        QVERIFY(shownAsWritten(rows->index(0).data(Qt::ToolTipRole).toString(), "C:/" + name));
        // A rename's tooltip reads "old path -> new name".
        QVERIFY(shownAsWritten(rows->index(1).data(Qt::ToolTipRole).toString(), "C:/a -> " + name));
    }

    // Whatever selects a tab, the chat pane shows the selected client's thread: here a waiting
    // client whose tab exists is admitted by the core while the user reads another's chat.
    void theChatPaneFollowsTheSelectedClient() {
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        page->resize(700, 490);
        page->show();
        f.add(clientJson(5, "Ana", "111", true));
        // Client 7 is still waiting, so its tab exists before the core admits it.
        f.add(clientJson(7, "Bia", "222"));
        QCoreApplication::processEvents();
        f.server().jumpTo(5);
        f.chat().receive(5, "bom dia");
        testawait::run(f.chat().receivedAll());
        // The pane shows client 5's one message.
        QTRY_COMPARE(page->chatPage()->bubbleTexts().size(), 1);
        // The core admits client 7: its tab is selected again, without a click.
        f.server().addConnection({{"name", "add_connection"}, {"client", text(clientJson(7, "Bia", "222", true))}});
        const DesktopTabState& tabs = f.server().tabController().state();
        QCOMPARE(tabs.tabs[tabs.selected].key, QStringLiteral("7"));
        QTRY_COMPARE(f.chat().currentKey().connId, 7);
        // The pane switches to client 7's empty thread, and a message sent now goes to connection
        // 7.
        QVERIFY(page->chatPage()->bubbleTexts().isEmpty());
        f.chat().send("oi");
        QTRY_COMPARE(callsOf("cm_send_chat").size(), 1);
        QCOMPARE(callsOf("cm_send_chat").first(), (QJsonArray{7, "oi"}));
    }

    // A message adds one bubble below the others; the older bubbles stay as they were, also when
    // the server model changes; switching threads keeps each thread's view.
    void aMessageAddsOneBubble() {
        Fixture f;
        f.add(clientJson(5, "Ana", "111", true));
        f.add(clientJson(7, "Bia", "222", true));
        f.chat().changeCurrentKey(MessageKey("111", 5));
        ChatPage page(f.ctx(), nullptr, ChatPageType::desktopCM);
        page.resize(400, 400);
        page.show();
        // Each send adds its bubble at once, so the count is checked without waiting.
        for (int i = 0; i < 30; ++i) f.chat().send(QString("linha %1").arg(i));
        QCOMPARE(page.bubbleTexts().size(), 30);
        // QPointer and geometry let the test prove that the first bubble is neither recreated nor
        // moved.
        QPointer<ChatBubbleText> first = page.bubbleTexts().first();
        const QRect firstPlace = first->parentWidget()->geometry();
        // A server-model change in between must not rebuild the thread.
        f.server().setShowElevation(true);
        f.chat().receive(5, "resposta");
        testawait::run(f.chat().receivedAll());
        QCOMPARE(page.bubbleTexts().size(), 31);
        QCOMPARE(page.bubbleTexts().first(), first.data());
        QCOMPARE(first->parentWidget()->geometry(), firstPlace);
        QCOMPARE(page.bubbleTexts().last()->text(), QStringLiteral("resposta"));
        // Read at its end, the thread follows the new message.
        QScrollBar* bar = page.threadScroll()->verticalScrollBar();
        // Because the view was at its end, it scrolls to the bottom to show the new message.
        QTRY_COMPARE(bar->value(), bar->maximum());
        f.chat().changeCurrentKey(MessageKey("222", 7));
        // Another client's thread is empty, and switching back shows the same bubble widgets as
        // before.
        QVERIFY(page.bubbleTexts().isEmpty());
        f.chat().changeCurrentKey(MessageKey("111", 5));
        QCOMPARE(page.bubbleTexts().first(), first.data());
    }

    // One message keeps at most its first 10,000 characters, with a note in the thread, whether
    // it comes from the client or is typed here.
    void aLongMessageIsCutWithANote() {
        Fixture f;
        f.add(clientJson(5, "Ana", "111", true));
        f.chat().changeCurrentKey(MessageKey("111", 5));
        ChatPage page(f.ctx(), nullptr, ChatPageType::desktopCM);
        // Five characters over the limit.
        f.chat().receive(5, QString(ChatModel::kMaxMessageChars + 5, QChar('x')));
        testawait::run(f.chat().receivedAll());
        const MessageBody* thread = f.chat().thread(MessageKey("111", 5));
        // The thread holds a note and the message cut to the limit. Newest first, the note comes
        // first, so it sits below the message in the thread.
        QCOMPARE(thread->chatMessages.size(), 2);
        QVERIFY(thread->chatMessages.first().note);
        QCOMPARE(thread->chatMessages.at(1).text.size(), ChatModel::kMaxMessageChars);
        QCOMPARE(page.bubbleTexts().size(), 1);
        QCOMPARE(page.notes().size(), 1);
        // The note mentions the limit; here only the digits "10" are checked.
        QVERIFY(page.notes().first()->text().contains("10"));
        DevcoreWindow::clearCallLog();
        // Three times the limit goes to the core cut to the limit, and a second note is added.
        f.chat().send(QString(3 * ChatModel::kMaxMessageChars, QChar('y')));
        QTRY_COMPARE(callsOf("cm_send_chat").size(), 1);
        QCOMPARE(callsOf("cm_send_chat").first().at(1).toString().size(), ChatModel::kMaxMessageChars);
        QCOMPARE(page.notes().size(), 2);
        // A message of exactly the limit is kept whole, without a note.
        f.chat().send(QString(ChatModel::kMaxMessageChars, QChar('z')));
        QCOMPARE(page.notes().size(), 2);
    }

    // A word longer than the bubble's line (a key, a link, a pasted hash) wraps anywhere, so all
    // of it can be read inside the bubble; words that fit still wrap whole, at their blanks.
    void aLongWordWrapsInsideItsBubble_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("own");
        // 3000 characters with no blank, far wider than any bubble line.
        const QString word(3000, QChar('x'));
        QTest::newRow("from the client") << word << false;
        QTest::newRow("typed here, between words") << "chave: " + word + " fim" << true;
        QTest::newRow("words that fit") << "Poderia verificar a impressora multifuncional do segundo andar, por gentileza? "
                                           "Obrigadissimo pela compreensao." << false;
    }
    void aLongWordWrapsInsideItsBubble() {
        QFETCH(QString, message);
        QFETCH(bool, own);
        Fixture f;
        f.add(clientJson(5, "Ana", "111", true));
        f.chat().changeCurrentKey(MessageKey("111", 5));
        // In a window of the program's theme, whose text fields have a frame and padding.
        QWidget window;
        // The theme's stylesheet gives text fields a frame and padding, which the height check
        // below has to allow for.
        window.setStyleSheet(MyTheme::styleSheet(f.ctx().theme().data()));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Created with new and handed to the layout, so the window owns the page and deletes it.
        ChatPage& page = *new ChatPage(f.ctx(), nullptr, ChatPageType::desktopCM);
        layout->addWidget(&page);
        window.resize(400, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (own) {
            f.chat().send(message);
        } else {
            f.chat().receive(5, message);
            testawait::run(f.chat().receivedAll());
        }
        QCOMPARE(page.bubbleTexts().size(), 1);
        ChatBubbleText* text = page.bubbleTexts().first();
        QWidget* bubble = text->parentWidget();
        // The bubble is at most 70% of the viewport's width, plus 1 px for rounding, and the text
        // lies inside it.
        QVERIFY(bubble->width() <= page.threadScroll()->viewport()->width() * 0.7 + 1);
        QVERIFY(bubble->rect().contains(text->geometry()));
        // The text as the bubble lays it out: word by word, and anywhere inside a word longer than
        // the line. Its height is what that takes at the bubble's width, every line in view.
        QTextDocument laidOut;
        // A reference layout with the same font and wrap mode at the text widget's width, and no
        // margin.
        laidOut.setDocumentMargin(0);
        laidOut.setDefaultFont(text->font());
        QTextOption wrap = laidOut.defaultTextOption();
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        laidOut.setDefaultTextOption(wrap);
        laidOut.setPlainText(message);
        laidOut.setTextWidth(text->width());
        // More than 1.5 line spacings means the text wraps to several lines.
        QVERIFY(laidOut.size().height() > 1.5 * QFontMetricsF(text->font()).lineSpacing());  // several lines
        // The widget's height matches the reference within 2 px, so every line is in view without
        // inner scrolling.
        QVERIFY2(qAbs(text->height() - laidOut.size().height()) <= 2,
                 qPrintable(QStringLiteral("%1 against %2").arg(text->height()).arg(laidOut.size().height())));
        QVERIFY(bubble->height() >= text->geometry().bottom());
        // The widget lays it out so too: on the whole width, nothing below its bottom.
        QCOMPARE(text->viewport()->geometry(), text->rect());
        QTRY_VERIFY(text->document()->size().height() <= text->height() + 1);
        // The wheel over a long message moves the thread.
        QScrollBar* bar = page.threadScroll()->verticalScrollBar();
        // Only when the thread can scroll. The wheel is sent to the child under the text's centre,
        // 120 units upward, and the thread's bar must move up.
        if (bar->maximum() > 0) {
            const int before = bar->value();
            QWidget* under = text->childAt(text->rect().center());
            QVERIFY(under);
            const QPointF at = under->mapFrom(text, QPointF(text->rect().center()));
            QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(under, &wheel);
            QTRY_VERIFY(bar->value() < before);
        }
    }

    // Each tab shows its connection id as a tooltip on the tab itself, where the pointer rests.
    void theTabShowsTheConnectionIdWhenHovered() {
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        page->resize(300, 490);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        f.add(clientJson(7, "Ana", "123456789", true));
        QTRY_VERIFY(page->tabView()->tabButton("7"));
        DesktopTabButton* tab = page->tabView()->tabButton("7");
        QTRY_VERIFY(tab->isVisible());
        // Nothing covers the tab's centre, so the pointer reaches the tab itself and its tooltip.
        QCOMPARE(tab->childAt(tab->rect().center()), nullptr);  // the content lets the pointer through
        QTest::mouseMove(tab, tab->rect().center());
        QTRY_VERIFY(QToolTip::isVisible());
        QTextDocument doc;
        // The tooltip may be rich text, so it is compared by its visible text, which is the
        // connection id.
        doc.setHtml(QToolTip::text());
        QCOMPARE(doc.toPlainText(), QStringLiteral("7"));
        // Moving the pointer away hides the tooltip.
        QTest::mouseMove(page.get(), QPoint(150, 400));
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    // When the application becomes active again, the block flag is tested anew (unless remote
    // changes of the connection manager are allowed).
    void theBlockFlagIsTestedWhenTheApplicationResumes_data() {
        QTest::addColumn<QString>("allowRemote");
        QTest::addColumn<bool>("tested");
        // An empty value leaves remote changes disallowed, and "Y" allows them.
        QTest::newRow("remote changes not allowed") << "" << true;
        QTest::newRow("remote changes allowed") << "Y" << false;
    }
    void theBlockFlagIsTestedWhenTheApplicationResumes() {
        QFETCH(QString, allowRemote);
        QFETCH(bool, tested);
        Fixture f;
        testawait::run(f.window.core().mainSetLocalOption("allow-remote-cm-modification", allowRemote));
        DesktopServerPage page(&f.ctx());
        DevcoreWindow::clearCallLog();
        // Emitting the signal stands in for the application becoming active again.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        // Waits for the mouse-time read when a test is expected; otherwise it returns at once.
        QVERIFY(f.settle([&] { return !tested || !callsOf("main_get_mouse_time").isEmpty(); }));
        QCOMPARE(!callsOf("main_check_mouse_time").isEmpty(), tested);
    }

    void layoutKeepsThePage300Wide_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("side");
        // Each row gives the window width, the expected page width and the side width. The side
        // takes up to 400 and the page the rest up to 300. At 240 the row expects a 300 page with
        // no side.
        QTest::newRow("690") << 690 << 290 << 400;
        QTest::newRow("700") << 700 << 300 << 400;
        QTest::newRow("345") << 345 << 300 << 45;
        QTest::newRow("300") << 300 << 300 << 0;
        QTest::newRow("280") << 280 << 280 << 0;
        QTest::newRow("240") << 240 << 300 << 0;
    }
    void layoutKeepsThePage300Wide() {
        QFETCH(int, width);
        QFETCH(int, page);
        QFETCH(int, side);
        const cm::Layout l = cm::layoutFor(width);
        QCOMPARE(l.pageWidth, page);
        QCOMPARE(l.sideWidth, side);
    }

    void closeRulesWithOneAndTwoClients() {
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        // With no clients, the page shows its waiting state.
        QVERIFY(page->showsWaiting());
        f.add(clientJson(5, "Ana", "123", true));
        f.add(clientJson(7, "Bia", "456", true));
        QTRY_VERIFY(!page->showsWaiting());
        // Names are listed in the order the clients were added.
        QCOMPARE(page->clientNames(), (QStringList{"Ana", "Bia"}));
        f.control->calls.clear();
        // Closing one of two clients does not close the window.
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "5"}, {"close", "true"}});
        QVERIFY(!f.control->calls.contains("close"));
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "7"}, {"close", "true"}});
        // The close request ends the connections, then the window goes.
        QTRY_VERIFY(!f.control->preventClose);
        // Two close calls: the request and then the close itself.
        QCOMPARE(f.control->callsOf("close").size(), 2);
    }

    void theWindowSitsInsideTheScreensTopRightCorner() {
        // The frame's right edge meets the screen's right edge at its top: 0 + 1920 − 300 = 1620
        // at y 0, and 1920 + 1280 − 700 = 2500 at y 24.
        QCOMPARE(CmWindow::topRightFrame(QRect(0, 0, 1920, 1040), 300, 490), QRectF(1620, 0, 300, 490));
        QCOMPARE(CmWindow::topRightFrame(QRect(1920, 24, 1280, 776), 700, 490), QRectF(2500, 24, 700, 490));
    }

    void theCompatibleModeKeepsTheSystemTitleBar_data() {
        QTest::addColumn<bool>("compatible");
        QTest::newRow("compatible mode") << true;
        QTest::newRow("own title bar") << false;
    }
    void theCompatibleModeKeepsTheSystemTitleBar() {
        QFETCH(bool, compatible);
        Fixture f;
        // The mode is applied on the next show, and the own title bar hides the system one.
        f.ctx().cmWindow().setCompatibleUiMode(compatible);
        f.ctx().cmWindow().showCmWindow(true);
        QCOMPARE(f.control->titleBarHidden, !compatible);
    }

    void closingTheWindowEndsEveryConnectionFirst() {
        Fixture f;
        auto page = std::make_unique<DesktopServerPage>(&f.ctx());
        f.add(clientJson(5, "Ana", "123", true));
        f.add(clientJson(7, "Bia", "456", true));
        // While clients are connected, the window prevents closing.
        QVERIFY(f.control->preventClose);
        DevcoreWindow::clearCallLog();
        f.control->calls.clear();
        // Closing asks the core to end each of the two connections before the close is allowed.
        f.ctx().cmWindow().close();
        QTRY_VERIFY(!f.control->preventClose);
        QCOMPARE(callsOf("cm_close_connection").size(), 2);
        QCOMPARE(f.control->callsOf("close").size(), 2);  // the request, then the close itself
    }

    void closeOfTheLastDisconnectedClientClosesTheWindow() {
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        f.setClickTime(1000);
        auto remove = reinterpret_cast<devcore_remove_client_fn>(DevcoreWindow::library().resolve(DEVCORE_REMOVE_CLIENT));
        // Disconnects the only client, which leaves its card with a close button and a hidden
        // board.
        QVERIFY(remove(5, 0) >= 1);
        QTRY_VERIFY(f.server().clientOfTab("5")->disconnected);
        CmClientCard card(f.ctx(), 5);
        QVERIFY(card.button("cmClose"));
        QVERIFY(card.findChild<QWidget*>("cmBoard")->isHidden());
        f.control->calls.clear();
        // Removing the last disconnected client calls the core once and closes the window once.
        QVERIFY(f.run(cm::removeDisconnected(&f.ctx(), 5)));
        QCOMPARE(callsOf("cm_remove_disconnected_connection").size(), 1);
        QCOMPARE(f.control->callsOf("close").size(), 1);
    }

    void chatTextIsPlainWithWebLinksOnly_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("html");
        // The rows cover four cases. Markup is escaped. An https link becomes an anchor, with the
        // trailing period left outside. Other schemes stay plain text. A double quote ends the
        // link and is escaped after it.
        QTest::newRow("markup is escaped") << "<b>oi</b> & <img src=x>" << "&lt;b&gt;oi&lt;/b&gt; &amp; &lt;img src=x&gt;";
        QTest::newRow("https link") << "veja https://pallisant.com/a?b=1." << "veja <a href=\"https://pallisant.com/a?b=1\">https://pallisant.com/a?b=1</a>.";
        QTest::newRow("other schemes stay text") << "javascript:alert(1) file:///etc/passwd" << "javascript:alert(1) file:///etc/passwd";
        QTest::newRow("a quote cannot leave the link") << "http://a.b/\"onclick=x" << "<a href=\"http://a.b/\">http://a.b/</a>&quot;onclick=x";
    }
    void chatTextIsPlainWithWebLinksOnly() {
        QFETCH(QString, input);
        QFETCH(QString, html);
        QCOMPARE(chatTextToHtml(input), html);
    }

    void chatTimes() {
        // The hour has no leading zero, and the minutes always have two digits.
        QCOMPARE(chatTimeText(QTime(9, 5)), QStringLiteral("9:05"));
        QCOMPARE(chatTimeText(QTime(14, 30)), QStringLiteral("14:30"));
    }

    void enterSendsAndEmptyEnterDoesNothing() {
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        f.chat().changeCurrentKey(MessageKey("123", 5));
        ChatPage page(f.ctx(), nullptr, ChatPageType::desktopCM);
        page.resize(400, 400);
        page.show();
        // Return on an empty input sends nothing; only the later message makes a bubble.
        QTest::keyClick(page.input(), Qt::Key_Return);
        QVERIFY(page.input()->toPlainText().isEmpty());
        QTest::keyClicks(page.input(), "ola");
        QTest::keyClick(page.input(), Qt::Key_Return);
        QVERIFY(page.input()->toPlainText().isEmpty());
        QCOMPARE(f.chat().thread(MessageKey("123", 5))->chatMessages.first().text, QStringLiteral("ola"));
        QCOMPARE(page.bubbleTexts().size(), 1);
        // The first message also brings a date separator above it.
        QCOMPARE(page.dateSeparators().size(), 1);
    }

    // A message typed after the client left is not swallowed: it joins the thread as any message
    // typed here and goes to the core for the thread's connection, and below it the thread says
    // that the client has left. A client still there gets no such line.
    void aMessageTypedAfterTheClientLeftStaysWithALine_data() {
        QTest::addColumn<QString>("close");  // how the client leaves; none: it stays
        // A null string means the client stays; "false" keeps its card and "true" closes it.
        QTest::newRow("client still there") << QString();
        QTest::newRow("client left, its card kept") << "false";
        QTest::newRow("client left, its card closed") << "true";
    }
    void aMessageTypedAfterTheClientLeftStaysWithALine() {
        QFETCH(QString, close);
        // Only a null QString counts as staying, which is why the first row uses QString() rather
        // than an empty literal.
        const bool left = !close.isNull();
        Fixture f;
        f.add(clientJson(5, "Ana", "123", true));
        // The second client keeps the window open when the first client's card closes.
        f.add(clientJson(7, "Bia", "456", true));  // keeps the window when Ana's card closes
        f.chat().changeCurrentKey(MessageKey("123", 5));
        ChatPage page(f.ctx(), nullptr, ChatPageType::desktopCM);
        page.resize(400, 400);
        page.show();
        if (left) f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "5"}, {"close", close}});
        DevcoreWindow::clearCallLog();
        QTest::keyClicks(page.input(), "ainda ai?");
        QTest::keyClick(page.input(), Qt::Key_Return);
        QVERIFY(page.input()->toPlainText().isEmpty());
        const MessageBody* thread = f.chat().thread(MessageKey("123", 5));
        QVERIFY(thread);
        // Once the client has left, a note joins the thread above the typed message (newest
        // first), in addition to the message itself.
        QCOMPARE(thread->chatMessages.size(), left ? 2 : 1);  // newest first
        QCOMPARE(thread->chatMessages.last().text, QStringLiteral("ainda ai?"));
        QCOMPARE(page.bubbleTexts().size(), 1);
        QCOMPARE(page.notes().size(), left ? 1 : 0);
        if (left) {
            QVERIFY(thread->chatMessages.first().note);
            QCOMPARE(page.notes().first()->text(), QStringLiteral("The client has left: the message above was not delivered."));
            QVERIFY(page.notes().first()->parentWidget()->isVisible());
        }
        QTRY_COMPARE(callsOf("cm_send_chat").size(), 1);
        // The message still goes to the core for connection 5, even after the client has left.
        QCOMPARE(callsOf("cm_send_chat").first(), (QJsonArray{5, "ainda ai?"}));
    }

    void aScriptedTechnicianConnectsChatsCallsAndIsRefused() {
        Fixture f;
        auto act = reinterpret_cast<devcore_technician_fn>(DevcoreWindow::library().resolve(DEVCORE_TECHNICIAN));
        QVERIFY(act);
        // A scripted connect returns 1 or more. With no peer id given, the core supplies one.
        QVERIFY(act(R"({"action":"connect","client":{"id":12,"name":"Suporte","authorized":true}})") >= 1);
        QTRY_VERIFY(f.server().clientOfTab("12"));
        QCOMPARE(f.server().clientOfTab("12")->peerId, QStringLiteral("123456789"));
        QVERIFY(act(R"({"action":"chat","id":12,"text":"bom dia"})") >= 1);
        QTRY_VERIFY(f.chat().thread(MessageKey("123456789", 12)));
        QCOMPARE(f.chat().thread(MessageKey("123456789", 12))->chatMessages.first().text, QStringLiteral("bom dia"));
        QVERIFY(act(R"({"action":"voice_call","id":12,"state":"incoming"})") >= 1);
        QTRY_VERIFY(f.server().clientOfTab("12")->incomingVoiceCall);
        QTRY_COMPARE(f.chat().voiceCallStatus.value(), VoiceCallStatus::incoming);
        // An unknown client id and an unknown action are both refused with -1.
        QCOMPARE(act(R"({"action":"voice_call","id":99,"state":"incoming"})"), -1);
        QCOMPARE(act(R"({"action":"dance"})"), -1);
        f.setClickTime(1000);
        // The first clipboard switch is taken and turns the clipboard off.
        QVERIFY(f.run(cm::switchPermission(&f.ctx(), 12, "clipboard")));
        QVERIFY(!f.server().clientOfTab("12")->clipboard);
        // Without "on", the refusal switches on (the call returns 0). The next switch is refused
        // and the clipboard stays off.
        QCOMPARE(act(R"({"action":"refuse_permissions"})"), 0);
        QVERIFY(!f.run(cm::switchPermission(&f.ctx(), 12, "clipboard")));
        QVERIFY(!f.server().clientOfTab("12")->clipboard);
        // A disconnect with "close" false keeps the client, which is marked disconnected.
        QVERIFY(act(R"({"action":"disconnect","id":12,"close":false})") >= 1);
        QTRY_VERIFY(f.server().clientOfTab("12")->disconnected);
    }

    // A technician sends a folder: one list of every file, then each file's progress and end;
    // the client's log ends with one finished row per file. Leaving stops the sending.
    void aTechnicianSendsAFolder() {
        Fixture f;
        auto act = reinterpret_cast<devcore_technician_fn>(DevcoreWindow::library().resolve(DEVCORE_TECHNICIAN));
        QVERIFY(act(R"({"action":"connect","client":{"id":3,"name":"Arquivos","authorized":true,"is_file_transfer":true}})") >= 1);
        QTRY_VERIFY(f.server().clientOfTab("3"));
        // A folder with no such client, or with zero files, is refused with -1.
        QCOMPARE(act(R"({"action":"send_folder","id":9,"files":5})"), -1);  // no such client
        QCOMPARE(act(R"({"action":"send_folder","id":3,"files":0})"), -1);
        // 40 files of 100 bytes each.
        QVERIFY(act(R"({"action":"send_folder","id":3,"files":40,"size":100,"pace":4000,"path":"C:/f"})") >= 0);
        const CmFileModel& log = *f.ffi->cmFileModel;
        // True once connection 3's log holds exactly 40 rows, every one of them done.
        auto finished = [&log] {
            const CmFileLogTable* t = log.jobTable(3);
            return t && t->size() == 40 &&
                   std::all_of(t->begin(), t->end(), [](const CmFileLog& r) { return r.state == JobState::done; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(finished(), 15000);
        // The 40th row is named file0040.txt under the given path, with all 100 bytes finished.
        QCOMPARE(log.jobTable(3)->at(39).path, QStringLiteral("C:/f/file0040.txt"));
        QCOMPARE(log.jobTable(3)->at(39).finishedSize, 100);
        // A client that leaves stops its folder half way.
        LogCapture lines;
        QVERIFY(act(R"({"action":"send_folder","id":3,"files":2000,"size":100,"pace":50,"path":"C:/g"})") >= 0);
        // The second folder's 2000 rows join the 40 already listed before the disconnect.
        QTRY_VERIFY(log.jobTable(3)->size() == 2040);
        QVERIFY(act(R"({"action":"disconnect","id":3,"close":false})") >= 1);
        // The stop line shows that leaving ended the sending part way through.
        QTRY_VERIFY(!lines.linesStartingWith("[devcore] the technician's folder transfer stopped").isEmpty());
        // The core's log line comes from its own thread: the window handles the event after it.
        QTRY_VERIFY(f.server().clientOfTab("3")->disconnected);
    }

    void aTechnicianInAnotherProcessReachesTheConnectionManager() {
        const QString probe = QCoreApplication::applicationDirPath() + "/kestrine-probe";
        // Skipped when the probe has not been built beside the tests.
        if (!QFile::exists(probe)) QSKIP("kestrine-probe is built beside the tests by the full build");
        Fixture f;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child process is pointed at this core's state directory, and the call-log variable
        // is removed from its environment.
        env.insert("KESTRINE_DEVCORE_DIR", DevcoreWindow::stateDir());
        env.remove("KESTRINE_DEVCORE_CALL_LOG");
        process.setProcessEnvironment(env);
        process.start(probe, {"technician", R"({"action":"connect","client":{"id":21,"name":"Suporte TI"}})"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 0);
        // The probe prints "taken", and the client it connects appears in this window's model.
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QStringLiteral("taken"));
        QTRY_VERIFY_WITH_TIMEOUT(f.server().clientOfTab("21"), 10000);
        QCOMPARE(f.server().clientOfTab("21")->name, QStringLiteral("Suporte TI"));
        // Input that is not JSON makes the probe exit with 1.
        process.start(probe, {"technician", "not json"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        // A step the core refuses says why.
        process.start(probe, {"technician", R"({"action":"voice_call","id":99,"state":"incoming"})"});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains("refused: no client 99"));
    }

    void audioInputDefaultEntry() {
        Fixture f;
        // An empty device list and an empty current device, given as a JSON string.
        DevcoreWindow::scriptAnswer("main_get_sound_inputs", "[]");
        DevcoreWindow::scriptAnswer("get_voice_call_input_device", "\"\"");
        const AudioDevicesInfo info = testawait::run(AudioInput::getDevicesInfo(&f.ctx(), true, true));
        // The list holds only the default entry, which is also the current device.
        QCOMPARE(info.devices, QStringList{AudioInput::getDefault()});
        QCOMPARE(info.current, AudioInput::getDefault());
        DevcoreWindow::clearCallLog();
        testawait::run(AudioInput::setDevice(&f.ctx(), AudioInput::getDefault(), true, true));
        // Choosing the default sends true and an empty device name to the core.
        QCOMPARE(callsOf("set_voice_call_input_device").first(), (QJsonArray{true, ""}));
    }

    void screenshots() {
        const QString dir = qEnvironmentVariable("PALLISANT_SCREENSHOT_DIR");
        // Skipped unless the environment variable names a folder.
        if (dir.isEmpty()) QSKIP("PALLISANT_SCREENSHOT_DIR is not set");
        // A fresh fixture per theme; files are named cm_<step>_<theme>.png.
        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            const QString theme = mode == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
            Fixture f;
            f.ctx().theme().setMode(mode);
            QWidget top;
            auto* layout = new QVBoxLayout(&top);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* page = new DesktopServerPage(&f.ctx(), &top);
            layout->addWidget(page);
            top.resize(300, 490);
            top.show();
            auto shoot = [&](const QString& name) {
                // Five passes of queued events let the layout settle before the grab.
                for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
                QVERIFY(top.grab().save(QDir(dir).filePath("cm_" + name + "_" + theme + ".png")));
            };
            shoot("waiting");
            f.add(clientJson(5, "Ana Souza", "184203577"));
            shoot("one_waiting");
            f.setClickTime(1000);
            QVERIFY(f.run(cm::accept(&f.ctx(), 5, false)));
            QTRY_VERIFY(f.server().clientOfTab("5")->authorized);
            // 65 seconds, so the connected time shows more than a minute.
            f.clock.advance(65'000);
            shoot("one_accepted");
            f.add(clientJson(7, "web", "902114388"));
            shoot("two");
            f.server().jumpTo(5);
            // Widened to 700 with the side page open, so the chat shows beside the page.
            top.resize(700, 490);
            f.chat().changeCurrentKey(MessageKey("184203577", 5));
            testawait::run([](ChatModel* chat) -> QCoro::Task<> { co_await chat->toggleCMSidePage(); }(&f.chat()));
            f.chat().receive(5, "Olá! Vou verificar a impressora. Veja https://pallisant.com/ajuda?t=1 e <b>não</b> javascript:alert(1)");
            testawait::run(f.chat().receivedAll());
            f.chat().send("Pode seguir, obrigado.");
            f.chat().receive(5, QString("Uma mensagem longa que ocupa várias linhas para mostrar a quebra de texto na bolha ").repeated(3));
            testawait::run(f.chat().receivedAll());
            shoot("chat");
        }
    }
};

QTEST_MAIN(TestConnectionManager)
#include "test_connection_manager.moc"
