// The toolbar's menus on a live development-core session with three displays: the monitor menu
// switches the shown display (the other display's test pattern arrives), the display menu holds
// its entries in order with the resolution submenu, whose radio asks the peer for the size.
#include "await_task.h"
#include "devcore_window.h"

#include "foundation/window_context.h"
#include "models/display/canvas_model.h"
#include "models/display/texture_model.h"
#include "models/session/model.h"
#include "models/session/shared_states.h"
#include "ui/toolbar/monitor_menu_view.h"
#include "ui/toolbar/toolbar_items.h"
#include "platform/window_host.h"
#include "ui/display/image_paint.h"
#include "ui/qt_platform/qt_textures.h"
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

// Whether a pixel is, within a few steps per channel, the colour of the lower quarter of that
// display's test pattern.
bool isBandOf(QRgb pixel, int display) {
    const QRgb band = devcore_pattern_band_rgb[display % 4];
    return qAbs(qRed(pixel) - qRed(band)) <= 6 && qAbs(qGreen(pixel) - qGreen(band)) <= 6 && qAbs(qBlue(pixel) - qBlue(band)) <= 6;
}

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

    // A press in the monitor menu changes what the view shows, in both view styles: all displays
    // side by side, each in its place with its own frames (the lower quarter of each display's
    // pattern has a colour of its own); on an older peer (without multi-session support, which
    // sends the display it captures as display 0) the second display, whole, at its own size.
    void monitorMenuShowsEachDisplayInItsPlace_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("viewStyle");
        QTest::addColumn<int>("press");
        QTest::newRow("all displays, adaptive") << "1.3.0" << "adaptive" << -1;
        QTest::newRow("all displays, original") << "1.3.0" << "original" << -1;
        QTest::newRow("older peer, second display, adaptive") << "1.2.3" << "adaptive" << 1;
        QTest::newRow("older peer, second display, original") << "1.2.3" << "original" << 1;
    }
    void monitorMenuShowsEachDisplayInItsPlace() {
        QFETCH(QString, version);
        QFETCH(QString, viewStyle);
        QFETCH(int, press);
        // Textures of their own: the core of each row starts its texture keys over. The host
        // stays to the end, as the page's textures are freed a while after the page went.
        static std::vector<std::unique_ptr<WindowHost>> hosts;
        hosts.push_back(std::make_unique<WindowHost>());
        hosts.back()->setTextures(std::make_shared<QtTextureRegistry>());
        WindowHost* previous = WindowHost::setInstance(hosts.back().get());
        auto restore = qScopeGuard([previous] { WindowHost::setInstance(previous); });
        DevcoreWindow w(DesktopType::remote, 1);
        // Two displays of different sizes, so that a frame of one never fits the other.
        const QList<QRect> places{QRect(0, 0, 480, 300), QRect(480, 0, 640, 400)};
        QJsonArray displays;
        for (const QRect& r : places) displays << QJsonObject{{"x", r.x()}, {"y", r.y()}, {"width", r.width()}, {"height", r.height()}};
        configure(QJsonObject{{"version", version}, {"fps", 30}, {"displays", displays}});
        testawait::run(w.core().mainSetUserDefaultOption(QStringLiteral("view_style"), viewStyle));
        auto owned = std::make_unique<ConnectionTabPage>(w.ctx(), QJsonObject{{"id", kPeer}});
        ConnectionTabPage& view = *owned;
        view.resize(1300, 700);
        view.show();
        RemotePage* page = view.page(kPeer);
        FFI* ffi = page->ffi();
        QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->image().has_value(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(ffi->ffiModel->pi.displays.size(), 2, 15000);

        MonitorSubmenuButton* select = nullptr;
        QTRY_VERIFY((select = view.findChild<MonitorSubmenuButton*>(QStringLiteral("selectMonitor"))) && select->isVisible());
        select->openMenu();
        QTRY_VERIFY(select->menu()->isVisible());
        MonitorButton* button = nullptr;
        for (MonitorButton* b : select->menu()->findChild<MonitorRow*>()->buttons())
            if (b->index() == press) button = b;
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE(CurrentDisplayState::find(w.ctx().registry(), kPeer)->value(), press);
        const QList<int> shown = press == -1 ? QList<int>{0, 1} : QList<int>{press};
        // (A frame of the display shown before does not fit and clears the image for a moment.)
        if (press != -1)
            QTRY_VERIFY_WITH_TIMEOUT(ffi->imageModel->image() && ffi->imageModel->image()->size() == places[press].size(), 15000);

        // Each shown display's band, seen on the image surface where the display lies: right of
        // and below the pattern's text.
        QWidget* surface = page->imagePaint()->surface();
        auto bandsInPlace = [&]() {
            const CanvasModel& canvas = *ffi->canvasModel;
            if (!ffi->ffiModel->rect || canvas.lastViewStyle.style != viewStyle) return false;
            const QImage shot = surface->grab().toImage();
            const QPointF origin = ffi->ffiModel->rect->topLeft();
            for (int d : shown) {
                const QRectF r = places[d];
                const QPointF at = (r.topLeft() - origin + QPointF(r.width() * 0.9, r.height() * 0.96)) * canvas.scale +
                                   QPointF(canvas.x, canvas.y);
                if (!shot.rect().contains(at.toPoint()) || !isBandOf(shot.pixel(at.toPoint()), d)) return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bandsInPlace(), 15000);
        const QString name = QStringLiteral("monitor_%1_%2").arg(press == -1 ? "all" : "older_peer_second", viewStyle);
        saveShot(view.grab().toImage(), name + "_light");
        w.ctx().theme().setMode(ThemeMode::dark);
        QTRY_VERIFY_WITH_TIMEOUT(bandsInPlace(), 15000);
        saveShot(view.grab().toImage(), name + "_dark");
        // The page's session closes and its textures are freed one after the other once it went,
        // while its window lives.
        QPointer<FFI> bundle(ffi);
        owned.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!bundle, 15000);
    }
};

QTEST_MAIN(TestSessionToolbarMenus)
#include "test_session_toolbar_menus.moc"
