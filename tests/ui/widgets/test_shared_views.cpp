/*
 * Drives the shared widgets through Qt Test with synthetic input: the type-ahead buffer and list
 * search listener, the rebuild wrapper and window reloads, the divider, the menu button, the wheel
 * scroll physics and the app bar. Where timing matters, the tests use a ManualClock they advance
 * by hand, so results do not depend on real elapsed time. The rebuild and reload tests attach a
 * WindowContext to a window widget first. reloadAllWindows also goes through the WindowHost
 * singleton, whose per-window method handlers log each call through recordCall.
 */
#include "ui/window_context_builder.h"
#include "foundation/clock.h"
#include "ui/widgets/custom_app_bar.h"
#include "ui/widgets/list_search.h"
#include "ui/widgets/refresh_wrapper.h"
#include "ui/widgets/scroll_physics.h"
#include "foundation/window_context.h"
#include "ui/widgets/draggable_divider.h"
#include "ui/widgets/menu_button.h"
#include "platform/window_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Counts the rebuilds it sees and keeps a piece of state of its own.
class RebuildProbe : public QLabel {
public:
    using QLabel::QLabel;
    // Incremented once for each RebuildEvent that reaches this widget; the rebuild test expects
    // exactly 1 after a single reload.
    int rebuilds = 0;
    // Optional log shared by several probes; when set, each rebuild appends this widget's
    // objectName, so the order in which probes were reached can be compared.
    QStringList* order = nullptr;

protected:
    // Counts the event first and then forwards it to QLabel::event, so the label still handles it
    // normally and the return value is QLabel's.
    bool event(QEvent* e) override {
        if (e->type() == RebuildEvent::type()) {
            ++rebuilds;
            if (order) order->append(objectName());
        }
        return QLabel::event(e);
    }
};

// Method handler body: logs the call as method:window<-from, for example rebuild:5<-0 for a call
// from window 0, and completes with an empty QVariant.
QCoro::Task<QVariant> recordCall(QStringList* log, QString method, int windowId, int fromId) {
    log->append(QStringLiteral("%1:%2<-%3").arg(method).arg(windowId).arg(fromId));
    co_return QVariant();
}

}  // namespace

class TestSharedViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void typeAheadBuffer_data() {
        QTest::addColumn<QList<int>>("gapsMs");  // wait before each key
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("expected");  // "s:text" or "n:text"
        // The first column holds the wait in ms before each key. Gaps of 0 and 100 join a and b,
        // and a gap of 1500 still extends the text to abc. A gap of 1501 before d starts a new
        // text, so the timeout boundary lies between 1500 and 1501 ms.
        QTest::newRow("quick keys build one text, a pause starts anew")
            << QList<int>{0, 100, 1500, 1501} << QStringList{"a", "b", "c", "d"}
            << QStringList{"s:a", "s:ab", "s:abc", "s:d"};
        // Repeating the single buffered character answers next (n) and leaves the text at a; a
        // different key then extends it to ab.
        QTest::newRow("same character again asks for the next match")
            << QList<int>{0, 10, 10, 10} << QStringList{"a", "a", "a", "b"}
            << QStringList{"s:a", "n:a", "n:a", "s:ab"};
        // Upper-case keys are buffered in lower case: F, o, O give f, fo, foo.
        QTest::newRow("upper case searched in lower case")
            << QList<int>{0, 10, 10} << QStringList{"F", "o", "O"} << QStringList{"s:f", "s:fo", "s:foo"};
        // Even a 2000 ms wait before the very first key yields a plain search for x.
        QTest::newRow("first key after a long idle") << QList<int>{2000} << QStringList{"x"} << QStringList{"s:x"};
    }
    void typeAheadBuffer() {
        QFETCH(QList<int>, gapsMs);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, expected);
        // The buffer is built on this clock, and each row's gaps are applied by advancing it, so
        // the timings are exact however fast the test runs.
        ManualClock clock;
        TimeoutStringBuffer buffer(&clock);
        QStringList got;
        for (int i = 0; i < keys.size(); ++i) {
            clock.advance(gapsMs.at(i));
            const ListSearchAction a = buffer.input(keys.at(i));
            // Records s or n followed by the buffer text after the key, in the same format as the
            // expected column.
            got << QStringLiteral("%1:%2").arg(a == ListSearchAction::search ? "s" : "n", buffer.text());
        }
        QCOMPARE(got, expected);
    }

    void listSearchListenerFeedsTypedCharacters() {
        ManualClock clock;
        TimeoutStringBuffer buffer(&clock);
        QStringList calls;
        auto* list = new QListWidget;
        list->addItems({"alpha", "beta"});
        ListSearchActionListener listener(
            list, &buffer, [&](const QString& t) { calls << "next " + t; },
            [&](const QString& t) { calls << "search " + t; });
        listener.show();
        QTest::keyClick(list, Qt::Key_B);
        QTest::keyClick(list, Qt::Key_B);
        QTest::keyClick(list, Qt::Key_Down);  // no character
        QTest::keyClick(list, Qt::Key_Escape);  // a control character
        // Only the two B presses reach the callbacks. The clock never moves, so the repeated b
        // falls inside the timeout and asks for the next match.
        QCOMPARE(calls, QStringList({"search b", "next b"}));
    }

    void rebuildKeepsWidgetsAndReachesEveryOne() {
        WindowContext ctx;
        buildWindowContext(ctx);
        // The window id appears in the debug banner that reloadCurrentWindow prints, as win-3.
        ctx.windowId = 3;
        QWidget window;
        // The context must be attached to a window for reloadCurrentWindow to rebuild anything;
        // without it the call only logs, as the next test shows.
        ctx.attachTo(&window);
        QStringList order;
        RebuildProbe* outer = nullptr;
        RebuildProbe* inner = nullptr;
        QLineEdit* edit = nullptr;
        // The builder makes the content. inner sits inside a holder widget parented to outer, so
        // inner is a grandchild of outer. The line edit stands beside outer in the root layout.
        auto* wrapper = new RefreshWrapper(&ctx, [&](RefreshWrapper*) {
            auto* root = new QWidget;
            auto* l = new QVBoxLayout(root);
            outer = new RebuildProbe("outer");
            outer->setObjectName("outer");
            outer->order = &order;
            auto* innerHolder = new QWidget(outer);
            inner = new RebuildProbe("inner", innerHolder);
            inner->setObjectName("inner");
            inner->order = &order;
            edit = new QLineEdit("typed by the user");
            l->addWidget(outer);
            l->addWidget(edit);
            return root;
        });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(wrapper);
        QSignalSpy rebuilt(wrapper, &RefreshWrapper::rebuilt);

        // ignoreMessage both silences the banner and requires it; Qt Test fails the test if an
        // expected message never arrives.
        QTest::ignoreMessage(QtDebugMsg, "=====Global State Rebuild (win-3)=====");
        reloadCurrentWindow(&ctx);
        QCOMPARE(rebuilt.count(), 1);
        // outer is logged before inner even though inner sits two levels deeper, so the rebuild
        // reaches parents first and then their descendants.
        QCOMPARE(order, QStringList({"outer", "inner"}));  // parents before children
        QCOMPARE(outer->rebuilds, 1);
        // The rebuild reuses the widgets instead of running the builder again, so the typed text
        // survives and the content still holds the same QLineEdit pointer.
        QCOMPARE(edit->text(), QStringLiteral("typed by the user"));
        QCOMPARE(wrapper->content()->findChild<QLineEdit*>(), edit);  // the same widgets

        // of() finds the wrapper from a widget several levels below its content.
        QCOMPARE(RefreshWrapper::of(inner), wrapper);
        QWidget stray;
        // A widget outside any wrapper makes of() return null and print this debug line.
        QTest::ignoreMessage(QtDebugMsg,
                             "RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?");
        QVERIFY(!RefreshWrapper::of(&stray));
    }

    // The context is built but never attached to a window, so reloadCurrentWindow only prints this
    // message.
    void reloadWithoutAWindowOnlyLogs() {
        WindowContext ctx;
        buildWindowContext(ctx);
        QTest::ignoreMessage(QtDebugMsg, "reload current window failed, global BuildContext does not exist");
        reloadCurrentWindow(&ctx);
    }

    void reloadAllWindowsSendsRebuildToEverySubWindow() {
        WindowHost& host = WindowHost::instance();
        // An empty sub-window entry lets createWindow make windows without building any content
        // for them.
        host.setSubWindowEntry([](WindowContext&, const QStringList&) {});
        const int a = host.createWindow(QString());
        const int b = host.createWindow(QString());
        QStringList calls;
        for (int id : {a, b}) {
            // Each handler captures its own id, so the log shows which window received the call.
            host.setMethodHandler(id, [&calls, id](const QString& method, const QVariant&, int from) {
                return recordCall(&calls, method, id, from);
            });
        }
        WindowContext mainCtx;
        QWidget mainWindow;
        mainCtx.attachTo(&mainWindow);
        auto* wrapper = new RefreshWrapper(&mainCtx, [](RefreshWrapper*) { return new QLabel("home"); });
        (new QVBoxLayout(&mainWindow))->addWidget(wrapper);
        QSignalSpy rebuilt(wrapper, &RefreshWrapper::rebuilt);

        // The local window rebuilds synchronously, while the sub-window calls arrive later; hence
        // the plain compare for the spy and QTRY_COMPARE for the log.
        [[maybe_unused]] auto task = reloadAllWindows(&mainCtx);
        QCOMPARE(rebuilt.count(), 1);  // this window at once
        // Each sub-window receives rebuild from window 0, in creation order a then b.
        QTRY_COMPARE(calls, QStringList({QStringLiteral("rebuild:%1<-0").arg(a), QStringLiteral("rebuild:%1<-0").arg(b)}));
        // Deletes the two windows made through the singleton host, which outlives this test
        // object.
        delete host.window(a);
        delete host.window(b);
    }

    void dividerReportsOnlyPressedMoves() {
        QList<double> moves;
        // The callback receives horizontal deltas in px; the margins are 2 px on the left and
        // right.
        DraggableDivider divider([&](double dx) { moves << dx; }, QMargins(2, 0, 2, 0));
        divider.resize(5, 40);
        QCOMPARE(divider.cursor().shape(), Qt::SizeHorCursor);
        // A move with no button held is sent first and must not report a delta.
        QMouseEvent hover(QEvent::MouseMove, QPointF(2, 10), QPointF(2, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&divider, &hover);
        QTest::mousePress(&divider, Qt::LeftButton, {}, QPoint(2, 10));
        // From the press at x=2, moves to 5, 9, 9 and 4 give deltas 3, 4, 0 and -5. The expected
        // list is 3, 4, -5, so the zero step from the repeated 9 is not reported.
        for (int x : {5, 9, 9, 4}) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), QPointF(x, 10), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(&divider, &move);
        }
        QTest::mouseRelease(&divider, Qt::LeftButton, {}, QPoint(4, 10));
        QCOMPARE(moves, QList<double>({3, 4, -5}));
        // kColor is an ARGB value, and only its alpha byte is checked here.
        QCOMPARE(QColor::fromRgba(DraggableDivider::kColor).alpha(), 0xC8);
    }

    void menuButtonHoverAndPress() {
        int pressed = 0;
        // Arguments in order: the press callback, the normal background, the hover background, the
        // icon widget and the tooltip text.
        MenuButton button([&] { ++pressed; }, Qt::transparent, QColor(Qt::gray), new QLabel("≡"), "Sort");
        button.resize(32, 32);
        button.show();
        QCOMPARE(button.toolTip(), QStringLiteral("Sort"));
        QCOMPARE(button.currentBackground(), QColor(Qt::transparent));
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // An enter event switches the background to the hover colour.
        QApplication::sendEvent(&button, &enter);
        QCOMPARE(button.currentBackground(), QColor(Qt::gray));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        QVERIFY(!button.hovered());
        // After the leave, a click still runs the press callback exactly once.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(pressed, 1);
    }

    void wheelStepIsNotTakenWhileScrolling() {
        QScrollArea area;
        auto* tall = new QWidget;
        tall->setFixedSize(200, 3000);
        area.setWidget(tall);
        area.resize(220, 300);
        area.show();
        // Created with the area as its parent; the wheel events below go to the area's viewport.
        auto* physics = new DraggableNeverScrollableScrollPhysics(&area);
        QScrollBar* bar = area.verticalScrollBar();
        auto wheel = [&] {
            QWheelEvent e(QPointF(50, 50), area.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area.viewport(), &e);
        };
        // One notch starts a step; while it runs, the physics refuses user offsets.
        wheel();
        QVERIFY(physics->isScrolling());
        QVERIFY(!physics->shouldAcceptUserOffset());
        wheel();  // during the running step: not taken
        QTRY_VERIFY(!physics->isScrolling());
        // The second notch was sent during the first step and ignored, so the bar has moved by one
        // step only.
        const int afterOne = bar->value();
        QVERIFY(afterOne > 0);
        wheel();
        QTRY_VERIFY(!physics->isScrolling());
        // One more notch after the step ends adds the same amount again, so the value doubles.
        QCOMPARE(bar->value(), 2 * afterOne);
    }

    void appBarReportsDrags() {
        QList<QPointF> deltas;
        CustomAppBar bar([&](QPointF d) { deltas << d; }, new QLabel("Chat"));
        // The bar's preferred height is 56 px.
        QCOMPARE(bar.sizeHint().height(), 56);
        bar.resize(300, 56);
        bar.show();
        QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(10, 10));
        QMouseEvent move(QEvent::MouseMove, QPointF(25, 12), bar.mapToGlobal(QPointF(25, 12)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bar, &move);
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(25, 12));
        // The press at (10,10) and the move to (25,12) report one delta of (15,2); the release
        // adds nothing.
        QCOMPARE(deltas, QList<QPointF>({QPointF(15, 2)}));
    }
};

QTEST_MAIN(TestSharedViews)
#include "test_shared_views.moc"
