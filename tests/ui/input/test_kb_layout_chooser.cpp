// The local keyboard type: when the chooser opens, what a choice stores and shows, and a core
// that does not keep the choice.
#include "await_task.h"
#include "devcore_window.h"
#include "dialog_test_util.h"
#include "window_core_script.h"

#include "foundation/window_context.h"
#include "models/input/kb_layout_type.h"
#include "ui/input/kb_layout_type_chooser.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/theme.h"
#include "ui/window_context_builder.h"

#include <QLabel>
#include <QRadioButton>
#include <QtTest>

// Each test gets a fresh window, scripted core, context and dialog manager from init, all torn
// down again in cleanup.
class TestKbLayoutChooser : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Owns the scripted core that ctx points at, so it must outlive ctx.
    std::unique_ptr<WindowCoreScript> script;
    std::unique_ptr<WindowContext> ctx;
    std::unique_ptr<OverlayDialogManager> dm;
    // The keyboard type the scripted core currently holds, read back by get_local_kb_layout_type.
    QString stored;
    // When false, set_local_kb_layout_type answers but keeps nothing, so the stored value stays as
    // it was.
    bool coreKeeps = true;

    // Null when no chooser is open; only the first one found is checked.
    KBLayoutTypeChooser* chooser() const { return window->findChild<KBLayoutTypeChooser*>(); }
    // Empty when no alert dialog is open or none of its labels starts with the title text.
    QString title() const {
        auto* dialog = window->findChild<CustomAlertDialog*>();
        if (!dialog) return {};
        for (QLabel* l : dialog->findChildren<QLabel*>())
            if (l->text().startsWith(QLatin1String("Select local keyboard type"))) return l->text();
        return {};
    }

private Q_SLOTS:
    void init() {
        stored.clear();
        coreKeeps = true;
        script = std::make_unique<WindowCoreScript>();
        // The getter always answers with the current stored string, so a test sets stored before
        // showing the chooser.
        script->kestrine.script("get_local_kb_layout_type", [this](const QVariantList&) -> QVariant { return stored; });
        script->kestrine.script("set_local_kb_layout_type", [this](const QVariantList& a) -> QVariant {
            if (coreKeeps) stored = a.value(0).toString();
            return QVariant();
        });
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        ctx = std::make_unique<WindowContext>();
        // The core is set before the context is built and attached.
        ctx->setCore(&script->kestrine);
        buildWindowContext(*ctx);
        ctx->attachTo(window.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Created last, once the window is exposed, since it is built on the context.
        dm = std::make_unique<OverlayDialogManager>(ctx.get());
    }
    // Torn down in reverse order: ctx points at the script's core and dm is built on ctx, so
    // neither outlives what it uses.
    void cleanup() {
        dm.reset();
        window.reset();
        ctx.reset();
        script.reset();
    }

    // Rows vary the peer and the stored value. Only a Mac peer with nothing stored, or with a
    // value other than the two known types, opens the chooser.
    void whenItOpens_data() {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("opens");
        for (const char* peer : {"Windows", "Linux", "Android"}) {
            QTest::addRow("%s peer, nothing stored", peer) << peer << "" << false;
            QTest::addRow("%s peer, ISO stored", peer) << peer << "ISO" << false;
        }
        QTest::newRow("Mac peer, ISO stored") << "Mac OS" << "ISO" << false;
        QTest::newRow("Mac peer, Not ISO stored") << "Mac OS" << "Not ISO" << false;
        QTest::newRow("Mac peer, nothing stored") << "Mac OS" << "" << true;
        QTest::newRow("Mac peer, unknown value stored") << "Mac OS" << "ANSI" << true;
    }
    void whenItOpens() {
        QFETCH(QString, peer);
        QFETCH(QString, stored);
        QFETCH(bool, opens);
        // The fetched local hides the member, hence the explicit this.
        this->stored = stored;
        // Keeps the returned task in scope for the rest of the test.
        [[maybe_unused]] auto running = showKBLayoutTypeChooserIfNeeded(*ctx, peer, *dm);
        QCoreApplication::processEvents();
        QCOMPARE(chooser() != nullptr, opens);
        if (opens) QCOMPARE(title(), QStringLiteral("Select local keyboard type (Windows)"));
        // If getLocalPlatformForKBLayoutType gives nothing for the peer, the window's value stays
        // empty even when the core holds one. Otherwise it mirrors the stored string, "ANSI"
        // included.
        QCOMPARE(kbLayoutType(*ctx).value(), getLocalPlatformForKBLayoutType(peer).isEmpty() ? QString() : stored);
    }

    void choosingStoresAndShows() {
        [[maybe_unused]] auto running = showKBLayoutTypeChooserIfNeeded(*ctx, QStringLiteral("Mac OS"), *dm);
        QCoreApplication::processEvents();
        KBLayoutTypeChooser* c = chooser();
        QVERIFY(c);
        // The chooser has a fixed size of 360 by 200.
        QCOMPARE(c->size(), QSize(360, 200));
        KBChooser* iso = c->choice(QStringLiteral("ISO"));
        KBChooser* notIso = c->choice(QStringLiteral("Not ISO"));
        QVERIFY(iso && notIso);
        QVERIFY(iso->x() < notIso->x());
        // Nothing is stored yet, so neither choice starts checked.
        QVERIFY(!iso->radio()->isChecked() && !notIso->radio()->isChecked());

        QTest::mouseClick(notIso->image(), Qt::LeftButton);
        // QTRY waits for the store to reach the scripted core, and for the check that follows it.
        QTRY_COMPARE(stored, QStringLiteral("Not ISO"));
        QTRY_VERIFY(notIso->radio()->isChecked());
        QVERIFY(notIso->image()->highlighted());
        QVERIFY(!iso->image()->highlighted() && !iso->radio()->isChecked());
        QVERIFY(chooser());  // the dialog stays open after a choice

        // The radio itself chooses too, and never checks on its own.
        QTest::mouseClick(iso->radio(), Qt::LeftButton);
        QTRY_COMPARE(stored, QStringLiteral("ISO"));
        QTRY_VERIFY(iso->radio()->isChecked());
        QVERIFY(!notIso->radio()->isChecked());

        // Reconnecting shows nothing once a type is stored.
        dm->dismissAll();
        QCoreApplication::processEvents();
        QTRY_VERIFY(!chooser());
        // "ISO" is stored now, so this request opens nothing.
        [[maybe_unused]] auto again = showKBLayoutTypeChooserIfNeeded(*ctx, QStringLiteral("Mac OS"), *dm);
        QCoreApplication::processEvents();
        QVERIFY(!chooser());
    }

    // The dialog closes while the core still stores the choice (its answer comes on a later turn):
    // the choice lands and the window's value follows it; nothing of the closed dialog is read.
    void dialogClosedWhileTheCoreStores() {
        DevcoreWindow w(DesktopType::remote, 1);
        QWidget view;
        view.resize(800, 600);
        w.ctx().attachTo(&view);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        OverlayDialogManager dialogs(&w.ctx());
        // Opens the chooser without the "IfNeeded" check.
        [[maybe_unused]] auto running = showKBLayoutTypeChooser(w.ctx(), QStringLiteral("Windows"), dialogs);
        QCoreApplication::processEvents();
        auto* c = view.findChild<KBLayoutTypeChooser*>();
        QVERIFY(c);
        QTest::mouseClick(c->choice(QStringLiteral("Not ISO"))->image(), Qt::LeftButton);
        // Dismissed right after the click, before the core's answer arrives.
        dialogs.dismissAll();
        // Runs the pending deferred deletions now, so the dialog is gone before the answer comes
        // in.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!view.findChild<KBLayoutTypeChooser*>());
        QTRY_COMPARE(kbLayoutType(w.ctx()).value(), QStringLiteral("Not ISO"));
        QCOMPARE(w.core().getLocalKbLayoutType(), QStringLiteral("Not ISO"));
    }

    void coreThatDoesNotKeepIt() {
        // The set call will answer, but nothing is stored.
        coreKeeps = false;
        [[maybe_unused]] auto running = showKBLayoutTypeChooserIfNeeded(*ctx, QStringLiteral("Mac OS"), *dm);
        QCoreApplication::processEvents();
        KBChooser* iso = chooser()->choice(QStringLiteral("ISO"));
        QTest::mouseClick(iso->radio(), Qt::LeftButton);
        // Gives the set call time to be answered before checking that nothing changed.
        QTest::qWait(50);
        QVERIFY(!iso->radio()->isChecked());
        QVERIFY(!iso->image()->highlighted());
        QCOMPARE(kbLayoutType(*ctx).value(), QString());
    }

    // The dialog as the user sees it, in both themes (saved when PALLISANT_SHOT_DIR is set).
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Renders the chooser with "Not ISO" preselected in the theme given by the row.
    void screenshots() {
        QFETCH(bool, dark);
        ctx->theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        stored = QStringLiteral("Not ISO");
        // Reloads so the window's value picks up the newly stored "Not ISO" before the chooser
        // opens.
        reloadKbLayoutType(*ctx);
        [[maybe_unused]] auto running = showKBLayoutTypeChooser(*ctx, QStringLiteral("Windows"), *dm);
        QTRY_VERIFY(chooser());
        // Waits briefly before grabbing the window, so the image has been painted.
        QTest::qWait(50);
        const QImage shot = window->grab().toImage();
        QVERIFY(!shot.isNull());
        const QString dir = qEnvironmentVariable("PALLISANT_SHOT_DIR");
        // Without the variable the image is checked but not written.
        if (!dir.isEmpty()) shot.save(dir + "/kb_layout_chooser" + (dark ? "_dark" : "_light") + ".png");
    }

    void pictures() {
        QCOMPARE(kbLayoutPicturePath(QStringLiteral("ISO")), QStringLiteral("assets/kb_layout_iso.svg"));
        QCOMPARE(kbLayoutPicturePath(QStringLiteral("Not ISO")), QStringLiteral("assets/kb_layout_not_iso.svg"));
        // An unknown type has no picture name.
        QCOMPARE(kbLayoutPictureName(QStringLiteral("ANSI")), QString());
        // Both pictures must exist under ":/assets" in the application's resources.
        QVERIFY(QFile::exists(QStringLiteral(":/assets/kb_layout_iso.svg")));
        QVERIFY(QFile::exists(QStringLiteral(":/assets/kb_layout_not_iso.svg")));
    }
};

QTEST_MAIN(TestKbLayoutChooser)
#include "test_kb_layout_chooser.moc"
