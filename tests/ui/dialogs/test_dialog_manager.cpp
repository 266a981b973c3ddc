/*
 * Tests the overlay dialog manager and the dialog controls against a real, shown window. Each
 * manager test gets a fresh 800x600 window, a WindowContext built and attached to it, and a
 * manager made from that context in init(); cleanup() tears them down again. Dialogs are shown
 * through show<int> with a builder that receives a DialogController, and watch() wraps the result
 * so tests can read done, result and error. The cases cover automatic and reused tags, close and
 * dismiss outcomes, mask clicks, back handling, keyboard focus, theme changes and the loading
 * dialog. A custom main runs both test classes under one QApplication.
 */
#include "ui/window_context_builder.h"
#include "ui/dialogs/custom_alert_dialog.h"
#include "ui/dialogs/dialog_controls.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/theme.h"
#include "foundation/window_context.h"
#include "dialog_test_util.h"
#include "windows_made.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QApplication>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtTest>

using dialogtest::shownEntries;
using dialogtest::watch;

namespace {

// A dialog with a label, the given handlers and one OK button that closes with `okValue`.
QWidget* simpleDialog(DialogController<int> c, const QString& text, std::function<void()> onSubmit = {},
                      std::function<void()> onCancel = {}) {
    CustomAlertDialog::Params p;
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("body"));
    p.content = label;
    p.onSubmit = std::move(onSubmit);
    p.onCancel = std::move(onCancel);
    // The OK button captures the controller by value and closes it with 1, the value
    // okButtonClosesWithValue reads back.
    p.actions = QList<QWidget*>{dialogButton(QStringLiteral("OK"), [c] { c.close(1); })};
    return new CustomAlertDialog(p);
}

}  // namespace

class TestDialogManager : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    std::unique_ptr<WindowContext> context;
    // Made last in init() from the context pointer, and reset first in cleanup(), before the
    // window its dialogs are shown on and the context it was made from.
    std::unique_ptr<OverlayDialogManager> dm;

private Q_SLOTS:
    void init() {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        context = std::make_unique<WindowContext>();
        // The context is filled in before it is attached to the window, so the window gets a
        // complete context.
        buildWindowContext(*context);
        context->attachTo(window.get());
        window->show();
        // Waiting for exposure lets later grabs, focus checks and clicks act on a window that is
        // really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The manager is made only once the context is attached and the window is shown.
        dm = std::make_unique<OverlayDialogManager>(context.get());
    }
    void cleanup() {
        dm.reset();
        window.reset();
        context.reset();
    }

    // Two dialogs take "0" and "1", and the loading dialog then takes "2", so plain dialogs and
    // loading share one counter.
    void automaticTagsShareOneCounterWithLoading() {
        auto a = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "a"); }));
        auto b = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "b"); }));
        const QString loading = dm->showLoading(QStringLiteral("Waiting"));
        QCOMPARE(dm->tags(), QStringList({"0", "1", "2"}));
        QCOMPARE(loading, QStringLiteral("2"));
        QVERIFY(dm->existing("1"));
        QCOMPARE(shownEntries(window.get()).size(), 3);

        // dismissAll ends every pending dialog with no value, marked as dismissed by the program,
        // and empties both the tag list and the window's shown entries.
        dm->dismissAll();
        QVERIFY(a->done && b->done);
        QVERIFY(!a->result->hasValue());
        QVERIFY(a->result->dismissedByProgram());
        QVERIFY(dm->tags().isEmpty());
        QVERIFY(shownEntries(window.get()).isEmpty());
    }

    void closeCompletesOnceWithItsValue() {
        DialogController<int> ctrl;
        auto out = watch(dm->show<int>([&ctrl](DialogController<int> c) {
            ctrl = c;
            return simpleDialog(c, "x");
        }));
        QVERIFY(!out->done);
        // close(7) completes the outcome at once, with no event loop pass in between.
        ctrl.close(7);
        QVERIFY(out->done);
        QCOMPARE(out->result->value, std::optional<int>(7));
        QCOMPARE(out->result->end, DialogEnd::Closed);
        ctrl.close(9);  // a later close changes nothing
        QCOMPARE(out->result->value, std::optional<int>(7));
        // The closed dialog's entry leaves the window straight away.
        QVERIFY(shownEntries(window.get()).isEmpty());
    }

    void okButtonClosesWithValue() {
        auto out = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "x"); }));
        // The OK button is found by its object name "dialogButton".
        auto* ok = window->findChild<DialogButton*>("dialogButton");
        QVERIFY(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
        QVERIFY(out->done);
        QCOMPARE(out->result->value, std::optional<int>(1));
    }

    void reusedTagKeepsTheOlderDialogPending() {
        DialogController<int> older;
        auto first = watch(dm->show<int>(
            [&older](DialogController<int> c) {
                older = c;
                return simpleDialog(c, "older");
            },
            {QStringLiteral("t"), false, false}));
        auto second = watch(
            dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "newer"); }, {QStringLiteral("t")}));
        QCOMPARE(shownEntries(window.get()).size(), 2);
        QVERIFY(dm->existing("t"));

        // dismissByTag reaches only the dialog that holds "t" now, so the older one stays pending
        // and shown.
        dm->dismissByTag("t");
        QVERIFY(second->done);
        QVERIFY(second->result->dismissedByProgram());
        QVERIFY(!first->done);
        QCOMPARE(shownEntries(window.get()).size(), 1);

        // The older dialog's own close also drops whatever holds the tag now.
        auto third = watch(
            dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "third"); }, {QStringLiteral("t")}));
        // Closing the first dialog ends it as Closed and frees "t", although "t" now belongs to
        // the third dialog, which stays pending and on screen.
        older.close();
        QVERIFY(first->done);
        QCOMPARE(first->result->end, DialogEnd::Closed);
        QVERIFY(!dm->existing("t"));
        QVERIFY(!third->done);
        // The single entry left is the third dialog's, since the first one's entry went with its
        // close.
        QCOMPARE(shownEntries(window.get()).size(), 1);
        dm->dismissAll();  // the third lost its entry: nothing left to close it by the manager
        QVERIFY(!third->done);
    }

    void maskRelease_data() {
        QTest::addColumn<bool>("clickMaskDismiss");
        QTest::addColumn<bool>("onDialog");
        QTest::addColumn<bool>("dismissed");
        // A click on the mask away from the dialog dismisses only when mask dismissal is on; a
        // click on the dialog itself never does.
        QTest::newRow("mask, dismissible") << true << false << true;
        QTest::newRow("mask, not dismissible") << false << false << false;
        QTest::newRow("dialog, dismissible") << true << true << false;
    }
    void maskRelease() {
        QFETCH(bool, clickMaskDismiss);
        QFETCH(bool, onDialog);
        QFETCH(bool, dismissed);
        auto out = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "m"); },
                                       {std::nullopt, false, clickMaskDismiss}));
        // The mask is the first shown entry, and the dialog is its child.
        QWidget* mask = shownEntries(window.get()).value(0);
        QVERIFY(mask);
        auto* dialog = mask->findChild<CustomAlertDialog*>();
        // QPoint(5, 5) is a corner of the mask, used as a spot off the dialog.
        const QPoint at = onDialog ? dialog->geometry().center() : QPoint(5, 5);
        QTest::mouseClick(mask, Qt::LeftButton, {}, at);
        QCOMPARE(out->done, dismissed);
        if (dismissed) QCOMPARE(out->result->end, DialogEnd::DismissedByUser);
        // Tag "0" is this dialog's, as each test has a fresh manager whose counter starts at 0.
        QCOMPARE(dm->existing("0"), !dismissed);
    }

    void backEvent_data() {
        QTest::addColumn<bool>("backDismiss");
        QTest::newRow("back dismisses") << true;
        QTest::newRow("back consumed only") << false;
    }
    void backEvent() {
        QFETCH(bool, backDismiss);
        auto out = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "b"); },
                                       {std::nullopt, backDismiss, false}));
        // handleBack reports the back event as consumed while a dialog is open, whether or not it
        // dismisses that dialog.
        QVERIFY(dm->handleBack());  // consumed in both cases
        QCOMPARE(out->done, backDismiss);
        if (backDismiss) {
            QCOMPARE(out->result->end, DialogEnd::DismissedByUser);
            QVERIFY(!dm->handleBack());  // the dialog's handler went with it
        } else {
            // With back dismissal off, the dialog is removed by its tag; after that, nothing is
            // left to consume back.
            dm->dismissByTag("0");
            QVERIFY(!dm->handleBack());
        }
    }

    void noOverlayFailsWithoutTakingATag() {
        // A default-built manager has no overlay state, so show has nowhere to put the dialog.
        OverlayDialogManager orphan;  // no window to show on
        auto out = watch(orphan.show<int>([](DialogController<int> c) { return simpleDialog(c, "x"); }));
        QVERIFY(out->done);
        // The failure completes the outcome at once with kNoOverlayError, and no tag is taken from
        // the counter.
        QCOMPARE(out->error, QString::fromLatin1(OverlayDialogManager::kNoOverlayError));
        QVERIFY(orphan.tags().isEmpty());
        // The next shown dialog still gets the first automatic tag.
        orphan.setOverlayState(std::make_shared<OverlayKeyState>(nullptr, window.get()));
        watch(orphan.show<int>([](DialogController<int> c) { return simpleDialog(c, "x"); }));
        QCOMPARE(orphan.tags(), QStringList({"0"}));
    }

    void keyedOverlayShowsInsideItsPage() {
        auto* page = new QWidget(window.get());
        page->setGeometry(100, 100, 400, 300);
        page->show();
        // An overlay state keyed to the page sends the dialog into the page's own overlay host
        // instead of the window's.
        dm->setOverlayState(std::make_shared<OverlayKeyState>(context.get(), page));
        watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "in page"); }));
        QCOMPARE(OverlayHost::ensure(page)->entries().size(), 1);
    }

    // A dialog opened from a menu's entry comes while the menu still holds the keyboard; once the
    // menu has closed, the dialog has the keys, not what held them before the menu.
    void aDialogOpenedFromAMenuTakesTheKeysOnceTheMenuCloses() {
        // A line edit holds the focus before the menu opens; the test checks that it does not get
        // the keys back.
        auto* view = new QLineEdit(window.get());
        view->setObjectName("view");
        view->show();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        QMenu menu(window.get());
        QAction* entry = menu.addAction("OS Password");
        std::shared_ptr<dialogtest::Outcome<int>> out;
        connect(entry, &QAction::triggered, this, [&] {
            out = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "from the menu"); }));
        });
        menu.popup(window->mapToGlobal(QPoint(10, 10)));
        // The menu must be the active popup before the entry fires, so the dialog appears while
        // the menu holds the keyboard.
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);
        // trigger() runs the connected slot directly, so the dialog is shown from inside the
        // menu's action.
        entry->trigger();
        // The dialog's own turn comes while the menu is still open.
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        auto* dialog = window->findChild<CustomAlertDialog*>();
        QVERIFY(dialog);
        menu.close();
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Once the menu has closed, the focus must sit on the dialog or on a widget inside it.
        QTRY_VERIFY(QApplication::focusWidget() && (QApplication::focusWidget() == dialog || dialog->isAncestorOf(QApplication::focusWidget())));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        // The typed A went to the dialog, so the line edit stays empty.
        QCOMPARE(view->text(), QString());
        delete view;
    }

    // Keys already on their way when a dialog comes (typed right after the click that opened it)
    // are the dialog's from the moment it shows, not the view's below it.
    void aDialogHasTheKeysFromTheMomentItShows() {
        auto* view = new QLineEdit(window.get());
        view->show();
        view->setFocus();
        QTRY_VERIFY(view->hasFocus());
        // The focus check comes right after show with no wait, so the dialog must take the focus
        // while it is being shown.
        auto out = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "at once"); }));
        auto* dialog = window->findChild<CustomAlertDialog*>();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(QApplication::focusWidget() == dialog || dialog->isAncestorOf(QApplication::focusWidget()));
        // "pw" is sent to whatever has the focus, and none of it may reach the line edit below.
        QTest::keyClicks(QApplication::focusWidget(), "pw");
        QCOMPARE(view->text(), QString());
        delete view;
    }

    void escapeAndEnterUntilTab() {
        int submits = 0, cancels = 0;
        auto out = watch(dm->show<int>([&](DialogController<int> c) {
            CustomAlertDialog::Params p;
            auto* content = new QWidget;
            auto* l = new QVBoxLayout(content);
            auto* edit = new QLineEdit;
            edit->setObjectName("edit");
            l->addWidget(edit);
            p.content = content;
            // The handlers only count and never close, so the dialog stays open through every key
            // below.
            p.onSubmit = [&submits] { ++submits; };
            p.onCancel = [&cancels] { ++cancels; };
            p.actions = QList<QWidget*>{dialogButton("OK", [c] { c.close(1); })};
            return new CustomAlertDialog(p);
        }));
        auto* edit = window->findChild<QLineEdit*>("edit");
        auto* dialog = window->findChild<CustomAlertDialog*>();
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());

        // Before any Tab, both Return and keypad Enter run onSubmit, giving 2.
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QCOMPARE(submits, 2);
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(cancels, 1);

        // After Tab, Enter reaches the focused control (the OK button) and no longer submits.
        QTest::keyClick(edit, Qt::Key_Tab);
        // Tab is recorded on the dialog and moves the focus to the OK button.
        QVERIFY(dialog->tabPressedSinceBuild());
        auto* ok = window->findChild<DialogButton*>("dialogButton");
        QVERIFY(ok->hasFocus());
        QTest::keyClick(ok, Qt::Key_Tab);  // the focus cycles inside the dialog
        QVERIFY(edit->hasFocus());
        // After the Tab, Return from the edit goes to the focused control, so submits stays at 2.
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(submits, 2);
        dialog->rebuild();  // a rebuild forgets the Tab
        QTest::keyClick(edit, Qt::Key_Return);
        // After the rebuild, Return from the edit runs onSubmit again, giving 3.
        QCOMPARE(submits, 3);
        // No key here closed the dialog, since neither handler calls close.
        QVERIFY(!out->done);
    }

    // A narrow dialog never squeezes a button's label; the filled button Enter stands for is the
    // default one.
    void buttonsKeepTheirLabelsAndTheDefaultIsMarked() {
        watch(dm->show<int>([](DialogController<int> c) {
            CustomAlertDialog::Params p;
            p.content = new QLabel("x");
            // A 60-pixel content width keeps the dialog narrow, which would squeeze the buttons if
            // their width were not kept.
            p.contentMaxWidth = 60;
            p.onSubmit = [c] { c.close(1); };
            // The options' second field set to true makes Cancel an outline button, so only
            // "Verify the code" is filled.
            p.actions = QList<QWidget*>{dialogButton("Cancel", [c] { c.close(0); }, DialogButtonOptions{{}, true, {}, {}}),
                                        dialogButton("Verify the code", [c] { c.close(1); })};
            return new CustomAlertDialog(p);
        }));
        auto* dialog = window->findChild<CustomAlertDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        const auto buttons = dialog->findChildren<DialogButton*>();
        QCOMPARE(buttons.size(), 2);
        for (DialogButton* b : buttons) {
            // Each button must be at least as wide as its label's advance plus 32 pixels.
            QTRY_VERIFY(b->width() >= b->fontMetrics().horizontalAdvance(b->text()) + 32);
            // Exactly the filled button is the default one; the outline one is not.
            QCOMPARE(b->isDefault(), !b->isOutline());
        }
    }

    void escapeWithoutCancelIsSwallowed() {
        // Built directly, with no manager and no window, so only the dialog's own key handling is
        // in play.
        CustomAlertDialog dialog(CustomAlertDialog::Params{nullptr, {}, new QLabel("x"), {}, 500, {}, {}, {}, false});
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &esc);
        // Escape is accepted even with no cancel handler, so it stops at the dialog and does not
        // reach a parent.
        QVERIFY(esc.isAccepted());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &enter);
        QVERIFY(!enter.isAccepted());  // no onSubmit: Enter passes on
    }

    void loadingCancelDismissesEverythingThenRunsOnCancel() {
        auto other = watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "other"); }));
        QStringList order;
        // The cancel handler records whether the tags were already empty when it ran, which tells
        // dismissal-first from callback-first.
        const QString tag = dm->showLoading(QStringLiteral("Connecting..."), [&] {
            order << (dm->tags().isEmpty() ? "cancel after dismiss" : "cancel too early");
        });
        // The loading dialog takes "1" because "other" took "0".
        QCOMPARE(tag, QStringLiteral("1"));
        auto* loading = window->findChild<CustomAlertDialog*>();
        QVERIFY(window->findChild<QLabel*>("loadingText"));
        QCOMPARE(window->findChild<QLabel*>("loadingText")->text(), QStringLiteral("Connecting..."));
        auto dialogs = window->findChildren<CustomAlertDialog*>();
        QCOMPARE(dialogs.size(), 2);
        // The later-made of the two dialogs is taken to be the loading one.
        loading = dialogs.last();
        // Escape on the loading dialog dismisses every dialog, "other" included, and only then
        // runs the cancel handler.
        QTest::keyClick(loading, Qt::Key_Escape);
        QCOMPARE(order, QStringList({"cancel after dismiss"}));
        QVERIFY(other->done);
        QVERIFY(shownEntries(window.get()).isEmpty());

        // The Cancel button acts the same.
        int cancels = 0;
        dm->showLoading(QStringLiteral("Logging in..."), [&] { ++cancels; });
        // The loading dialog's Cancel button is found by its object name "loadingCancel".
        auto* cancel = window->findChild<DialogButton*>("loadingCancel");
        QTRY_VERIFY(cancel && cancel->isVisible());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(cancels, 1);
        QVERIFY(dm->tags().isEmpty());
    }

    void dialogThemeFollowsTheWindow() {
        context->theme().setMode(ThemeMode::dark);
        watch(dm->show<int>([](DialogController<int> c) { return simpleDialog(c, "dark"); }));
        QWidget* mask = shownEntries(window.get()).value(0);
        // The dark mask is black at alpha 0x73 over the window background: 0x18191E becomes 0x0D0E11.
        const QColor corner = window->grab().toImage().pixelColor(2, 2);
        // A lightness below 20 allows for rounding around the expected 0x0D0E11.
        QVERIFY2(corner.lightness() < 20, qPrintable(corner.name()));
        auto* dialog = mask->findChild<CustomAlertDialog*>();
        // The dialog's window colour is the dark background 0x18191E.
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor::fromRgba(0xFF18191E));

        // A theme switch while the dialog is open reaches it and its buttons.
        auto* button = dialog->findChild<DialogButton*>();
        const QImage darkButton = button->grab().toImage();
        // Switching to light mode while the dialog is open turns its window colour to white at
        // once.
        context->theme().setMode(ThemeMode::light);
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor::fromRgba(0xFFFFFFFF));
        // The pixel two columns in at mid-height lies on the filled accent, which looks the same
        // in both modes.
        QCOMPARE(button->grab().toImage().pixelColor(2, button->height() / 2).rgb(),
                 darkButton.pixelColor(2, button->height() / 2).rgb());  // the filled accent stays
        // The light mask, black at alpha 0x1F over white, gives 0xE0E0E0.
        QImage over(mask->size(), QImage::Format_ARGB32);
        over.fill(Qt::white);
        // Rendering the mask alone over white keeps the window's own pixels out of the
        // measurement.
        mask->render(&over, QPoint(), QRegion(), QWidget::RenderFlags());
        const QColor light = over.pixelColor(2, 2);
        // A tolerance of 2 allows for rounding in the blend.
        QVERIFY2(qAbs(light.red() - 0xE0) <= 2, qPrintable(light.name()));
    }

    void mobileActionsFlag() {
        QHash<QString, QString> store;
        // The option access reads from and writes to a local hash through getter and setter
        // lambdas.
        dm->setLocalUiOptionAccess([&](const QString& k) { return store.value(k); },
                                   [&](const QString& k, const QString& v) { store[k] = v; });
        dm->setMobileActionsOverlayVisible(false);
        // Hiding the overlay stores "N" under showMobileActions.
        QCOMPARE(store.value("showMobileActions"), QStringLiteral("N"));
        QVERIFY(!dm->mobileActionsOverlayVisible().value());
        // Any stored value other than "N" loads as visible.
        store["showMobileActions"] = "anything";
        dm->loadMobileActionsOverlayVisible();
        QVERIFY(dm->mobileActionsOverlayVisible().value());
        store["showMobileActions"] = "N";
        dm->loadMobileActionsOverlayVisible();
        QVERIFY(!dm->mobileActionsOverlayVisible().value());
    }
};

class TestDialogControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void comboBoxChoices() {
        QStringList changed;
        // The keys, then the labels, then the initial key; "missing" is not among the keys, so the
        // first label, "Alpha", is shown.
        ComboBox box({"a", "b", "c"}, {"Alpha", "Beta", "Beta"}, "missing",
                     [&](const QString& k) { changed << k; });
        QCOMPARE(box.currentLabel(), QStringLiteral("Alpha"));
        box.choose(0);  // the label already shown
        QVERIFY(changed.isEmpty());
        box.choose(2);  // a repeated label reports the key of its first occurrence
        QCOMPARE(changed, QStringList({"b"}));
        QCOMPARE(box.currentLabel(), QStringLiteral("Beta"));

        // The final false builds the box disabled, starting on "b".
        ComboBox off({"a", "b"}, {"A", "B"}, "b", [&](const QString& k) { changed << k; }, false);
        QCOMPARE(off.currentLabel(), QStringLiteral("B"));
        off.choose(0);
        // Choosing on the disabled box reports nothing, so the list still holds one key.
        QCOMPARE(changed.size(), 1);
        QVERIFY(!off.isEnabled());
    }

    // A dialog's field is made in one piece, before its dialog is put on a window: no part of it
    // opens a window of its own on the way (which would take the activation from the window).
    void aFieldOpensNoWindowOfItsOwn() {
        WindowsMade made;
        DialogTextField::Params params;
        params.title = QStringLiteral("Please enter the folder name");
        DialogTextField field(params);
        PasswordWidget password(PasswordWidget::Params{});
        // No window was made while the field and the password widget were built.
        QCOMPARE(made.count(), 0);
    }

    void passwordWidgetFocusAndVisibility_data() {
        QTest::addColumn<bool>("autoFocus");
        QTest::newRow("auto focus") << true;
        QTest::newRow("no auto focus") << false;
    }
    void passwordWidgetFocusAndVisibility() {
        QFETCH(bool, autoFocus);
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        // The first Params field is autoFocus, taken from the data row.
        auto* pw = new PasswordWidget(PasswordWidget::Params{autoFocus, {}, {}, {}});
        layout->addWidget(pw);
        window.show();
        // Either an active or just an exposed window is enough to go on.
        QVERIFY(QTest::qWaitForWindowActive(&window) || QTest::qWaitForWindowExposed(&window));
        QCOMPARE(pw->lineEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(pw->field()->findChild<QLabel*>("dialogTextFieldTitle")->text(), QStringLiteral("Password"));
        QCOMPARE(pw->lineEdit()->placeholderText(), QStringLiteral("Enter your password"));
        if (autoFocus) {
            QTRY_VERIFY(pw->lineEdit()->hasFocus());
        } else {
            // Without auto focus, the named focus timer exists but is idle, and an event pass
            // leaves the focus elsewhere.
            auto* timer = pw->findChild<QTimer*>("passwordFocusTimer");
            QVERIFY(timer && !timer->isActive());
            QCoreApplication::processEvents();
            QVERIFY(!pw->lineEdit()->hasFocus());
        }
        // Each trigger of the visibility action flips the echo mode, from Password to Normal and
        // back.
        pw->visibilityAction()->trigger();
        QVERIFY(pw->passwordShown());
        QCOMPARE(pw->lineEdit()->echoMode(), QLineEdit::Normal);
        pw->visibilityAction()->trigger();
        QCOMPARE(pw->lineEdit()->echoMode(), QLineEdit::Password);
    }

    void dialogButtonWithoutActionIsDisabled() {
        // A button made with an empty action is disabled.
        std::unique_ptr<DialogButton> off(dialogButton("OK", {}));
        QVERIFY(!off->isEnabled());
        int pressed = 0;
        // The options' second field set to true makes an outline button, and one click runs its
        // action once.
        std::unique_ptr<DialogButton> on(dialogButton("OK", [&] { ++pressed; }, {QIcon(), true, {}, {}}));
        QVERIFY(on->isOutline());
        on->click();
        QCOMPARE(pressed, 1);
    }
};

// One QApplication serves both test classes; each test object is destroyed before the next one
// runs, and OR-ing the statuses gives a non-zero exit if either class had failures.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        TestDialogManager t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        TestDialogControls t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}

#include "test_dialog_manager.moc"
