/*
 * Checks the window host and the Qt platform services under the offscreen platform, which main
 * sets up with two screens before the application starts. Sub-windows get rising ids that are
 * never reused; their entries run on a later turn and may install method handlers that other
 * windows reach through the host, with queued delivery and none for a missing window, handler or
 * answer. The window control drives real widgets: frames are fitted to the screen and survive
 * hiding and restarts, states and events follow calls, and dragging follows the pointer. The other
 * cases cover the screen list and its JSON, web-only URL opening with failure reports, app links,
 * the folder picker's colours and answers, and replacing host services.
 */
#include "platform/app_links.h"
#include "platform/folder_picker.h"
#include "platform/screens.h"
#include "platform/url_launcher.h"
#include "platform/window_control.h"
#include "platform/window_host.h"
#include "host_fakes.h"
#include "ui/qt_platform/qt_app_links.h"
#include "ui/qt_platform/qt_folder_picker.h"
#include "ui/qt_platform/qt_screens.h"
#include "ui/qt_platform/qt_url_launcher.h"
#include "ui/qt_platform/qt_window_control.h"
#include "ui/settings/settings_rows.h"
#include "ui/window_widget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>
#include <qcoro/qcorotask.h>

namespace {

// A sub-window entry in the way the real one works: build content, install a method handler.
struct PingWindow {
    // A ping is answered with the argument, the caller's id and the answering window's own id; any
    // other method gets an invalid QVariant. The parameters are taken by value so the coroutine
    // keeps its own copies.
    static QCoro::Task<QVariant> handle(QString method, QVariant arg, int from, int self) {
        if (method == QLatin1String("ping")) {
            co_return QVariantMap{{"pong", arg}, {"from", from}, {"self", self}};
        }
        co_return QVariant();
    }
};

// The entry arguments are {"multi_window", id, params}; the params text goes into a label named
// params, whose presence tells a test that the entry has run. The handler captures the id by
// value.
void pingEntry(WindowHost& host, WindowContext& ctx, const QStringList& args) {
    auto* label = new QLabel(args.value(2), windowWidget(ctx));
    label->setObjectName("params");
    windowWidget(ctx)->layout()->addWidget(label);
    const int id = args.value(1).toInt();
    host.setMethodHandler(id, [id](const QString& m, const QVariant& a, int from) { return PingWindow::handle(m, a, from, id); });
}

}  // namespace

namespace {
// The top-level widget of a window of the host.
QWidget* widgetOf(const WindowHost& host, int id) { return qobject_cast<QWidget*>(host.window(id)); }
}  // namespace

class TestWindowHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each host counts from 1; a closed id is not handed out again, and the main window, once set,
    // takes id 0.
    void idsCountUpAndAreNeverReused() {
        WindowHost host;
        QList<QStringList> started;
        host.setSubWindowEntry([&](WindowContext& ctx, const QStringList& args) {
            started << args;
            QCOMPARE(ctx.windowId, std::optional<int>(args.value(1).toInt()));
            QCOMPARE(WindowContext::of(windowWidget(ctx)), &ctx);
        });
        QCOMPARE(host.createWindow(R"({"type":1})"), 1);
        // Empty params still make a window; its entry receives an empty third argument.
        QCOMPARE(host.createWindow(QString()), 2);
        QCOMPARE(host.createWindow(R"({"type":2})"), 3);
        // The entries have not run yet when createWindow returns, so the list is still empty here.
        QVERIFY(started.isEmpty());  // entries run on the next turn
        QTRY_COMPARE(started.size(), 3);
        QCOMPARE(started[0], (QStringList{"multi_window", "1", R"({"type":1})"}));
        QCOMPARE(started[1], (QStringList{"multi_window", "2", ""}));
        QCOMPARE(host.subWindowIds(), (QList<int>{1, 2, 3}));
        QVERIFY(host.context(1) != host.context(2));

        QSignalSpy closed(&host, &WindowHost::windowClosed);
        host.control(2)->close();
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(host.subWindowIds(), (QList<int>{1, 3}));
        QVERIFY(!host.hasWindow(2));
        // Id 2 is free again but 4 comes next, since ids only count up.
        QCOMPARE(host.createWindow(QString()), 4);

        QWidget mainWindow;
        WindowContext mainCtx;
        host.setMainWindow(&mainCtx, &mainWindow);
        // The main window is listed first, with id 0, among the sub-windows still open.
        QCOMPARE(host.windowIds(), (QList<int>{0, 1, 3, 4}));
        QCOMPARE(WindowHost::windowIdOf(mainCtx), 0);
        QCOMPARE(host.controlOf(mainCtx), host.control(0));
        QCOMPARE(host.controlOf(*host.context(3)), host.control(3));
        QCOMPARE(WindowContext::of(&mainWindow), &mainCtx);
    }

    // Two real sub-windows of one process exchange a method call through the host.
    void twoSubWindowsExchangeAMethodCall() {
        // The host is captured by reference, so it must outlive every entry it starts.
        WindowHost host;
        host.setSubWindowEntry([&host](WindowContext& ctx, const QStringList& args) { pingEntry(host, ctx, args); });
        const int a = host.createWindow(R"({"type":1,"id":"peer-a"})");
        const int b = host.createWindow(R"({"type":1,"id":"peer-b"})");
        // Both entries have run once their labels exist, so both handlers are installed before any
        // call.
        QTRY_VERIFY(widgetOf(host, a)->findChild<QLabel*>("params") && widgetOf(host, b)->findChild<QLabel*>("params"));
        host.control(a)->show();
        host.control(b)->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, b)));

        // Window b calls a: a's handler answers, with b as the caller and a as itself.
        const QVariant answer = QCoro::waitFor(host.invokeMethod(*host.context(b), a, "ping", QVariantMap{{"n", 7}}));
        const QVariantMap map = answer.toMap();
        QCOMPARE(map.value("pong").toMap().value("n").toInt(), 7);
        QCOMPARE(map.value("from").toInt(), b);
        QCOMPARE(map.value("self").toInt(), a);

        // And back the other way, with a text argument.
        const QVariant back = QCoro::waitFor(host.invokeMethod(b, "ping", QStringLiteral("hello"), a));
        QCOMPARE(back.toMap().value("pong").toString(), QStringLiteral("hello"));
        QCOMPARE(back.toMap().value("self").toInt(), b);
    }

    // Calls are queued, and any call with no answering handler gives back an invalid QVariant.
    void callsAreQueuedAndAnswerNoneWithoutHandler() {
        WindowHost host;
        const int a = host.createWindow(QString());
        const int b = host.createWindow(QString());
        bool ran = false;
        host.setMethodHandler(a, [&ran](const QString&, const QVariant& arg, int) -> QCoro::Task<QVariant> {
            ran = true;
            // The inner coroutine takes the argument by value, so the echo does not depend on the
            // caller's arg.
            return [](QVariant v) -> QCoro::Task<QVariant> { co_return v; }(arg);
        });
        // The task is only created here; nothing is delivered until the event loop turns.
        auto task = host.invokeMethod(a, "echo", QVariantList{1, "x", true}, b);
        QVERIFY(!ran);  // delivered on a later turn, not inside the caller
        const QVariant echoed = QCoro::waitFor(std::move(task));
        QVERIFY(ran);
        QCOMPARE(echoed.toList().size(), 3);
        QCOMPARE(echoed.toList().at(1).toString(), QStringLiteral("x"));

        // No handler in window b; no window 99 at all: both answer none.
        QVERIFY(!QCoro::waitFor(host.invokeMethod(b, "echo", 1, a)).isValid());
        // 99 is no window of this host, and that answers none as well.
        QVERIFY(!QCoro::waitFor(host.invokeMethod(99, "echo", 1, a)).isValid());

        // A handler that throws answers none too.
        host.setMethodHandler(b, [](const QString&, const QVariant&, int) -> QCoro::Task<QVariant> {
            return []() -> QCoro::Task<QVariant> {
                throw std::runtime_error("boom");
                co_return QVariant();
            }();
        });
        QVERIFY(!QCoro::waitFor(host.invokeMethod(b, "x", QVariant(), a)).isValid());
    }

    // Rows as in and expected out: values JSON can hold stay, a null turns into none, and Qt's
    // JSON containers turn into plain maps and lists.
    void jsonCopyKeepsJsonValuesOnly_data() {
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");
        QTest::newRow("none") << QVariant() << QVariant();
        // A null pointer has no JSON meaning of its own here and comes out as an invalid QVariant.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QVariant();
        QTest::newRow("empty text") << QVariant(QString("")) << QVariant(QString(""));
        QTest::newRow("bool") << QVariant(true) << QVariant(true);
        QTest::newRow("map") << QVariant(QVariantMap{{"id", 3}}) << QVariant(QVariantMap{{"id", 3}});
        QTest::newRow("json object") << QVariant(QJsonObject{{"id", "p"}, {"display", 1}}) << QVariant(QVariantMap{{"id", "p"}, {"display", 1}});
        QTest::newRow("json array") << QVariant(QJsonArray{1, "x"}) << QVariant(QVariantList{1, "x"});
    }
    void jsonCopyKeepsJsonValuesOnly() {
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        const QVariant copy = WindowHost::jsonCopy(in);
        QCOMPARE(copy.isValid(), out.isValid());
        if (out.isValid()) {
            // The comparison goes through QJsonValue, so equal JSON content matches whatever
            // container the variants use; the next check then rules out Qt's JSON types in the
            // copy.
            QCOMPARE(QJsonValue::fromVariant(copy), QJsonValue::fromVariant(out));
            QVERIFY(copy.typeId() != qMetaTypeId<QJsonObject>() && copy.typeId() != qMetaTypeId<QJsonArray>());
        }
    }

    // With close prevented, close only raises the close event, and it does so before close
    // returns; the window stays open and visible.
    void preventCloseOnlyRaisesTheCloseEvent() {
        WindowHost host;
        const int id = host.createWindow(QString());
        WindowControl* control = host.control(id);
        control->show();
        QSignalSpy events(control, &WindowControl::windowEvent);
        control->setPreventClose(true);
        control->close();
        QCOMPARE(events.count(), 1);
        QCOMPARE(events.at(0).at(0).value<WindowEvent>(), WindowEvent::close);
        QVERIFY(host.hasWindow(id));
        QVERIFY(control->isVisible());

        control->setPreventClose(false);
        control->close();
        // Without the guard the window goes away, though only on a later turn of the event loop.
        QTRY_VERIFY(!host.hasWindow(id));
    }

    void controlDrivesTheRealWindow() {
        WindowHost host;
        const int id = host.createWindow(QString());
        WindowControl* c = host.control(id);
        QSignalSpy events(c, &WindowControl::windowEvent);
        // Scans every event recorded so far, in any order.
        auto seen = [&events](WindowEvent e) {
            for (const auto& args : events)
                if (args.at(0).value<WindowEvent>() == e) return true;
            return false;
        };

        c->setFrame(QRectF(100, 120, 640, 480));
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, id)));
        QCOMPARE(*c->frame(), QRectF(100, 120, 640, 480));
        c->setPosition(QPointF(150, 160));
        c->setSize(QSizeF(700, 500));
        // Position and size are set at once on the frame; the moved and resized events only arrive
        // later.
        QCOMPARE(*c->frame(), QRectF(150, 160, 700, 500));
        QTRY_VERIFY(seen(WindowEvent::moved) && seen(WindowEvent::resized));

        c->setTitle("Remote Desktop - x");
        QCOMPARE(widgetOf(host, id)->windowTitle(), QStringLiteral("Remote Desktop - x"));
        c->setOpacity(0.0);
        QCOMPARE(c->opacity(), 0.0);
        c->setOpacity(1.0);
        c->setAlwaysOnTop(true);
        QVERIFY(c->isAlwaysOnTop() && c->isVisible());
        c->setTitleBarHidden(true);
        QVERIFY(c->isTitleBarHidden() && c->isVisible());

        c->setResizable(false);
        // A window that cannot be resized has its minimum size pinned to its maximum; resizable
        // again, the minimum goes back to (0, 0).
        QCOMPARE(widgetOf(host, id)->minimumSize(), widgetOf(host, id)->maximumSize());
        c->setResizable(true);
        QCOMPARE(widgetOf(host, id)->minimumSize(), QSize(0, 0));

        // Cleared so that the state events checked below come only from the calls that follow.
        events.clear();
        c->maximize();
        QVERIFY(c->isMaximized());
        c->unmaximize();
        QVERIFY(!c->isMaximized());
        c->minimize();
        QVERIFY(c->isMinimized());
        c->restore();
        QVERIFY(!c->isMinimized());
        QVERIFY(seen(WindowEvent::maximize) && seen(WindowEvent::unmaximize) && seen(WindowEvent::minimize));

        c->maximize();
        c->setFullScreen(true);
        QVERIFY(c->isFullScreen());
        c->setFullScreen(false);
        QVERIFY(!c->isFullScreen());
        // Leaving full screen goes back to the maximized state the window had before it.
        QVERIFY(c->isMaximized());  // back to the state before full screen
    }

    void focusAndBlurEvents() {
        WindowHost host;
        const int a = host.createWindow(QString());
        const int b = host.createWindow(QString());
        host.control(a)->setFrame(QRectF(0, 0, 300, 200));
        host.control(b)->setFrame(QRectF(400, 0, 300, 200));
        host.control(a)->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, a)));
        host.control(b)->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, b)));
        // The spy is attached after both windows are shown: a's focus, then b taking it away, must
        // show up as focus and blur on a.
        QSignalSpy eventsA(host.control(a), &WindowControl::windowEvent);
        host.control(a)->focus();
        QTRY_VERIFY(host.control(a)->isFocused());
        host.control(b)->focus();
        QTRY_VERIFY(host.control(b)->isFocused());
        QList<WindowEvent> seen;
        for (const auto& args : eventsA) seen << args.at(0).value<WindowEvent>();
        QVERIFY(seen.contains(WindowEvent::focus));
        QVERIFY(seen.contains(WindowEvent::blur));
    }

    void aFrameReadWhileHiddenPutsTheWindowBackInPlace_data() {
        QTest::addColumn<bool>("centred");
        QTest::newRow("placed by its frame") << false;
        QTest::newRow("centred before it was ever shown") << true;
    }
    // Each start is a new host; the frame read while hidden at the end of one start is the frame
    // set at the next.
    void aFrameReadWhileHiddenPutsTheWindowBackInPlace() {
        // A sub-window's frame is saved while it is hidden and restored at the next start; five
        // such restarts must leave the window where it was (the offscreen platform draws a
        // decoration, so a frame without its offset would move the window each time).
        QFETCH(bool, centred);
        std::optional<QRectF> saved;
        QPoint shownAt;
        for (int start = 0; start < 5; ++start) {
            WindowHost host;
            const int id = host.createWindow(QString());
            auto* control = qobject_cast<QtWindowControl*>(host.control(id));
            QVERIFY(control);
            if (saved) {
                control->setFrame(*saved);
            } else {
                control->setFrame(QRectF(200, 150, 400, 300));
                // The centred case moves the window before it has ever been shown.
                if (centred) control->center();
            }
            const std::optional<QRectF> beforeShow = control->frame();
            control->show();
            QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, id)));
            // Showing must not move the frame set or read before it.
            QCOMPARE(control->frame(), beforeShow);
            // The place on screen from the first start is what every later start must match.
            if (start == 0) shownAt = widgetOf(host, id)->frameGeometry().topLeft();
            QCOMPARE(widgetOf(host, id)->frameGeometry().topLeft(), shownAt);
            control->hide();
            saved = control->frame();
            // The saved size is the asked 400 × 300, not grown by the decoration.
            QCOMPARE(saved->size(), QSizeF(400, 300));
        }
    }

    // A default or saved frame chosen for a larger screen or a lower scale (at a scale of 2 the
    // program's 960 × 640 no longer fits a 1600 × 1000 screen) is shrunk to the screen's
    // available area and moved onto it; one that fits stays as asked.
    void aFrameIsFittedToItsScreen_data() {
        // Both screens' available areas match their frames here, so fitting uses 1920 × 1080 at
        // (0, 0) and 1280 × 1024 at (1920, 0).
        QTest::addColumn<QRectF>("asked");
        QTest::addColumn<QRectF>("placed");
        QTest::newRow("fits") << QRectF(200, 150, 400, 300) << QRectF(200, 150, 400, 300);
        QTest::newRow("larger than the screen, centred off its corner")
            << QRectF(-500, -240, 2600, 1480) << QRectF(0, 0, 1920, 1080);
        // 1700 + 400 = 2100 passes 1920, so x becomes 1920 - 400 = 1520; 900 + 300 = 1200 passes
        // 1080, so y becomes 780.
        QTest::newRow("past the right and bottom edges") << QRectF(1700, 900, 400, 300) << QRectF(1520, 780, 400, 300);
        QTest::newRow("above the top edge") << QRectF(100, -140, 960, 640) << QRectF(100, 0, 960, 640);
        // On the second screen the height 1400 shrinks to 1024 and y moves from -100 to 0; x stays
        // at 2000, since 2000 + 800 = 2800 ends before 3200.
        QTest::newRow("too tall for the second screen")
            << QRectF(2000, -100, 800, 1400) << QRectF(2000, 0, 800, 1024);
    }
    void aFrameIsFittedToItsScreen() {
        QFETCH(QRectF, asked);
        QFETCH(QRectF, placed);
        WindowHost host;
        const int id = host.createWindow(QString());
        auto* control = qobject_cast<QtWindowControl*>(host.control(id));
        QVERIFY(control);
        control->setFrame(asked);
        QCOMPARE(control->frame(), std::optional<QRectF>(placed));
        // An oversized request is fitted too; the first screen's bound holds for the second
        // screen's rows as well.
        control->setSize(QSizeF(4000, 3000));
        QVERIFY(control->frame()->width() <= 1920 && control->frame()->height() <= 1080);
    }

    void draggingFollowsThePointerWithoutSystemMove() {
        WindowHost host;
        const int id = host.createWindow(QString());
        auto* control = qobject_cast<QtWindowControl*>(host.control(id));
        QVERIFY(control);
        control->setFrame(QRectF(200, 200, 400, 300));
        control->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, id)));
        // The pointer is put inside the window, 50 right of its left edge and 10 below its top.
        QCursor::setPos(QPoint(250, 210));
        const QPoint start = widgetOf(host, id)->pos();
        const QPoint cursor = QCursor::pos();
        control->startDragging();
        // Only the manual drag is tested; a platform that moves windows itself skips the rest.
        if (!control->isManualDragging()) QSKIP("the platform offers a system move");
        QWidget* w = widgetOf(host, id);
        const QPoint to = cursor + QPoint(40, 25);
        // A move with the left button held, 40 right and 25 down of where the drag began, must
        // move the window by the same amount.
        QMouseEvent move(QEvent::MouseMove, w->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QCOMPARE(w->pos(), start + QPoint(40, 25));
        QMouseEvent up(QEvent::MouseButtonRelease, w->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
        // Releasing the button ends the manual drag.
        QVERIFY(!control->isManualDragging());
    }

    // The offscreen platform runs with two screens (see main below).
    void qtScreensListEveryScreen() {
        // The two screens come from the configuration that main writes; a device pixel ratio of 2
        // shows up as a scale factor of 2.0.
        const QList<ScreenInfo> screens = QtScreenList().screens();
        QCOMPARE(screens.size(), 2);
        QCOMPARE(screens[0].frame, QRectF(0, 0, 1920, 1080));
        QCOMPARE(screens[1].frame, QRectF(1920, 0, 1280, 1024));
        QCOMPARE(screens[1].scaleFactor, 2.0);
        // x = 1920 is the first screen's right edge and the second's left edge; the first screen
        // in the list wins.
        QCOMPARE(screenAt(screens, QPointF(1920, 5))->scaleFactor, 1.0);  // a shared edge: the first screen
        QCOMPARE(screenAt(screens, QPointF(2500, 5))->scaleFactor, 2.0);
        // A point left of every screen finds none.
        QVERIFY(!screenAt(screens, QPointF(-5, 5)));
        const QJsonArray list = QJsonDocument::fromJson(screenListJson(screens).toUtf8()).array();
        QCOMPARE(list.size(), 2);
        // The right edge of the second screen's visible frame is 1920 + 1280 = 3200.
        QCOMPARE(list[1].toObject()["visibleFrame"].toObject()["r"].toDouble(), 3200.0);
        const QJsonObject json = screens[1].toJson();
        QCOMPARE(json["frame"].toObject()["l"].toDouble(), 1920.0);
        QCOMPARE(json["scaleFactor"].toDouble(), 2.0);

        WindowHost host;
        const int id = host.createWindow(QString());
        WindowControl* c = host.control(id);
        c->setFrame(QRectF(2000, 100, 400, 200));
        c->show();
        QVERIFY(QTest::qWaitForWindowExposed(widgetOf(host, id)));
        // Centring keeps the window on the screen it is on: the second screen's centre is at x =
        // 1920 + 640 = 2560, give or take 3.
        c->center();
        const QRectF f = *c->frame();
        QVERIFY2(qAbs(f.center().x() - (1920 + 640)) <= 3, qPrintable(QString::number(f.center().x())));
    }

    // Only http and https with a host count as openable; the scheme is matched in any case.
    void urlsOpenOnlyWhenWebAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << "https://example.com/a?b=1" << true;
        QTest::newRow("http") << "HTTP://example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "https://" << false;
        QTest::newRow("custom scheme") << "pallisant://connect/123" << false;
    }
    void urlsOpenOnlyWhenWebAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, openable);
        QCOMPARE(UrlLauncher::isOpenable(QUrl(url)), openable);
        // A refused address makes openUrl answer false.
        if (!openable) QCOMPARE(QtUrlLauncher().openUrl(QUrl(url)), false);
    }

    // The watched open runs the desktop's launcher with the address as one argument and reports
    // a launcher that ends in failure; a refused address starts nothing.
    void watchedOpenReportsAFailingLauncher_data() {
        // Each ending is a launcher that fails: a nonzero exit or death by a signal.
        QTest::addColumn<QString>("ending");  // how the stand-in xdg-open ends
        QTest::newRow("no browser (code 3)") << "exit 3";
        QTest::newRow("crash") << "kill -9 $$";
    }
    void watchedOpenReportsAFailingLauncher() {
        QFETCH(QString, ending);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString seen = dir.filePath("seen");
        QFile script(dir.filePath("xdg-open"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QString("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1.part' && mv '%1.part' '%1'\n%2\n").arg(seen, ending).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ":" + path);
        auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        // The space in the query makes the encoding visible: the launcher must get one argument in
        // its fully encoded form.
        const QUrl url("https://login.example.org/approve?code=Z&state=b 7");
        QObject context;
        int failures = 0;
        QVERIFY(QtUrlLauncher().openUrlWatched(url, &context, [&failures] { ++failures; }));
        QTRY_VERIFY(QFile::exists(seen));
        QFile got(seen);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(got.readAll()), "1|" + url.toString(QUrl::FullyEncoded));
        // Both endings count as one failure.
        QTRY_COMPARE(failures, 1);

        // A refused address answers false, starts nothing and never calls back.
        QCOMPARE(QtUrlLauncher().openUrlWatched(QUrl("file:///etc/passwd"), &context, [&failures] { ++failures; }), false);
        QCOMPARE(failures, 1);
    }

    void appLinksInitialAndLater() {
        QtAppLinks links;
        links.setInitialFromArguments({"prog", "--cm", "pallisant://connect/123", "x://y"});
        QCOMPARE(links.initialLink(), QStringLiteral("pallisant://connect/123"));
        links.setInitialFromArguments({"prog", "--connect", "123"});
        // A new argument list with no such link leaves no initial link.
        QVERIFY(links.initialLink().isEmpty());
        QSignalSpy spy(&links, &AppLinks::linkReceived);
        links.deliver("pallisant://play/9");
        // An empty link is not passed on, so only one signal is recorded.
        links.deliver(QString());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("pallisant://play/9"));
    }

    // The picker answers the chosen folder or none; it shows in the colours of the window that
    // opened it (a dark window's light text on a dark dialog, not on a light one), also when a
    // page inside the window draws in a scheme of its own (the settings page's white text in a
    // light window): its names, "Look in" and "Directory" stand out from the dialog's background.
    void qtFolderPickerAnswersTheChosenFolderOrNone_data() {
        QTest::addColumn<bool>("darkWindow");
        QTest::addColumn<bool>("schemePage");
        QTest::newRow("dark window") << true << false;
        QTest::newRow("dark page in a light window") << false << true;
        QTest::newRow("dark page in a dark window") << true << true;
    }
    void qtFolderPickerAnswersTheChosenFolderOrNone() {
        QFETCH(bool, darkWindow);
        QFETCH(bool, schemePage);
        QTemporaryDir dir;
        // Base and Window share one colour, so the dialog's background and list area follow the
        // window.
        const QColor windowColor = darkWindow ? QColor(0x24, 0x24, 0x24) : QColor(0xFF, 0xFF, 0xFF);
        QWidget parent;
        QPalette pal = parent.palette();
        pal.setColor(QPalette::Window, windowColor);
        pal.setColor(QPalette::Base, windowColor);
        pal.setColor(QPalette::WindowText, darkWindow ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1F, 0x1F, 0x1F));
        pal.setColor(QPalette::Text, darkWindow ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x1F, 0x1F, 0x1F));
        parent.setPalette(pal);
        // The style sheet sets the text colour the dialog must not take over onto a background it
        // does not match.
        parent.setStyleSheet(darkWindow ? "QWidget { color: #EEEEEE; }" : "QWidget { color: #1F1F1F; }");
        auto* child = new QWidget(&parent);  // opened from inside the window
        if (schemePage) settings_scheme::apply(child);
        // The picker is opened from this inner widget, so the dialog has to find its colours
        // through the widget's window.
        auto* button = new QWidget(child);
        parent.show();

        // The spread of lightness over a part of the dialog: text drawn in its background's colour
        // leaves none.
        auto contrast = [](QFileDialog* dialog, QWidget* within, QRect area) {
            const QImage image = dialog->grab(QRect(within->mapTo(dialog, area.topLeft()), area.size())).toImage();
            int lo = 255, hi = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const int l = qGray(image.pixel(x, y));
                    lo = std::min(lo, l);
                    hi = std::max(hi, l);
                }
            return hi - lo;
        };
        // Finds the last visible file dialog among the top-level widgets, or gives null if none is
        // open.
        auto openDialog = [] {
            QFileDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
            return dialog;
        };
        QtFolderPicker picker;
        auto task = picker.pickFolder(button, "Choose", QDir::tempPath());
        QTRY_VERIFY(openDialog());
        QFileDialog* dialog = openDialog();
        // The dialog's background is the window's own colour.
        QCOMPARE(dialog->palette().color(QPalette::Window), windowColor);
        // The labels are looked up by their object names inside the dialog and must be visible and
        // readable.
        for (const char* name : {"lookInLabel", "fileNameLabel"}) {
            auto* label = dialog->findChild<QLabel*>(QString::fromLatin1(name));
            QVERIFY2(label && label->isVisible(), name);
            QVERIFY2(contrast(dialog, label, label->rect()) > 100, name);
        }
        QAbstractItemView* names = nullptr;
        // Whichever of the list and the detail view is showing holds the names.
        for (const char* name : {"listView", "treeView"})
            if (auto* v = dialog->findChild<QAbstractItemView*>(QString::fromLatin1(name)); v && v->isVisible()) names = v;
        QVERIFY(names);
        // The listing fills in on later turns, so the test waits until the folder has rows.
        QTRY_VERIFY(names->model()->rowCount(names->rootIndex()) > 0);
        // A folder's name, right of its icon.
        const QModelIndex first = names->model()->index(0, 0, names->rootIndex());
        const QRect row = names->visualRect(first);
        // The name is taken to start 8 pixels after the icon and to be as wide as its text; the
        // containment check makes sure that estimate stays inside the row.
        const QRect name(row.left() + names->iconSize().width() + 8, row.top(),
                         names->fontMetrics().horizontalAdvance(first.data().toString()), row.height());
        QVERIFY(row.contains(name));
        QVERIFY(contrast(dialog, names->viewport(), name) > 100);
        // In an empty folder nothing is selected, so accepting answers the folder itself.
        dialog->setDirectory(dir.path());  // an empty folder: nothing in it is selected
        QMetaObject::invokeMethod(dialog, "accept");
        const auto chosen = QCoro::waitFor(std::move(task));
        QVERIFY(chosen.has_value());
        QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());

        // Runs once waitFor's event loop turns: it finds the open dialog and rejects it, which
        // must answer none.
        QTimer::singleShot(0, [&openDialog] {
            if (QFileDialog* d = openDialog()) d->reject();
        });
        QVERIFY(!QCoro::waitFor(picker.pickFolder(&parent, "Choose", QDir::tempPath())).has_value());
    }

    // Services set on the host replace the platform ones: the fake picker's answer and the fake
    // screen list come back through it.
    void hostServicesCanBeReplaced() {
        WindowHost host;
        auto picker = std::make_shared<FakeFolderPicker>();
        picker->answer = QStringLiteral("/tmp/x");
        host.setFolderPicker(picker);
        QCOMPARE(QCoro::waitFor(host.folderPicker().pickFolder(nullptr, "t", "/")), std::optional<QString>("/tmp/x"));
        auto screens = std::make_shared<FakeScreenList>();
        // One 10 × 10 screen with a scale of 1.5.
        screens->list = {ScreenInfo{QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 9), 1.5}};
        host.setScreens(screens);
        QCOMPARE(host.screens().screens().size(), 1);
    }
};

// The screen configuration is written before the application exists, since the platform is chosen
// when QApplication is constructed; the temporary folder holding it lives until main returns, and
// a file that cannot be written ends the run with 2.
int main(int argc, char** argv) {
    QTemporaryDir dir;
    const QString config = dir.filePath("screens.json");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(R"({"screens":[
        {"name":"A","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"B","x":1920,"y":0,"width":1280,"height":1024,"logicalDpi":96,"logicalBaseDpi":96,"dpr":2}]})");
    file.close();
    // The offscreen platform reads its screens from the file written above.
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + config.toUtf8());
    QApplication app(argc, argv);
    TestWindowHost test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_host.moc"
