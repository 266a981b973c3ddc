#include "ui/dialogs/overlay_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QtTest>

namespace {

// A window like a tab window: first in its focus chain a "+" button (where Qt moves the focus of
// an entry that hides while it holds it), then a view that holds the focus, and a page of its own
// that carries a second overlay.
struct FocusWindow {
    QWidget window;
    QPushButton* plus = new QPushButton("+", &window);
    QLineEdit* view = new QLineEdit(&window);
    QWidget* page = new QWidget(&window);

    FocusWindow() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(plus);
        column->addWidget(view);
        column->addWidget(page, 1);
        window.resize(400, 300);
        window.show();
        view->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&window) && view->hasFocus(); }
};

// A dialog-like entry with a field, which takes the focus.
QWidget* insertFocused(OverlayHost* host) {
    auto* entry = new QWidget;
    auto* field = new QLineEdit(entry);
    host->insert(entry);
    field->setFocus();
    return entry;
}

}  // namespace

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

    // An entry that holds the focus as it goes gives it back to what held it when the entry came,
    // whether it is removed or deleted.
    void theFocusComesBackWhenAnEntryGoes_data() {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("removed") << false;
        QTest::newRow("deleted") << true;
    }
    void theFocusComesBackWhenAnEntryGoes() {
        QFETCH(bool, deleted);
        FocusWindow w;
        QVERIFY(w.ready());
        OverlayHost* host = OverlayHost::ensure(&w.window);
        QWidget* dialog = insertFocused(host);
        QVERIFY(!w.view->hasFocus());
        if (deleted) delete dialog;
        else host->remove(dialog);
        QVERIFY(w.view->hasFocus());
    }

    // An entry that came while nothing had the focus (or whose widget to go back to is gone) and
    // holds it as it goes leaves it with the content it covers when that takes the focus, else
    // with nobody: never with the "+" where Qt moved it as the entry hid.
    void withNothingToGoBackToTheFocusGoesToTheContent_data() {
        QTest::addColumn<bool>("contentTakesFocus");
        QTest::addColumn<bool>("viewGone");
        QTest::addColumn<bool>("entryStays");
        QTest::newRow("content takes it, nothing held it") << true << false << false;
        QTest::newRow("content takes it, the view went") << true << true << false;
        QTest::newRow("content does not, nothing held it") << false << false << false;
        QTest::newRow("content takes it, but an entry stays over it") << true << false << true;
    }
    void withNothingToGoBackToTheFocusGoesToTheContent() {
        QFETCH(bool, contentTakesFocus);
        QFETCH(bool, viewGone);
        QFETCH(bool, entryStays);
        FocusWindow w;
        QVERIFY(w.ready());
        w.page->setFocusPolicy(contentTakesFocus ? Qt::StrongFocus : Qt::NoFocus);
        if (!viewGone) w.view->clearFocus();
        OverlayHost* host = OverlayHost::ensure(w.page);
        if (entryStays) host->insert(new QLabel("a dialog below"));
        QWidget* dialog = insertFocused(host);
        if (viewGone) w.view->hide();
        host->remove(dialog);
        QCOMPARE(QApplication::focusWidget(), contentTakesFocus && !entryStays ? w.page : nullptr);
    }

    // A menu on one overlay opens a dialog on another and goes: when the dialog closes, the focus
    // goes back to where it was before the menu came. An entry without the focus leaves it alone.
    void aDialogFromAMenuGivesTheFocusBackToTheView() {
        FocusWindow w;
        QVERIFY(w.ready());
        OverlayHost* windowHost = OverlayHost::ensure(&w.window);
        OverlayHost* pageHost = OverlayHost::ensure(w.page);
        QWidget* menu = insertFocused(windowHost);
        QWidget* dialog = insertFocused(pageHost);
        windowHost->remove(menu);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pageHost->remove(dialog);
        QVERIFY(w.view->hasFocus());

        QWidget* toast = windowHost->insert(new QLabel("toast"), true);
        w.plus->setFocus();
        windowHost->remove(toast);
        QVERIFY(w.plus->hasFocus());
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
