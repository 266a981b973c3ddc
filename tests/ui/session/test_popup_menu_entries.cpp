/*
 * Tests the popup menu's entries (text buttons, dividers, option switches and the remote session's
 * insert entries) by building them with buildMenuEntries and showing them over a fresh window.
 * Switches read and write an in-memory option through coroutines, and clicks go through helpers
 * that press where a pointer would. Each slot runs between init, which shows and exposes the
 * window, and cleanup, which deletes it. The checks cover item sizes, the enabled flag, the order
 * of dismissal and action, asynchronous stores, entries outliving their menu, and the calls sent
 * to a scripted core.
 */
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "ui/widgets/popup_menu.h"
#include "ui/session/popup_menu_entries.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/window_context_builder.h"

#include <QCheckBox>
#include <QLabel>
#include <QtTest>
#include <qcoro/qcorotimer.h>

namespace {

// An option kept in memory, read and written through coroutines as the core's options are.
struct FakeOption {
    // The value the getter returns; it starts false, so a new switch reads unchecked.
    bool stored = false;
    // When false, writeOption drops the value, so a setter can finish without changing what the
    // getter answers.
    bool storeWrites = true;
    // Counts getter calls: the tests expect one read when a switch is made and one more after each
    // store it performs.
    int reads = 0;
};

// The shared_ptr parameter keeps the option alive for as long as the coroutine runs.
QCoro::Task<bool> readOption(std::shared_ptr<FakeOption> o) {
    ++o->reads;
    co_return o->stored;
}

// Completes without suspending, so a store is visible as soon as the task runs.
QCoro::Task<> writeOption(std::shared_ptr<FakeOption> o, bool v) {
    if (o->storeWrites) o->stored = v;
    co_return;
}

// Both lambdas hold their own copy of the shared_ptr, so the option outlives the caller's
// reference; with no enabled flag given, the entry counts as enabled.
std::shared_ptr<MenuEntrySwitch> switchOver(const std::shared_ptr<FakeOption>& o,
                                            std::shared_ptr<Observable<bool>> enabled = {}) {
    return std::make_shared<MenuEntrySwitch>([o] { return readOption(o); }, [o](bool v) { return writeOption(o, v); },
                                             QStringLiteral("Show remote cursor"), std::move(enabled));
}

// A setter object that keeps its own state across a wait, as a store through the core does.
struct SlowWrite {
    // Shared with the test, which polls stored after the entry has gone.
    std::shared_ptr<FakeOption> option;
    // The coroutine reaches option through this, so this object must still exist when the wait
    // ends.
    QCoro::Task<> operator()(bool value) const {
        // The 30 ms wait leaves time for the menu and its entry to be deleted before the store.
        co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        option->stored = value;
    }
};

// Like switchOver, with no enabled flag and the 8, 0, 5, 0 padding the screenshot's buttons use.
std::shared_ptr<MenuEntrySwitch> screenshotSwitch(const std::shared_ptr<FakeOption>& o) {
    return std::make_shared<MenuEntrySwitch>([o] { return readOption(o); }, [o](bool v) { return writeOption(o, v); },
                                             QStringLiteral("Show remote cursor"), nullptr, QMargins(8, 0, 5, 0));
}

std::shared_ptr<MenuEntryButton> textButton(const QString& text, std::function<void()> action, bool dismiss,
                                            std::function<void()> dismissCallback = {},
                                            std::shared_ptr<Observable<bool>> enabled = {}) {
    // The test expects this to be called again when the enabled flag changes, yielding a new
    // label.
    auto builder = [text](const MenuTextStyle& style) -> QWidget* {
        auto* l = new QLabel(text);
        l->setObjectName(QStringLiteral("label"));
        // Records the style's colour as a property so tests compare colours without painting.
        l->setProperty("styleColor", style.color);
        return l;
    };
    return std::make_shared<MenuEntryButton>(builder, std::move(action), QMargins(), dismiss,
                                             std::move(dismissCallback), std::move(enabled));
}

// Presses 4 pixels in from the left at half height, which lies inside a line of any width.
void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2)); }

// A press where the checkbox of a line is drawn, as the pointer would deliver it.
void clickBox(QWidget* line) {
    auto* box = line->findChild<QCheckBox*>(QStringLiteral("menuEntrySwitchCheck"));
    // Finds whatever is on top at the box's centre, in line coordinates.
    QWidget* target = line->childAt(box->geometry().center());
    // Anything other than the box there would take a real press.
    QVERIFY(!target || target == box);
    // The box takes the press in its own coordinates; with nothing hit, the line takes it at the
    // box's centre.
    QTest::mouseClick(target ? target : line, Qt::LeftButton, {}, target ? box->rect().center() : box->geometry().center());
}

}  // namespace

// Each slot works over its own shown 400 × 300 window.
class TestPopupMenuEntries : public QObject {
    Q_OBJECT

    QWidget* _window = nullptr;

    // Opens a menu of the entries over the test window and returns its items.
    QList<QWidget*> open(const QList<std::shared_ptr<MenuEntryBase>>& entries, MenuConfig config = {}) {
        const QList<QWidget*> items = buildMenuEntries(entries, _window, config);
        // The result is held but not awaited; the menu stays up after open returns.
        [[maybe_unused]] auto running = showMenu(_window, items, QRect(10, 10, 1, 1));
        // Waits up to 2 s per item; the result is ignored because the tests check what matters
        // afterwards.
        for (QWidget* i : items) (void)QTest::qWaitFor([i] { return i->isVisible(); }, 2000);
        return items;
    }
    bool menuOpen() const {
        // An open menu is an entry on the window's OverlayHost; no host means nothing is open.
        OverlayHost* host = OverlayHost::of(_window);
        return host && !host->entries().isEmpty();
    }

private Q_SLOTS:
    void init() {
        _window = new QWidget;
        _window->resize(400, 300);
        _window->show();
        // Menus are placed only over an exposed window.
        QVERIFY(QTest::qWaitForWindowExposed(_window));
    }
    void cleanup() {
        delete _window;
        _window = nullptr;
    }

    void buildsOneItemPerEntryInTheMenusLook() {
        MenuConfig config;
        config.itemHeight = 20;
        config.dividerHeight = 3;
        config.width = 180;
        // The config's height of 20, divider height of 3 and width of 180 must reach every item.
        const auto items = buildMenuEntries({textButton("A", {}, true), std::make_shared<MenuEntryDivider>(),
                                             switchOver(std::make_shared<FakeOption>())},
                                            _window, config);
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->sizeHint(), QSize(180, 20));
        QCOMPARE(items[1]->sizeHint().height(), 3);
        QCOMPARE(items[2]->sizeHint(), QSize(180, 20));
        // These items were never shown, so the test deletes them itself.
        qDeleteAll(items);
    }

    // An entry without an enabled flag is enabled (and keeps the flag it is given on its first
    // build); switching the flag off greys the label and makes presses do nothing.
    void buttonFollowsItsEnabledFlag() {
        int actions = 0;
        auto entry = textButton("Rename", [&] { ++actions; }, false);
        QVERIFY(entry->isEnabled());
        const auto items = open({entry});
        QVERIFY(entry->enabled);
        QVERIFY(entry->enabled->value());
        auto* label = items[0]->findChild<QLabel*>(QStringLiteral("label"));
        // An enabled entry takes the colour of enabledStyle for this window.
        QCOMPARE(label->property("styleColor").value<QColor>(), enabledStyle(_window).color);
        click(items[0]);
        QCOMPARE(actions, 1);
        QVERIFY2(menuOpen(), "an entry that does not dismiss on click leaves the menu open");

        entry->enabled->set(false);
        // The rebuild may come later, so the test waits for the label to be replaced.
        QTRY_VERIFY(items[0]->findChild<QLabel*>(QStringLiteral("label")) != label);
        label = items[0]->findChild<QLabel*>(QStringLiteral("label"));
        QCOMPARE(label->property("styleColor").value<QColor>(), disabledStyle().color);
        click(items[0]);
        QCOMPARE(actions, 1);
    }

    // The menu closes first, then the owner's dismiss callback runs, then the action.
    void dismissingButtonClosesTheMenuBeforeItsAction() {
        QStringList order;
        // Starts true so the check below passes only if the action saw the menu closed.
        bool openDuringAction = true;
        auto entry = textButton(
            "Copy", [&] { order << "action"; openDuringAction = menuOpen(); }, true, [&] { order << "dismissed"; });
        const auto items = open({entry});
        click(items[0]);
        QCOMPARE(order, QStringList({"dismissed", "action"}));
        QVERIFY(!openDuringAction);
        QVERIFY(!menuOpen());
    }

    void switchShowsTheStoredValueAndStoresTheOther() {
        auto option = std::make_shared<FakeOption>();
        option->stored = true;
        auto entry = switchOver(option);
        // The value arrives through the getter coroutine, so the test waits for it.
        QTRY_VERIFY(entry->currentValue().value());
        QVERIFY(entry->dismissOnClick);
        QCOMPARE(entry->switchType, MenuSwitchType::checkbox);
        bool dismissed = false;
        entry->dismissCallback = [&] { dismissed = true; };
        const auto items = open({entry});
        auto* check = items[0]->findChild<QCheckBox*>(QStringLiteral("menuEntrySwitchCheck"));
        QVERIFY(check->isChecked());
        // The box shows true, so this press stores false.
        clickBox(items[0]);
        QVERIFY(!menuOpen());
        QVERIFY(dismissed);
        QTRY_VERIFY(!option->stored);
        QTRY_VERIFY(!entry->currentValue().value());
        // One read at construction and one after the store.
        QCOMPARE(option->reads, 2);
    }

    // A setter that stores nothing: the getter answers the old value and the box stays as it was,
    // without a notification.
    void switchWhoseSetterStoresNothingStaysUnchanged() {
        auto option = std::make_shared<FakeOption>();
        option->storeWrites = false;
        auto entry = switchOver(option);
        // Waits for the read made at construction.
        QTRY_COMPARE(option->reads, 1);
        QSignalSpy changed(&entry->currentValue(), &ObservableBase::changed);
        // writeOption drops the value, then the entry reads again and gets false.
        auto task = entry->setOption(true);
        QTRY_COMPARE(option->reads, 2);
        QVERIFY(!entry->currentValue().value());
        // The value is the same as before, so changed is not emitted.
        QCOMPARE(changed.count(), 0);
        // An empty value neither writes nor reads, so the count stays at 2.
        auto none = entry->setOption(std::nullopt);
        QCoreApplication::processEvents();
        QCOMPARE(option->reads, 2);
    }

    // Choosing a switch closes its menu, and the entry goes with the menu while its setter still
    // waits: the setter and the getter read afterwards stay whole and the value is stored.
    void switchStoresAfterItsMenuWent() {
        auto option = std::make_shared<FakeOption>();
        auto entry = std::make_shared<MenuEntrySwitch>([option] { return readOption(option); }, SlowWrite{option},
                                                       QStringLiteral("Lock after session end"));
        // Turns null once the entry is deleted.
        QPointer<MenuEntrySwitch> alive(entry.get());
        const auto items = open({entry});
        // From here only the menu holds the entry.
        entry.reset();
        click(items[0]);
        QVERIFY(!menuOpen());
        // Flushes pending deferred deletions so the entry can go before the 30 ms write ends.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!alive);
        QTRY_VERIFY(option->stored);
    }

    void disabledSwitchTogglesNeitherOnItsLineNorOnItsBox() {
        auto option = std::make_shared<FakeOption>();
        // The flag is false before the first build.
        auto enabled = std::make_shared<Observable<bool>>(false);
        auto entry = switchOver(option, enabled);
        const auto items = open({entry});
        auto* check = items[0]->findChild<QCheckBox*>(QStringLiteral("menuEntrySwitchCheck"));
        QVERIFY(!check->isEnabled());
        // Tries the line, the box and the space key; none may store or close the menu.
        click(items[0]);
        clickBox(items[0]);
        QTest::keyClick(items[0], Qt::Key_Space);
        QCoreApplication::processEvents();
        QVERIFY(menuOpen());
        QVERIFY(!option->stored);
        // Only the construction read happened, so no toggle ran.
        QCOMPARE(option->reads, 1);

        // Enabling later must re-enable the box without rebuilding the menu.
        enabled->set(true);
        QTRY_VERIFY(check->isEnabled());
        click(items[0]);
        QTRY_VERIFY(option->stored);
    }

    // A menu as the user sees it, in both themes (saved when PALLISANT_SHOT_DIR is set): the
    // disabled line greyed, the checkbox showing the stored value.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void screenshots() {
        QFETCH(bool, dark);
        WindowContext ctx;
        buildWindowContext(ctx);
        // The context must be attached before MyTheme::of can find the theme for the window.
        ctx.attachTo(_window);
        ctx.theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        _window->setAutoFillBackground(true);
        QPalette pal = _window->palette();
        // Fills the window with the page background so the shot shows the menu on its real
        // backdrop.
        pal.setColor(QPalette::Window, MyTheme::of(_window).pageBackground);
        _window->setPalette(pal);
        auto option = std::make_shared<FakeOption>();
        option->stored = true;
        auto label = [](const QString& text) {
            return [text](const MenuTextStyle& style) -> QWidget* {
                auto* l = new QLabel(text);
                // Labels use the menu font and take their colour through a style sheet.
                l->setFont(menuTextFont(style, l->font()));
                l->setStyleSheet(QStringLiteral("color: %1").arg(style.color.name()));
                return l;
            };
        };
        MenuConfig config;
        config.dividerHeight = 12;
        const auto items = open({std::make_shared<MenuEntryButton>(label("Duplicate Tab"), [] {}, QMargins(8, 0, 5, 0), true),
                                 std::make_shared<MenuEntryButton>(label("Move tab to new window"), [] {}, QMargins(8, 0, 5, 0),
                                                                   true, nullptr, std::make_shared<Observable<bool>>(false)),
                                 std::make_shared<MenuEntryDivider>(),
                                 screenshotSwitch(option),
                                 std::make_shared<MenuEntryDivider>(),
                                 RemoteMenuEntry::insertLock(ctx, QUuid(), {}),
                                 RemoteMenuEntry::insertCtrlAltDel(ctx, QUuid(), {})},
                                config);
        // Waits for the asynchronous read to check the box before grabbing.
        QTRY_VERIFY(items[3]->findChild<QCheckBox*>()->isChecked());
        QTest::qWait(30);
        const QImage shot = _window->grab(QRect(0, 0, 260, 200)).toImage();
        QVERIFY(!shot.isNull());
        const QString dir = qEnvironmentVariable("PALLISANT_SHOT_DIR");
        if (!dir.isEmpty()) shot.save(dir + "/menu_entries" + (dark ? "_dark" : "_light") + ".png");
        // Closes the menu through its first item so the slot leaves no overlay behind.
        closePopupMenu(items[0]);
    }

    void insertLockClosesSendsAndDismissesOnce() {
        ScriptedKestrine core;
        // Both calls are scripted to answer an empty QVariant.
        core.script(QStringLiteral("session_lock_screen"), QVariant());
        core.script(QStringLiteral("session_ctrl_alt_del"), QVariant());
        WindowContext ctx;
        ctx.setCore(&core);
        const QUuid session = QUuid::createUuid();
        int dismissed = 0;
        auto lock = RemoteMenuEntry::insertLock(ctx, session, [&] { ++dismissed; });
        auto cad = RemoteMenuEntry::insertCtrlAltDel(ctx, session, [&] { ++dismissed; });
        // The insert entries use the same padding as the screenshot's buttons and dismiss on
        // click.
        QCOMPARE(lock->padding, QMargins(8, 0, 5, 0));
        QVERIFY(lock->dismissOnClick);
        const auto items = open({lock, cad});
        QCOMPARE(items[0]->findChild<QLabel*>()->text(), QStringLiteral("Insert Lock"));
        QCOMPARE(items[1]->findChild<QLabel*>()->text(), QStringLiteral("Insert Ctrl + Alt + Del"));
        click(items[0]);
        QVERIFY(!menuOpen());
        // The menu closes and the callback runs once, before the call reaches the core.
        QCOMPARE(dismissed, 1);
        QTRY_COMPARE(core.calls(QStringLiteral("session_lock_screen")).size(), 1);
        // The first argument is the session's id.
        QCOMPARE(core.calls(QStringLiteral("session_lock_screen")).first().args.first().toUuid(), session);
        // Clicking one entry sends nothing for the other.
        QCOMPARE(core.calls(QStringLiteral("session_ctrl_alt_del")).size(), 0);

        // A fresh menu holds only the Ctrl + Alt + Del entry.
        const auto again = open({RemoteMenuEntry::insertCtrlAltDel(ctx, session, [&] { ++dismissed; })});
        click(again[0]);
        QTRY_COMPARE(core.calls(QStringLiteral("session_ctrl_alt_del")).size(), 1);
        // Its own callback brings the count to 2.
        QCOMPARE(dismissed, 2);
    }
};

QTEST_MAIN(TestPopupMenuEntries)
#include "test_popup_menu_entries.moc"
