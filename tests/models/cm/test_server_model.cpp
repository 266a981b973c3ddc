// ServerModel on the development core: strict client records, the connection-manager tick with
// its empty-tick count, client arrival and removal, the password model's "-" rules and length
// change, and the auto-minimise timer. Ticks are run by hand on a manual clock.
#include "await_task.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "log_capture.h"

#include "../../../devcore/devcore_control.h"
#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/cm/cm_window.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QSignalSpy>
#include <QTest>
#include <limits>

namespace {

// Builds a client record with all seventeen keys the strict parser asks for. Only id, name, peer
// id and authorized vary, and every other field has a fixed value of the right JSON type, so a
// test that drops or retypes one key knows the rest are valid.
QJsonObject clientJson(qint64 id, const QString& name, const QString& peerId, bool authorized = false) {
    return QJsonObject{{"id", id},          {"authorized", authorized}, {"is_file_transfer", false}, {"port_forward", ""},
                       {"name", name},      {"peer_id", peerId},        {"keyboard", true},          {"clipboard", true},
                       {"audio", true},     {"file", true},             {"restart", true},           {"recording", false},
                       {"block_input", false}, {"disconnected", false}, {"from_switch", false},      {"in_voice_call", false},
                       {"incoming_voice_call", false}};
}

// Compact JSON text of an object. Events and the core's add-client call carry the client as text,
// not as a nested JSON object.
QString text(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// The JSON text of a JSON string holding the given text.
QByteArray jsonString(const QString& value) {
    // QJsonDocument holds only an object or an array, so the string goes into a one-element array
    // and the surrounding brackets are cut off. For example, ab"c becomes ["ab\"c"], which leaves
    // "ab\"c", quotes and escapes included.
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// True when any captured line starts with the prefix. Tests match on prefixes because the tail of
// each message carries error details.
bool logged(const LogCapture& log, const QString& prefix) { return !log.linesStartingWith(prefix).isEmpty(); }

// Shapes an event the way the model receives it: the name add_connection, with the client given as
// JSON text under "client".
QJsonObject addEvent(const QJsonObject& client) { return {{"name", "add_connection"}, {"client", text(client)}}; }

// Looks up the add-client entry of the development core library on each call and passes it the
// client text. If the symbol cannot be resolved it returns -2, so the callers' checks of >= 0 or
// >= 1 fail instead of calling through a null pointer.
int addCoreClient(const QJsonObject& client) {
    auto fn = reinterpret_cast<devcore_add_client_fn>(DevcoreWindow::library().resolve(DEVCORE_ADD_CLIENT));
    return fn ? fn(text(client).toUtf8().constData()) : -2;
}

// Names in the model's list order, so comparisons check order as well as membership.
QStringList names(const ServerModel& m) {
    QStringList out;
    for (const Client& c : m.clients()) out << c.name;
    return out;
}

// A connection-manager window (or a main window) on the development core with a manual clock,
// a fake window control and one model bundle. The first tick after start is switched off so
// that every tick of a test is one the test runs.
struct Fixture {
    // The clock is set and the control attached before FFI is created. The calls made while
    // showing the window are then cleared, so every hide, close or minimise a test counts comes
    // from the model.
    explicit Fixture(DesktopType type = DesktopType::cm) : window(type) {
        DevcoreWindow::scriptAnswer("option_synced", "false");
        window.ctx().setClock(&clock);
        control = std::make_shared<FakeWindowControl>();
        window.ctx().cmWindow().setControl(control);
        window.ctx().cmWindow().showCmWindow(true);
        control->calls.clear();
        ffi = std::make_unique<FFI>(window.ctx());
    }
    // The model under test, owned by the FFI bundle.
    ServerModel& server() { return *ffi->serverModel; }
    // Runs one tick task to completion before returning, so the assertions that follow see the
    // finished tick.
    void tick() { testawait::run(server().tick()); }

    // Members are built in declaration order: the clock exists before the window that points to
    // it. They are destroyed in reverse, so the FFI bundle goes first and the clock last.
    ManualClock clock;
    DevcoreWindow window;
    std::shared_ptr<FakeWindowControl> control;
    // Held by pointer so it can be built in the constructor body, after the context already has
    // its clock and control.
    std::unique_ptr<FFI> ffi;
};

}  // namespace

class TestServerModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Client::fromJson rejects a record when any one key is missing or has the wrong JSON type,
    // and when the id is fractional. type() comes from two fields: a false is_file_transfer with
    // an empty port_forward gives remote, a true is_file_transfer gives file, and a port_forward
    // of "80" gives portForward.
    void clientRecordNeedsEverySeventeenKey() {
        const QJsonObject full = clientJson(7, "Ana", "123456789", true);
        // Guards the helper: if it lost a key, the loop below would silently test one key fewer.
        QCOMPARE(full.size(), 17);
        const auto client = Client::fromJson(full);
        QVERIFY(client);
        QCOMPARE(client->id, 7);
        QCOMPARE(client->peerId, QStringLiteral("123456789"));
        QVERIFY(client->authorized && client->keyboard && !client->recording);
        QCOMPARE(client->type(), ClientType::remote);
        for (const QString& key : full.keys()) {
            QJsonObject missing = full;
            missing.remove(key);
            QVERIFY2(!Client::fromJson(missing), qPrintable(key));
            QJsonObject wrongType = full;
            // Every string value is replaced by the number 1 and every other value by the string
            // "1", so booleans and the numeric id both get a string.
            wrongType.insert(key, full.value(key).isString() ? QJsonValue(1) : QJsonValue("1"));
            QVERIFY2(!Client::fromJson(wrongType), qPrintable(key));
        }
        QJsonObject fractional = full;
        fractional.insert("id", 1.5);
        QVERIFY(!Client::fromJson(fractional));
        QJsonObject file = full;
        file.insert("is_file_transfer", true);
        QCOMPARE(Client::fromJson(file)->type(), ClientType::file);
        QJsonObject forward = full;
        forward.insert("port_forward", "80");
        QCOMPARE(Client::fromJson(forward)->type(), ClientType::portForward);
    }

    // An id passes only if it is a whole number inside the qint64 range. 2^63 is one past the
    // largest qint64 and is rejected, while -2^63 is exactly the smallest and is accepted. 2^53
    // must come back unchanged.
    void clientIdMustBeAnIntegerInRange_data() {
        QTest::addColumn<double>("id");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1e19") << 1e19 << false;
        QTest::newRow("-1e19") << -1e19 << false;
        QTest::newRow("2^63") << 9223372036854775808.0 << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("fraction") << 2.5 << false;
        QTest::newRow("-2^63") << -9223372036854775808.0 << true;
        QTest::newRow("2^53") << 9007199254740992.0 << true;
        QTest::newRow("zero") << 0.0 << true;
    }
    void clientIdMustBeAnIntegerInRange() {
        QFETCH(double, id);
        QFETCH(bool, accepted);
        QJsonObject json = clientJson(1, "Ana", "111");
        json.insert("id", id);
        QString error;
        const auto client = Client::fromJson(json, &error);
        QCOMPARE(bool(client), accepted);
        // Accepted ids must convert back to the same double. Rejected ones must leave an error
        // that starts with the quoted key name.
        if (client) QCOMPARE(double(client->id), id);
        else QVERIFY(error.startsWith(QStringLiteral("\"id\" is")));
    }

    // The core's list holds id 1 twice. The first entry wins ("Ana", not "Ana again"), so four
    // entries give three clients and three tabs.
    void aRepeatedIdInTheCoresListKeepsOneEntry() {
        Fixture f;
        const QString list = QString::fromUtf8(QJsonDocument(QJsonArray{clientJson(1, "Ana", "111"), clientJson(2, "Bia", "222"),
                                                                        clientJson(1, "Ana again", "111"), clientJson(3, "Caio", "333")})
                                                   .toJson(QJsonDocument::Compact));
        // The core answers with a JSON string whose content is the list's JSON text, hence the
        // extra quoting.
        DevcoreWindow::scriptAnswer("cm_get_clients_state", jsonString(list).constData());
        testawait::run(f.server().updateClientState());
        QCOMPARE(names(f.server()), QStringList({"Ana", "Bia", "Caio"}));
        QCOMPARE(f.server().tabController().length(), 3);
        // The clients and the tabs stay in step: removing one takes its own tab.
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "2"}, {"close", "true"}});
        QCOMPARE(names(f.server()), QStringList({"Ana", "Caio"}));
        QStringList keys;
        for (const TabInfo& tab : f.server().tabController().state().tabs) keys << tab.key;
        QCOMPARE(keys, QStringList({"1", "3"}));
    }

    void emptyTicksCloseOnTheThirteenth_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("closed");
        QTest::newRow("12 empty ticks") << 12 << false;
        QTest::newRow("13 empty ticks") << 13 << true;
    }
    // Counts empty ticks from zero, with no client at any point: twelve leave the window open and
    // the thirteenth closes it exactly once.
    void emptyTicksCloseOnTheThirteenth() {
        QFETCH(int, ticks);
        QFETCH(bool, closed);
        Fixture f;
        for (int i = 0; i < ticks; ++i) f.tick();
        // Each empty tick adds one, so the count equals the number of ticks run.
        QCOMPARE(f.server().emptyClientTicks, ticks);
        QCOMPARE(f.control->callsOf("close").size(), closed ? 1 : 0);
        // Hidden on the first empty tick; later hides see it hidden already.
        QCOMPARE(f.control->callsOf("hide").size(), 1);
    }

    void aTickWithClientsStartsTheCountAgain() {
        Fixture f;
        // The model must listen for core events first, or it would not hear the add_connection
        // that follows.
        testawait::run(f.ffi->ffiModel->updateEventListener(f.ffi->sessionIdText(), QString()));
        // Twelve empty ticks: one short of closing.
        for (int i = 0; i < 12; ++i) f.tick();
        QVERIFY(addCoreClient(clientJson(1, "Ana", "111")) >= 1);
        QTRY_COMPARE(f.server().clients().size(), 1);
        f.tick();
        // A tick that finds a client sets the count back to zero. Without that reset, the count
        // would already stand at twelve, and the later close would happen after a single further
        // empty tick.
        QCOMPARE(f.server().emptyClientTicks, 0);
        testawait::run(f.server().closeAll());
        QVERIFY(f.server().clients().isEmpty());
        for (int i = 0; i < 13; ++i) f.tick();
        // After closeAll empties the list, thirteen further empty ticks close the window once,
        // counting again from zero.
        QCOMPARE(f.control->callsOf("close").size(), 1);
    }

    // No event listener is set, so the model misses the core's new client.
    void aMismatchingTickRefreshesWithoutCounting() {
        Fixture f;
        f.tick();
        QCOMPARE(f.server().emptyClientTicks, 1);
        // The core holds a client the model has not heard of (its event was not listened to).
        QVERIFY(addCoreClient(clientJson(4, "Bia", "222")) >= 0);
        LogCapture log;
        // The tick sees that the core and the model disagree. It logs the mismatch, leaves the
        // empty count at 1 and reloads the list from the core. The reload finishes after the tick,
        // which is why QTRY is used below.
        f.tick();
        QCOMPARE(f.server().emptyClientTicks, 1);
        QVERIFY(logged(log, "clients not match!"));
        QTRY_COMPARE(names(f.server()), QStringList{"Bia"});
        QCOMPARE(f.server().tabController().length(), 1);
    }

    // Two ticks started before either is awaited add only one between them for the same empty
    // state. A later tick then counts normally, reaching 2.
    void overlappingTicksCountOneEmptyStateOnce() {
        Fixture f;
        auto first = f.server().tick();
        auto second = f.server().tick();
        testawait::run(std::move(first));
        testawait::run(std::move(second));
        QCOMPARE(f.server().emptyClientTicks, 1);
        f.tick();
        QCOMPARE(f.server().emptyClientTicks, 2);
    }

    void aListedClientIsOnlyMarkedAuthorized_data() {
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<bool>("notified");
        QTest::newRow("again waiting: nothing changes") << false << false;
        QTest::newRow("now admitted: marked, other fields kept") << true << true;
    }
    // A second add_connection for an id already listed takes only its authorized flag; the new
    // name is ignored. If the flag is still false nothing changes and no signal is sent. If it is
    // true, the client is marked and changed is emitted. Either way, one tab remains.
    void aListedClientIsOnlyMarkedAuthorized() {
        QFETCH(bool, authorized);
        QFETCH(bool, notified);
        Fixture f;
        f.server().addConnection(addEvent(clientJson(5, "Ana", "111")));
        QSignalSpy changed(&f.server(), &ServerModel::changed);
        f.server().addConnection(addEvent(clientJson(5, "Renamed", "111", authorized)));
        QCOMPARE(names(f.server()), QStringList{"Ana"});
        QCOMPARE(f.server().clients().first().authorized, authorized);
        QCOMPARE(changed.size() > 0, notified);
        QCOMPARE(f.server().tabController().length(), 1);
    }

    // Peer AAA has a disconnected client 1 and a live client 2, and peer BBB has a disconnected
    // client 3. A close value of "false" or "no" keeps the client listed as disconnected.
    void aNewConnectionReplacesThePeersFirstDisconnectedClient() {
        Fixture f;
        f.server().addConnection(addEvent(clientJson(1, "old-a", "AAA", true)));
        f.server().addConnection(addEvent(clientJson(2, "live-a", "AAA", true)));
        f.server().addConnection(addEvent(clientJson(3, "old-b", "BBB", true)));
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "1"}, {"close", "false"}});
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "3"}, {"close", "no"}});
        QVERIFY(f.server().clients()[0].disconnected);
        QCOMPARE(names(f.server()), QStringList({"old-a", "live-a", "old-b"}));
        f.server().addConnection(addEvent(clientJson(4, "new-a", "AAA")));
        // The new client for AAA removes that peer's first disconnected entry (old-a) and is
        // appended at the end. live-a and the other peer's old-b stay: [old-a, live-a, old-b]
        // becomes [live-a, old-b, new-a].
        QCOMPARE(names(f.server()), QStringList({"live-a", "old-b", "new-a"}));
        QCOMPARE(f.server().tabController().length(), 3);
        // The first tab is live-a's, so the dropped client's tab went with it.
        QCOMPARE(f.server().tabController().state().tabs.first().key, QStringLiteral("2"));
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "2"}, {"close", "true"}});
        QCOMPARE(names(f.server()), QStringList({"old-b", "new-a"}));
    }

    // A record missing "recording" and a remove event with the id "x1", which is not a number, are
    // each logged under their own prefix. Neither one changes the list.
    void badEventsAreLoggedAndChangeNothing() {
        Fixture f;
        f.server().addConnection(addEvent(clientJson(1, "Ana", "111")));
        LogCapture log;
        QJsonObject partial = clientJson(2, "Bia", "222");
        partial.remove("recording");
        f.server().addConnection(addEvent(partial));
        f.server().onClientRemove({{"name", "on_client_remove"}, {"id", "x1"}, {"close", "true"}});
        QCOMPARE(names(f.server()), QStringList{"Ana"});
        QVERIFY(logged(log, "Failed to call loginRequest,error:"));
        QVERIFY(logged(log, "onClientRemove failed,error:"));
    }

    // The refresh compares contents, not only the count: one client renamed under the same id
    // still replaces the name and emits changed.
    void clientsThatChangeAtAnEqualCountStillNotify() {
        Fixture f;
        QVERIFY(addCoreClient(clientJson(1, "Ana", "111")) >= 0);
        testawait::run(f.server().updateClientState());
        QCOMPARE(names(f.server()), QStringList{"Ana"});
        QVERIFY(addCoreClient(clientJson(1, "Ana Maria", "111")) >= 0);
        QSignalSpy changed(&f.server(), &ServerModel::changed);
        testawait::run(f.server().updateClientState());
        QCOMPARE(names(f.server()), QStringList{"Ana Maria"});
        QVERIFY(changed.size() >= 1);
    }

    // A refresh changes only what changed: the clients that stay keep their tab (so their page
    // and its connected time), their place and their unread count and take the core's fields; one
    // that went loses its tab without the removal callback; a new one gets a tab.
    void aRefreshKeepsTheTabsOfTheClientsThatStay() {
        Fixture f;
        // Scripts the core's list answer from a JSON array, quoted the same way as above.
        auto list = [](const QJsonArray& clients) {
            DevcoreWindow::scriptAnswer("cm_get_clients_state",
                                        jsonString(QString::fromUtf8(QJsonDocument(clients).toJson(QJsonDocument::Compact))).constData());
        };
        list({clientJson(1, "Ana", "111", true), clientJson(2, "Bia", "222"), clientJson(3, "Caio", "333", true)});
        testawait::run(f.server().updateClientState());
        DesktopTabController& tabs = f.server().tabController();
        tabs.jumpTo(1);
        // Keeps the shared pointer itself, so the check after the refresh proves it is the same
        // object, not a new one that happens to hold 3.
        const std::shared_ptr<Observable<int>> biaUnread = f.server().clients()[1].unreadChatCount;
        biaUnread->set(3);
        QSignalSpy disposed(&tabs, &DesktopTabController::tabDisposed);
        int removalCallbacks = 0;
        // Counts removal callbacks. A refresh drops tabs without calling this.
        tabs.onRemoved = [&](int, const QString&) { ++removalCallbacks; };
        // Old ids [1, 2, 3], new ids [2, 3, 4]: client 1's tab is disposed, client 2 takes
        // authorized = true from the core, and client 4 gets a new tab.
        list({clientJson(2, "Bia", "222", true), clientJson(3, "Caio", "333", true), clientJson(4, "Davi", "444")});
        testawait::run(f.server().updateClientState());
        QCOMPARE(names(f.server()), QStringList({"Bia", "Caio", "Davi"}));
        QStringList keys;
        for (const TabInfo& tab : tabs.state().tabs) keys << tab.key;
        QCOMPARE(keys, QStringList({"2", "3", "4"}));
        QCOMPARE(disposed.size(), 1);
        // The first argument of tabDisposed is the disposed tab's key.
        QCOMPARE(disposed.first().first().toString(), QStringLiteral("1"));
        QCOMPARE(removalCallbacks, 0);
        const Client& bia = f.server().clients()[0];
        QVERIFY(bia.authorized);
        QCOMPARE(bia.unreadChatCount, biaUnread);
        QCOMPARE(bia.unreadChatCount->value(), 3);
        // The new client's tab is selected, as an arriving client's is.
        QCOMPARE(tabs.state().selected, 2);
        // Nothing changed: nothing is disposed or added.
        disposed.clear();
        // The same answer a second time: no tab is disposed or added.
        testawait::run(f.server().updateClientState());
        QCOMPARE(disposed.size(), 0);
        QCOMPARE(tabs.length(), 3);
        // The list empties without the removal callback, as before.
        list({});
        testawait::run(f.server().updateClientState());
        QCOMPARE(tabs.length(), 0);
        QCOMPARE(disposed.size(), 3);
        QCOMPARE(removalCallbacks, 0);
    }

    // Two list elements are bad: one has "audio" as a string, and one is the number 3 rather than
    // an object. Each logs one decode line, and only Ana is kept.
    void aBadElementOfTheClientListIsDropped() {
        Fixture f;
        QJsonObject bad = clientJson(2, "Bia", "222");
        bad.insert("audio", "yes");
        const QString list = QString::fromUtf8(QJsonDocument(QJsonArray{clientJson(1, "Ana", "111"), bad, 3}).toJson(QJsonDocument::Compact));
        DevcoreWindow::scriptAnswer("cm_get_clients_state", jsonString(list).constData());
        LogCapture log;
        testawait::run(f.server().updateClientState());
        QCOMPARE(names(f.server()), QStringList{"Ana"});
        QCOMPARE(log.linesStartingWith("Failed to decode clientJson '").size(), 2);
        // The answer is a JSON string whose content is not JSON. The failure is logged and the
        // current list stays.
        DevcoreWindow::scriptAnswer("cm_get_clients_state", "\"not json\"");
        testawait::run(f.server().updateClientState());
        QVERIFY(logged(log, "Failed to decode clientsJson: 'not json', error "));
        QCOMPARE(names(f.server()), QStringList{"Ana"});
    }

    // Admitted clients arrive at 0 ms (Ana) and 2000 ms (Bia). Nothing is minimised at 3500 ms,
    // but it is at 5000 ms, which is 3000 ms after Bia. A wait counted from Ana would already have
    // fired at 3000 ms.
    void aNewerAdmittedClientRestartsTheMinimiseWait() {
        Fixture f;
        f.server().addConnection(addEvent(clientJson(1, "Ana", "111", true)));
        f.clock.advance(2000);
        f.server().addConnection(addEvent(clientJson(2, "Bia", "222", true)));
        f.clock.advance(1500);
        QCOMPARE(f.control->callsOf("minimize").size(), 0);
        QVERIFY(f.server().hasCmHiddenTimer());
        f.clock.advance(1500);
        QCOMPARE(f.control->callsOf("minimize").size(), 1);
        QVERIFY(!f.server().hasCmHiddenTimer());
        // A pointer press before the end cancels the wait.
        f.server().addConnection(addEvent(clientJson(3, "Caio", "333", true)));
        // Caio starts a new wait, and cancelling it means nothing more is minimised even after
        // 3000 ms.
        f.server().cancelCmHiddenTimer();
        f.clock.advance(3000);
        QCOMPARE(f.control->callsOf("minimize").size(), 1);
    }

    void passwordFieldShowsDashUnderTheRules_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dash");
        QTest::newRow("service running") << "approve-mode" << "" << false;
        QTest::newRow("stop-service") << "stop-service" << "Y" << true;
        QTest::newRow("permanent password only") << "verification-method" << "use-permanent-password" << true;
        QTest::newRow("approve by click") << "approve-mode" << "click" << true;
    }
    // The option is set directly on the core, then the password model is read again. Each dash row
    // sets one option: stop-service to Y, a permanent-only verification method, or click approval.
    // An empty approve-mode shows the one-time password, which is six characters at the default
    // length.
    void passwordFieldShowsDashUnderTheRules() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, dash);
        Fixture f(DesktopType::main);
        testawait::run(f.window.core().mainSetOption(key, value));
        testawait::run(f.server().updatePasswordModel());
        const QString temporary = testawait::run(f.window.core().mainGetTemporaryPassword());
        QCOMPARE(temporary.size(), 6);
        QCOMPARE(f.server().passwordText(), dash ? QStringLiteral("-") : temporary);
    }

    // An empty one-time password from the core leaves the shown text as it was.
    void anEmptyOneTimePasswordKeepsTheShownText() {
        Fixture f(DesktopType::main);
        testawait::run(f.server().updatePasswordModel());
        const QString shown = f.server().passwordText();
        DevcoreWindow::scriptAnswer("main_get_temporary_password", "\"\"");
        testawait::run(f.server().updatePasswordModel());
        QCOMPARE(f.server().passwordText(), shown);
    }

    // The first read only records the length "6" and asks for nothing. After the length changes to
    // "8", two reads lead to exactly one main_update_temporary_password request, because the
    // second read finds the length unchanged.
    void onlyALaterLengthChangeAsksForANewPassword() {
        Fixture f(DesktopType::main);
        auto updates = [] { return DevcoreWindow::calledOperations().count("main_update_temporary_password"); };
        testawait::run(f.window.core().mainSetOption("temporary-password-length", "6"));
        testawait::run(f.server().updatePasswordModel());
        QCOMPARE(updates(), 0);
        QCOMPARE(f.server().temporaryPasswordLength(), QStringLiteral("6"));
        testawait::run(f.server().setTemporaryPasswordLength("8"));
        testawait::run(f.server().updatePasswordModel());
        testawait::run(f.server().updatePasswordModel());
        QTRY_COMPARE(updates(), 1);
        QCOMPARE(f.server().temporaryPasswordLength(), QStringLiteral("8"));
    }

    // The values "use-nothing" and "7" read back as "use-both-passwords" and "6". A valid method,
    // once set, reads back as it is.
    void settingsOutsideTheirValuesReadAsTheDefaults() {
        Fixture f(DesktopType::main);
        testawait::run(f.server().setVerificationMethod("use-nothing"));
        testawait::run(f.server().setTemporaryPasswordLength("7"));
        testawait::run(f.server().updatePasswordModel());
        QCOMPARE(f.server().verificationMethod(), QStringLiteral("use-both-passwords"));
        QCOMPARE(f.server().temporaryPasswordLength(), QStringLiteral("6"));
        testawait::run(f.server().setVerificationMethod("use-temporary-password"));
        testawait::run(f.server().updatePasswordModel());
        QCOMPARE(f.server().verificationMethod(), QStringLiteral("use-temporary-password"));
    }

    // hideCmWindow(false) sets the opacity to 0. startService both starts the core service and
    // listens for clients: the new client appears without updateEventListener, and the window is
    // made visible again at opacity 1.
    void startServiceListensForClientsAndShowsTheHiddenWindow() {
        Fixture f;
        f.window.ctx().cmWindow().hideCmWindow(false);
        QCOMPARE(f.control->currentOpacity, 0.0);
        testawait::run(f.server().startService());
        QVERIFY(f.server().serviceStarted);
        QVERIFY(DevcoreWindow::calledOperations().contains("main_start_service"));
        QVERIFY(addCoreClient(clientJson(9, "Ana", "111")) >= 1);
        QTRY_COMPARE(names(f.server()), QStringList{"Ana"});
        QCOMPARE(f.control->currentOpacity, 1.0);
        QVERIFY(f.control->visible);
        // A hidden connection manager stays hidden.
        f.server().hideCm = true;
        f.window.ctx().cmWindow().hideCmWindow(false);
        QVERIFY(addCoreClient(clientJson(10, "Bia", "222")) >= 1);
        QTRY_COMPARE(f.server().clients().size(), 2);
        f.tick();
        QCOMPARE(f.control->currentOpacity, 0.0);
    }

    // In a main window the ID shows the placeholder until fetchID. A tick sets connectStatus to 1.
    // The nine-character ID is then shown in groups of three, so 123456789 becomes "123 456 789".
    void theStatusTickReadsTheConnectStatusAndTheID() {
        Fixture f(DesktopType::main);
        QCOMPARE(f.server().serverId().text(), f.server().idPlaceholder);
        f.tick();
        QCOMPARE(f.server().connectStatus, 1);
        testawait::run(f.server().fetchID());
        const QString id = f.server().serverId().id();
        QCOMPARE(id.size(), 9);
        QCOMPARE(f.server().serverId().text(), id.left(3) + " " + id.mid(3, 3) + " " + id.mid(6));
        // Outside the connection manager the tick leaves the window alone.
        QVERIFY(f.control->calls.isEmpty());
        QVERIFY(!DevcoreWindow::calledOperations().contains("cm_check_clients_length"));
    }
};

QTEST_MAIN(TestServerModel)
#include "test_server_model.moc"
