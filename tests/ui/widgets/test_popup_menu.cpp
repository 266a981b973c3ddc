#include "ui/dialogs/overlay_host.h"
#include "ui/widgets/popup_menu.h"

#include <QLabel>
#include <QtTest>

namespace {

template <typename T>
struct Caught {
    bool done = false;
    T value;
};

QCoro::Task<> catchMenu(QCoro::Task<std::optional<QVariant>> task, std::shared_ptr<Caught<std::optional<QVariant>>> out) {
    out->value = co_await std::move(task);
    out->done = true;
}

std::shared_ptr<Caught<std::optional<QVariant>>> watchMenu(QCoro::Task<std::optional<QVariant>> task) {
    auto out = std::make_shared<Caught<std::optional<QVariant>>>();
    [[maybe_unused]] auto running = catchMenu(std::move(task), out);
    return out;
}

// A fixed-size entry.
QWidget* box(int w, int h) {
    auto* b = new QWidget;
    b->setFixedSize(w, h);
    return b;
}

}  // namespace

class TestPopupMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void position_data() {
        QTest::addColumn<QSize>("overlay");
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("menu");
        QTest::addColumn<QMargins>("insets");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QPoint>("expected");
        const QSize win(800, 600);
        QTest::newRow("fits at the anchor's top-left") << win << QRect(100, 50, 40, 20) << QSize(120, 90) << QMargins()
                                                       << false << QPoint(100, 50);
        QTest::newRow("right edge: moved left until it touches")
            << win << QRect(760, 50, 30, 20) << QSize(120, 90) << QMargins() << false << QPoint(680, 50);
        QTest::newRow("bottom edge: moved up") << win << QRect(10, 580, 30, 20) << QSize(120, 90) << QMargins()
                                               << false << QPoint(10, 510);
        QTest::newRow("window insets are kept") << win << QRect(760, 580, 30, 20) << QSize(120, 90)
                                                << QMargins(5, 6, 7, 8) << false << QPoint(673, 502);
        QTest::newRow("anchor before the left inset") << win << QRect(-20, -5, 30, 20) << QSize(120, 90)
                                                      << QMargins(4, 3, 0, 0) << false << QPoint(4, 3);
        QTest::newRow("right to left: right sides meet") << win << QRect(300, 40, 50, 20) << QSize(120, 90)
                                                         << QMargins() << true << QPoint(230, 40);
        QTest::newRow("wider than the window, anchor inside: far side meets the edge")
            << win << QRect(100, 10, 10, 10) << QSize(900, 50) << QMargins() << false << QPoint(-100, 10);
        QTest::newRow("wider than the window, anchor before it: starts at the edge")
            << win << QRect(-10, 10, 10, 10) << QSize(900, 50) << QMargins(2, 0, 0, 0) << false << QPoint(2, 10);
        QTest::newRow("taller than the window") << win << QRect(10, 300, 10, 10) << QSize(100, 700) << QMargins()
                                                << false << QPoint(10, -100);
    }
    void position() {
        QFETCH(QSize, overlay);
        QFETCH(QRect, anchor);
        QFETCH(QSize, menu);
        QFETCH(QMargins, insets);
        QFETCH(bool, rtl);
        QFETCH(QPoint, expected);
        QCOMPARE(popupMenuPosition(overlay, anchor, menu, insets, rtl), expected);
    }

    void menuIsExactlyAsWideAsItsWidestEntry() {
        PopupMenu narrow({box(13, 20), box(7, 20)});
        QCOMPARE(narrow.sizeHint(), QSize(13, 8 + 20 + 20 + 8));
        PopupMenu text({PopupMenuItem::text("Open"), new PopupMenuDivider(12), PopupMenuItem::text("Delete forever")});
        auto* wide = text.items().at(2);
        QCOMPARE(text.sizeHint().width(), wide->sizeHint().width());
        QCOMPARE(text.sizeHint().width(), static_cast<PopupMenuItem*>(wide)->sizeHint().width());
    }

    void opensAtTheAnchorCompleteAndClosesAtOnce() {
        QWidget window;
        window.resize(600, 400);
        auto* anchorWidget = new QLabel("anchor", &window);
        anchorWidget->setGeometry(550, 100, 40, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        int taps = 0;
        auto* item = PopupMenuItem::text("Refresh", [&] { ++taps; });
        auto out = watchMenu(showMenu(anchorWidget, {item, new PopupMenuDivider(12), PopupMenuItem::text("Sort")},
                                      QRect(QPoint(0, 0), anchorWidget->size())));
        OverlayHost* host = OverlayHost::of(&window);
        QVERIFY(host);
        QCOMPARE(host->entries().size(), 1);
        auto* menu = window.findChild<PopupMenu*>();
        // Complete in the first frame: shown, placed, full size, without any animation pending.
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->size(), menu->sizeHint());
        QCOMPARE(menu->geometry().right() + 1, 600);  // moved left to the window's edge
        QCOMPARE(menu->y(), 100);

        QTest::mouseClick(item, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QVERIFY(out->done);
        QVERIFY(!out->value.has_value());
        QVERIFY(host->entries().isEmpty());  // gone in the next frame
    }

    void pressOutsideOrEscapeDismisses_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("press outside") << false;
        QTest::newRow("escape") << true;
    }
    void pressOutsideOrEscapeDismisses() {
        QFETCH(bool, escape);
        QWidget window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int taps = 0;
        auto out = watchMenu(showMenu(&window, {PopupMenuItem::text("A", [&] { ++taps; })}, QRect(10, 10, 1, 1)));
        QWidget* route = OverlayHost::of(&window)->entries().value(0);
        QVERIFY(route);
        if (escape) QTest::keyClick(route, Qt::Key_Escape);
        else QTest::mouseClick(route, Qt::LeftButton, {}, QPoint(390, 290));
        QVERIFY(out->done);
        QVERIFY(!out->value.has_value());
        QCOMPARE(taps, 0);
    }

    void entryMayChooseAValue() {
        QWidget window;
        window.resize(400, 300);
        window.show();
        auto* chooser = new PopupMenuItem(PopupMenuItem::Params{{}, true, 20, std::nullopt, new QLabel("Pick")});
        auto out = watchMenu(showMenu(&window, {chooser}, QRect(0, 0, 1, 1)));
        closePopupMenu(chooser, QVariant(42));
        QVERIFY(out->done);
        QCOMPARE(out->value, std::optional<QVariant>(QVariant(42)));
    }
};

QTEST_MAIN(TestPopupMenu)
#include "test_popup_menu.moc"
