#include "ui/dialogs/overlay_host.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TestOverlayHost : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesStackAndFollowTheTarget() {
        QWidget window;
        window.resize(400, 300);
        auto* content = new QPushButton("content", &window);
        content->setGeometry(0, 0, 400, 300);
        window.show();

        OverlayHost* host = OverlayHost::ensure(&window);
        QCOMPARE(OverlayHost::ensure(&window), host);
        QCOMPARE(OverlayHost::of(content), host);
        QVERIFY(!host->isVisible());

        auto* a = host->insert(new QLabel("a"));
        auto* b = host->insert(new QLabel("b"), true);
        QCOMPARE(host->entries(), (QList<QWidget*>{a, b}));
        QVERIFY(host->isVisible());
        QCOMPARE(window.childAt(10, 10), b->childAt(10, 10) ? b->childAt(10, 10) : a);

        window.resize(500, 350);
        QCOMPARE(a->geometry(), QRect(0, 0, 500, 350));

        // A widget added later to the window stays below the overlays.
        auto* late = new QLabel("late", &window);
        late->show();
        QCOMPARE(window.childAt(10, 10), a);

        host->remove(a);
        host->remove(b);
        QVERIFY(host->entries().isEmpty());
        QVERIFY(!host->isVisible());
    }

    void passThroughEntriesLeaveThePointerToTheContent() {
        QWidget window;
        window.resize(200, 200);
        auto* button = new QPushButton("x", &window);
        button->setGeometry(0, 0, 200, 200);
        window.show();
        QSignalSpy clicked(button, &QPushButton::clicked);

        OverlayHost::ensure(&window)->insert(new QLabel("toast"), true);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(window.childAt(50, 50), button);
        QCOMPARE(clicked.count(), 1);
    }

    void deletedEntryLeavesTheList() {
        QWidget window;
        auto* host = OverlayHost::ensure(&window);
        QSignalSpy spy(host, &OverlayHost::entriesChanged);
        auto* e = host->insert(new QLabel("gone"));
        delete e;
        QVERIFY(host->entries().isEmpty());
        QCOMPARE(spy.count(), 2);
    }
};

QTEST_MAIN(TestOverlayHost)
#include "test_overlay_host.moc"
