// The toolbar's menus on a live development-core session with three displays: the monitor menu
// switches the shown display (the other display's test pattern arrives), the display menu holds
// its entries in order with the resolution submenu, whose radio asks the peer for the size.
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "ui/toolbar/monitor_menu_view.h"
#include "ui/toolbar/toolbar_items.h"
#include "ui/session/desktop_remote_screen.h"
#include "ui/session/remote_page.h"
#include "ui/theme.h"

#include "../../../devcore/devcore_control.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

namespace {

const QString kPeer = QStringLiteral("123456789");

void configure(const QJsonObject& peer) { DevcoreWindow::configurePeer(peer); }

QStringList calls(const QString& op) {
    QStringList out;
    for (const QJsonObject& c : DevcoreWindow::callLog()) {
        if (c.value("op").toString() != op) continue;
        QStringList args;
        const QJsonArray a = c.value("args").toArray();
        // The session id is left out.
        for (int i = 0; i < a.size(); ++i) {
            if (a[i].isString() && !QUuid::fromString(a[i].toString()).isNull()) continue;
            args << QString::fromUtf8(QJsonDocument(QJsonArray{a[i]}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
        }
        out << args.join(',');
    }
    return out;
}

QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

QStringList texts(QMenu* menu) {
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (!a->isVisible()) continue;
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

void saveShot(const QImage& image, const QString& name) {
    if (qEnvironmentVariableIsEmpty("PALLISANT_SHOT_DIR")) return;
    image.save(qEnvironmentVariable("PALLISANT_SHOT_DIR") + "/" + name + ".png");
}

// The view with open menus drawn where they stand.
QImage withMenus(QWidget& view, const QList<QMenu*>& menus) {
    QImage shot = view.grab().toImage();
    QPainter p(&shot);
    for (QMenu* m : menus) p.drawImage(view.mapFromGlobal(m->pos()), m->grab().toImage());
    return shot;
}

// Three displays side by side; the second is smaller, so its frames tell it apart.
const QJsonArray kDisplays{QJsonObject{{"x", 0}, {"y", 0}, {"width", 800}, {"height", 450}},
                           QJsonObject{{"x", 800}, {"y", 0}, {"width", 640}, {"height", 360}},
                           QJsonObject{{"x", 1440}, {"y", 0}, {"width", 800}, {"height", 450}}};

}  // namespace

class TestSessionToolbarMenus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menusOnAThreeDisplayPeer() {
        DevcoreWindow w(DevcoreWindow::Options{DesktopType::remote, 1, {}, {}});
        configure(QJsonObject{{"platform", "Windows"}, {"version", "1.3.0"}, {"displays", kDisplays},
                              {"permissions", QJsonObject{{"keyboard", true}, {"recording", true}}}});
        ConnectionTabPage view(w.ctx(), QJsonObject{{"id", kPeer}});
        view.resize(1100, 680);
        view.show();
        FFI* ffi = view.page(kPeer)->ffi();
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->image().has_value(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(ffi->ffiModel->pi.displays.size(), 3, 15000);

        // The monitor menu: a "Select Monitor" button with the displays map, three buttons and,
        // as the peer supports several sessions, the all-displays button and the choice of
        // individual windows (off: another display replaces this one in the tab).
        MonitorSubmenuButton* select = nullptr;
        QTRY_VERIFY((select = view.findChild<MonitorSubmenuButton*>(QStringLiteral("selectMonitor"))) && select->isVisible());
        select->openMenu();
        QMenu* monitorMenu = select->menu();
        QTRY_VERIFY(monitorMenu->isVisible());
        MonitorRow* row = monitorMenu->findChild<MonitorRow*>();
        QVERIFY(row);
        QCOMPARE(row->buttons().size(), 4);
        QCOMPARE(row->buttons()[3]->index(), -1);
        QVERIFY(row->buttons()[0]->isCurrent());
        QVERIFY(actionNamed(monitorMenu, QStringLiteral("Show displays as individual windows")));
        saveShot(withMenus(view, {monitorMenu}), "monitor_menu_light");
        QTest::mouseClick(row->buttons()[1], Qt::LeftButton);
        QTRY_COMPARE(calls("session_switch_display"), QStringList{"true,[1]"});
        QTRY_COMPARE(ffi->ffiModel->pi.currentDisplay, 1);
        // The second display's pattern (640 x 360) is what the view shows now.
        QTRY_COMPARE_WITH_TIMEOUT(ffi->imageModel->image()->size(), QSize(640, 360), 15000);
        QTRY_VERIFY(CurrentDisplayState::find(w.ctx().registry(), kPeer)->value() == 1);

        // The display menu in its order, with the resolution submenu.
        auto* display = view.findChild<IconSubmenuButton*>(QStringLiteral("toolbarMenu_display"));
        QVERIFY(display);
        display->openMenu();
        QMenu* menu = display->menu();
        QTRY_VERIFY(actionNamed(menu, QStringLiteral("Resolution")));
        const QStringList entries = texts(menu);
        QVERIFY2(entries.indexOf("Scale adaptive") < entries.indexOf("Image Quality") &&
                     entries.indexOf("Image Quality") < entries.indexOf("Resolution"),
                 qPrintable(entries.join(" | ")));
        saveShot(withMenus(view, {menu}), "display_menu_light");
        QMenu* resolution = actionNamed(menu, QStringLiteral("Resolution"))->menu();
        resolution->popup(menu->pos() + QPoint(menu->width() - 8, menu->actionGeometry(actionNamed(menu, "Resolution")).top()));
        QTRY_VERIFY(actionNamed(resolution, QStringLiteral("1920x1080")));
        QCOMPARE(texts(resolution).filter(QRegularExpression("^\\d+x\\d+$")), (QStringList{"3840x2160", "2560x1440", "1920x1080", "1280x720"}));
        saveShot(withMenus(view, {menu, resolution}), "resolution_submenu_light");
        actionNamed(resolution, QStringLiteral("1920x1080"))->trigger();
        QTRY_COMPARE(calls("session_change_resolution"), QStringList{"1,1920,1080"});
        menu->close();

        w.ctx().theme().setMode(ThemeMode::dark);
        display->openMenu();
        QTRY_VERIFY(actionNamed(menu, QStringLiteral("Resolution")));
        resolution = actionNamed(menu, QStringLiteral("Resolution"))->menu();
        resolution->popup(menu->pos() + QPoint(menu->width() - 8, menu->actionGeometry(actionNamed(menu, "Resolution")).top()));
        QTRY_VERIFY(actionNamed(resolution, QStringLiteral("1920x1080")));
        saveShot(withMenus(view, {menu}), "display_menu_dark");
        saveShot(withMenus(view, {menu, resolution}), "resolution_submenu_dark");
        menu->close();
        select->openMenu();
        QTRY_VERIFY(monitorMenu->isVisible());
        saveShot(withMenus(view, {monitorMenu}), "monitor_menu_dark");
        monitorMenu->close();
    }
};

QTEST_MAIN(TestSessionToolbarMenus)
#include "test_session_toolbar_menus.moc"
