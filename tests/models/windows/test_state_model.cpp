#include "models/windows/state_model.h"
#include "window_fixture.h"

#include <QSignalSpy>
#include <QtTest>

class TestStateModel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowIdIsMinusOneInTheMainWindow() {
        WindowFixture f;
        QCOMPARE(f.mainContext.state().windowId, -1);
        const int id = f.addSubWindow();
        QCOMPARE((f.sub(id)).state().windowId, id);
        QVERIFY(&(f.sub(id)).state() != &f.mainContext.state());
    }

    void fullScreenSwitchesTheWindowAndItsState() {
        WindowFixture f;
        const int id = f.addSubWindow();
        StateGlobal& s = (f.sub(id)).state();
        FakeWindowControl& c = f.subControl(id);
        QCOMPARE(s.tabBarHeight(), 28.0);

        s.setFullscreen(false);  // the current value: nothing happens, nothing is sent
        QVERIFY(c.calls.isEmpty());

        s.setFullscreen(true);
        QVERIFY(s.fullscreen() && !s.showTabBar());
        QCOMPARE(s.resizeEdgeSize(), 0.0);
        QCOMPARE(s.windowBorderWidth(), 0.0);
        QCOMPARE(s.tabBarHeight(), 0.0);
        QCOMPARE(c.calls, QStringList{"setFullScreen true"});

        // Leaving full screen grows the frame by one unit on the next turn.
        c.currentFrame = QRectF(10, 10, 800, 600);
        s.setFullscreen(false);
        QVERIFY(s.showTabBar());
        QCOMPARE(s.resizeEdgeSize(), 5.0);
        QCOMPARE(s.windowBorderWidth(), 1.0);
        QCOMPARE(c.calls.last(), QStringLiteral("setFullScreen false"));
        f.clock.advance(0);
        QCOMPARE(c.calls.last(), QStringLiteral("setFrame 10,10 801x601"));

        // Without procWnd only the state changes.
        c.calls.clear();
        s.setFullscreen(true, false);
        QVERIFY(s.fullscreen());
        QVERIFY(c.calls.isEmpty());
    }

    void maximisedIsIgnoredWhileFullScreen() {
        WindowFixture f;
        StateGlobal& s = f.mainContext.state();
        QSignalSpy spy(&s.maximized, &ObservableBase::changed);
        s.setMaximized(true);
        QVERIFY(s.maximized());
        QCOMPARE(s.resizeEdgeSize(), 0.0);
        QCOMPARE(s.windowBorderWidth(), 0.0);
        s.setMaximized(true);
        QCOMPARE(spy.count(), 1);
        s.setMaximized(false);
        QCOMPARE(s.resizeEdgeSize(), 5.0);
        QCOMPARE(s.windowBorderWidth(), 1.0);

        s.setFullscreen(true);
        s.setMaximized(true);
        QVERIFY(!s.maximized());
        QCOMPARE(f.mainControl->calls, QStringList{"setFullScreen true"});  // the main window's own control
    }

    void inputSourceIsCached() {
        WindowFixture f;
        StateGlobal& s = f.mainContext.state();
        QCOMPARE(s.getInputSource(), QStringLiteral("Input source 1"));
        f.core->inputSource = "Input source 2";
        QCOMPARE(s.getInputSource(), QStringLiteral("Input source 1"));
        QVERIFY(!s.isInputSourceUi());
        QCOMPARE(s.getInputSource(true), QStringLiteral("Input source 2"));
        QVERIFY(s.isInputSourceUi());

        f.core->log.clear();
        const QString sid = QStringLiteral("6f1c2a52-3c44-4c2e-9d1a-7b9f2e0a1c33");
        QCoro::waitFor(s.setInputSource(sid, "Input source 1"));
        QCOMPARE(f.core->log, (QStringList{"setInputSource " + sid + " Input source 1", "getInputSource"}));
        QCOMPARE(s.inputSource, QStringLiteral("Input source 1"));
    }

    void lastResolutionChoices() {
        WindowFixture f;
        StateGlobal& s = f.mainContext.state();
        QVERIFY(!s.getLastResolutionGroupValue("p", 0));
        s.setLastResolutionGroupValue("p", 0, QStringLiteral("1920x1080"));
        s.setLastResolutionGroupValue("p", 1, std::nullopt);
        QCOMPARE(s.getLastResolutionGroupValue("p", 0), std::optional<QString>("1920x1080"));
        QVERIFY(!s.getLastResolutionGroupValue("p", 1));
        QVERIFY(!s.getLastResolutionGroupValue("q", 0));
        s.resetLastResolutionGroupValues("p");
        QVERIFY(!s.getLastResolutionGroupValue("p", 0));
    }

    void remoteCountStartsAtOneAndIsResetByInit() {
        WindowContext ctx;
        QVERIFY(!RemoteCountState::find(ctx));
        Observable<int>& count = RemoteCountState::init(ctx);
        QCOMPARE(count(), 1);
        count.set(4);
        QCOMPARE(&RemoteCountState::init(ctx), &count);
        QCOMPARE(count(), 1);
        QCOMPARE(RemoteCountState::find(ctx), &count);
    }
};

QTEST_MAIN(TestStateModel)
#include "test_state_model.moc"
