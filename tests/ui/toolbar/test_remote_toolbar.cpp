// The in-session toolbar over a live session of the development core: shown after the image,
// collapsed by the handle and by the auto-hide, pinned, dragged along the top edge, in full
// screen, and its menus act on the session.
#include "await_task.h"
#include "devcore_window.h"
#include "plain_text_check.h"
#include "windows_made.h"

#include "foundation/clock.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "models/windows/state_model.h"
#include "models/toolbar/toolbar_entries.h"
#include "ui/toolbar/draggable_show_hide.h"
#include "ui/toolbar/overlay_toolbar_dialogs.h"
#include "ui/toolbar/remote_toolbar.h"
#include "ui/toolbar/session_toolbar_menus.h"
#include "ui/session/desktop_remote_screen.h"
#include "ui/display/image_paint.h"
#include "ui/session/remote_page.h"
#include "ui/theme.h"

#include "../../../devcore/devcore_control.h"

#include <QActionGroup>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("123456789");

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

// The calls of an operation in the call log, as their arguments after the session id (if any).
QStringList calls(const QString& op) {
    QStringList out;
    for (const QJsonObject& c : DevcoreWindow::callLog()) {
        if (c.value("op").toString() != op) continue;
        QStringList args;
        const QJsonArray a = c.value("args").toArray();
        const bool session = !a.isEmpty() && !QUuid::fromString(a[0].toString()).isNull();
        for (int i = session ? 1 : 0; i < a.size(); ++i) args << a[i].toVariant().toString();
        out << args.join(',');
    }
    return out;
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (a->text() == text) return a;
    }
    return nullptr;
}

// An item of the display menu's "Image Quality" submenu (filled as it would be when opened).
QAction* qualityNamed(QMenu* menu, const QString& text) {
    QAction* sub = actionNamed(menu, "Image Quality");
    auto* m = sub ? qobject_cast<ToolbarMenu*>(sub->menu()) : nullptr;
    if (!m) return nullptr;
    if (!actionNamed(m, text)) m->rebuild();
    return actionNamed(m, text);
}

void saveShot(const QImage& image, const QString& name) {
    if (qEnvironmentVariableIsEmpty("PALLISANT_SHOT_DIR")) return;
    image.save(qEnvironmentVariable("PALLISANT_SHOT_DIR") + "/" + name + ".png");
}

// The view with an open menu drawn where it stands.
QImage withMenu(QWidget& view, QMenu* menu) {
    QImage shot = view.grab().toImage();
    QPainter p(&shot);
    p.drawImage(view.mapFromGlobal(menu->pos()), menu->grab().toImage());
    return shot;
}

// The toolbar the remote page placed over its image.
struct Toolbar {
    RemotePage& page;
    RemoteToolbar* bar;
    ToolbarState& state;
    explicit Toolbar(RemotePage& p)
        : page(p), bar(qobject_cast<RemoteToolbar*>(p.toolbar())), state(*qobject_cast<RemoteToolbar*>(p.toolbar())->state()) {}
    void listener(bool entered) {
        if (entered) page.enterView();
        else page.leaveView(QPointF(-1, -1));
    }
    IconSubmenuButton* menuButton(const char* key) { return bar->findChild<IconSubmenuButton*>(QStringLiteral("toolbarMenu_") + key); }
};

// A tab of a given size on the development core with a session bundle and toolbar state, for a
// toolbar built from chosen slots.
struct BarHost {
    DevcoreWindow w{DesktopType::remote, 1};
    QWidget host;
    FFI ffi{w.ctx()};
    ToolbarState state{w.ctx()};
    explicit BarHost(QSize size) {
        w.ctx().attachTo(&host);
        host.resize(size);
    }
};

// A slot with a plain icon button.
ToolbarMenuSlot iconSlot(const QString& key, const QString& svg = QStringLiteral(":/assets/keyboard.svg")) {
    return ToolbarMenuSlot{key, [svg](RemoteToolbar& bar) -> QWidget* {
                               return new IconMenuButton(svg, {}, Qt::gray, Qt::darkGray, {}, bar.barRow());
                           }, {}, {}};
}

}  // namespace

class TestRemoteToolbar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolbarOnASession() {
        ManualClock clock;
        DevcoreWindow w(DevcoreWindow::Options{DesktopType::remote, 1, {}, [&clock](WindowContext& c) { c.setClock(&clock); }});
        configure(QJsonObject{{"platform", "Windows"},
                              {"version", "1.3.0"},
                              {"sas_enabled", true},
                              {"permissions", QJsonObject{{"keyboard", true}, {"clipboard", true}, {"audio", true}, {"file", true}, {"restart", true}}},
                              {"displays", QJsonArray{QJsonObject{{"width", 800}, {"height", 450}}}}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", kPeer}});
        RemotePage& view = *tabs.page(kPeer);
        w.ctx().attachTo(&tabs);
        tabs.resize(1000, 620);
        tabs.show();
        Toolbar t(view);
        QVERIFY(t.bar);
        QWidget* bar = t.bar->bar();
        DraggableShowHide* handle = t.bar->handle();
        // The handle alone until the image is built, then the whole toolbar.
        QVERIFY(!bar->isVisible());
        QVERIFY(handle->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(view.ffi()->ffiModel->pi.platform, QString("Windows"), 15000);
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(qAbs(bar->geometry().center().x() - view.width() / 2) <= 1);
        QTRY_VERIFY(qAbs(handle->geometry().center().x() - view.width() / 2) <= 1);  // no stored place: the middle
        // Only the bar and the handle take the pointer.
        QVERIFY(t.bar->mask().contains(bar->geometry().center()));
        QVERIFY(!t.bar->mask().contains(QPoint(5, 5)));
        saveShot(view.grab().toImage(), "toolbar_light_shown");

        // Pinned.
        auto* pin = t.bar->findChild<IconMenuButton*>("toolbarPin");
        QCOMPARE(pin->toolTip(), QString("Pin Toolbar"));
        QTest::mouseClick(pin, Qt::LeftButton);
        QTRY_COMPARE(pin->toolTip(), QString("Unpin Toolbar"));
        QCOMPARE(pin->color(), QColor::fromRgba(0xFF2C8CFF));
        QTRY_COMPARE(w.core().getLocalUiOption(kToolbarStateOption), QString(R"({"pin":true})"));
        saveShot(view.grab().toImage(), "toolbar_light_pinned");
        t.listener(true);
        clock.advance(6000);
        QVERIFY(bar->isVisible());  // pinned: stays
        QTest::mouseClick(pin, Qt::LeftButton);
        QTRY_COMPARE(pin->toolTip(), QString("Pin Toolbar"));

        // Unpinned: hides 5 s after the pointer entered the image.
        t.listener(true);
        clock.advance(5000);
        QVERIFY(!bar->isVisible());
        QVERIFY(handle->isVisible());
        auto* showHide = handle->findChild<IconMenuButton*>("toolbarShowHide");
        QCOMPARE(showHide->toolTip(), QString("Show Toolbar"));
        saveShot(view.grab().toImage(), "toolbar_light_collapsed");
        QTest::mouseClick(showHide, Qt::LeftButton);
        QVERIFY(bar->isVisible());
        QCOMPARE(showHide->toolTip(), QString("Hide Toolbar"));
        QTRY_COMPARE(calls("session_toggle_option"), QStringList{"collapse_toolbar"});
        t.listener(false);

        // Dragged to the left beyond the bound: stored as the left bound.
        QTRY_VERIFY(!calls("main_set_local_option").isEmpty());
        QCOMPARE(calls("main_set_local_option"), (QStringList{"remote-menubar-drag-left,0.0", "remote-menubar-drag-right,1.0"}));
        const QPoint start = handle->mapToGlobal(QPoint(5, 5));
        handle->dragStart(start);
        QVERIFY(t.bar->dragging().value());
        handle->dragMove(start - QPoint(300, 0));
        handle->dragEnd(start - QPoint(2000, 0));
        QVERIFY(!t.bar->dragging().value());
        QCOMPARE(t.bar->position().value(), 0.0);
        QCOMPARE(handle->x(), 0);
        QTRY_COMPARE(calls("session_peer_option").filter("remote-menubar-drag-x"), QStringList{"remote-menubar-drag-x,0.0"});
        handle->dragStart(start);
        handle->dragEnd(start + QPoint((view.width() - handle->width()) / 2, 0));
        QTRY_VERIFY(qAbs(t.bar->position().value() - 0.5) < 0.01);

        // Full screen: the minimise button appears and the tooltip follows.
        auto* full = handle->findChild<IconMenuButton*>("toolbarFullscreen");
        auto* minimize = handle->findChild<IconMenuButton*>("toolbarMinimize");
        QCOMPARE(full->toolTip(), QString("Fullscreen"));
        QVERIFY(!minimize->isVisible());
        w.ctx().state().setFullscreen(true, false);
        QCOMPARE(full->toolTip(), QString("Exit Fullscreen"));
        QVERIFY(minimize->isVisible());
        saveShot(view.grab().toImage(), "toolbar_light_fullscreen");
        w.ctx().state().setFullscreen(false, false);
        QVERIFY(!minimize->isVisible());

        // The control menu acts on the session.
        IconSubmenuButton* control = t.menuButton("control");
        QVERIFY(control);
        QWidget* surface = view.imagePaint()->surface();
        QTest::mouseMove(surface, surface->rect().center());
        DevcoreWindow::clearCallLog();
        control->openMenu();
        QMenu* menu = control->menu();
        QTRY_VERIFY(actionNamed(menu, "Insert Ctrl + Alt + Del"));
        QVERIFY(actionNamed(menu, "Block user input"));
        saveShot(withMenu(view, menu), "toolbar_light_control_windows");
        actionNamed(menu, "Insert Ctrl + Alt + Del")->trigger();
        actionNamed(menu, "Block user input")->trigger();
        QCOMPARE(actionNamed(menu, "Unblock user input") != nullptr, true);  // the label follows while open
        menu->close();
        QTRY_VERIFY(!calls("session_ctrl_alt_del").isEmpty());
        QTRY_COMPARE(calls("session_toggle_option"), QStringList{"block-input"});
        // Every item first sends the pointer's last position again.
        const QStringList ops = DevcoreWindow::calledOperations();
        QVERIFY(ops.indexOf("session_send_mouse") >= 0);
        QVERIFY(ops.indexOf("session_send_mouse") < ops.indexOf("session_ctrl_alt_del"));

        // The OS password row (label and edit icon): a click on the label runs the entry, which
        // reads the stored password.
        control->openMenu();
        QTRY_VERIFY(menu->isVisible());
        QWidget* row = menu->findChild<QWidget*>("toolbarMenuRow");
        QVERIFY(row && row->isVisible());
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, row->height() / 2));
        QVERIFY(!menu->isVisible());
        QTRY_VERIFY(calls("session_get_option").contains("os-password"));

        // The display menu: its asynchronous parts come in after the opening.
        IconSubmenuButton* display = t.menuButton("display");
        display->openMenu();
        menu = display->menu();
        QTRY_VERIFY(actionNamed(menu, "Scale original") && qualityNamed(menu, "Balanced") && actionNamed(menu, "Show remote cursor") &&
                    actionNamed(menu, "Show quality monitor"));
        saveShot(withMenu(view, menu), "toolbar_light_display_windows");
        QVERIFY(actionNamed(menu, "Scale original")->isChecked());  // the core's defaults
        QVERIFY(qualityNamed(menu, "Balanced")->isChecked());
        actionNamed(menu, "Scale adaptive")->trigger();
        qualityNamed(menu, "Optimize reaction time")->trigger();
        actionNamed(menu, "Show remote cursor")->trigger();
        menu->close();
        QTRY_COMPARE(calls("session_set_view_style"), QStringList{"adaptive"});
        QTRY_COMPARE(calls("session_set_image_quality"), QStringList{"low"});
        QTRY_VERIFY(calls("session_toggle_option").contains("show-remote-cursor"));
        // The next opening reads the stored choices.
        display->openMenu();
        QTRY_VERIFY(actionNamed(menu, "Scale original") && qualityNamed(menu, "Balanced") && actionNamed(menu, "Show quality monitor"));
        QVERIFY(actionNamed(menu, "Scale adaptive")->isChecked());
        QVERIFY(qualityNamed(menu, "Optimize reaction time")->isChecked());
        QVERIFY(!actionNamed(menu, "Scale original")->isChecked());
        QVERIFY(!qualityNamed(menu, "Balanced")->isChecked());
        menu->close();

        // The dark theme.
        w.ctx().theme().setMode(ThemeMode::dark);
        view.update();
        saveShot(view.grab().toImage(), "toolbar_dark_shown");
        QTest::mouseClick(showHide, Qt::LeftButton);
        saveShot(view.grab().toImage(), "toolbar_dark_collapsed");
        QTest::mouseClick(showHide, Qt::LeftButton);
        QTest::mouseClick(pin, Qt::LeftButton);
        QTRY_COMPARE(pin->toolTip(), QString("Unpin Toolbar"));
        saveShot(view.grab().toImage(), "toolbar_dark_pinned");
        w.ctx().state().setFullscreen(true, false);
        saveShot(view.grab().toImage(), "toolbar_dark_fullscreen");
        w.ctx().state().setFullscreen(false, false);
        control->openMenu();
        QTRY_VERIFY(actionNamed(control->menu(), "Refresh"));
        saveShot(withMenu(view, control->menu()), "toolbar_dark_control_windows");
        control->menu()->close();
        display->openMenu();
        QTRY_VERIFY(actionNamed(display->menu(), "Show remote cursor") && actionNamed(display->menu(), "Show quality monitor"));
        saveShot(withMenu(view, display->menu()), "toolbar_dark_display_windows");
        display->menu()->close();
    }

    // The bar takes its menus from the slot list in order; the monitor menu's slot follows the
    // display count and privacy mode.
    void slotsFollowTheirCondition() {
        BarHost h(QSize(800, 400));
        FFI& ffi = h.ffi;
        Observable<QString>* privacy = PrivacyModeState::create(h.w.ctx().registry(), kPeer);
        ToolbarMenuSlot monitor = monitorMenuSlot(kPeer, &ffi);
        monitor.make = iconSlot("monitor", ":/assets/display.svg").make;
        RemoteToolbar bar(h.w.ctx(), kPeer, &ffi, &h.state, {}, {},
                          {iconSlot("first", ":/assets/actions.svg"), monitor, iconSlot("last")}, &h.host);
        auto shown = [&bar] {
            QStringList keys;
            QLayout* row = bar.barRow()->layout();
            for (int i = 0; i < row->count(); ++i) {
                if (QWidget* item = row->itemAt(i)->widget()) keys << item->objectName();
            }
            return keys;
        };
        h.state.show.set(true);
        QCOMPARE(shown(), (QStringList{"toolbarPin", "toolbarMenu_first", "toolbarMenu_last"}));
        QList<PeerDisplay> two{PeerDisplay{}, PeerDisplay{}};
        ffi.ffiModel->pi.displays.assign(two);
        ffi.ffiModel->pi.displaysCount.set(2);
        QCOMPARE(shown(), (QStringList{"toolbarPin", "toolbarMenu_first", "toolbarMenu_monitor", "toolbarMenu_last"}));
        privacy->set("privacy_mode_impl_mag");
        QCOMPARE(shown(), (QStringList{"toolbarPin", "toolbarMenu_first", "toolbarMenu_last"}));
    }

    // The bar's buttons are made inside the bar: none opens a window of its own (which would take
    // the activation from the session's window), also when they are made again or hide themselves.
    void theButtonsOpenNoWindowOfTheirOwn() {
        BarHost h(QSize(800, 400));
        FFI& ffi = h.ffi;
        h.state.show.set(true);
        h.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.host));
        WindowsMade made;
        Observable<int> other{0};
        ToolbarMenuSlot watching = iconSlot("other");
        watching.watch << &other;
        RemoteToolbar bar(h.w.ctx(), kPeer, &ffi, &h.state, {}, {}, sessionToolbarMenus(kPeer, &ffi, {}) << watching, &h.host);
        QVERIFY(bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_keyboard")));
        QVERIFY(bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_record")));
        other.set(1);
        ffi.ffiModel->setPermissions({{QStringLiteral("keyboard"), false}});
        Q_EMIT ffi.ffiModel->changed();
        QCOMPARE(made.count(), 0);
    }

    // A button that hid itself (the keyboard menu without keyboard permission) stays hidden when
    // the bar builds its slots again for another slot's sake.
    void hiddenButtonsStayHiddenOnRebuild() {
        BarHost h(QSize(800, 400));
        FFI& ffi = h.ffi;
        ffi.ffiModel->setPermissions({{QStringLiteral("keyboard"), false}});
        Observable<int> other{0};
        h.state.show.set(true);
        ToolbarMenuSlot watching = iconSlot("other");
        watching.watch << &other;
        RemoteToolbar bar(h.w.ctx(), kPeer, &ffi, &h.state, {}, {}, {sessionKeyboardMenuSlot(), watching}, &h.host);
        h.host.show();
        auto keyboard = [&bar] { return bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_keyboard")); };
        QVERIFY(keyboard() && keyboard()->isHidden());
        other.set(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(keyboard() && keyboard()->isHidden());
        QVERIFY(!bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_other"))->isHidden());
        // The button still follows its own condition.
        ffi.ffiModel->setPermissions({{QStringLiteral("keyboard"), true}});
        Q_EMIT ffi.ffiModel->changed();
        QVERIFY(!keyboard()->isHidden());
    }

    // A button that hides itself while the bar stands (the recording button once all displays
    // are shown) leaves no blank behind: the bar closes up around the buttons left, centred, and
    // widens again when the button comes back.
    void barClosesUpWhenAButtonHides() {
        BarHost h(QSize(800, 400));
        FFI& ffi = h.ffi;
        h.state.show.set(true);
        RemoteToolbar bar(h.w.ctx(), kPeer, &ffi, &h.state, {}, {}, {iconSlot("first"), recordMenuSlot(), closeMenuSlot()}, &h.host);
        h.host.show();
        QWidget* record = bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_record"));
        QWidget* close = bar.findChild<QWidget*>(QStringLiteral("toolbarMenu_close"));
        QVERIFY(record && close && record->isVisible());
        const int wide = bar.bar()->width();
        // Nothing blank after the last button: the row's right margin only.
        auto closedUp = [&] {
            const int end = close->mapTo(bar.bar(), QPoint(close->width(), 0)).x();
            return bar.bar()->width() - end <= 6 && qAbs(bar.bar()->geometry().center().x() - 400) <= 1;
        };
        QVERIFY(closedUp());
        ffi.ffiModel->pi.currentDisplay = -1;
        Q_EMIT ffi.ffiModel->changed();
        QVERIFY(record->isHidden());
        QTRY_COMPARE(bar.bar()->width(), wide - record->width());
        QVERIFY(closedUp());
        ffi.ffiModel->pi.currentDisplay = 0;
        Q_EMIT ffi.ffiModel->changed();
        QTRY_COMPARE(bar.bar()->width(), wide);
        QVERIFY(closedUp());
    }

    // The toolbar is made before the page takes it: it follows every resize of its parent, stays
    // centred, and a tab narrower than the bar scrolls the bar so that every button is reachable.
    void barFollowsResizeAndScrolls() {
        BarHost h(QSize(1000, 400));
        QWidget& host = h.host;
        h.state.show.set(true);
        QList<ToolbarMenuSlot> menus;
        for (int i = 0; i < 8; ++i) menus << iconSlot(QStringLiteral("b%1").arg(i));
        auto* toolbar = new RemoteToolbar(h.w.ctx(), kPeer, &h.ffi, &h.state, {}, {}, menus);
        toolbar->setParent(&host);
        toolbar->show();
        host.show();
        QWidget* bar = toolbar->bar();
        auto centred = [&] { return qAbs(bar->geometry().center().x() - host.width() / 2) <= 1; };
        QVERIFY(centred());
        host.resize(600, 400);
        QVERIFY(centred());
        QCOMPARE(toolbar->width(), 600);
        QVERIFY(toolbar->mask().contains(bar->geometry().center()));
        QVERIFY(toolbar->handle()->geometry().right() < 600);

        // 248 pixels: the bar fits the tab and scrolls.
        host.resize(248, 400);
        QVERIFY(bar->geometry().left() >= 0 && bar->geometry().right() < 248);
        QWidget* viewport = toolbar->barScroll()->viewport();
        auto inView = [&](QWidget* button) {
            const QRect r(button->mapTo(viewport, QPoint(0, 0)), button->size());
            return viewport->rect().contains(r);
        };
        QWidget* pin = toolbar->findChild<QWidget*>(QStringLiteral("toolbarPin"));
        QWidget* last = toolbar->findChild<QWidget*>(QStringLiteral("toolbarMenu_b7"));
        QVERIFY(inView(pin));
        QVERIFY(!inView(last));
        QWheelEvent wheel(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120 * 20), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        QVERIFY(inView(last));
        QVERIFY(!inView(pin));
        saveShot(host.grab().toImage(), "toolbar_light_narrow_scrolled");
        h.w.ctx().theme().setMode(ThemeMode::dark);
        saveShot(host.grab().toImage(), "toolbar_dark_narrow_scrolled");
        // Wide again: the whole bar, centred, nothing scrolled away.
        host.resize(1000, 400);
        QVERIFY(centred());
        // (the scroll area hides its bar on the next turn of the event loop)
        QTRY_VERIFY(inView(pin) && inView(last));
    }

    // Each opening builds the entries again; what the last one made (submenus, radio groups) goes.
    void menuOpeningsLeaveNothingBehind() {
        DevcoreWindow w(DesktopType::remote, 1);
        FFI ffi(w.ctx());
        ToolbarMenu menu(&ffi, [](ToolbarMenu& m) {
            m.addRadioEntry(TRadioMenu{"One", "1", "1", [](const QString&) {}});
            m.addRadioEntry(TRadioMenu{"Two", "2", "1", [](const QString&) {}});
            m.addSubmenuEntry("More", [](ToolbarMenu& sub) { sub.addTextEntry(TTextMenu{"Item", [] {}, {}, false}); });
        });
        for (int i = 0; i < 5; ++i) menu.rebuild();
        QCOMPARE(menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(menu.findChildren<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QCOMPARE(menu.actions().size(), 3);
    }

    // The peer's privacy-mode names become menu items that show as written ("&" makes no shortcut).
    void privacyModeNamesShowAsWritten() {
        DevcoreWindow w(DesktopType::remote, 1);
        FFI ffi(w.ctx());
        const QString hostile = plain_text_check::kHostile;
        ffi.ffiModel->pi.platformAdditions.insert(
            "supported_privacy_mode_impl", QVariantList{QVariantList{"a", hostile}, QVariantList{"b", hostile + "2"}});
        const QList<TToggleMenu> entries = toolbarPrivacyMode(QString(), ffi, nullptr);
        QCOMPARE(entries.size(), 2);
        ToolbarMenu menu(&ffi, [entries](ToolbarMenu& m) {
            for (const TToggleMenu& entry : entries) m.addToggleEntry(entry);
        });
        menu.rebuild();
        QVERIFY_PLAIN_TEXT(&menu, hostile, 2);
    }

    // A hover over a submenu's item stores the pointer in the coordinates of the toolbar's window,
    // where the move sent before the item's action is placed.
    void submenuHoverIsInWindowCoordinates() {
        DevcoreWindow w(DesktopType::remote, 1);
        FFI ffi(w.ctx());
        QWidget window;
        window.setGeometry(100, 80, 600, 400);
        auto* button = new IconSubmenuButton(":/assets/display.svg", {}, &ffi, [](ToolbarMenu& m) {
            m.addSubmenuEntry("More", [](ToolbarMenu& sub) { sub.addTextEntry(TTextMenu{"Item", [] {}, {}, false}); });
        }, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->menu()->rebuild();
        button->menu()->move(400, 300);
        auto* sub = button->menu()->findChild<ToolbarMenu*>();
        QVERIFY(sub);
        sub->rebuild();
        sub->move(520, 330);
        const QPoint pointer(530, 340);
        QCursor::setPos(pointer);
        QCOMPARE(QCursor::pos(), pointer);
        Q_EMIT sub->hovered(sub->actions().first());
        QCOMPARE(ffi.inputModel->lastPointerPos, QPointF(window.mapFromGlobal(pointer)));
    }

    // The menus on a Linux peer, for a look in both themes.
    void menusOnALinuxPeer() {
        DevcoreWindow w(DesktopType::remote, 1);
        configure(QJsonObject{{"platform", "Linux"},
                              {"version", "1.3.0"},
                              {"permissions", QJsonObject{{"keyboard", true}, {"clipboard", true}, {"audio", true}, {"file", true}, {"restart", true}}},
                              {"displays", QJsonArray{QJsonObject{{"width", 800}, {"height", 450}}, QJsonObject{{"width", 800}, {"height", 450}}}}});
        ConnectionTabPage tabs(w.ctx(), QJsonObject{{"id", kPeer}});
        RemotePage& view = *tabs.page(kPeer);
        w.ctx().attachTo(&tabs);
        tabs.resize(1000, 620);
        tabs.show();
        QTRY_VERIFY_WITH_TIMEOUT(view.ffi()->imageModel->image().has_value(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(view.ffi()->ffiModel->pi.platform, QString("Linux"), 15000);
        Toolbar t(view);
        QTRY_VERIFY(t.bar->bar()->isVisible());
        for (const char* theme : {"light", "dark"}) {
            w.ctx().theme().setMode(QByteArray(theme) == "dark" ? ThemeMode::dark : ThemeMode::light);
            for (const char* key : {"control", "display", "keyboard"}) {
                IconSubmenuButton* button = t.menuButton(key);
                QVERIFY(button);
                button->openMenu();
                QMenu* menu = button->menu();
                if (QByteArray(key) == "control") {
                    QTRY_VERIFY(actionNamed(menu, "Insert Ctrl + Alt + Del"));
                    QVERIFY(!actionNamed(menu, "Block user input"));  // Windows peers only
                    QVERIFY(!actionNamed(menu, "Request Elevation"));
                } else if (QByteArray(key) == "display") {
                    QTRY_VERIFY(actionNamed(menu, "Follow remote cursor") && actionNamed(menu, "Show quality monitor"));
                } else {
                    QTRY_VERIFY(actionNamed(menu, "Reverse mouse wheel"));
                }
                saveShot(withMenu(view, menu), QStringLiteral("toolbar_%1_%2_linux").arg(theme, key));
                menu->close();
            }
        }
    }
};

QTEST_MAIN(TestRemoteToolbar)
#include "test_remote_toolbar.moc"
