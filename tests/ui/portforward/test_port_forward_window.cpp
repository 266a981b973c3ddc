// The port-forward window on the development core: the tunnel page from an empty peer to two
// tunnels and back (bytes sent through a tunnel's local port come back), the port inputs, the
// stored tunnels of a page opened later, the remote desktop protocol page, and the window's tabs
// and closing with one and two tabs.
#include "await_task.h"
#include "devcore_window.h"
#include "log_capture.h"
#include "tabbar_fixture.h"

#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "ui/portforward/port_forward_page.h"
#include "ui/portforward/port_forward_tab_page.h"
#include "ui/portforward/desktop_port_forward_screen.h"
#include "ui/windows/desktop_tab.h"
#include "ui/windows/window_action_panel.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_host.h"

#include "../../../devcore/devcore_control.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("100200300");

// A loopback port that nothing listens on now.
int freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return -1;
    return probe.serverPort();
}

// What comes back from the port for the bytes sent; empty when nothing listens.
QByteArray echoOf(int port, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    if (!socket.waitForConnected(3000)) return {};
    socket.write(bytes);
    QByteArray back;
    QDeadlineTimer deadline(5000);
    while (back.size() < bytes.size() && !deadline.hasExpired()) {
        if (socket.waitForReadyRead(200)) back += socket.readAll();
    }
    return back;
}

bool listening(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(2000);
}

QList<QJsonArray> callsOf(const QString& op) {
    QList<QJsonArray> calls;
    for (const QJsonObject& call : DevcoreWindow::callLog())
        if (call.value(QStringLiteral("op")).toString() == op) calls << call.value(QStringLiteral("args")).toArray();
    return calls;
}

void putPeer(const QString& id, const QJsonObject& record) {
    auto put = reinterpret_cast<devcore_put_peer_fn>(DevcoreWindow::library().resolve(DEVCORE_PUT_PEER));
    QVERIFY(put);
    QCOMPARE(put(id.toUtf8().constData(), QJsonDocument(record).toJson(QJsonDocument::Compact).constData()), 0);
}

// A port-forward sub-window on the fixture, with its screen made from the parameters.
struct PfWindow {
    int id = 0;
    DesktopPortForwardScreen* screen = nullptr;
    PortForwardTabPage* tabs() const { return screen->tabPage(); }
    PortForwardPage* page(const QString& peer = kPeer) const { return tabs()->page(peer); }
};

PfWindow openWindow(TabbarFixture& f, const QString& peer, bool isRDP, ThemeMode theme = ThemeMode::light) {
    PfWindow w;
    w.id = f.addSubWindow(WindowType::PortForward);
    f.sub(w.id).theme().setMode(theme);
    QJsonObject params{{"type", 3}, {"id", peer}, {"isRDP", isRDP}, {"windowId", w.id}};
    QWidget& window = f.subWindow(w.id);
    w.screen = new DesktopPortForwardScreen(f.sub(w.id), params);
    TabbarFixture::place(window, w.screen, QSize(1000, 520));
    OverlayHost::ensure(&window);
    return w;
}

QStringList tunnelRows(PortForwardPage* page) {
    QStringList rows;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QLatin1String("tunnel_")) || !w->isVisible()) continue;
        rows << w->findChild<QLabel*>(QStringLiteral("tunnelLocalPort"))->text() + QLatin1Char('>') +
                    w->findChild<QLabel*>(QStringLiteral("tunnelRemoteHost"))->text() + QLatin1Char(':') +
                    w->findChild<QLabel*>(QStringLiteral("tunnelRemotePort"))->text();
    }
    return rows;
}

void fillRow(PortForwardPage* page, const QString& local, const QString& host, const QString& remote) {
    for (auto [name, text] : {std::pair{"localPortInput", local}, std::pair{"remoteHostInput", host}, std::pair{"remotePortInput", remote}}) {
        auto* input = page->findChild<QLineEdit*>(QLatin1String(name));
        input->clear();
        QTest::keyClicks(input, text);
    }
}

int hideCalls(const TabbarFixture& f, int id) {
    int n = 0;
    for (const auto& [method, arg, from] : f.mainCalls)
        if (method == QLatin1String("hide") && arg.toMap().value(QStringLiteral("id")).toInt() == id) ++n;
    return n;
}

}  // namespace

class TestPortForwardWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tunnelPageFromEmptyToTwoAndBack() {
        TabbarFixture f;
        PfWindow w = openWindow(f, kPeer, false);
        PortForwardPage* page = w.page();
        QVERIFY(page);
        const QString sid = page->ffi()->sessionIdText();

        // A port-forward session of this peer, its bundle registered under "pf_".
        const QList<QJsonArray> adds = callsOf(QStringLiteral("session_add_sync"));
        QCOMPARE(adds.size(), 1);
        QCOMPARE(adds[0].at(1).toString(), kPeer);
        QVERIFY(!adds[0].at(2).toBool() && adds[0].at(3).toBool() && !adds[0].at(4).toBool());
        QVERIFY(f.sub(w.id).registry().handle(QStringLiteral("pf_") + kPeer));

        // No stored tunnel: the header and the add row only, no prompt bar.
        QVERIFY(!page->promptBar()->isVisible());
        QVERIFY(tunnelRows(page).isEmpty());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("portForwardAddRow"))->isVisible());

        // The host left empty is localhost; the inputs are cleared, the row and the bar shown.
        const int port = freePort();
        fillRow(page, QString::number(port), QString(), QStringLiteral("80"));
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("addTunnelButton")), Qt::LeftButton);
        QTRY_COMPARE(tunnelRows(page), QStringList{QStringLiteral("%1>localhost:80").arg(port)});
        QCOMPARE(callsOf(QStringLiteral("session_add_port_forward")),
                 (QList<QJsonArray>{QJsonArray{sid, port, "localhost", 80}}));
        for (const char* name : {"localPortInput", "remoteHostInput", "remotePortInput"})
            QVERIFY(page->findChild<QLineEdit*>(QLatin1String(name))->text().isEmpty());
        QVERIFY(page->promptBar()->isVisible());
        QCOMPARE(page->promptBar()->height(), PortForwardPage::kPromptBarHeight);

        // Bytes sent into the tunnel's local port come back.
        QCOMPARE(echoOf(port, "through the tunnel\n"), QByteArray("through the tunnel\n"));

        // A host with blanks around it is sent trimmed (Enter adds too); blanks only are refused.
        // The row of the first tunnel stays the same row.
        QPointer<QWidget> firstRow = page->findChild<QWidget*>(QStringLiteral("tunnel_%1").arg(port));
        const int second = freePort();
        fillRow(page, QString::number(second), QStringLiteral("  db.lan "), QStringLiteral("5432"));
        QTest::keyClick(page->findChild<QLineEdit*>(QStringLiteral("remotePortInput")), Qt::Key_Return);
        QTRY_COMPARE(tunnelRows(page).size(), 2);
        QCOMPARE(tunnelRows(page).at(1), QStringLiteral("%1>db.lan:5432").arg(second));
        QVERIFY(firstRow);
        QCOMPARE(page->findChild<QWidget*>(QStringLiteral("tunnel_%1").arg(port)), firstRow.data());
        fillRow(page, QStringLiteral("9"), QStringLiteral("   "), QStringLiteral("9"));
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("addTunnelButton")), Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(callsOf(QStringLiteral("session_add_port_forward")).size(), 2);
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("remoteHostInput"))->text(), QStringLiteral("   "));

        // A tunnel whose port is taken: the core's error, no row, the inputs kept for a fix.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        fillRow(page, QString::number(taken.serverPort()), QString(), QStringLiteral("80"));
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("addTunnelButton")), Qt::LeftButton);
        QTRY_COMPARE(callsOf(QStringLiteral("session_add_port_forward")).size(), 3);
        QTest::qWait(50);
        QCOMPARE(tunnelRows(page).size(), 2);
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("localPortInput"))->text(), QString::number(taken.serverPort()));
        // The page says why, in its own words and the core's.
        QTRY_VERIFY(page->addError()->isVisible());
        QVERIFY2(page->addError()->text().startsWith("Failed to add the tunnel: ") &&
                     page->addError()->text().contains(QString::number(taken.serverPort())),
                 qPrintable(page->addError()->text()));

        // A local port the table already forwards is refused before the core is asked: adding it
        // would replace that tunnel without a word.
        fillRow(page, QString::number(second), QString(), QStringLiteral("22"));
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("addTunnelButton")), Qt::LeftButton);
        QTRY_COMPARE(page->addError()->text(),
                     QStringLiteral("Local port %1 already forwards to db.lan:5432. Remove that tunnel first.").arg(second));
        QVERIFY(page->addError()->isVisible());
        QCOMPARE(callsOf(QStringLiteral("session_add_port_forward")).size(), 3);
        QCOMPARE(tunnelRows(page).at(1), QStringLiteral("%1>db.lan:5432").arg(second));

        // Removing the first tunnel closes its port; the other stays.
        QWidget* first = page->findChild<QWidget*>(QStringLiteral("tunnel_%1").arg(port));
        QTest::mouseClick(first->findChild<QToolButton*>(QStringLiteral("removeTunnelButton")), Qt::LeftButton);
        QTRY_COMPARE(tunnelRows(page), QStringList{QStringLiteral("%1>db.lan:5432").arg(second)});
        QCOMPARE(callsOf(QStringLiteral("session_remove_port_forward")), (QList<QJsonArray>{QJsonArray{sid, port}}));
        QVERIFY(!listening(port));
        QVERIFY(listening(second));

        QWidget* last = page->findChild<QWidget*>(QStringLiteral("tunnel_%1").arg(second));
        QTest::mouseClick(last->findChild<QToolButton*>(QStringLiteral("removeTunnelButton")), Qt::LeftButton);
        QTRY_VERIFY(tunnelRows(page).isEmpty());
        QVERIFY(!page->promptBar()->isVisible());
    }

    void portInputs_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("port") << "8080" << "8080";
        QTest::newRow("highest") << "65535" << "65535";
        QTest::newRow("one past the highest") << "65536" << "";
        QTest::newRow("zero") << "0" << "0";
        // "08" empties the input, the last "0" starts it again.
        QTest::newRow("leading zero") << "080" << "0";
        QTest::newRow("letter") << "80a" << "";
        QTest::newRow("blank") << " " << "";
    }
    void portInputs() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        TabbarFixture f;
        PfWindow w = openWindow(f, kPeer, false);
        for (const char* name : {"localPortInput", "remotePortInput"}) {
            auto* input = w.page()->findChild<QLineEdit*>(QLatin1String(name));
            QTest::keyClicks(input, typed);
            QCOMPARE(input->text(), shown);
        }
        // The host input takes any text.
        auto* host = w.page()->findChild<QLineEdit*>(QStringLiteral("remoteHostInput"));
        QTest::keyClicks(host, typed);
        QCOMPARE(host->text(), typed);
        QCOMPARE(host->placeholderText(), QStringLiteral("localhost"));
    }

    // A page opened later lists the peer's stored tunnels and its session listens on them; the
    // page's end closes the session and its ports.
    void storedTunnelsOfALaterPage() {
        TabbarFixture f;
        const int a = freePort(), b = freePort();
        putPeer(kPeer, QJsonObject{{"port_forwards", QJsonArray{QJsonArray{a, "localhost", 80}, QJsonArray{b, "10.1.1.7", 3389}}}});
        PfWindow w = openWindow(f, kPeer, false);
        PortForwardPage* page = w.page();
        QCOMPARE(tunnelRows(page), (QStringList{QStringLiteral("%1>localhost:80").arg(a), QStringLiteral("%1>10.1.1.7:3389").arg(b)}));
        QVERIFY(page->promptBar()->isVisible());
        QTRY_VERIFY(listening(a));
        QCOMPARE(echoOf(b, "rdp?"), QByteArray("rdp?"));

        for (ThemeMode mode : {ThemeMode::light, ThemeMode::dark}) {
            f.sub(w.id).theme().setMode(mode);
            QCoreApplication::processEvents();
            TabbarFixture::saveShot(f.subWindow(w.id), mode == ThemeMode::dark ? QStringLiteral("port_forward_dark")
                                                                                  : QStringLiteral("port_forward_light"));
        }

        const QString sid = page->ffi()->sessionIdText();
        QPointer<PortForwardPage> gone(page);
        w.tabs()->controller()->closeBy(kPeer);
        QTRY_VERIFY(!gone);
        QTRY_VERIFY(callsOf(QStringLiteral("session_close")).contains(QJsonArray{sid}));
        QVERIFY(!f.sub(w.id).registry().handle(QStringLiteral("pf_") + kPeer));
        QTRY_VERIFY(!listening(a));
        // The tunnels stay stored for the next session.
        const QJsonObject record = QJsonDocument::fromJson(f.sub(w.id).core().mainGetPeerSync(kPeer).toUtf8()).object();
        QCOMPARE(record.value(QStringLiteral("port_forwards")).toArray().size(), 2);
    }

    void rdpPage() {
        TabbarFixture f;
        putPeer(kPeer, QJsonObject{{"port_forwards", QJsonArray{QJsonArray{freePort(), "localhost", 80}}}});
        PfWindow w = openWindow(f, kPeer, true, ThemeMode::dark);
        PortForwardPage* page = w.page();
        // Built before it is inside its window, the page still draws in the window's dark theme:
        // the header's divider is lighter than the page under it.
        QWidget* header = page->findChild<QWidget*>(QStringLiteral("portForwardHeader"));
        const QImage shot = page->grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        const QPoint line = header->mapTo(page, QPoint(header->width() / 2, header->height() - 1)) * ratio;
        const QPoint above = header->mapTo(page, QPoint(header->width() / 2, 2)) * ratio;
        QVERIFY(qGray(shot.pixel(line)) > qGray(shot.pixel(above)));
        QVERIFY(page->promptBar()->isVisible());
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("portForwardAddRow")));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("rdpRemoteHost"))->text(), QStringLiteral("localhost"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("rdpRemotePort"))->text(), QStringLiteral("RDP"));
        QVERIFY(!page->findChild<QLabel*>(QStringLiteral("portForwardHeader_4")));  // no action column
        QVERIFY(callsOf(QStringLiteral("session_add_sync")).at(0).at(4).toBool());

        auto* newRdp = page->findChild<QPushButton*>(QStringLiteral("newRdpButton"));
        QCOMPARE(newRdp->text(), QStringLiteral("New RDP"));
        QTest::mouseClick(newRdp, Qt::LeftButton);
        QTest::mouseClick(newRdp, Qt::LeftButton);
        const QString sid = page->ffi()->sessionIdText();
        QTRY_COMPARE(callsOf(QStringLiteral("session_new_rdp")), (QList<QJsonArray>{QJsonArray{sid}, QJsonArray{sid}}));
        // The stored tunnels are not read on this page.
        QVERIFY(page->model().pfs.isEmpty());
        QVERIFY(tunnelRows(page).isEmpty());
    }

    // One tab per peer; the Close button clears every tab without asking, also with two.
    void tabsAndClosing() {
        TabbarFixture f;
        PfWindow w = openWindow(f, kPeer, false);
        DesktopTabController* controller = w.tabs()->controller();
        QCOMPARE(f.sub(w.id).tabController(), controller);

        LogCapture log;
        testawait::run(f.host.invokeMethod(w.id, QStringLiteral("new_port_forward"),
                                           QStringLiteral(R"({"id":"%1","isRDP":false})").arg(kPeer), 0));
        QCOMPARE(controller->length(), 1);
        QVERIFY(log.lines().contains(QStringLiteral("port forward %1 exists").arg(kPeer)));
        testawait::run(f.host.invokeMethod(w.id, QStringLiteral("new_port_forward"), QStringLiteral(R"({"id":"555666777","isRDP":true})"), 0));
        QCOMPARE(controller->length(), 2);
        QVERIFY(w.page(QStringLiteral("555666777")));
        QVERIFY(w.page(QStringLiteral("555666777"))->args().isRDP);
        QVERIFY(f.sub(w.id).registry().handle(QStringLiteral("pf_555666777")));
        // Selecting a tab names the window after its peer.
        controller->jumpTo(1);
        QTRY_VERIFY(f.subControl(w.id).currentTitle.startsWith(QStringLiteral("555666777")));

        QTest::mouseClick(w.tabs()->tabView()->actionPanel()->closeButton(), Qt::LeftButton);
        QTRY_COMPARE(hideCalls(f, w.id), 1);
        QCOMPARE(controller->length(), 0);
        QVERIFY(!dialogOpen(f.subWindow(w.id)));
        QTRY_COMPARE(callsOf(QStringLiteral("session_close")).size(), 2);

        // A window with one tab: closing that tab closes the window.
        testawait::run(f.host.invokeMethod(w.id, QStringLiteral("new_port_forward"), QStringLiteral(R"({"id":"123123123","isRDP":false})"), 0));
        QCOMPARE(controller->length(), 1);
        f.subControl(w.id).calls.clear();
        controller->closeBy(QStringLiteral("123123123"));
        QTRY_VERIFY(f.subControl(w.id).calls.contains(QStringLiteral("close")));
        QTRY_COMPARE(hideCalls(f, w.id), 2);
    }

private:
    static bool dialogOpen(QWidget& window) {
        for (QWidget* w : window.findChildren<QWidget*>())
            if (w->objectName() == QLatin1String("closeConfirmDialog") && w->isVisible()) return true;
        return false;
    }
};

QTEST_MAIN(TestPortForwardWindow)
#include "test_port_forward_window.moc"
