// The tunnel table's rules without widgets: the port text rule, the checks of the add row, the
// strict reader of a peer's stored tunnels, and the model's requests on a scripted core (a
// refused row asks nothing, a failed read keeps the table, a failed add keeps the inputs).
#include "await_task.h"
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/portforward/port_forward_model.h"

#include <QSignalSpy>
#include <QtTest>

// Registers the optional type so it can fill a test data column and be read with QFETCH.
Q_DECLARE_METATYPE(std::optional<PortForward>)

namespace {

// A fixed session id. add sends it to the core without braces.
const QUuid kSession = QUuid::fromString(QStringLiteral("{5f0c6a52-1c0e-4a4f-9d8a-7d5b2f0e9a11}"));

}  // namespace

class TestPortForwardModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addRow_data() {
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<std::optional<PortForward>>("tunnel");
        using T = std::optional<PortForward>;
        // Rows give local port, host and remote port, with the expected tunnel or none. An empty
        // host becomes localhost, a host is trimmed, and a host of blanks only is refused.
        QTest::newRow("empty host is localhost") << "8080" << "" << "80" << T(PortForward{8080, "localhost", 80});
        QTest::newRow("host trimmed") << "1" << "  db.lan\t" << "5432" << T(PortForward{1, "db.lan", 5432});
        QTest::newRow("blank host refused") << "8080" << "   " << "80" << T();
        // Both ends of 0..65535 are accepted.
        QTest::newRow("0 and 65535 are ports") << "0" << "h" << "65535" << T(PortForward{0, "h", 65535});
        QTest::newRow("65536 is not") << "65536" << "" << "80" << T();
        // A port must be plain ASCII digits with no leading zero, sign, blanks or digits of other
        // scripts, and it may not be empty.
        QTest::newRow("leading zero") << "080" << "" << "80" << T();
        QTest::newRow("empty local port") << "" << "" << "80" << T();
        QTest::newRow("empty remote port") << "80" << "" << "" << T();
        QTest::newRow("sign") << "+80" << "" << "80" << T();
        QTest::newRow("minus") << "-1" << "" << "80" << T();
        QTest::newRow("blanks around a port") << " 80" << "" << "80" << T();
        QTest::newRow("digits of another script") << QString::fromUtf8("٨٠") << "" << "80" << T();
        QTest::newRow("full-width digits") << QString::fromUtf8("８０") << "" << "80" << T();
    }
    void addRow() {
        QFETCH(QString, local);
        QFETCH(QString, host);
        QFETCH(QString, remote);
        QFETCH(std::optional<PortForward>, tunnel);
        // Any refusal gives an empty optional.
        QCOMPARE(port_forward::tunnelOfAddRow(local, host, remote), tunnel);
    }

    void storedTunnels_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        // A stored record holds port_forwards as a list of [local port, host, remote port]
        // triples, read in order.
        QTest::newRow("two in order") << R"({"port_forwards":[[8080,"localhost",80],[2222,"10.0.0.5",22]]})" << true << 2;
        QTest::newRow("empty list") << R"({"port_forwards":[]})" << true << 0;
        // Any fault, whether a missing key, a wrong type, a short triple, a port outside 0..65535,
        // a fraction or text that is not JSON, refuses the whole record.
        QTest::newRow("no key") << R"({"alias":"x"})" << false << 0;
        QTest::newRow("not a list") << R"({"port_forwards":"8080"})" << false << 0;
        QTest::newRow("short item") << R"({"port_forwards":[[8080,"localhost"]]})" << false << 0;
        QTest::newRow("host not a text") << R"({"port_forwards":[[8080,1,80]]})" << false << 0;
        QTest::newRow("port as text") << R"({"port_forwards":[["8080","localhost",80]]})" << false << 0;
        QTest::newRow("port out of range") << R"({"port_forwards":[[8080,"localhost",70000]]})" << false << 0;
        QTest::newRow("fractional port") << R"({"port_forwards":[[80.5,"localhost",80]]})" << false << 0;
        QTest::newRow("not JSON") << "port_forwards" << false << 0;
    }
    void storedTunnels() {
        QFETCH(QString, record);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QString error;
        // On failure it gives no tunnels and a non-empty error text.
        const auto tunnels = port_forward::readPortForwards(record, &error);
        QCOMPARE(tunnels.has_value(), ok);
        if (!ok) {
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(tunnels->size(), count);
        if (count == 2) {
            QCOMPARE(tunnels->at(0), (PortForward{8080, "localhost", 80}));
            QCOMPARE(tunnels->at(1), (PortForward{2222, "10.0.0.5", 22}));
        }
    }

    // The table follows the record; a record without a list leaves the rows as they were.
    void failedReadKeepsTheTable() {
        ScriptedKestrine core;
        WindowContext ctx;
        ctx.setCore(&core);
        // The model reads peer "123" and adds tunnels to the session kSession.
        PortForwardModel model(ctx, QStringLiteral("123"), kSession);
        core.script(QStringLiteral("main_get_peer_sync"), QStringLiteral(R"({"port_forwards":[[8080,"localhost",80]]})"));
        QVERIFY(model.refreshTunnelConfig());
        QCOMPARE(model.pfs.size(), 1);
        // A null list counts as a failed read. refreshTunnelConfig returns false and the rows stay
        // as they were.
        core.script(QStringLiteral("main_get_peer_sync"), QStringLiteral(R"({"port_forwards":null})"));
        QVERIFY(!model.refreshTunnelConfig());
        QCOMPARE(model.pfs.items(), (QList<PortForward>{{8080, "localhost", 80}}));
        // A failing core also keeps the rows.
        core.scriptFailure(QStringLiteral("main_get_peer_sync"), QStringLiteral("E"), QStringLiteral("gone"));
        QVERIFY(!model.refreshTunnelConfig());
        QCOMPARE(model.pfs.size(), 1);
    }

    void addAsksTheCoreThenReadsAgain() {
        ScriptedKestrine core;
        WindowContext ctx;
        ctx.setCore(&core);
        PortForwardModel model(ctx, QStringLiteral("123"), kSession);
        core.script(QStringLiteral("main_get_peer_sync"), QStringLiteral(R"({"port_forwards":[]})"));

        // A refused row reaches no core operation.
        QVERIFY(!testawait::run(model.add(QStringLiteral("8080"), QStringLiteral(" "), QStringLiteral("80"))));
        QVERIFY(core.calls().isEmpty());

        core.script(QStringLiteral("session_add_port_forward"), QVariant());
        // A successful add is followed by one reread of the peer.
        QVERIFY(testawait::run(model.add(QStringLiteral("8080"), QString(), QStringLiteral("80"))));
        // The empty host reaches the core as localhost, after the brace-less session id and before
        // the remote port.
        QCOMPARE(core.lastArgs(QStringLiteral("session_add_port_forward")),
                 (QVariantList{kSession.toString(QUuid::WithoutBraces), 8080, QStringLiteral("localhost"), 80}));
        QCOMPARE(core.callCount(QStringLiteral("main_get_peer_sync")), 1);

        // The core's error: no success, the page is told why, and the table is read again all the same.
        QSignalSpy failed(&model, &PortForwardModel::addFailed);
        // When the core fails the add, add returns false, addFailed carries the core's message,
        // and the table is still read again.
        core.scriptFailure(QStringLiteral("session_add_port_forward"), QStringLiteral("LISTEN"), QStringLiteral("in use"));
        QVERIFY(!testawait::run(model.add(QStringLiteral("8080"), QString(), QStringLiteral("80"))));
        QCOMPARE(core.callCount(QStringLiteral("main_get_peer_sync")), 2);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Failed to add the tunnel: in use"));

        // A local port the table holds already: refused without asking the core.
        core.script(QStringLiteral("main_get_peer_sync"), QStringLiteral(R"({"port_forwards":[[8080,"db",5432]]})"));
        QVERIFY(model.refreshTunnelConfig());
        const int adds = core.callCount(QStringLiteral("session_add_port_forward"));
        QVERIFY(!testawait::run(model.add(QStringLiteral("8080"), QString(), QStringLiteral("80"))));
        QCOMPARE(core.callCount(QStringLiteral("session_add_port_forward")), adds);
        QCOMPARE(failed.size(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), QStringLiteral("Local port 8080 already forwards to db:5432. Remove that tunnel first."));
    }
};

QTEST_GUILESS_MAIN(TestPortForwardModel)
#include "test_port_forward_model.moc"
