// The development core's identity and server state through the real bridge: a stable ID, the
// one-time password and its renewals, the permanent password (masked in the call log), the
// connect status and service error from the configuration, and the incoming-client table.
#include "await_task.h"
#include "devcore_window.h"

#include "../../devcore/devcore_control.h"
#include "models/windows/native_model.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibrary>
#include <QTest>

namespace {

// Resolves an exported symbol of the loaded library by name and casts it to the requested function
// pointer type. QLibrary::resolve gives null for an unknown name.
template <typename Fn>
Fn control(const char* name) {
    return reinterpret_cast<Fn>(DevcoreWindow::library().resolve(name));
}

// The compact text is compared byte for byte with the client field of the add_connection event
// below.
QString clientText(qint64 id, bool authorized) {
    QJsonObject c{{"id", id}, {"authorized", authorized}, {"name", "Ana"}, {"peer_id", "111"}};
    return QString::fromUtf8(QJsonDocument(c).toJson(QJsonDocument::Compact));
}

// The event callback appends each event and finishes at once.
QCoro::Task<> keep(QList<QJsonObject>* out, QJsonObject evt) {
    out->append(evt);
    co_return;
}

}  // namespace

class TestDevcoreServerState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idIsStableAcrossReloads() {
        DevcoreWindow w;
        const QString id = testawait::run(w.core().mainGetMyId());
        QCOMPARE(id.size(), 9);
        QVERIFY(!id.startsWith('0'));
        // The reload re-reads the configuration, and the ID must come back unchanged.
        control<devcore_reload_fn>(DEVCORE_RELOAD)();
        QCOMPARE(testawait::run(w.core().mainGetMyId()), id);
    }

    void temporaryPasswordIsRenewedOnRequestAndOnALengthChange() {
        DevcoreWindow w;
        Kestrine& core = w.core();
        const QString first = testawait::run(core.mainGetTemporaryPassword());
        QCOMPARE(first.size(), 6);
        // A second read without a renewal returns the same password.
        QCOMPARE(testawait::run(core.mainGetTemporaryPassword()), first);
        testawait::run(core.mainUpdateTemporaryPassword());
        const QString second = testawait::run(core.mainGetTemporaryPassword());
        QCOMPARE(second.size(), 6);
        QVERIFY(second != first);  // 32^6 choices
        // Changing the length to 10 renews the password at the new length. Setting the same length
        // again keeps it.
        testawait::run(core.mainSetOption("temporary-password-length", "10"));
        const QString third = testawait::run(core.mainGetTemporaryPassword());
        QCOMPARE(third.size(), 10);
        testawait::run(core.mainSetOption("temporary-password-length", "10"));
        QCOMPARE(testawait::run(core.mainGetTemporaryPassword()), third);
    }

    void permanentPasswordIsKeptAndNeverLoggedInTheClear() {
        DevcoreWindow w;
        QCOMPARE(testawait::run(w.core().mainGetPermanentPassword()), QString());
        testawait::run(w.core().mainSetPermanentPassword("Secret123"));
        QCOMPARE(testawait::run(w.core().mainGetPermanentPassword()), QStringLiteral("Secret123"));
        // Each call-log entry is serialized and searched for the password text.
        for (const QJsonObject& call : DevcoreWindow::callLog())
            QVERIFY(!QJsonDocument(call).toJson().contains("Secret123"));
    }

    void connectStatusAndServiceErrorComeFromTheConfiguration() {
        DevcoreWindow w;
        auto status = [&] {
            const QString text = testawait::run(w.core().mainGetConnectStatus());
            // A reply without a numeric status_num also reads as -1.
            return QJsonDocument::fromJson(text.toUtf8()).object().value("status_num").toInt(-1);
        };
        QCOMPARE(status(), 1);
        QCOMPARE(testawait::run(w.core().mainGetError()), QString());
        testawait::run(w.core().mainSetOption("stop-service", "Y"));
        QCOMPARE(status(), 0);
        // stop-service is cleared first, so the status read after the reload comes from the
        // configuration file.
        testawait::run(w.core().mainSetOption("stop-service", ""));
        QFile config(QDir(DevcoreWindow::stateDir()).filePath("devcore.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"connect_status": -1, "service_error": "Registry unreachable"})");
        config.close();
        control<devcore_reload_fn>(DEVCORE_RELOAD)();
        QCOMPARE(status(), -1);
        QCOMPARE(testawait::run(w.core().mainGetError()), QStringLiteral("Registry unreachable"));
    }

    void incomingClientTableAndItsEvents() {
        DevcoreWindow cm(DesktopType::cm);
        QList<QJsonObject> events;
        testawait::run(cm.ffi().setEventCallback([&events](QJsonObject e) { return keep(&events, e); }));
        auto add = control<devcore_add_client_fn>(DEVCORE_ADD_CLIENT);
        auto remove = control<devcore_remove_client_fn>(DEVCORE_REMOVE_CLIENT);
        // A client text without an id is refused with -1.
        QCOMPARE(add("{\"name\": \"no id\"}"), -1);
        QCOMPARE(add(clientText(7, false).toUtf8().constData()), 1);
        QCOMPARE(add(clientText(8, false).toUtf8().constData()), 1);
        QTRY_COMPARE(events.size(), 2);
        QCOMPARE(events[0]["name"].toString(), QStringLiteral("add_connection"));
        QCOMPARE(events[0]["client"].toString(), clientText(7, false));
        // cmCheckClientsLength gives no value when the count matches, 2 here, and some text when
        // it does not.
        QCOMPARE(testawait::run(cm.core().cmCheckClientsLength(2)), std::optional<QString>());
        QVERIFY(testawait::run(cm.core().cmCheckClientsLength(1)).has_value());

        testawait::run(cm.core().cmLoginRes(7, true));
        // Removing id 8 keeps it in the table marked disconnected and sends on_client_remove with
        // close "false". An unknown id such as 99 gives -1.
        QCOMPARE(remove(8, 0), 1);
        QCOMPARE(remove(99, 1), -1);
        QJsonArray state = QJsonDocument::fromJson(testawait::run(cm.core().cmGetClientsState()).toUtf8()).array();
        QCOMPARE(state.size(), 2);
        QCOMPARE(state[0].toObject()["authorized"].toBool(), true);
        QCOMPARE(state[1].toObject()["disconnected"].toBool(), true);

        // Closing id 7 sends on_client_remove with close "true", after which one client is left.
        testawait::run(cm.core().cmCloseConnection(7));
        QTRY_COMPARE(events.size(), 4);
        QCOMPARE(events[2], (QJsonObject{{"name", "on_client_remove"}, {"id", "8"}, {"close", "false"}}));
        QCOMPARE(events[3], (QJsonObject{{"name", "on_client_remove"}, {"id", "7"}, {"close", "true"}}));
        QCOMPARE(testawait::run(cm.core().cmGetClientsLength()), 1);
    }
};

QTEST_MAIN(TestDevcoreServerState)
#include "test_devcore_server_state.moc"
