// The window adjuster (its arithmetic at scale 1 and 1.5, when it offers itself, the adjustment
// through the window's frame) and the resolution submenu (its entries for the peer cases, the
// choice of a radio, the three-second check on the window's clock).
#include "await_task.h"
#include "log_capture.h"
#include "toolbar_session.h"

#include "models/toolbar/resolution_menu.h"
#include "models/toolbar/screen_adjustor.h"
#include "models/windows/state_model.h"

#include <QSignalSpy>
#include <QtTest>

// Registers the input struct with Qt's meta-type system so it can be used as a QTest data column.
Q_DECLARE_METATYPE(WindowAdjustInput)

namespace {

// A coroutine that completes at once with its text, so the adjustor's fetch resolves without
// waiting.
QCoro::Task<QString> answer(QString text) { co_return text; }

// Two screens with a logical 1920 x 1080 frame and a visible frame 1040 high, one at scale 1 and
// one at scale 1.5.
const QString kScreen1 = QStringLiteral(
    R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},"visibleFrame":{"l":0,"t":0,"r":1920,"b":1040},"scaleFactor":1})");
const QString kScreen15 = QStringLiteral(
    R"({"frame":{"l":0,"t":0,"r":1920,"b":1080},"visibleFrame":{"l":0,"t":0,"r":1920,"b":1040},"scaleFactor":1.5})");

// A toolbar session whose adjustor reads the screen info and window frame from the fields below
// and records its written frame in `written` instead of touching a real window.
struct Adjusting : ToolbarSession {
    // The callback handed to the adjustor counts how often it asks to leave full screen.
    ScreenAdjustor adjustor{ffi.get(), [this] { ++leftFullscreen; }};
    QString info = kScreen1;
    QRectF frame{100, 100, 1000, 700};
    std::optional<QRectF> written;
    int leftFullscreen = 0;

    Adjusting() {
        // Registers the remote-count state on the context, so `RemoteCountState::find` in the
        // tests can change the tab count.
        RemoteCountState::init(ctx);
        adjustor.fetchWindowInfo = [this] { return answer(info); };
        adjustor.readFrame = [this] { return std::optional<QRectF>(frame); };
        adjustor.writeFrame = [this](const QRectF& f) { written = f; };
        viewStyle = QStringLiteral("original");
        window = QSizeF(1000, 700);
    }
    // Refreshes the screen record from `info` before asking, so changes to `info` or the displays
    // take effect on each call.
    bool canAdjust() {
        testawait::run(adjustor.updateScreen());
        return testawait::run(adjustor.isWindowCanBeAdjusted());
    }
};

// Gives an empty list when there is no menu entry, and otherwise describes the children of the
// entry's submenu; std::get throws if the item holds something other than a TSubmenu.
QStringList entriesOf(ResolutionsMenuModel& m) {
    const auto e = m.menuEntry();
    if (!e) return {};
    return describeEntries(*std::get<TSubmenu>(e->item).children);
}

}  // namespace

class TestWindowAdjustment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arithmetic_data() {
        QTest::addColumn<WindowAdjustInput>("in");
        QTest::addColumn<QRectF>("expected");
        // Edges 1, 1, 29 (tab bar and border), 1; the view is the whole logical window.
        WindowAdjustInput base;
        base.frame = QRectF(100, 100, 1000, 700);
        base.view = QSizeF(1000, 700);
        base.visibleFrame = QRectF(0, 0, 1920, 1040);
        base.displayWidth = 1280;
        base.displayHeight = 720;
        base.leftToEdge = base.rightToEdge = base.bottomToEdge = 1;
        base.topToEdge = 29;
        // Trace: the size is 1280 + 1 + 1 = 1282 by 720 + 29 + 1 = 750, centred on the frame's
        // centre (600, 450). That puts x at 600 - 641 = -41, pushed inside to 0, and y at 450 -
        // 375 = 75.
        QTest::newRow("scale 1: centred, then pushed inside on the left") << base << QRectF(0, 75, 1282, 750);
        // At 1.5 every physical length is 1.5 times the logical one and the canvas draws at 1/1.5:
        // the view grows to 1920 x 1080 physical pixels, one per remote pixel.
        WindowAdjustInput scaled = base;
        scaled.frame = QRectF(150, 150, 1500, 1050);
        scaled.visibleFrame = QRectF(0, 0, 2880, 1560);
        scaled.scaleFactor = 1.5;
        scaled.canvasScale = 1 / 1.5;
        scaled.displayWidth = 1920;
        scaled.displayHeight = 1080;
        // Trace: edges scale to 3 and 45 physical pixels, giving 1920 + 3 = 1923 by 1080 + 45 =
        // 1125. Centred on (900, 675), x = 900 - 961.5 = -61.5, pushed to 0, and y = 675 - 562.5 =
        // 112.5.
        QTest::newRow("scale 1.5") << scaled << QRectF(0, 112.5, 1923, 1125);
        WindowAdjustInput small = base;
        small.visibleFrame = QRectF(0, 0, 1280, 720);
        // The 1282 x 750 window is larger than the 1280 x 720 visible frame, so its right and
        // bottom edges meet the frame's: x = 1280 - 1282 = -2 and y = 720 - 750 = -30.
        QTest::newRow("larger than the visible frame: right and bottom aligned") << small << QRectF(-2, -30, 1282, 750);
    }
    void arithmetic() {
        QFETCH(WindowAdjustInput, in);
        QFETCH(QRectF, expected);
        QCOMPARE(adjustedWindowFrame(in), expected);
    }

    void screenRecordIsPhysical() {
        // The record multiplies logical lengths by the scale factor: 1920 x 1.5 = 2880, 1080 x 1.5
        // = 1620 and 1040 x 1.5 = 1560.
        const auto r = ScreenRecord::fromWindowInfo(kScreen15);
        QVERIFY(r);
        QCOMPARE(r->frame, QRectF(0, 0, 2880, 1620));
        QCOMPARE(r->visibleFrame, QRectF(0, 0, 2880, 1560));
        // Empty text gives no record; a frame missing edges and non-JSON text also give none and
        // write a failure line to the log.
        QVERIFY(!ScreenRecord::fromWindowInfo(QString()));
        LogCapture log;
        QVERIFY(!ScreenRecord::fromWindowInfo(QStringLiteral(R"({"frame":{"l":0},"scaleFactor":1})")));
        QVERIFY(!ScreenRecord::fromWindowInfo(QStringLiteral("not json")));
        QVERIFY(!log.linesStartingWith(QStringLiteral("Failed to read the window information")).isEmpty());
    }

    // Offered only in "original", with one session tab, a known screen and a display plus edges
    // strictly smaller than the visible frame (the frame in full screen).
    void offered() {
        Adjusting a;
        // One display of 1280 x 720 plus edges fits well inside the 1920 x 1040 visible frame.
        a.setDisplays(1, 1280, 720);
        QVERIFY(a.canAdjust());
        a.viewStyle = QStringLiteral("adaptive");
        QVERIFY(!a.canAdjust());
        a.viewStyle = QStringLiteral("original");
        RemoteCountState::find(a.ctx)->set(2);
        QVERIFY(!a.canAdjust());
        RemoteCountState::find(a.ctx)->set(1);
        a.info = QString();
        QVERIFY(!a.canAdjust());
        a.info = kScreen1;
        // Width 1918 + 2 edges is not strictly smaller than 1920, height 1010 + 30 not smaller than
        // 1040; in full screen the whole 1080 counts and the tab bar is gone.
        a.setDisplays(1, 1917, 1009);
        // 1917 + 2 = 1919 and 1009 + 30 = 1039 are both strictly below 1920 and 1040, so this size
        // is offered.
        QVERIFY(a.canAdjust());
        a.setDisplays(1, 1918, 1009);
        QVERIFY(!a.canAdjust());
        a.setDisplays(1, 1280, 1010);
        QVERIFY(!a.canAdjust());
        a.ctx.state().fullscreen.set(true);
        QVERIFY(a.canAdjust());
        // At 1.5 the screen has 2880 physical pixels: a 2560-wide display fits.
        a.ctx.state().fullscreen.set(false);
        a.info = kScreen15;
        a.setDisplays(1, 2560, 1440);
        // 2560 plus its edges stays below the 2880 physical pixels of the scaled screen.
        QVERIFY(a.canAdjust());
    }

    void adjustLeavesFullScreenAndSetsTheFrame() {
        Adjusting a;
        a.setDisplays(1, 1920, 1080);
        a.info = kScreen15;
        a.ratio = 1.5;
        a.frame = QRectF(150, 150, 1500, 1050);
        // The canvas is brought up to date with the ratio of 1.5 before adjusting.
        testawait::run(a.ffi->canvasModel->updateViewStyle(false));
        a.ctx.state().maximized.set(true);
        // Adjusting asks once to leave full screen, writes a frame of the scaled size 1923 x 1125
        // and clears the maximized state.
        testawait::run(a.adjustor.doAdjustWindow());
        QCOMPARE(a.leftFullscreen, 1);
        QVERIFY(a.written);
        QCOMPARE(a.written->size(), QSizeF(1923, 1125));
        QVERIFY(!a.ctx.state().maximized());
        // Without a screen record nothing happens.
        a.written.reset();
        a.info = QString();
        // With no screen record nothing is written and the leave-full-screen count stays at 1, so
        // leaving full screen happens only once the record has been read.
        testawait::run(a.adjustor.doAdjustWindow());
        QVERIFY(!a.written);
        QCOMPARE(a.leftFullscreen, 1);
    }

    void entries_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QStringList>("expected");
        // In every row that has radios, the starred radio matches the display's current size, as
        // the "fits" row, shown at 1920 x 1080, confirms.
        QTest::newRow("several resolutions") << "list" << QStringList{"radio:1920x1080", "radio:1280x720*"};
        QTest::newRow("all displays at once") << "all" << QStringList{};
        QTest::newRow("one resolution") << "single" << QStringList{};
        QTest::newRow("keyboard denied") << "nokeyboard" << QStringList{};
        QTest::newRow("virtual display, one resolution")
            << "virtual" << QStringList{"radio:resolution_custom_tip", "divider", "radio:1280x720*"};
        QTest::newRow("shown at another size than the original")
            << "original" << QStringList{"text:resolution_original_tip 1920x1080", "divider", "radio:1920x1080", "radio:1280x720*"};
        QTest::newRow("local display listed") << "local" << QStringList{"text:resolution_fit_local_tip 1920x1080", "divider",
                                                                        "radio:1920x1080", "radio:1280x720*"};
        QTest::newRow("local display not listed") << "unlisted" << QStringList{"radio:1920x1080", "radio:1280x720*"};
        QTest::newRow("local display already shown") << "fits" << QStringList{"radio:1920x1080*", "radio:1280x720"};
    }
    void entries() {
        QFETCH(QString, peer);
        ToolbarSession s;
        // Every row starts from three displays at 1280 x 720 and two offered resolutions; the
        // branches below then change that base for each peer case.
        s.setDisplays(3, 1280, 720, 1);
        s.setResolutions({{1920, 1080}, {1280, 720}});
        if (peer == QLatin1String("all")) s.setDisplays(3, 1280, 720, -1);
        if (peer == QLatin1String("single")) s.setResolutions({{1280, 720}});
        if (peer == QLatin1String("nokeyboard")) s.setPermission(QStringLiteral("keyboard"), false);
        if (peer == QLatin1String("virtual") || peer == QLatin1String("original")) {
            // The display is copied, given zero original sizes for "virtual" or 1920 x 1080 for
            // "original", and written back in place.
            PeerDisplay d = s.pi().displays[1];
            d.originalWidth = peer == QLatin1String("virtual") ? 0 : 1920;
            d.originalHeight = peer == QLatin1String("virtual") ? 0 : 1080;
            s.pi().displays.replace(1, d);
            if (peer == QLatin1String("virtual")) s.setResolutions({{1280, 720}});
        }
        if (peer == QLatin1String("local") || peer == QLatin1String("fits")) s.mainDisplay = QStringLiteral(R"({"w":1920,"h":1080})");
        if (peer == QLatin1String("unlisted")) s.mainDisplay = QStringLiteral(R"({"w":2560,"h":1600})");
        if (peer == QLatin1String("fits")) s.setDisplays(3, 1920, 1080, 1);
        ResolutionsMenuModel m(ToolbarSession::kPeer, s.ffi.get(), nullptr);
        // Reads the local main display from `mainDisplay`; the "unlisted" size 2560 x 1600 matches
        // no offered resolution and adds no tip.
        m.loadLocalResolution();
        QTEST(entriesOf(m), "expected");
    }

    void choosingARadio() {
        ToolbarSession s;
        s.setDisplays(1, 1280, 720);
        s.setResolutions({{1920, 1080}, {1280, 720}});
        ResolutionsMenuModel m(ToolbarSession::kPeer, s.ffi.get(), nullptr);
        // The menu is built before any choice, so the shown size and the custom fields are known.
        m.build();
        QSignalSpy checked(&m, &ResolutionsMenuModel::resolutionChecked);
        // The shown size, "custom" left at the shown size, and values without one "x" send nothing.
        for (const char* v : {"1280x720", "custom", "1920", "1920x1080x2", "axb"}) m.onChanged(QString::fromLatin1(v));
        // "custom" with an empty width field also sends nothing.
        m.customWidth = QString();
        m.onChanged(ResolutionsMenuModel::kCustom);
        // Lets pending work run before the call count is checked.
        ToolbarSession::settle();
        QCOMPARE(s.core.callCount(QStringLiteral("session_change_resolution")), 0);

        m.onChanged(QStringLiteral("1920x1080"));
        ToolbarSession::settle();
        // The first argument is dropped; the rest are display 0 and the chosen size.
        QCOMPARE(s.core.lastArgs(QStringLiteral("session_change_resolution")).mid(1), (QVariantList{0, 1920, 1080}));
        // The check runs 3000 ms after the request, so at 2999 ms no signal has been sent yet.
        s.clock.advance(2999);
        QCOMPARE(checked.size(), 0);
        // The peer has not carried it out by then: checked, not adjusted.
        s.clock.advance(1);
        QTRY_COMPARE(checked.size(), 1);
        // The model's rect was never changed to the requested size, so the signal carries false.
        QCOMPARE(checked.at(0).at(0).toBool(), false);

        m.customWidth = QStringLiteral("1600");
        m.customHeight = QStringLiteral("900");
        m.onChanged(ResolutionsMenuModel::kCustom);
        ToolbarSession::settle();
        QCOMPARE(s.core.lastArgs(QStringLiteral("session_change_resolution")).mid(1), (QVariantList{0, 1600, 900}));
        // Setting the model's rect to the requested size before the check makes the signal carry
        // true.
        s.model().rect = QRectF(0, 0, 1600, 900);
        s.clock.advance(3000);
        QTRY_COMPARE(checked.size(), 2);
        QCOMPARE(checked.at(1).at(0).toBool(), true);
    }

    // "custom" is remembered per peer and display, also when the size matches a listed one, until
    // the peer's next "peer_info" forgets it.
    void customIsRemembered() {
        ToolbarSession s;
        s.setDisplays(1, 1280, 720);
        PeerDisplay d = s.pi().displays[0];
        d.originalWidth = d.originalHeight = 0;
        s.pi().displays.replace(0, d);
        s.setResolutions({{1920, 1080}, {1280, 720}});
        {
            ResolutionsMenuModel m(ToolbarSession::kPeer, s.ffi.get(), nullptr);
            m.build();
            // The custom fields start at the displayed size, here 1280.
            QCOMPARE(m.customWidth, QStringLiteral("1280"));
            // The choice is made inside a scope, so this menu is destroyed; the reopened menu
            // still finds "custom", which shows that the memory lives in the context's state and
            // not in the model.
            m.onChanged(ResolutionsMenuModel::kCustom);
        }
        ResolutionsMenuModel reopened(ToolbarSession::kPeer, s.ffi.get(), nullptr);
        QCOMPARE(reopened.build().groupValue, ResolutionsMenuModel::kCustom);
        // Resetting the stored group values for this peer makes build fall back to the shown size.
        s.ctx.state().resetLastResolutionGroupValues(ToolbarSession::kPeer);
        QCOMPARE(reopened.build().groupValue, QStringLiteral("1280x720"));
    }

    void fieldsAndLocalDisplay() {
        // Only digits survive, here the 1234 out of the digits 123456, and a lone non-digit leaves
        // an empty string.
        QCOMPARE(ResolutionsMenuModel::filterCustomField(QStringLiteral("12a3-45 6")), QStringLiteral("1234"));
        QCOMPARE(ResolutionsMenuModel::filterCustomField(QStringLiteral("x")), QString());
        QCOMPARE(ResolutionsMenuModel::parseMainDisplay(QStringLiteral(R"({"w":1920,"h":1080})")), (Resolution{1920, 1080}));
        QVERIFY(!ResolutionsMenuModel::parseMainDisplay(QString()));
        // Both w and h must be present and whole numbers; otherwise no resolution is returned.
        QVERIFY(!ResolutionsMenuModel::parseMainDisplay(QStringLiteral(R"({"w":1920})")));
        QVERIFY(!ResolutionsMenuModel::parseMainDisplay(QStringLiteral(R"({"w":1.5,"h":2})")));
        LogCapture log;
        QVERIFY(!ResolutionsMenuModel::parseMainDisplay(QStringLiteral("{oops")));
        // Undecodable text is logged with the text itself at the start of the message.
        QVERIFY(!log.linesStartingWith(QStringLiteral("Failed to decode {oops, ")).isEmpty());
    }
};

QTEST_MAIN(TestWindowAdjustment)
#include "test_window_adjustment.moc"
