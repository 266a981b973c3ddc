// The file manager on the development core: a pane's selection, type-to-search, search filter,
// breadcrumb and drive menu, column widths, rename menu and new folders; the page's job cards,
// job list and drops; its session registration and the display kept awake; and the window's
// tabs, repeated requests and closing rules.
#include "await_task.h"
#include "devcore_window.h"
#include "host_fakes.h"
#include "tabbar_fixture.h"

#include "foundation/window_context.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/ffi_model.h"
#include "models/files/file_model.h"
#include "models/session/model.h"
#include "models/windows/window_close_rules.h"
#include "platform/display_wake.h"
#include "platform/window_host.h"
#include "ui/files/file_job_list.h"
#include "ui/files/file_manager_page.h"
#include "ui/files/file_manager_view.h"
#include "ui/windows/window_method_handlers.h"
#include "ui/files/desktop_file_transfer_screen.h"
#include "ui/theme.h"
#include "ui/dialogs/overlay_dialog_manager.h"
#include "ui/widgets/popup_menu.h"
#include "models/files/file_fetcher.h"
#include "foundation/spawn.h"

#include "../../../devcore/devcore_control.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractScrollArea>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// Points the development core at a peer. It writes devcore.json in the state folder with a fixed
// app name and the given peer object, then calls the library's reload entry point so the core
// reads it again. Call it before the page or window whose session should meet that peer. A failed
// open is recorded as a test failure, but QVERIFY only returns from this helper.
void configurePeer(const QJsonObject& peer) {
    QFile file(DevcoreWindow::stateDir() + QStringLiteral("/devcore.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"app_name", "Dev Remote"}, {"peer", peer}}).toJson());
    // The file is closed, which flushes it, before the reload reads it.
    file.close();
    reinterpret_cast<devcore_reload_fn>(DevcoreWindow::library().resolve(DEVCORE_RELOAD))();
}

// Builds a listing entry. The type defaults to 4, which gets a size of 1234. Lower types get 0;
// these tests use 1 for folders and 3 for drives. The path is dir, a slash and the name, so a
// drive built with an empty dir gets "/C:". Every entry has the same modification time.
Entry entry(const QString& name, int type = 4, const QString& dir = QStringLiteral("/d")) {
    Entry e;
    e.name = name;
    e.entryType = type;
    e.path = dir + QLatin1Char('/') + name;
    e.size = type >= 4 ? 1234 : 0;
    e.modifiedTime = 1'700'000'000;
    return e;
}

// Lists entries in a pane as if they had been read from path. The platform flag is written before
// the directory, so the listing arrives when the pane's options already say whether the peer is
// Windows. The breadcrumb, drive and path-joining checks below change with that flag.
void setListing(FileManagerView& pane, const QList<Entry>& entries, const QString& path = QStringLiteral("/d"), bool windows = false) {
    pane.controller().options.update([windows](DirectoryOptions& o) { o.isWindows = windows; });
    pane.controller().directory.set(FileDirectory{entries, 0, path});
}

// Gives the names in the order the controller's selection holds them, which is the order the tests
// compare against.
QStringList selectedNames(FileManagerView& pane) {
    QStringList names;
    for (const Entry& e : pane.controller().selectedItems.items) names << e.name;
    return names;
}

// A keep-awake backend that only records each request, true or false, in call order. A test can
// then see when the display was held and when it was released.
struct WakeCalls : DisplayWake {
    QList<bool> calls;
    void setKeepAwake(bool on) override { calls << on; }
};

// The close confirmation of the tests: its answer, and whether it was asked.
struct Confirmation {
    // These are static so the free function ask can reach them. closeButtonRules sets both before
    // installing ask, because they carry over from one data row to the next.
    static inline bool answer = false;
    static inline bool asked = false;
    // Ignores the window it is asked for. It marks that it was called and answers with whatever
    // answer holds at that moment.
    static QCoro::Task<bool> ask(WindowContext*) {
        asked = true;
        co_return answer;
    }
};

// Packs a peer id as compact JSON text, {"id": peer}, inside a QVariant. This is the argument form
// handleFileTransferMethod is given below.
QVariant requestText(const QString& peer) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", peer}}).toJson(QJsonDocument::Compact));
}

// A file-transfer sub-window of the fixture with one page for a peer, its pane widgets shown.
struct PageWindow {
    // id is declared before ctx, so it is initialized first and f.sub(id) sees the new
    // sub-window's number. Reordering those two members would hand f.sub an unset id. The page
    // gets only a peer id and is shown at 1300 by 740, so its pane lists get real heights.
    explicit PageWindow(TabbarFixture& f, const QString& peer = QStringLiteral("123456789"))
        : id(f.addSubWindow(WindowType::FileTransfer)), ctx(f.sub(id)) {
        // The page starts without a parent and is handed to place for the sub-window. page is a
        // QPointer, so a page already deleted elsewhere reads as null in the destructor.
        page = new FileManagerPage(ctx, FileManagerPageParams{peer, {}, {}, {}}, nullptr);
        TabbarFixture::place(f.subWindow(id), page, QSize(1300, 740));
        f.subWindow(id).show();
    }
    // The page's session ends before the core goes.
    ~PageWindow() {
        // The tag must be taken before the delete, since it comes from the page's peer id. A null
        // page gives an empty tag, and the wait below then ends at once.
        const QString tag = page ? FileManagerPage::registryTag(page->peerId()) : QString();
        delete page;
        // The session leaves the registry some time after the delete, so this waits up to 5 s. A
        // timeout only warns: a slow teardown shows in the log without failing the test.
        if (!QTest::qWaitFor([&] { return tag.isEmpty() || !ctx.registry().contains(tag); }, 5000)) qWarning("the page session did not end");
    }
    // The fixture's number for this sub-window; it must stay declared before ctx.
    int id;
    // Refers into the fixture. Each test declares TabbarFixture f before PageWindow w(f), so this
    // object and its page are torn down while the fixture still exists.
    WindowContext& ctx;
    QPointer<FileManagerPage> page;
};

// The open popup menu of a window (none when it is closed).
PopupMenu* openMenu(QWidget& window) {
    // Flushes deferred deletions first, so the child list holds no menu already scheduled to go.
    // Of the rest, the first visible one counts as open.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (PopupMenu* m : window.findChildren<PopupMenu*>())
        if (m->isVisible()) return m;
    return nullptr;
}

}  // namespace

// QtTest runs each private slot in turn. Each *_data slot fills the table that its namesake runs
// once per row. Every test builds its own TabbarFixture, so windows, sessions and the fixture's
// clock start fresh.
class TestFileManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- pane ----

    void selectionByClicks() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->localPane();
        const QList<Entry> list{entry("a"), entry("b"), entry("c"), entry("d"), entry("e"), entry("f")};
        // Six entries, a to f, at positions 0 to 5 in /d.
        setListing(pane, list);

        // Control toggles: twice on the same entry leaves it out.
        pane.onNameClick(list[1], Qt::ControlModifier);
        // Clicks are spaced 2000 ms apart on the fixture's clock, so none is taken as the second
        // half of a double-click.
        f.clock.advance(2000);
        pane.onNameClick(list[1], Qt::ControlModifier);
        QVERIFY(selectedNames(pane).isEmpty());

        // Shift spans the lowest to the highest position of the selection and the click.
        pane.onNameClick(list[2], Qt::NoModifier);
        f.clock.advance(2000);
        pane.onNameClick(list[5], Qt::ControlModifier);
        f.clock.advance(2000);
        // c at position 2 and f at 5 are selected, then d at 3 is shift-clicked. The span runs
        // from 2 to 5 and gives c, d, e and f; it is not cut at the clicked entry.
        pane.onNameClick(list[3], Qt::ShiftModifier);
        QCOMPARE(selectedNames(pane), (QStringList{"c", "d", "e", "f"}));
        // A non-empty selection of files enables the transfer button.
        QVERIFY(pane.transferButton()->isEnabled());

        // A plain click selects one entry; a second click within the double-click time opens it.
        pane.setDoubleClickTime(500);
        f.clock.advance(2000);
        pane.onNameClick(list[0], Qt::NoModifier);
        QCOMPARE(selectedNames(pane), QStringList{"a"});
        // 100 ms falls inside the 500 ms window, so the click after it is the second click of a
        // double-click.
        f.clock.advance(100);
        // The call log is cleared so the check below sees only the calls made by this open.
        DevcoreWindow::clearCallLog();
        pane.onNameClick(list[0], Qt::NoModifier);
        // The open clears the selection. The core call comes later, so that check retries.
        QVERIFY(selectedNames(pane).isEmpty());
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_read_local_dir_sync"));
    }

    // A double-click on a folder's name opens it, in either pane: the second press comes as a
    // double-click event, as the platform sends it.
    void doubleClickOpensAFolder_data() {
        // Each row runs against one pane and names the core operation that pane's folder reads go
        // through.
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("read");
        QTest::newRow("local pane") << true << "session_read_local_dir_sync";
        QTest::newRow("remote pane") << false << "session_read_remote_dir";
    }
    void doubleClickOpensAFolder() {
        QFETCH(bool, local);
        QFETCH(QString, read);
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = local ? *w.page->localPane() : *w.page->remotePane();
        // The folder (type 1) comes first, so it is row 0, followed by a file.
        setListing(pane, {entry("sub", 1), entry("a.txt")});
        auto* list = static_cast<QAbstractScrollArea*>(pane.list());
        // Waits until layout gives the viewport room for at least two rows, so the point below
        // lands on row 0.
        QTRY_VERIFY(list->viewport()->height() > 2 * FileManagerView::kRowHeight);
        // Ten pixels in and half a row down lies on the name of row 0, the folder sub.
        const QPoint onName(10, FileManagerView::kRowHeight / 2);
        DevcoreWindow::clearCallLog();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, onName);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, onName);
        QCOMPARE(selectedNames(pane), QStringList{"sub"});
        // The press and release above are the first click, and they select sub. mouseDClick then
        // sends the double-click event that follows it.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, onName);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, onName);
        QVERIFY(selectedNames(pane).isEmpty());
        // Searches the whole log for a read with this pane's operation whose second argument is
        // /d/sub. Other reads may be logged as well.
        auto opened = [&] {
            for (const QJsonObject& call : DevcoreWindow::callLog())
                if (call.value("op").toString() == read && call.value("args").toArray().at(1).toString() == "/d/sub") return true;
            return false;
        };
        QTRY_VERIFY(opened());
    }

    // A peer's names are drawn as they are, never as markup: the breadcrumb, the job list's
    // tooltip and the rename dialog.
    void peerNamesShowAsPlainText_data() {
        QTest::addColumn<QString>("name");
        // Each name holds characters that a rich-text label would read as markup, an entity or a
        // link.
        QTest::newRow("markup") << "<h1>x</h1>";
        QTest::newRow("ampersand") << "a&b";
        QTest::newRow("link") << "<a href='x'>y</a>";
    }
    void peerNamesShowAsPlainText() {
        QFETCH(QString, name);
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->remotePane();
        // The listed path itself ends in the name, so the breadcrumb has to draw it.
        setListing(pane, {entry(name)}, "/d/" + name);
        QStringList parts;
        // Every breadcrumb label must be plain text; their texts are kept for the path check.
        for (QLabel* label : pane.findChildren<QLabel*>("breadItem")) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            parts << label->text();
        }
        // A "/" inside the name splits it in the breadcrumb, as it does in the path.
        QCOMPARE(parts.mid(1).join('/'), "d/" + name);
        JobController& jobs = *w.page->ffi()->fileModel->jobController;
        // Adds one job for the entry. Its tooltip is read from row 0 of the job view's model.
        jobs.add(entry(name), true);
        const QString tip = w.page->jobView()->model()->index(0, 0).data(Qt::ToolTipRole).toString();
        QTextDocument shown;
        // The tooltip is rendered as HTML and read back as plain text. The result equals the raw
        // path only if the name was escaped.
        shown.setHtml(tip);
        QCOMPARE(shown.toPlainText(), "/d/" + name);
        // The rename dialog's title holds the name.
        spawn(pane.controller().renameAction(entry(name), false), "rename");
        QLabel* title = nullptr;
        QTRY_VERIFY((title = f.subWindow(w.id).findChild<QLabel*>("dialogTextFieldTitle")));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        // The title carries other text before the name, hence endsWith.
        QVERIFY(title->text().endsWith(name));
        // Closes the rename dialog before the test ends.
        dialogsOf(*w.page->ffi()).dismissAll();
    }

    void drivesAreNeverSelected() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->remotePane();
        // Type 3 with an empty dir gives the drive entries C: and D:, listed at the Windows root
        // /.
        const QList<Entry> drives{entry("C:", 3, ""), entry("D:", 3, "")};
        setListing(pane, drives, "/", true);
        // A click on a drive selects nothing.
        pane.onNameClick(drives[0], Qt::NoModifier);
        QVERIFY(selectedNames(pane).isEmpty());
        // Select All takes the drives, yet nothing can be sent or deleted.
        pane.selectAll();
        QCOMPARE(selectedNames(pane), (QStringList{"C:", "D:"}));
        QVERIFY(!pane.transferButton()->isEnabled());
        QVERIFY(!pane.deleteButton()->isEnabled());
    }

    void typeToSearch() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->localPane();
        QList<Entry> list;
        // Mixed case near the top: B has to find Beta, so matching ignores case.
        for (const char* n : {"alpha", "Beta", "bond", "boat", "carrot"}) list << entry(n);
        // Forty fillers, zz00 to zz39, make the list taller than its view, so the jump to zz00 has
        // to scroll.
        for (int i = 0; i < 40; ++i) list << entry(QStringLiteral("zz%1").arg(i, 2, 10, QLatin1Char('0')));
        list << entry("zulu");
        setListing(pane, list);

        // Keys typed into the list reach the search.
        pane.list()->setFocus();
        QTest::keyClick(pane.list(), Qt::Key_B);
        QCOMPARE(selectedNames(pane), QStringList{"Beta"});
        // 300 ms between keys keeps them in one search. The pause used later, 1600 ms, starts a
        // new one.
        f.clock.advance(300);
        pane.typeAhead("b");  // the same letter again: the next match
        QCOMPARE(selectedNames(pane), QStringList{"bond"});
        f.clock.advance(300);
        pane.typeAhead("o");  // "bo": the first name beginning with it
        QCOMPARE(selectedNames(pane), QStringList{"bond"});
        f.clock.advance(300);
        pane.typeAhead("a");
        QCOMPARE(selectedNames(pane), QStringList{"boat"});
        // After a pause a new search starts; the jump scrolls by whole rows.
        f.clock.advance(1600);
        pane.typeAhead("z");
        QCOMPARE(selectedNames(pane), QStringList{"zz00"});
        // The scroll becomes 5 rows' height, which puts that row at the top. It may settle later,
        // hence QTRY_.
        QTRY_COMPARE(pane.listScroll(), 5 * FileManagerView::kRowHeight);
        f.clock.advance(1600);
        // No name begins with q, and the selection is cleared rather than kept.
        pane.typeAhead("q");
        QVERIFY(selectedNames(pane).isEmpty());
    }

    void searchFilterAndLocationArea() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->localPane();
        // The filter is expected to match substrings with case. ABC.txt is left out and xabcx is
        // kept.
        setListing(pane, {entry("abc.txt"), entry("ABC.txt"), entry("xabcx"), entry("other")});
        pane.onSearchButton();
        QCOMPARE(pane.locationStatus(), LocationStatus::fileSearchBar);
        // The keys go to the location field, which serves as the search bar while the status is
        // fileSearchBar.
        QTest::keyClicks(pane.locationField(), "abc");
        QCOMPARE(pane.searchText(), QString("abc"));
        QStringList shown;
        for (const Entry& e : pane.shownEntries()) shown << e.name;
        QCOMPARE(shown, (QStringList{"abc.txt", "xabcx"}));
        // A tap on the area returns to the breadcrumb; the filter stays.
        pane.toggleLocation();
        QCOMPARE(pane.locationStatus(), LocationStatus::bread);
        // Still two entries: abc.txt and xabcx.
        QCOMPARE(pane.shownEntries().size(), 2);
        // The path field opens a typed folder; an abandoned edit falls back to the breadcrumb.
        pane.toggleLocation();
        QCOMPARE(pane.locationStatus(), LocationStatus::pathLocation);
        // The path field starts with the listed folder.
        QCOMPARE(pane.locationField()->text(), QString("/d"));
        pane.onSearchButton();  // the inert button
        QCOMPARE(pane.locationStatus(), LocationStatus::pathLocation);
        // Toggling from the path field returns to the breadcrumb. The first press then opens the
        // search bar again, and the second, on Clear, drops the filter so all four entries show.
        pane.toggleLocation();
        pane.onSearchButton();
        pane.onSearchButton();  // Clear
        QCOMPARE(pane.locationStatus(), LocationStatus::bread);
        QCOMPARE(pane.shownEntries().size(), 4);
    }

    // A typed path that cannot be listed, on either side: the path box shows the listed folder
    // again and the line under it names the path and the cause; the next edit clears it.
    void aTypedPathThatCannotBeOpenedSaysSo_data() {
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("cause");
        // Each row gives the cause that the error line is expected to contain on that side.
        QTest::newRow("local pane") << true << "not a folder";
        QTest::newRow("remote pane") << false << "the remote computer sent no listing of it";
    }
    void aTypedPathThatCannotBeOpenedSaysSo() {
        QFETCH(bool, local);
        QFETCH(QString, cause);
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = local ? *w.page->localPane() : *w.page->remotePane();
        setListing(pane, {entry("a")}, "/d");
        // The error line is hidden before any failed open.
        QVERIFY(pane.locationError()->isHidden());
        pane.toggleLocation();
        QLineEdit* field = pane.locationField();
        QCOMPARE(field->text(), QString("/d"));
        // A path that does not exist; Return submits it.
        field->setText("/no/such/folder");
        DevcoreWindow::clearCallLog();
        QTest::keyClick(field, Qt::Key_Return);
        if (!local) {
            // The peer never answers for a folder it has not got: the read gives up after 2 s.
            QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_read_remote_dir"));
            QVERIFY(pane.locationError()->isHidden());
            // Moving the fixture's clock 100 ms past kReadTimeoutMs makes the read give up, and
            // only then may the error line show.
            f.clock.advance(FileFetcher::kReadTimeoutMs + 100);
        }
        // The failure is reported when the read's task ends, hence QTRY_.
        QTRY_VERIFY(pane.locationError()->isVisible());
        QCOMPARE(pane.locationError()->textFormat(), Qt::PlainText);
        // QVERIFY2 prints the actual text when it fails.
        QVERIFY2(pane.locationError()->text().contains("/no/such/folder"), qPrintable(pane.locationError()->text()));
        QVERIFY2(pane.locationError()->text().contains(cause), qPrintable(pane.locationError()->text()));
        // The listing is still /d, the field is reset to /d and the pane stays in path mode, so
        // the user can retype.
        QCOMPARE(pane.controller().directory().path, QString("/d"));
        QCOMPARE(pane.locationStatus(), LocationStatus::pathLocation);
        QCOMPARE(field->text(), QString("/d"));
        // Any edit hides the line. The field now holds /d with X typed into it, and that path is
        // submitted below and fails as well.
        QTest::keyClick(field, Qt::Key_X);
        QVERIFY(pane.locationError()->isHidden());

        // Failed again, the line stays while the other pane lists a folder and goes once this
        // pane lists one again, be it the folder it already showed.
        DevcoreWindow::clearCallLog();
        QTest::keyClick(field, Qt::Key_Return);
        if (!local) {
            QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_read_remote_dir"));
            f.clock.advance(FileFetcher::kReadTimeoutMs + 100);
        }
        QTRY_VERIFY(pane.locationError()->isVisible());
        FileManagerView& other = local ? *w.page->remotePane() : *w.page->localPane();
        // Forcing a listing on the other pane must not hide this pane's line.
        other.controller().directory.force(FileDirectory{{entry("b")}, 0, "/e"});
        QVERIFY(pane.locationError()->isVisible());
        // The listing forced here is the same /d already shown, and the line must still go.
        pane.controller().directory.force(FileDirectory{{entry("a")}, 0, "/d"});
        QVERIFY(pane.locationError()->isHidden());
    }

    // "More" is made of popup-menu entries: a check line for hidden files that shows and flips
    // the pane's option, and the two selection lines.
    void moreMenuIsBuiltFromMenuEntries() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->localPane();
        // The listing's path is the real temp folder, so the local reread after flipping hidden
        // files has a folder to read.
        setListing(pane, {entry("a"), entry("b")}, QDir::tempPath());
        // Opens More at a point just inside the pane and waits up to 5 s for a visible menu. It
        // returns null on a timeout, which the QVERIFY after each call catches.
        auto open = [&]() -> PopupMenu* {
            pane.showMoreMenu(pane.mapToGlobal(QPoint(10, 10)));
            PopupMenu* menu = nullptr;
            (void)QTest::qWaitFor([&] { return (menu = openMenu(f.subWindow(w.id))) != nullptr; }, 5000);
            return menu;
        };
        PopupMenu* menu = open();
        QVERIFY(menu);
        // In order: the hidden-files switch, Select All, Unselect All.
        const QList<QWidget*> items = menu->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->objectName(), QString("menuEntrySwitch"));
        QCOMPARE(items[0]->findChild<QLabel*>("menuEntrySwitchText")->text(), QString("Show Hidden Files"));
        QCOMPARE(items[1]->findChild<QLabel*>("menuEntryText")->text(), QString("Select All"));
        QCOMPARE(items[2]->findChild<QLabel*>("menuEntryText")->text(), QString("Unselect All"));
        // Every entry is 20 px high, so the clicks at y 10 hit the middle of the entry.
        for (QWidget* item : items) QCOMPARE(item->height(), 20);
        QVERIFY(!items[0]->findChild<QCheckBox*>("menuEntrySwitchCheck")->isChecked());
        QTest::mouseClick(items[1], Qt::LeftButton, {}, QPoint(4, 10));
        QCOMPARE(selectedNames(pane), (QStringList{"a", "b"}));
        // A chosen line closes the menu. The close may be deferred, hence QTRY_.
        QTRY_VERIFY(!openMenu(f.subWindow(w.id)));

        // The check line flips the option and reads the folder again; the next menu shows it on.
        menu = open();
        QVERIFY(menu);
        DevcoreWindow::clearCallLog();
        // Clicks the switch with a freshly cleared log, so the reread it causes can be seen.
        QTest::mouseClick(menu->items()[0], Qt::LeftButton, {}, QPoint(4, 10));
        QTRY_VERIFY(pane.controller().options().showHidden);
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_read_local_dir_sync"));
        QTRY_VERIFY(!openMenu(f.subWindow(w.id)));
        menu = open();
        QVERIFY(menu);
        QTRY_VERIFY(menu->items()[0]->findChild<QCheckBox*>("menuEntrySwitchCheck")->isChecked());
        QTest::mouseClick(menu->items()[2], Qt::LeftButton, {}, QPoint(4, 10));
        QVERIFY(selectedNames(pane).isEmpty());
    }

    // A selected row stands out from the others in both themes: the accent draws its outline.
    void aSelectedRowStandsOut_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void aSelectedRowStandsOut() {
        QFETCH(bool, dark);
        TabbarFixture f;
        PageWindow w(f);
        // The theme is set before the listing and the selection, so the grab below is drawn in it.
        w.ctx.theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
        FileManagerView& pane = *w.page->localPane();
        setListing(pane, {entry("a"), entry("b")});
        // A fresh entry with the same name and values as the listed a; the test expects it to
        // select that row.
        pane.onNameClick(entry("a"), Qt::NoModifier);
        auto* list = static_cast<QAbstractScrollArea*>(pane.list());
        QTRY_VERIFY(list->viewport()->height() > 2 * FileManagerView::kRowHeight);
        // Grabs only the viewport, so row 0 starts at y 0.
        const QImage shot = list->viewport()->grab().toImage();
        // Pixels of the pane's accent (blue well above red and green) in each row.
        auto accentPixels = [&](int row) {
            int n = 0;
            for (int y = row * FileManagerView::kRowHeight; y < (row + 1) * FileManagerView::kRowHeight; ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // A pixel counts when blue is over 150 and beats red by more than 100 and
                    // green by more than 40. The comparison adds 1 when true.
                    n += c.blue() > 150 && c.blue() - c.red() > 100 && c.blue() - c.green() > 40;
                }
            return n;
        };
        // Row 0 needs more accent pixels than one full row width, and row 1, which is not
        // selected, needs none. The count is printed on failure.
        QVERIFY2(accentPixels(0) > shot.width(), qPrintable(QString::number(accentPixels(0))));
        QCOMPARE(accentPixels(1), 0);
        // The grab is saved beside the test binary, one file per theme, for a look by hand. A
        // failed save fails the test.
        const QString file = QString(PALLISANT_TEST_BINARY_DIR) + "/file-selection-" + (dark ? "dark" : "light") + ".png";
        QVERIFY(shot.save(file));
    }

    void breadcrumb_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("opens");
        // Each row gives the listed path, the Windows flag, the expected labels and the path each
        // label opens.
        QTest::newRow("posix") << "/home/dev/docs" << false << QStringList{"/", "home", "dev", "docs"}
                               << QStringList{"/", "/home", "/home/dev", "/home/dev/docs"};
        QTest::newRow("posix root") << "/" << false << QStringList{"/"} << QStringList{"/"};
        // On Windows the drive part keeps its backslash, as C:\, and later parts join with
        // backslashes.
        QTest::newRow("windows") << "C:\\Users\\dev" << true << QStringList{"C:\\", "Users", "dev"}
                                 << QStringList{"C:\\", "C:\\Users", "C:\\Users\\dev"};
        // The Windows root / is the drive list, labelled This PC.
        QTest::newRow("windows drives") << "/" << true << QStringList{"This PC"} << QStringList{"/"};
    }
    void breadcrumb() {
        QFETCH(QString, path);
        QFETCH(bool, windows);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, opens);
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->remotePane();
        // An empty listing is enough, since only the path and the flag are varied.
        setListing(pane, {}, path, windows);
        QStringList gotLabels, gotPaths;
        for (const auto& item : pane.breadItems()) {
            gotLabels << item.label;
            gotPaths << item.path;
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotPaths, opens);
    }

    void driveMenuOfWindowsPeer() {
        TabbarFixture f;
        // The peer is configured before the page exists, so the page's session meets a Windows
        // peer at version 1.3.0.
        configurePeer(QJsonObject{{"platform", "Windows"}, {"version", "1.3.0"}});
        PageWindow w(f);
        // Waits up to 10 s for the peer's version to reach the session's model before asking for
        // the drive menu.
        QTRY_VERIFY_WITH_TIMEOUT(!w.page->ffi()->ffiModel->pi.version.isEmpty(), 10000);
        FileManagerView& pane = *w.page->remotePane();
        setListing(pane, {}, "C:\\Users", true);
        DevcoreWindow::clearCallLog();
        // Calling breadMenuEntries starts the work at once: the waiting dialog is already up
        // before the returned task is awaited.
        auto menu = pane.breadMenuEntries();
        // The remote read shows the waiting dialog until it ends.
        QCOMPARE(dialogsOf(*w.page->ffi()).tags().size(), 1);
        // testawait::run awaits the task to its end. By then the remote read was called and the
        // dialog is gone.
        const auto entries = testawait::run(std::move(menu));
        QVERIFY(DevcoreWindow::calledOperations().contains("session_read_remote_dir"));
        QVERIFY(dialogsOf(*w.page->ffi()).tags().isEmpty());
        QCOMPARE(entries.size(), 2);
        // The first entry is This PC at /. Then comes the one drive reported, C:, which opens C:\.
        QVERIFY(entries[0].thisPC);
        QCOMPARE(entries[0].path, QString("/"));
        QVERIFY(entries[1].drive);
        QCOMPARE(entries[1].label, QString("C:"));
        QCOMPARE(entries[1].path, QString("C:\\"));
        // A POSIX pane offers the root alone, without reading anything.
        FileManagerView& local = *w.page->localPane();
        // A local pane listing /tmp with the flag off.
        setListing(local, {}, "/tmp", false);
        const auto posix = testawait::run(local.breadMenuEntries());
        QCOMPARE(posix.size(), 1);
        QCOMPARE(posix[0].label, QString("/"));
    }

    void columnWidths() {
        TabbarFixture f;
        PageWindow w(f);
        // A separate view over the local pane's controller and the page's FFI. The page does not
        // lay it out, so only fitColumns sets its widths.
        FileManagerView pane(w.page->localPane()->controller(), *w.page->ffi());
        // At a width of 1000 the name column is 115 and the minimum is a third of that, about
        // 38.3.
        pane.fitColumns(1000);
        QCOMPARE(pane.nameWidth(), 115.0);
        QCOMPARE(pane.minColumnWidth(), 115.0 / 3);
        // At 1500 all three columns are 172.5, the same 115 per 1000 of width, and the minimum is
        // 57.5, a third of one column.
        pane.fitColumns(1500);
        for (double width : {pane.nameWidth(), pane.modifiedWidth(), pane.sizeWidth()}) QCOMPARE(width, 172.5);
        QCOMPARE(pane.minColumnWidth(), 57.5);
        // A drag moves the divider unless either side would end at or under the minimum.
        QVERIFY(pane.dragDivider(0, 20));
        QCOMPARE(pane.nameWidth(), 192.5);
        QCOMPARE(pane.modifiedWidth(), 152.5);
        // +95 would leave modified at 57.5, exactly the minimum. Nothing moves and false comes
        // back.
        QVERIFY(!pane.dragDivider(0, 95));
        QCOMPARE(pane.nameWidth(), 192.5);
        // Divider 1 lies between modified and size. -95 would bring modified down to 57.5, so it
        // is refused the same way.
        QVERIFY(!pane.dragDivider(1, -95));
        QCOMPARE(pane.modifiedWidth(), 152.5);
        // +10 moves 10 from size to modified, making modified 162.5 and size 162.5.
        QVERIFY(pane.dragDivider(1, 10));
        QCOMPARE(pane.sizeWidth(), 162.5);
    }

    void sortHeaderAndRenameMenu() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->localPane();
        setListing(pane, {entry("b"), entry("a")});
        // name is the column already sorted on, so tapping it flips the order to descending.
        pane.onHeaderTap(SortBy::name);  // the sort column: the direction flips
        QVERIFY(!pane.controller().sortAscending);
        // Tapping a different column switches to it and starts ascending.
        pane.onHeaderTap(SortBy::size);
        QCOMPARE(pane.controller().sortBy(), SortBy::size);
        QVERIFY(pane.controller().sortAscending);

        FFI& ffi = *w.page->ffi();
        // The peer's version is written straight into the model. At 1.2.9 neither pane may rename.
        // At 1.3.0 a local entry may be renamed, but a drive (type 3) may not.
        ffi.ffiModel->pi.version = "1.2.9";
        QVERIFY(!pane.canRename(entry("a")));
        QVERIFY(!w.page->remotePane()->canRename(entry("a")));
        ffi.ffiModel->pi.version = "1.3.0";
        QVERIFY(pane.canRename(entry("a")));
        QVERIFY(!pane.canRename(entry("C:", 3)));
    }

    void createFolder() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& pane = *w.page->remotePane();
        // The remote pane on a Windows path, so the new folder's path joins with a backslash.
        setListing(pane, {}, "C:\\Users", true);
        // An invalid name returns the error text, and nothing is expected to be sent.
        QCOMPARE(pane.createFolder("a:b"), QString("Invalid folder name"));
        DevcoreWindow::clearCallLog();
        // A valid name returns an empty string and sends session_create_dir. Argument 2 is the
        // joined path C:\Users\new one, and argument 3 is true.
        QCOMPARE(pane.createFolder("new one"), QString());
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_create_dir"));
        for (const QJsonObject& call : DevcoreWindow::callLog()) {
            if (call.value("op").toString() != "session_create_dir") continue;
            QCOMPARE(call.value("args").toArray().at(2).toString(), QString("C:\\Users\\new one"));
            QCOMPARE(call.value("args").toArray().at(3).toBool(), true);
        }
        // The dialog: Ok with an invalid name keeps it open with the error.
        pane.openCreateFolder();
        QWidget* field = nullptr;
        QTRY_VERIFY((field = w.page->findChild<QWidget*>("createFolderField")) != nullptr);
        QLineEdit* edit = field->findChild<QLineEdit*>();
        edit->setText("x*y");
        // Return acts as Ok. With x*y the dialog must stay open and show its error label.
        QTest::keyClick(edit, Qt::Key_Return);
        bool errorShown = false;
        for (QLabel* l : field->findChildren<QLabel*>()) errorShown |= l->isVisible() && l->text() == "Invalid folder name";
        QVERIFY(errorShown);
        QVERIFY(w.page->findChild<QWidget*>("createFolderDialog"));
    }

    // The Create Folder button, clicked as a user does, leaves the keys with the list; the dialog
    // has them while it is open; once it closes (Escape or Cancel) the list has them again, not
    // the title bar's "+", and a typed letter picks an entry.
    void theKeysComeBackToTheListAfterCreateFolder_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Escape") << true;
        QTest::newRow("Cancel") << false;
    }
    void theKeysComeBackToTheListAfterCreateFolder() {
        QFETCH(bool, byEscape);
        TabbarFixture f;
        PageWindow w(f);
        QWidget& window = f.subWindow(w.id);
        // Activates the window and waits until the platform reports it active, because the focus
        // checks below are only meaningful in an active window.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        FileManagerView& pane = *w.page->remotePane();
        setListing(pane, {entry("alpha"), entry("beta")}, "C:\\Users", true);
        // Clicks go through the window handle at points mapped into the window. They take the
        // platform's route, focus changes included, instead of being delivered to the widget
        // directly.
        auto click = [&window](QWidget* at, QPoint local) {
            QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at->mapTo(&window, local));
        };
        auto* list = qobject_cast<QAbstractScrollArea*>(pane.list());
        QVERIFY(list);
        // A click on row 0 at x 20 selects alpha and gives the list the keys.
        click(list->viewport(), QPoint(20, FileManagerView::kRowHeight / 2));
        QTRY_COMPARE(window.focusWidget(), list);
        QCOMPARE(selectedNames(pane), QStringList{"alpha"});

        auto* button = pane.findChild<QWidget*>(QStringLiteral("fileButtonCreateFolder"));
        QVERIFY(button && button->isVisible());
        // The button is clicked at its center, in the same way.
        click(button, button->rect().center());
        QWidget* field = nullptr;
        QTRY_VERIFY((field = w.page->findChild<QWidget*>("createFolderField")) && field->isVisible());
        QLineEdit* edit = field->findChild<QLineEdit*>();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        // Typing goes to whatever has focus, so an edit holding nf shows the dialog has the keys.
        QTest::keyClicks(QApplication::focusWidget(), "nf");
        QCOMPARE(edit->text(), QString("nf"));

        if (byEscape) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else click(w.page->findChild<QWidget*>("createFolderCancel"), QPoint(5, 5));
        QTRY_VERIFY(!w.page->findChild<QWidget*>("createFolderDialog"));
        QTRY_COMPARE(window.focusWidget(), list);
        // b selects beta, the first name beginning with it, so type-to-search is working again.
        QTest::keyClicks(QApplication::focusWidget(), "b");
        QCOMPARE(selectedNames(pane), QStringList{"beta"});
    }

    // ---- page ----

    void jobCards_data() {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("err");
        QTest::addColumn<qint64>("finished");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<bool>("resume");
        // Each row gives the job state, error text, bytes done, total bytes, the expected card
        // lines and whether Resume shows. Speed is 1024 bytes/s in every row and reads 1.00 KB/s.
        // Here 512 of 2048 bytes is 25%, and 2048 prints as 2.00 KB.
        QTest::newRow("running") << int(JobState::inProgress) << "" << qint64(512) << qint64(2048)
                                 << QStringList{"Total 2.00 KB", "Speed 1.00 KB/s", "25%"} << false;
        // A zero total prints as 0.00 B and gives 0%.
        QTest::newRow("running, no total yet") << int(JobState::inProgress) << "" << qint64(0) << qint64(0)
                                               << QStringList{"Total 0.00 B", "Speed 1.00 KB/s", "0%"} << false;
        // 2800 bytes done against a total of 2048 is held at 100%.
        QTest::newRow("running, more done than the total") << int(JobState::inProgress) << "" << qint64(2800) << qint64(2048)
                                                           << QStringList{"Total 2.00 KB", "Speed 1.00 KB/s", "100%"} << false;
        // A negative amount done is held at 0%.
        QTest::newRow("running, a negative size done") << int(JobState::inProgress) << "" << qint64(-700) << qint64(2048)
                                                       << QStringList{"Total 2.00 KB", "Speed 1.00 KB/s", "0%"} << false;
        // The largest qint64 done against a 1-byte total still reads 100%.
        QTest::newRow("running, a size done beyond any file") << int(JobState::inProgress) << "" << std::numeric_limits<qint64>::max()
                                                              << qint64(1) << QStringList{"Total 1.00 B", "Speed 1.00 KB/s", "100%"} << false;
        // A paused job has no speed line. Its second line is empty and Resume is offered.
        QTest::newRow("paused") << int(JobState::paused) << "" << qint64(1) << qint64(2) << QStringList{"Total 2.00 B", ""} << true;
        QTest::newRow("done") << int(JobState::done) << "" << qint64(2) << qint64(2) << QStringList{"Total 2.00 B", "Finished"} << false;
        // A done job whose err is skipped reads Skipped instead of Finished.
        QTest::newRow("skipped") << int(JobState::done) << "skipped" << qint64(0) << qint64(2) << QStringList{"Total 2.00 B", "Skipped"}
                                 << false;
        // An error state reads Error whatever the message; the message is not on the card.
        QTest::newRow("error") << int(JobState::error) << "No such file" << qint64(0) << qint64(2) << QStringList{"Total 2.00 B", "Error"}
                               << false;
        // State none reads Waiting.
        QTest::newRow("waiting") << int(JobState::none) << "" << qint64(0) << qint64(2) << QStringList{"Total 2.00 B", "Waiting"} << false;
    }
    void jobCards() {
        QFETCH(int, state);
        QFETCH(QString, err);
        QFETCH(qint64, finished);
        QFETCH(qint64, total);
        QFETCH(bool, resume);
        JobProgress row;
        row.state = JobState(state);
        row.err = err;
        row.finishedSize = finished;
        row.totalSize = total;
        row.speed = 1024;
        row.fileName = "a.bin";
        row.jobName = "/d/a.bin";
        // QTEST compares against the lines column of the current row.
        QTEST(FileJobDelegate::lines(row), "lines");
        QCOMPARE(FileJobDelegate::showsResume(row), resume);
        // Whatever the inputs, the bar's fraction stays between 0 and 1; the odd rows above push
        // at both ends.
        QVERIFY(FileJobDelegate::fraction(row) >= 0 && FileJobDelegate::fraction(row) <= 1);
    }

    void jobListFollowsTheTable() {
        TabbarFixture f;
        PageWindow w(f);
        JobController& jobs = *w.page->ffi()->fileModel->jobController;
        // A placeholder shown in place of the job list while no job exists.
        QWidget* empty = w.page->findChild<QWidget*>("emptyJobCard");
        FileJobList* list = w.page->jobView();
        // The tester checks the model's answers and signals against Qt's model rules as the test
        // changes it, and reports failures through QtTest.
        QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(empty->isVisible());
        QVERIFY(!list->isVisible());
        // The returned id is the one the cancel call must carry.
        const int id = jobs.add(entry("a.bin"), true);
        // Paused, so the card offers Resume.
        jobs.updateRow(0, [](JobProgress& r) { r.state = JobState::paused; });
        QCOMPARE(list->model()->rowCount(), 1);
        QVERIFY(!empty->isVisible());
        QVERIFY(list->isVisible());
        // Row geometry exists only after layout, hence QTRY_.
        QTRY_VERIFY(list->rowRect(0).height() > 0);
        // The card is taken 3 px in from the row's top and bottom. The centers of the delegate's
        // resumeRect and deleteRect for that card are where the clicks land.
        const QRect card = list->rowRect(0).adjusted(0, 3, 0, -3);
        // Resume on a paused row resumes it; Delete removes the row at once and still cancels
        // the job in the core.
        DevcoreWindow::clearCallLog();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FileJobDelegate::resumeRect(card).center());
        // The state changes at once, before the core call is made.
        QCOMPARE(jobs.jobTable.at(0).state, JobState::inProgress);
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_resume_job"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FileJobDelegate::deleteRect(card).center());
        // The row goes at once. The cancel reaches the core afterwards, with the job's id as its
        // second argument.
        QCOMPARE(jobs.jobTable.size(), 0);
        QTRY_VERIFY(empty->isVisible());
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_cancel_job"));
        for (const QJsonObject& call : DevcoreWindow::callLog())
            if (call.value("op").toString() == "session_cancel_job") QCOMPARE(call.value("args").toArray().at(1).toInt(), id);

        // A cancel the core refuses is shown over the page, naming the job.
        DevcoreWindow::scriptError("session_cancel_job", "the job is gone");
        jobs.add(entry("b.bin"), true);
        QTRY_VERIFY(list->rowRect(0).height() > 0);
        // The row is removed even though the cancel will fail.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, FileJobDelegate::deleteRect(list->rowRect(0).adjusted(0, 3, 0, -3)).center());
        QCOMPARE(jobs.jobTable.size(), 0);
        QLabel* error = nullptr;
        QTRY_VERIFY((error = w.page->findChild<QLabel*>("fileErrorText")) != nullptr);
        // The error text starts with the job name, /d/b.bin, and includes the core's message.
        QVERIFY2(error->text().startsWith("/d/b.bin") && error->text().contains("the job is gone"), qPrintable(error->text()));
        dialogsOf(*w.page->ffi()).dismissAll();
    }

    // One event, one change of the view: a selection sent inserts its rows once, a progress
    // event changes its own row, nothing rebuilds the list.
    void jobListChangesByTheRow() {
        TabbarFixture f;
        PageWindow w(f);
        FileModel& model = *w.page->ffi()->fileModel;
        JobController& jobs = *model.jobController;
        QAbstractItemModel* rows = w.page->jobView()->model();
        QAbstractItemModelTester tester(rows, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(rows, &QAbstractItemModel::modelReset);
        SelectedItems items(true);
        // Forty files, f0 to f39, held in one selection.
        for (int i = 0; i < 40; ++i) items.add(entry(QString("f%1").arg(i)));
        // Sending them to /remote inserts rows 0 to 39 in a single rowsInserted.
        model.localController->sendFiles(items, DirectoryData{{}, FileDirectory{{}, 0, "/remote"}});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 39);
        // The same 40 sent to another folder append rows 40 to 79, again in one signal.
        model.localController->sendFiles(items, DirectoryData{{}, FileDirectory{{}, 0, "/other"}});
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 40);
        // A progress event for the job at row 57, found by its id, with its numbers given as
        // strings.
        jobs.tryUpdateJobProgress(QJsonObject{{"id", QString::number(jobs.jobTable.at(57).id)}, {"file_num", "0"}, {"speed", "10"},
                                              {"finished_size", "600"}});
        // One dataChanged, from row 57 to row 57, and no reset.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 57);
        QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), 57);
        QCOMPARE(rows->rowCount(), 80);
        QCOMPARE(reset.size(), 0);
        // A change made to the table behind the controller's back is still shown, as a whole.
        jobs.jobTable.removeAt(0);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(rows->rowCount(), 79);
    }

    // A removal is announced while the table still holds the row and finished once it is gone,
    // wherever the row stands; a removal made by whatever follows the table's news of a
    // progress event finds that event fully told.
    void jobListRemovalsKeepTheModelContract_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("duringProgress");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("first") << 0 << false << QStringList{"b.bin", "c.bin"};
        QTest::newRow("middle") << 1 << false << QStringList{"a.bin", "c.bin"};
        QTest::newRow("last") << 2 << false << QStringList{"a.bin", "b.bin"};
        QTest::newRow("first, during a progress event of the last") << 0 << true << QStringList{"b.bin", "c.bin"};
    }
    void jobListRemovalsKeepTheModelContract() {
        QFETCH(int, row);
        QFETCH(bool, duringProgress);
        QFETCH(QStringList, left);
        int ids = 0;
        // A controller with minimal dependencies: a null QUuid, a null Kestrine pointer, ids
        // counted up from 1, and the system clock. So a.bin, b.bin and c.bin get ids 1, 2 and 3.
        JobController jobs([] { return QUuid(); }, [] { return static_cast<Kestrine*>(nullptr); }, [&ids] { return ++ids; },
                           Clock::system());
        FileJobListModel model(jobs);
        // Fatal aborts the run at the first breach of the model rules.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        jobs.addAll({entry("a.bin"), entry("b.bin"), entry("c.bin")}, false);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        if (duringProgress) {
            QObject guard;
            // Runs on each change of the table. It removes only while the table still has 3 rows,
            // so it acts once, even though the removal changes the table again. guard ends the
            // connection when this block closes.
            connect(&jobs.jobTable, &ObservableBase::changed, &guard, [&] {
                if (jobs.jobTable.size() == 3) jobs.removeRow(row);
            });
            // Progress for id 3, c.bin at row 2; the listener removes a row while this event is
            // being told.
            jobs.tryUpdateJobProgress(QJsonObject{{"id", "3"}, {"file_num", "0"}, {"speed", "10"}, {"finished_size", "600"}});
            // The progress event told of its own row, "c.bin", then at 2.
            QCOMPARE(changed.size(), 1);
            QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
            // After the removal c.bin sits at row 1 and carries the 600 bytes.
            QCOMPARE(jobs.jobTable.at(1).finishedSize, 600);
        } else {
            jobs.removeRow(row);
        }
        QStringList shown;
        // Each row's display role gives the file name.
        for (int i = 0; i < model.rowCount(); ++i) shown << model.index(i).data().toString();
        QCOMPARE(shown, left);
    }

    void dropsFromTheDesktop() {
        TabbarFixture f;
        PageWindow w(f);
        QTemporaryDir dir;
        // A 5-byte file, a 7-byte file and an empty folder.
        QFile a(dir.filePath("one.txt")), b(dir.filePath("two.bin"));
        QVERIFY(a.open(QIODevice::WriteOnly) && a.write("12345") == 5);
        QVERIFY(b.open(QIODevice::WriteOnly) && b.write("1234567") == 7);
        a.close();
        b.close();
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        FileManagerView& remote = *w.page->remotePane();
        setListing(remote, {}, "/incoming");
        JobController& jobs = *w.page->ffi()->fileModel->jobController;
        const QStringList paths{dir.filePath("one.txt"), dir.filePath("two.bin"), dir.filePath("folder")};

        // With true as the second argument nothing is queued, and 0 comes back.
        QCOMPARE(w.page->handleDragDone(paths, true), 0);
        QCOMPARE(jobs.jobTable.size(), 0);
        // A path that cannot be read stops the whole drop.
        QCOMPARE(w.page->handleDragDone({paths[0], dir.filePath("gone.txt")}, false), 0);
        QCOMPARE(jobs.jobTable.size(), 0);

        DevcoreWindow::clearCallLog();
        // Three jobs in drop order: the 7-byte file's total is 7, the folder's is 0, and none of
        // them is remote.
        QCOMPARE(w.page->handleDragDone(paths, false), 3);
        QCOMPARE(jobs.jobTable.size(), 3);
        QCOMPARE(jobs.jobTable.at(0).fileName, QString("one.txt"));
        QCOMPARE(jobs.jobTable.at(1).totalSize, 7);
        QCOMPARE(jobs.jobTable.at(2).fileName, QString("folder"));
        QCOMPARE(jobs.jobTable.at(2).totalSize, 0);
        for (const JobProgress& row : jobs.jobTable) QVERIFY(!row.isRemote);
        // A backslash ends a folder name as well (a Windows path handed over by the desktop).
        QFile odd(dir.filePath("win\\name.txt"));
        QVERIFY(odd.open(QIODevice::WriteOnly));
        odd.close();
        QCOMPARE(w.page->handleDragDone({odd.fileName()}, false), 1);
        QCOMPARE(jobs.jobTable.at(3).fileName, QString("name.txt"));
        // Each send goes to /incoming joined with the job's name, in the order dropped.
        QStringList targets;
        for (const QJsonObject& call : DevcoreWindow::callLog())
            if (call.value("op").toString() == "session_send_files") targets << call.value("args").toArray().at(3).toString();
        QCOMPARE(targets, (QStringList{"/incoming/one.txt", "/incoming/two.bin", "/incoming/folder", "/incoming/name.txt"}));
    }

    void dragFromOnePaneOntoTheOther() {
        TabbarFixture f;
        PageWindow w(f);
        FileManagerView& local = *w.page->localPane();
        FileManagerView& remote = *w.page->remotePane();
        setListing(local, {}, "/tmp/x");
        const Entry big = entry("big.iso", 4, "/r");
        setListing(remote, {big}, "/r");
        // The remote file is selected, so a drop of the remote pane has something to send.
        remote.onNameClick(big, Qt::NoModifier);
        JobController& jobs = *w.page->ffi()->fileModel->jobController;
        // A value that names no pane of this page is ignored, and so is a pane dropped on itself.
        QVERIFY(!w.page->handlePaneDrop(0x1234, true));
        QVERIFY(!w.page->handlePaneDrop(reinterpret_cast<quintptr>(&remote), false));
        QCOMPARE(jobs.jobTable.size(), 0);
        DevcoreWindow::clearCallLog();
        // The remote pane dropped with true: one remote job, its selection cleared, and the file
        // sent into the local folder /tmp/x.
        QVERIFY(w.page->handlePaneDrop(reinterpret_cast<quintptr>(&remote), true));
        QCOMPARE(jobs.jobTable.size(), 1);
        QVERIFY(jobs.jobTable.at(0).isRemote);
        QVERIFY(selectedNames(remote).isEmpty());
        QTRY_VERIFY(DevcoreWindow::calledOperations().contains("session_send_files"));
        for (const QJsonObject& call : DevcoreWindow::callLog())
            if (call.value("op").toString() == "session_send_files") QCOMPARE(call.value("args").toArray().at(3).toString(), QString("/tmp/x/big.iso"));
    }

    void pagesRegisterTheirSessionAndKeepTheDisplayAwake() {
        // The counter is a process-wide singleton and may already be held from elsewhere; base
        // records that count.
        auto wake = std::make_shared<WakeCalls>();
        KeepAwakeCounter& counter = KeepAwakeCounter::instance();
        // With this backend every keep-awake request lands in wake->calls.
        counter.setBackend(wake);
        const int base = counter.holders();
        {
            TabbarFixture f;
            const int id = f.addSubWindow(WindowType::FileTransfer);
            WindowContext& ctx = f.sub(id);
            auto* a = new FileManagerPage(ctx, FileManagerPageParams{"111111111", {}, {}, {}}, nullptr);
            auto* b = new FileManagerPage(ctx, FileManagerPageParams{"222222222", {}, {}, {}}, nullptr);
            // Each page registers its session under ft_ followed by its peer id.
            QCOMPARE(ctx.registry().find<FFI>("ft_111111111"), a->ffi());
            QCOMPARE(ctx.registry().find<FFI>("ft_222222222"), b->ffi());
            // Each page holds the counter once.
            QCOMPARE(counter.holders(), base + 2);
            DevcoreWindow::clearCallLog();
            delete a;
            // The first page to end closes its own session only; the display stays awake.
            QTRY_VERIFY(!ctx.registry().contains("ft_111111111"));
            QVERIFY(ctx.registry().contains("ft_222222222"));
            QCOMPARE(counter.holders(), base + 1);
            // No false has been sent while the other page still holds the counter.
            QVERIFY(!wake->calls.contains(false));
            QVERIFY(DevcoreWindow::calledOperations().contains("session_close"));
            delete b;
            QTRY_VERIFY(!ctx.registry().contains("ft_222222222"));
            QCOMPARE(counter.holders(), base);
            // The exact sequence, true then false, holds only when nothing else held the counter.
            // Otherwise the display was already held before these pages.
            if (base == 0) QCOMPARE(wake->calls, (QList<bool>{true, false}));
        }
        // Detaches the recording backend before wake goes out of scope.
        counter.setBackend(nullptr);
    }

    // ---- window ----

    void repeatedRequestSelectsTheTab() {
        TabbarFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        WindowContext& ctx = f.sub(id);
        // The screen opens with one tab, for peer 111111111, in this sub-window.
        auto* screen = new DesktopFileTransferScreen(ctx, QJsonObject{{"type", 2}, {"id", "111111111"}, {"windowId", id}});
        TabbarFixture::place(f.subWindow(id), screen, QSize(1300, 740));
        f.subWindow(id).show();
        DesktopTabController& tabs = *screen->body()->controller();
        QCOMPARE(ctx.tabController(), &tabs);
        // Runs new_file_transfer as a method call with the peer in JSON text and waits for its
        // task.
        auto call = [&](const QString& peer) {
            testawait::run(handleFileTransferMethod(&ctx, "new_file_transfer", requestText(peer), 0));
        };
        // A new peer opens a second tab, and the title names it.
        call("222222222");
        QTRY_VERIFY(f.subControl(id).title().contains("222"));
        // An id already open adds no third tab. The selection moves back to tab 0 and its session
        // stays registered.
        call("111111111");
        QCOMPARE(tabs.length(), 2);
        QCOMPARE(tabs.state().selected, 0);
        // Even after pending events run, the title still names 222.
        QCoreApplication::processEvents();
        QVERIFY(f.subControl(id).title().contains("222"));
        QVERIFY(ctx.registry().contains("ft_111111111"));
        // Selecting the other tab retitles the window.
        tabs.jumpTo(1);
        QVERIFY(f.subControl(id).title().contains("222"));
        tabs.jumpTo(0);
        QVERIFY(f.subControl(id).title().contains("111"));
        // onDestroy clears the tabs and leaves the window open.
        testawait::run(handleFileTransferMethod(&ctx, "onDestroy", QVariant(), 0));
        QCOMPARE(tabs.length(), 0);
        QVERIFY(!f.subControl(id).calls.contains("close"));
        QTRY_VERIFY(!ctx.registry().contains("ft_111111111"));
    }

    void closeButtonRules_data() {
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closes");
        // Each row gives the tab count, the confirm-closing option, the confirmation's answer,
        // whether it must be asked and whether the window closes. One tab closes without asking,
        // option N skips the question, and an empty option asks when there are two tabs.
        QTest::newRow("one tab") << 1 << "" << false << false << true;
        QTest::newRow("two tabs, no confirmation") << 2 << "N" << false << false << true;
        QTest::newRow("two tabs, refused") << 2 << "" << false << true << false;
        QTest::newRow("two tabs, confirmed") << 2 << "" << true << true << true;
    }
    void closeButtonRules() {
        QFETCH(int, tabs);
        QFETCH(QString, option);
        QFETCH(bool, confirm);
        QFETCH(bool, asked);
        QFETCH(bool, closes);
        TabbarFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        WindowContext& ctx = f.sub(id);
        // Sets the confirm-closing option through the core before the page is built.
        testawait::run(ctx.core().mainSetLocalOption(kOptionEnableConfirmClosingTabs, option));
        Confirmation::asked = false;
        Confirmation::answer = confirm;
        // The page's close confirmation now goes to Confirmation::ask instead of a dialog.
        installCloseConfirmation(&Confirmation::ask);
        FileManagerTabPage page(ctx, QJsonObject{{"type", 2}, {"id", "111111111"}, {"windowId", id}});
        if (tabs > 1) page.addTab(FileManagerPageParams{"222222222", {}, {}, {}});
        QCOMPARE(page.controller()->length(), tabs);
        DevcoreWindow::clearCallLog();
        // value_or(true) counts an empty optional as closing.
        const std::optional<bool> answer = testawait::run(page.handleWindowCloseButton());
        QCOMPARE(Confirmation::asked, asked);
        QCOMPARE(answer.value_or(true), closes);
        // A window that closes has no tabs left, and a refused close keeps them all.
        QCOMPARE(page.controller()->length(), closes ? 0 : tabs);
        // A window that closes has closed its sessions first: it may be the process's last.
        int sessionsClosed = 0;
        for (const QString& op : DevcoreWindow::calledOperations()) sessionsClosed += op == "session_close";
        // One session_close per tab when the window closes, none when the close is refused.
        QCOMPARE(sessionsClosed, closes ? tabs : 0);
    }

    void closingTabsOneByOneClosesTheWindow() {
        TabbarFixture f;
        const int id = f.addSubWindow(WindowType::FileTransfer);
        WindowContext& ctx = f.sub(id);
        // preventClose is set on the sub-window's control, and the close request is read from its
        // calls log.
        f.subControl(id).preventClose = true;
        FileManagerTabPage page(ctx, QJsonObject{{"type", 2}, {"id", "111111111"}, {"windowId", id}});
        page.addTab(FileManagerPageParams{"222222222", {}, {}, {}});
        // Closing one of two tabs by peer id leaves the window alone.
        page.controller()->closeBy(QString("111111111"));
        QVERIFY(!f.subControl(id).calls.contains("close"));
        DevcoreWindow::clearCallLog();
        // Closing the last tab.
        page.controller()->closeBy(QString("222222222"));
        // The window closes after the last session's close went to the core.
        QTRY_VERIFY(f.subControl(id).calls.contains("close"));
        QVERIFY(DevcoreWindow::calledOperations().contains("session_close"));
    }

    // The window with a Windows peer and three jobs, and the drive menu, in both themes (written
    // to $PALLISANT_SCREENSHOT_DIR when set).
    void screenshots() {
        // Without the folder variable the test is skipped.
        if (qEnvironmentVariableIsEmpty("PALLISANT_SCREENSHOT_DIR")) QSKIP("no screenshot folder");
        QTemporaryDir peer, local;
        // The local side: a Projects folder and four files of 150000 bytes each.
        QDir(local.path()).mkpath("Projects");
        for (const char* name : {"backup-2024.zip", "budget.xlsx", "locked.db", "readme.md"}) {
            QFile file(local.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(150000, 'y'));
        }
        // The peer's tree under its root: Users/dev with a Documents folder and three files of
        // 4096 bytes each.
        QDir(peer.path()).mkpath("Users/dev/Documents");
        for (const char* name : {"Users/dev/notes.txt", "Users/dev/setup.exe", "Users/dev/photo 1.jpg"}) {
            QFile file(peer.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        // Each theme gets a fresh fixture. The peer is configured before the window, with its root
        // at peer.path and its home C:\Users\dev.
        for (bool dark : {false, true}) {
            TabbarFixture f;
            configurePeer(QJsonObject{{"platform", "Windows"}, {"version", "1.3.0"}, {"files_root", peer.path()}, {"files_home", "C:\\Users\\dev"}});
            const int id = f.addSubWindow(WindowType::FileTransfer);
            WindowContext& ctx = f.sub(id);
            ctx.theme().setMode(dark ? ThemeMode::dark : ThemeMode::light);
            auto* screen = new DesktopFileTransferScreen(ctx, QJsonObject{{"type", 2}, {"id", "123456789"}, {"windowId", id}});
            TabbarFixture::place(f.subWindow(id), screen, QSize(1300, 740));
            f.subWindow(id).show();
            auto* page = f.subWindow(id).findChild<FileManagerPage*>();
            QVERIFY(page);
            // Up to 30 rounds, each advancing the fixture's clock by 100 ms and waiting 50 ms of
            // real time, stopping as soon as the remote listing has entries. This lets work timed
            // by that clock go forward.
            for (int i = 0; i < 30 && page->remotePane()->controller().directory().entries.isEmpty(); ++i) {
                f.clock.advance(100);
                QTest::qWait(50);
            }
            QTRY_VERIFY(!page->remotePane()->controller().directory().entries.isEmpty());
            // Opens the local temp folder in the local pane and waits for the listing.
            testawait::run(page->localPane()->controller().openDirectory(local.path()));
            QVERIFY(!page->localPane()->controller().directory().entries.isEmpty());
            JobController& jobs = *page->ffi()->fileModel->jobController;
            // Three jobs: a running local one with partial progress and a speed, a finished remote
            // one, and a local one that failed with Permission denied.
            jobs.add(entry("backup-2024.zip"), false);
            jobs.updateRow(0, [](JobProgress& r) { r.totalSize = 734003200; r.finishedSize = 301989888; r.speed = 12582912; });
            jobs.add(entry("setup.exe", 4, "C:\\Users\\dev"), true);
            jobs.updateRow(1, [](JobProgress& r) { r.state = JobState::done; r.totalSize = r.finishedSize = 4096; });
            jobs.add(entry("locked.db"), false);
            jobs.updateRow(2, [](JobProgress& r) { r.state = JobState::error; r.totalSize = 81920; r.err = "Permission denied"; });
            // Selects the last remote entry so the shot shows a selected row; the 300 ms wait lets
            // the window paint.
            page->remotePane()->onNameClick(page->remotePane()->controller().directory().entries.last(), Qt::NoModifier);
            QTest::qWait(300);
            const QString theme = dark ? "dark" : "light";
            TabbarFixture::saveShot(f.subWindow(id), "file_transfer_window_" + theme);
            // Lists the same entries again at the Windows root /, so the breadcrumb's menu is the
            // drive menu.
            setListing(*page->remotePane(), page->remotePane()->controller().directory().entries, "/", true);
            // spawn starts the menu's coroutine without waiting for it, and the menu is then found
            // by the menuDrive object name.
            spawn(page->remotePane()->openBreadMenu(), "open the drive menu");
            QTRY_VERIFY(f.subWindow(id).findChild<QWidget*>("menuDrive"));
            QTest::qWait(200);
            TabbarFixture::saveShot(f.subWindow(id), "file_transfer_drives_" + theme);
        }
    }
};

// Creates the application that the widgets need and runs every test slot of TestFileManager.
QTEST_MAIN(TestFileManager)
#include "test_file_manager.moc"
