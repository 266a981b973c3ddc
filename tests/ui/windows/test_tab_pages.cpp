// The pages of tabs, kept by key beside the tab model.

#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "ui/windows/tab_pages.h"

#include <QPointer>
#include <QtTest>

class TestTabPages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pagesFollowTheirTabs() {
        DesktopTabController controller(DesktopTabType::main);
        QPointer<QWidget> a = new QWidget;
        QPointer<QWidget> b = new QWidget;
        TabInfo tabA;
        tabA.key = QStringLiteral("A");
        TabInfo tabB;
        tabB.key = QStringLiteral("B");
        TabPages::add(controller, tabA, a);
        TabPages::add(controller, tabB, b);
        QCOMPARE(TabPages::of(controller).page("A"), a.data());
        QVERIFY(!TabPages::of(controller).page("nope"));

        // A second add of a key keeps the page the tab shows and lets the new one go.
        QPointer<QWidget> again = new QWidget;
        TabPages::add(controller, tabA, again);
        QCOMPARE(controller.length(), 2);
        QCOMPARE(TabPages::of(controller).page("A"), a.data());
        QTRY_VERIFY(again.isNull());

        controller.remove(0);
        QTRY_VERIFY(a.isNull());
        QVERIFY(!b.isNull());
        controller.clear();
        QTRY_VERIFY(b.isNull());
    }

    // Tabs that a model adds without a page get one from the builder, made once.
    void builderMakesThePagesOfModelTabs() {
        DesktopTabController controller(DesktopTabType::cm);
        int built = 0;
        TabPages::of(controller).builder = [&built](const QString& key) {
            ++built;
            auto* page = new QWidget;
            page->setObjectName(key);
            return page;
        };
        TabInfo tab;
        tab.key = QStringLiteral("7");
        controller.add(tab);
        QWidget* page = TabPages::of(controller).page("7");
        QVERIFY(page);
        QCOMPARE(page->objectName(), QStringLiteral("7"));
        QCOMPARE(TabPages::of(controller).page("7"), page);
        QCOMPARE(built, 1);
        QVERIFY(!TabPages::of(controller).page("8"));  // no such tab: nothing is built
        QCOMPARE(built, 1);
        controller.clear();
    }
};

QTEST_MAIN(TestTabPages)
#include "test_tab_pages.moc"
