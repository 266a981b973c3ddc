/*
 * Qt Test suite that builds UI helpers and checks their results: tab labels derived from stored
 * peer JSON, how readers of core values handle empty versus malformed text, the unread badge,
 * platform images, SVG tinting, disabled text colour, the remote block and its mask, fingerprint
 * copying with toasts, the future box, home-page detection, and the mobile action bar's scale,
 * placement and buttons. Data-driven checks pair a `_data` slot that adds rows with a slot of the
 * same name that fetches them. The core translator is global state, so `cleanup` resets it after
 * every test.
 */
#include "ui/window_context_builder.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/builders.h"
#include "foundation/clock.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/settings/install_options.h"
#include "models/toolbar/toolbar_entries.h"
#include "ui/settings/settings_display.h"
#include "log_capture.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

class TestBuilders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test function, so the translator installed in copyFingerprint
    // does not change texts in later tests.
    void cleanup() { setCoreTranslator({}); }

    void tabLabel_data() {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("label");
        // The stored peer's own "id" is never used in the expected labels: the "no info" row
        // stores id "1" and still expects 123456789, the id passed as first argument.
        const QString withHost = R"({"id":"123456789","info":{"hostname":"Office-PC","username":"ana"}})";
        QTest::newRow("no alias, host") << "" << withHost << "123456789@Office-PC";
        QTest::newRow("alias, host") << "Ana" << withHost << "Ana@Office-PC";
        // The alias already contains the hostname, compared without case ("office-pc" vs
        // "Office-PC"), so no "@host" is appended.
        QTest::newRow("alias holds host in other case") << "my office-pc" << withHost << "my office-pc";
        QTest::newRow("empty host") << "" << R"({"info":{"hostname":""}})" << "123456789";
        QTest::newRow("no stored peer") << "Ana" << "" << "Ana";
        QTest::newRow("bad json") << "" << "{not json" << "123456789";
        QTest::newRow("no info") << "" << R"({"id":"1"})" << "123456789";
        QTest::newRow("host not a text") << "" << R"({"info":{"hostname":42}})" << "123456789";
    }
    void tabLabel() {
        QFETCH(QString, alias);
        QFETCH(QString, peer);
        QFETCH(QString, label);
        // Labels are id@hostname, or alias@hostname with an alias; with no usable hostname, the
        // alias or else the id stands alone.
        QCOMPARE(desktopTabLabelFromPeer("123456789", alias, peer), label);
    }

    // A value the core does not have (an empty text) is no error: nothing is logged or reported.
    // A malformed one is one complaint (a log line, or the error its caller logs).
    void absentCoreValuesAreNoErrors_data() {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("complaints");
        // Each of the five readers gets three rows: empty and whitespace-only text expect no
        // complaint, malformed JSON expects exactly one.
        for (const char* reader : {"privacy modes", "hardware codecs", "alternative codecs", "install options", "peer record"}) {
            QTest::addRow("%s: empty", reader) << reader << "" << 0;
            QTest::addRow("%s: blank", reader) << reader << " \n" << 0;
            QTest::addRow("%s: malformed", reader) << reader << "{not json" << 1;
        }
        // For the peer record, a missing "info" counts as absent, while an "info" that is not an
        // object counts as malformed.
        QTest::newRow("peer record: without info") << "peer record" << R"({"id":"1"})" << 0;
        QTest::newRow("peer record: info not a map") << "peer record" << R"({"info":3})" << 1;
    }
    void absentCoreValuesAreNoErrors() {
        QFETCH(QString, reader);
        QFETCH(QString, text);
        QFETCH(int, complaints);
        // Complaints are counted as captured log lines plus one if the reader filled `error`.
        LogCapture log;
        QString error;
        if (reader == "privacy modes") {
            const auto impls = privacyModeImpls(text, &error);
            // A value is returned only for text that is not malformed, and absent text gives an
            // empty list.
            QCOMPARE(impls.has_value(), complaints == 0);
            if (impls) QVERIFY(impls->isEmpty());
        } else if (reader == "hardware codecs") {
            // This reader reports through the result's `error` field, copied out so the final
            // count includes it.
            const HwCodecs codecs = supportedHwCodecs(text);
            QVERIFY(!codecs.h264 && !codecs.h265);
            error = codecs.error;
        } else if (reader == "alternative codecs") {
            QVERIFY(!readAlternativeCodecs(text));
        } else if (reader == "install options") {
            // With no stored options, both flags read as true.
            QCOMPARE(readInstallOptions(text), std::make_pair(true, true));
        } else {
            QCOMPARE(desktopTabLabelFromPeer("123456789", "", text), QStringLiteral("123456789"));
        }
        // For example, malformed privacy text that sets `error` and logs nothing gives 0 + 1 = 1.
        QCOMPARE(log.lines().size() + (error.isEmpty() ? 0 : 1), complaints);
    }

    void badge_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("negative") << -3 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("12") << 12 << true;
    }
    void badge() {
        QFETCH(int, count);
        QFETCH(bool, shown);
        // The badge follows this observable, so `set` below must update its visibility without
        // rebuilding it.
        Observable<int> unread(count);
        QWidget parent;
        auto* badge = qobject_cast<UnreadBadge*>(unreadMessageCountBuilder(&unread));
        QVERIFY(badge);
        badge->setParent(&parent);
        // Visibility is only meaningful once the parent is shown.
        parent.show();
        QCOMPARE(badge->isVisible(), shown);
        QCOMPARE(badge->size(), QSize(16, 16));
        // Moves the count across the threshold: a shown badge gets 0, a hidden one gets 1, so
        // visibility must invert.
        unread.set(count >= 1 ? 0 : 1);
        QCOMPARE(badge->isVisible(), !shown);
    }
    void badgeWithoutCountIsHidden() {
        QWidget parent;
        // With no count source the badge stays hidden.
        auto* badge = unreadMessageCountBuilder(nullptr, 20, 12);
        badge->setParent(&parent);
        parent.show();
        QVERIFY(!badge->isVisible());
        QWidget* topRight = unreadTopRightBuilder(nullptr);
        // The top-right variant without a count still holds a badge, sized 12 by 12.
        QVERIFY(topRight->findChild<UnreadBadge*>()->size() == QSize(12, 12));
        // `topRight` has no parent, so the test must delete it.
        delete topRight;
    }

    void pictures() {
        // Names match with case: "mac os" falls through to the Windows image.
        QCOMPARE(platformImagePath("Mac OS"), QString(":/assets/mac.svg"));
        QCOMPARE(platformImagePath("Linux"), QString(":/assets/linux.svg"));
        QCOMPARE(platformImagePath("Android"), QString(":/assets/android.svg"));
        QCOMPARE(platformImagePath("Windows"), QString(":/assets/win.svg"));
        QCOMPARE(platformImagePath("mac os"), QString(":/assets/win.svg"));
        // An empty platform name yields a fully transparent pixmap of the requested size, and the
        // default size is 50.
        const QPixmap empty = getPlatformImage("", 30);
        QCOMPARE(empty.size(), QSize(30, 30));
        QCOMPARE(empty.toImage().pixelColor(15, 15).alpha(), 0);
        QCOMPARE(getPlatformImage("Linux").size(), QSize(50, 50));
        QCOMPARE(loadIcon(64).size(), QSize(64, 64));
        QCOMPARE(iconHardDrive().size(), QSize(200, 200));
        // The logo falls back to the SVG when the PNG cannot be loaded.
        const QPixmap fallback = loadIconFrom(":/assets/missing.png", ":/assets/icon.svg", 48);
        QCOMPARE(fallback.size(), QSize(48, 48));
        // An opaque centre pixel shows the SVG was actually drawn at the requested size.
        QVERIFY(fallback.toImage().pixelColor(24, 24).alpha() > 0);
    }

    void svgTint() {
        // Left half opaque black, right half transparent, so tinting can be checked on both.
        QPixmap shape(10, 10);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.fillRect(0, 0, 5, 10, Qt::black);
        }
        const QImage tinted = svgColor(shape, QColor(Qt::red)).toImage();
        // Opaque pixels take the tint colour while transparent ones stay transparent.
        QCOMPARE(tinted.pixelColor(2, 5), QColor(Qt::red));
        QCOMPARE(tinted.pixelColor(7, 5).alpha(), 0);
        // Without a colour the pixmap is returned unchanged.
        QCOMPARE(svgColor(shape, std::nullopt).toImage(), shape.toImage());
    }

    void disabledText() {
        // Passing true yields no colour at all.
        QVERIFY(!disabledTextColor(nullptr, true).has_value());
        const QColor c = *disabledTextColor(nullptr, false);
        QCOMPARE(c.rgb(), QColor::fromRgba(0xDD000000).rgb());
        // Alpha is 0xDD scaled by 0.6: 221 × 0.6 = 132.6, rounded to 133.
        QCOMPARE(c.alpha(), qRound(0xDD * 0.6));
    }

    // With the mask off, a blocked page keeps the pointer but may not take the focus; with the
    // mask on, a half-transparent black layer covers it while blocked.
    void remoteBlock() {
        Observable<bool> blocked(false);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit;
        auto* block = qobject_cast<RemoteBlock*>(buildRemoteBlock(&blocked, edit, /*mask=*/false));
        layout->addWidget(block);
        window.show();
        // The `|| true` keeps this from failing where the window cannot become active; the wait
        // only gives activation a chance.
        QVERIFY(QTest::qWaitForWindowActive(&window) || true);
        blocked.set(true);
        edit->setFocus();
        // Polled, because focus changes can arrive through the event loop.
        QTRY_VERIFY(!edit->hasFocus());
        // With the mask off no mask layer is created.
        QVERIFY(!block->maskLayer());
        blocked.set(false);
        edit->setFocus();
        QCoreApplication::processEvents();
        // After unblocking, focus either returns to the edit or no widget has focus, for platforms
        // without an active window.
        QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget() == edit);

        Observable<bool> masked(false);
        auto* child = new QWidget;
        // Built directly instead of through the builder, with the mask turned on.
        RemoteBlock withMask(&masked, child, /*mask=*/true);
        withMask.resize(200, 100);
        withMask.show();
        QVERIFY(!withMask.maskLayer()->isVisible());
        masked.set(true);
        QVERIFY(withMask.maskLayer()->isVisible());
        // The layer covers the whole block and lies on top, so it receives the pointer at the
        // centre.
        QCOMPARE(withMask.maskLayer()->geometry(), withMask.rect());
        QCOMPARE(withMask.childAt(100, 50), withMask.maskLayer());
        // Rendering the block checks the layer's colour blended over the page.
        const QImage shot = withMask.grab().toImage();
        const QColor c = shot.pixelColor(100, 50);
        QVERIFY2(c.red() < 140 && c.red() > 100, qPrintable(c.name()));  // white page at half black
    }

    void copyFingerprint() {
        ManualClock clock;
        WindowContext ctx;
        // The context is built and attached to the window so `OverlayHost::of(&window)` can find
        // the host that shows toasts.
        buildWindowContext(ctx);
        ctx.setClock(&clock);
        QWidget window;
        ctx.attachTo(&window);
        window.resize(300, 200);
        // Wraps each translated name in angle brackets, so "Copied" appears as "<Copied>" and
        // shows which key was translated.
        setCoreTranslator([](const QString& name, const QString&) { return QStringLiteral("<%1>").arg(name); });
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));

        // An empty fingerprint leaves the clipboard as it was and only shows a toast.
        onCopyFingerprint(&window, QString());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        auto toasts = [&] {
            QStringList out;
            // Every overlay entry here is taken to be a toast; the cast would give null for any
            // other entry.
            for (QWidget* e : OverlayHost::of(&window)->entries()) out << qobject_cast<ToastEntry*>(e)->text();
            return out;
        };
        QCOMPARE(toasts(), QStringList({"<no fingerprints>"}));

        onCopyFingerprint(&window, QStringLiteral("ab:cd"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("ab:cd"));
        // The second toast is the copied text, a newline, then the translated confirmation.
        QCOMPARE(toasts().last(), QString("ab:cd\n<Copied>"));
    }

    void futureBuilderShowsValueOrStaysEmpty() {
        auto value = []() -> QCoro::Task<int> { co_return 42; };
        auto failing = []() -> QCoro::Task<int> {
            // The `co_return` after the throw makes this lambda a coroutine, so the exception
            // surfaces inside the task.
            throw std::runtime_error("no answer");
            co_return 0;
        };
        std::unique_ptr<QWidget> shown(futureBuilder<int>(value(), [](const int& v) { return new QLabel(QString::number(v)); }));
        std::unique_ptr<QWidget> failed(futureBuilder<int>(failing(), [](const int& v) { return new QLabel(QString::number(v)); }));
        // Polled, because the task's result reaches the box through the event loop.
        QTRY_VERIFY(qobject_cast<FutureBox*>(shown.get())->view());
        QCOMPARE(qobject_cast<QLabel*>(qobject_cast<FutureBox*>(shown.get())->view())->text(), QString("42"));
        QCoreApplication::processEvents();
        // Events are processed first so the failing task has finished, and a failed task leaves
        // the box without a view.
        QVERIFY(!qobject_cast<FutureBox*>(failed.get())->view());
    }

    void homePage() {
        WindowContext ctx;
        buildWindowContext(ctx);
        // With no tab controller set, the context is never on the home page.
        QVERIFY(!isInHomePage(ctx));
        DesktopTabController controller(DesktopTabType::main);
        for (const char* key : {"home", "settings"}) {
            TabInfo tab;
            tab.key = QString::fromLatin1(key);
            controller.add(tab);
        }
        ctx.setTabController(&controller);
        // Tab 0 has key "home", so jumping to it counts as the home page and tab 1 does not.
        controller.jumpTo(0);
        QVERIFY(isInHomePage(ctx));
        controller.jumpTo(1);
        QVERIFY(!isInHomePage(ctx));
        // The controller is destroyed before `ctx`, so the context must drop its pointer first.
        ctx.setTabController(nullptr);
    }

    void mobileActionsScale_data() {
        QTest::addColumn<double>("canvas");
        QTest::addColumn<double>("scale");
        // Rows fit max(0.85, 2 × canvas): 0.2 gives 0.4, raised to 0.85; 0.425 gives exactly 0.85;
        // 0.5 gives 1.0; 1.5 gives 3.0.
        QTest::newRow("floor") << 0.2 << 0.85;
        QTest::newRow("at floor") << 0.425 << 0.85;
        QTest::newRow("twice") << 0.5 << 1.0;
        QTest::newRow("large") << 1.5 << 3.0;
    }
    void mobileActionsScale() {
        QFETCH(double, canvas);
        QFETCH(double, scale);
        QCOMPARE(::mobileActionsScale(canvas), scale);
    }

    void mobileActionsPlacement_data() {
        QTest::addColumn<QPointF>("stored");
        QTest::addColumn<QPointF>("placed");
        // Window 800 x 600 at scale 1: the bar is 200 x 45.
        QTest::newRow("never set") << kInvalidDraggablePosition << QPointF(300, 475);
        QTest::newRow("inside stays") << QPointF(100, 100) << QPointF(100, 100);
        // x is clamped to 800 − 200 = 600 so the bar stays inside.
        QTest::newRow("past right") << QPointF(700, 100) << QPointF(600, 100);
        // y is clamped to 527, so the 45-high bar ends at 572, 28 above the bottom.
        QTest::newRow("below bottom margin") << QPointF(10, 560) << QPointF(10, 527);
        // Negative coordinates clamp to 0.
        QTest::newRow("negative") << QPointF(-20, -5) << QPointF(0, 0);
    }
    void mobileActionsPlacement() {
        QFETCH(QPointF, stored);
        QFETCH(QPointF, placed);
        QCOMPARE(placeMobileActions(stored, QSizeF(800, 600), 1.0), placed);
    }

    void mobileActionsEntry() {
        WindowContext ctx;
        buildWindowContext(ctx);
        FFI ffi(ctx);
        // A canvas scale of 0.5 gives bar scale 1.0, matching the placement rows, so the default
        // position is again (300, 475).
        ffi.canvasModel->scale = 0.5;
        int hidden = 0;
        QWidget page;
        page.resize(800, 600);
        auto* below = new QWidget(&page);
        below->setGeometry(page.rect());
        auto* entry = qobject_cast<MobileActionsEntry*>(makeMobileActionsOverlayEntry([&] { ++hidden; }, &ffi));
        QSignalSpy moved(entry, &MobileActionsEntry::positionChanged);
        OverlayHost::ensure(&page)->insert(entry);
        page.show();
        QCOMPARE(entry->position(), QPointF(300, 475));
        // Exactly one position change is emitted, for the initial placement.
        QCOMPARE(moved.count(), 1);
        QSignalSpy actions(ffi.inputModel.get(), &InputModel::mobileAction);
        for (const char* name : {"back", "home", "apps"}) {
            // Buttons are found by object name, "mobileAction_" plus the action.
            QTest::mouseClick(entry->findChild<QPushButton*>(QStringLiteral("mobileAction_") + name), Qt::LeftButton);
        }
        QCOMPARE(actions.count(), 3);
        // Each click emits `mobileAction` with its name; the third is "apps".
        QCOMPARE(actions.at(2).at(0).toString(), QString("apps"));
        QTest::mouseClick(entry->findChild<QPushButton*>("mobileAction_hide"), Qt::LeftButton);
        // The hide button calls the supplied callback once.
        QCOMPARE(hidden, 1);
        // Away from the bar the page below takes the pointer.
        QCOMPARE(page.childAt(50, 50), below);
    }
};

// QTEST_MAIN creates the application and runs each private slot, and the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestBuilders)
#include "test_builders.moc"
