// Keeping the display awake on this desktop: the counted holders reach the screen-saver inhibit
// service of the session bus, one Inhibit for the first holder and its cookie given back with the
// last one, also when the holders go before the service answered; without a service a log line
// says so. The test runs on a private bus of its own (ctest starts it under dbus-run-session) with
// a fake service.
#include "log_capture.h"

#include "platform/display_wake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMap>
#include <QtTest>

namespace {

const char* kBusName = "pallisant-test-screensaver";

// The desktop's org.freedesktop.ScreenSaver as far as the program uses it.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QMap<uint, QString> inhibits;  // cookie -> application
    QList<uint> released;
    int calls = 0;

public Q_SLOTS:
    uint Inhibit(const QString& application, const QString& reason) {
        Q_UNUSED(reason);
        ++calls;
        const uint cookie = _next++;
        inhibits.insert(cookie, application);
        return cookie;
    }
    void UnInhibit(uint cookie) {
        ++calls;
        inhibits.remove(cookie);
        released << cookie;
    }

private:
    uint _next = 41;
};

}  // namespace

class TestDisplayWake : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeScreenSaver> fake;
    std::unique_ptr<QDBusConnection> serviceBus;

    void startService() {
        fake = std::make_unique<FakeScreenSaver>();
        QVERIFY(serviceBus->registerObject("/org/freedesktop/ScreenSaver", fake.get(), QDBusConnection::ExportAllSlots));
        QVERIFY(serviceBus->registerService("org.freedesktop.ScreenSaver"));
    }
    void stopService() {
        serviceBus->unregisterService("org.freedesktop.ScreenSaver");
        serviceBus->unregisterObject("/org/freedesktop/ScreenSaver");
        fake.reset();
    }

private Q_SLOTS:
    void initTestCase() {
        if (!qEnvironmentVariableIsSet("PALLISANT_PRIVATE_BUS"))
            QSKIP("dbus-run-session (Debian package dbus) was missing when the build was configured: "
                  "the keep-awake test needs a private session bus");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The service lives on a connection of its own, as the desktop's would.
        serviceBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kBusName));
        QVERIFY(serviceBus->isConnected());
    }
    void init() {
        KeepAwakeCounter::instance().setBackend(nullptr);  // the platform's own switch
        QCOMPARE(KeepAwakeCounter::instance().holders(), 0);
    }
    void cleanup() {
        while (KeepAwakeCounter::instance().holders() > 0) KeepAwakeCounter::instance().release();
        if (fake) stopService();
    }
    void cleanupTestCase() {
        serviceBus.reset();
        QDBusConnection::disconnectFromBus(kBusName);
    }

    // Two holders: one Inhibit; the cookie goes back with the last one only.
    void holdersInhibitOnceAndGiveTheCookieBack() {
        startService();
        uint cookie = 0;
        {
            KeepAwakeHold page;
            QTRY_COMPARE(fake->inhibits.size(), 1);
            cookie = fake->inhibits.firstKey();
            QCOMPARE(fake->inhibits.first(), QCoreApplication::applicationName());
            {
                KeepAwakeHold transfer;
                QCOMPARE(KeepAwakeCounter::instance().holders(), 2);
            }
            QCoreApplication::processEvents();
            QCOMPARE(fake->calls, 1);
            QVERIFY(fake->released.isEmpty());
        }
        QTRY_COMPARE(fake->released, QList<uint>{cookie});
        QVERIFY(fake->inhibits.isEmpty());
        QCOMPARE(fake->calls, 2);
    }

    // The last holder goes before the service answered: the cookie it then gets is given back, and
    // a holder that comes back meanwhile keeps it.
    void releaseBeforeTheAnswer() {
        startService();
        KeepAwakeCounter& counter = KeepAwakeCounter::instance();
        counter.acquire();
        counter.release();
        QTRY_COMPARE(fake->released.size(), 1);
        QVERIFY(fake->inhibits.isEmpty());

        counter.acquire();
        counter.release();
        counter.acquire();
        QTRY_COMPARE(fake->inhibits.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(fake->released.size(), 1);
        counter.release();
        QTRY_COMPARE(fake->released.size(), 2);
        QVERIFY(fake->inhibits.isEmpty());
    }

    // No screen-saver service on the bus: a log line, and the holders still count.
    void noServiceIsLogged() {
        LogCapture log;
        KeepAwakeCounter& counter = KeepAwakeCounter::instance();
        counter.acquire();
        QTRY_COMPARE(log.linesStartingWith("Failed to keep the display awake").size(), 1);
        QVERIFY2(log.linesStartingWith("Failed to keep the display awake").first().contains("org.freedesktop.DBus.Error.ServiceUnknown"),
                 qPrintable(log.lines().join('\n')));
        QCOMPARE(counter.holders(), 1);
        counter.release();
        QCoreApplication::processEvents();
        QCOMPARE(log.linesStartingWith("Failed to let the display sleep").size(), 0);

        // A service that turns up later is asked by the next first holder.
        startService();
        counter.acquire();
        QTRY_COMPARE(fake->inhibits.size(), 1);
        counter.release();
        QTRY_VERIFY(fake->inhibits.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestDisplayWake)
#include "test_display_wake.moc"
