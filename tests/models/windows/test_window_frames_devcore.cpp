// Window frames stored through the real bridge in the development core, surviving a restart.

#include "ui/window_context_builder.h"
#include "../../../devcore/devcore_control.h"
#include "bridge/kestrine_impl.h"
#include "models/windows/window_frames.h"
#include "platform/window_host.h"
#include "models/windows/state_model.h"
#include "host_fakes.h"
#include "test_env.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One start of a window over the development core: its context, its bridge, its window.
struct WindowStart {
    // The start owns its host, and the constructor installs it as the process-wide instance at
    // once; members are built in declaration order, so host exists before previous is initialised
    // from the installing call.
    WindowHost host;
    // Whatever instance was installed before this start, given back by the destructor.
    WindowHost* previous;
    WindowContext context;
    std::unique_ptr<KestrineImpl> bridge;
    QWidget window;
    // Shared with the host through setScreens: one 1920 × 1080 screen at scale 1.0 whose available
    // area is 1040 high.
    std::shared_ptr<FakeScreenList> screens = std::make_shared<FakeScreenList>();

    // The bridge resolves each core symbol by name in the already loaded library; the context is
    // built and given that bridge as its core before the main window and the screens are
    // registered with the host.
    explicit WindowStart(QLibrary& lib) : previous(WindowHost::setInstance(&host)) {
        bridge = KestrineImpl::create([&lib](const char* name) { return reinterpret_cast<void*>(lib.resolve(name)); }, &context);
        KestrineImpl* k = bridge.get();
        buildWindowContext(context);
        context.setCore(k);
        host.setMainWindow(&context, &window);
        screens->list = {ScreenInfo{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1040), 1.0}};
        host.setScreens(screens);
    }
    // Puts the earlier instance back, so a later start never finds this destroyed host still
    // installed.
    ~WindowStart() { WindowHost::setInstance(previous); }
    // Dereferenced without a check: the main window's control exists only because the constructor
    // called setMainWindow.
    WindowControl& control() { return *host.control(WindowHost::kMainWindowId); }
};

}  // namespace

// Loads the development core once and resets it over one temporary state folder; a reset there
// stands for a restart, so frames saved before it must come back after it.
class TestWindowFramesDevcore : public QObject {
    Q_OBJECT
    QLibrary _lib{testenv::devcoreDir() + QStringLiteral("/libkestrine.so")};
    // The state folder kept across every restart of the run; it is removed when the test object
    // goes.
    QTemporaryDir _state;
    // Stays null until initTestCase resolves it, so restartCore must not run before that.
    devcore_reset_fn _reset = nullptr;

    // A new start of the core over the same state folder.
    void restartCore() { _reset(_state.path().toUtf8().constData()); }

private Q_SLOTS:
    // The test functions run after this, in the order they are declared.
    void initTestCase() {
        QVERIFY2(_lib.load(), qPrintable(_lib.errorString()));
        _reset = reinterpret_cast<devcore_reset_fn>(_lib.resolve(DEVCORE_RESET));
        QVERIFY(_reset);
        // Restoring is switched on for the run, whatever the environment held; the last test
        // switches it off and on again.
        qunsetenv("DISABLE_KESTRINE_RESTORE_WINDOW_POSITION");
        restartCore();
    }

    // Each start sits in its own block, so the first one's window, bridge and host are gone before
    // the core restarts.
    void mainFrameSurvivesARestart() {
        {
            WindowStart start(_lib);
            start.control().setFrame(QRectF(120, 80, 600, 450));
            start.control().show();
            // The window is shown and exposed before the save, so the frame saved is that of a
            // window on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&start.window));
            QCoro::waitFor(saveWindowPosition(start.context, WindowType::Main));
        }
        restartCore();
        {
            WindowStart start(_lib);
            // A frame unlike the saved one, so the comparison below proves that the restore moved
            // the window.
            start.control().setFrame(QRectF(0, 0, 300, 200));
            QCoro::waitFor(restoreWindowPosition(start.context, WindowType::Main));
            QCOMPARE(*start.control().frame(), QRectF(120, 80, 600, 450));
            // The record is read back through the bridge under the key wm_Main; the window was
            // never maximized, so its flag must be present and false.
            const auto saved = LastWindowPosition::loadFromString(start.bridge->getLocalUiOption("wm_Main"));
            QVERIFY(saved);
            QCOMPARE(saved->isMaximized, std::optional<bool>(false));
        }
    }

    void peerFramesSurviveARestart() {
        {
            WindowStart start(_lib);
            // Ids count up from 1 in a new host, so this sub-window has id 1.
            const int id = start.host.createWindow(R"({"type":1})");
            start.host.context(id)->windowType = WindowType::RemoteDesktop;
            buildWindowContext(*start.host.context(id));
            start.host.context(id)->setCore(start.bridge.get());
            // The handler answers get_remote_list with peer-7, the peer whose frame the restore
            // after the restart finds. The inner coroutine takes the method by value because the
            // outer call returns before the coroutine ends.
            start.host.setMethodHandler(id, [](const QString& method, const QVariant&, int) -> QCoro::Task<QVariant> {
                return [](QString m) -> QCoro::Task<QVariant> {
                    if (m == QLatin1String("get_remote_list")) co_return QStringLiteral("peer-7");
                    co_return QVariant();
                }(method);
            });
            start.host.control(id)->setFrame(QRectF(200, 150, 400, 300));
            // Saved by the main window while it closes the sub-window.
            QCoro::waitFor(saveWindowPosition(start.context, WindowType::RemoteDesktop, id));
            delete start.host.window(id);
        }
        restartCore();
        {
            WindowStart start(_lib);
            const int id = start.host.createWindow(R"({"type":1})");
            // A frame unlike the saved one, as in the main window's test.
            start.host.control(id)->setFrame(QRectF(0, 0, 100, 100));
            QCoro::waitFor(restoreWindowPosition(start.context, WindowType::RemoteDesktop, id, "peer-7"));
            QCOMPARE(*start.host.control(id)->frame(), QRectF(200, 150, 400, 300));
            // Another peer gets the type's frame shifted by 56 per window id.
            QCoro::waitFor(restoreWindowPosition(start.context, WindowType::RemoteDesktop, id, "peer-8"));
            // With id 1 this is (256, 206, 400, 300): only the position shifts, the size stays.
            QCOMPARE(*start.host.control(id)->frame(), QRectF(200 + 56 * id, 150 + 56 * id, 400, 300));
            delete start.host.window(id);
        }
    }

    // The switch is read at restore time, so the frame set before the restore stays as it is.
    void restoringSwitchedOffByTheEnvironment() {
        qputenv("DISABLE_KESTRINE_RESTORE_WINDOW_POSITION", "1");
        WindowStart start(_lib);
        start.control().setFrame(QRectF(0, 0, 300, 200));
        QCoro::waitFor(restoreWindowPosition(start.context, WindowType::Main));
        QCOMPARE(*start.control().frame(), QRectF(0, 0, 300, 200));
        qunsetenv("DISABLE_KESTRINE_RESTORE_WINDOW_POSITION");
    }
};

// QTEST_MAIN builds the application and runs every test slot of the class in declaration order.
QTEST_MAIN(TestWindowFramesDevcore)
#include "test_window_frames_devcore.moc"
