// The path and name rules of both peer platforms against hostile input, the strict listing
// reader with its unsafe-name filter, and the pane's sort orders.
#include "models/files/file_directory.h"
#include "models/files/path_util.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Builds one listing row carrying the four keys the reader demands. Type defaults to 4. Size and
// time are passed as doubles, which is how JSON stores numbers.
QJsonObject entry(const QString& name, int type = 4, qint64 size = 0, qint64 modified = 0) {
    return QJsonObject{{"entry_type", type}, {"modified_time", double(modified)}, {"name", name}, {"size", double(size)}};
}

// Serialises the whole listing to compact text, so every test goes through FileDirectory::decode's
// parsing and checks instead of handing it a prebuilt object.
QString listingText(const QString& path, const QJsonArray& entries, int id = 0) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"path", path}, {"entries", entries}}).toJson(QJsonDocument::Compact));
}

// Keeps the order that format left the entries in, so comparing against a list checks both which
// names were filtered out and how the rest were sorted.
QStringList entryNames(const FileDirectory& d) {
    QStringList out;
    for (const Entry& e : d.entries) out << e.name;
    return out;
}

// A one-character string holding U+0000. Concatenating it builds names with an embedded NUL, which
// a C string literal would cut short at that character.
const QString kNul = QString(QChar(0));

}  // namespace

// A data-driven Qt test: each _data slot adds named columns and rows, and the slot of the same
// name without _data runs once per row. The QFETCH names must match the addColumn names exactly.
class TestFileRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void joinDirnameSplit_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("parts");
        // Joining onto "/" adds no second slash, the parent of "/" is "/" itself, and split yields
        // only the root.
        QTest::newRow("posix root") << false << "/" << "a" << "/a" << "/" << QStringList{"/"};
        QTest::newRow("posix nested") << false << "/home/u" << "f.txt" << "/home/u/f.txt" << "/home" << QStringList{"/", "home", "u"};
        QTest::newRow("posix trailing") << false << "/home/u/" << "f" << "/home/u/f" << "/home" << QStringList{"/", "home", "u"};
        // With an empty path, join returns the bare name, dirname gives ".", and split gives an
        // empty list.
        QTest::newRow("posix empty") << false << "" << "f" << "f" << "." << QStringList{};
        QTest::newRow("posix backslash is a name") << false << "/a\\b" << "c" << "/a\\b/c" << "/" << QStringList{"/", "a\\b"};
        // join does not treat a leading slash in the name as absolute; it simply inserts a
        // separator, which gives a doubled slash.
        QTest::newRow("posix absolute name stays a name") << false << "/srv" << "/etc" << "/srv//etc" << "/" << QStringList{"/", "srv"};
        // The Windows drive list lives at "/". Joining a drive name there gives "/C:", the form
        // the drives test below expects as an entry path.
        QTest::newRow("windows drive list") << true << "/" << "C:" << "/C:" << "/" << QStringList{"/"};
        QTest::newRow("windows drive root") << true << "C:\\" << "a" << "C:\\a" << "C:\\" << QStringList{"C:\\"};
        QTest::newRow("windows nested") << true << "C:\\x\\y" << "z" << "C:\\x\\y\\z" << "C:\\x" << QStringList{"C:\\", "x", "y"};
        // Dot components are never collapsed: dirname drops only the last "..", and split keeps
        // both of them as separate parts.
        QTest::newRow("windows dots stay components") << true << "C:\\x\\..\\.." << "n" << "C:\\x\\..\\..\\n" << "C:\\x\\.."
                                                      << QStringList{"C:\\", "x", "..", ".."};
        // A UNC root is the whole "\\srv\share\" including its trailing backslash, so the parent
        // of a one-level path is that root and split never breaks it apart.
        QTest::newRow("windows unc") << true << "\\\\srv\\share\\d" << "f" << "\\\\srv\\share\\d\\f" << "\\\\srv\\share\\"
                                     << QStringList{"\\\\srv\\share\\", "d"};
        QTest::newRow("windows unc root") << true << "\\\\srv\\share\\" << "f" << "\\\\srv\\share\\f" << "\\\\srv\\share\\"
                                          << QStringList{"\\\\srv\\share\\"};
        // Forward slashes are read as separators in split and dirname, but join always inserts a
        // backslash, which gives the mixed "C:/a/b\c".
        QTest::newRow("windows forward slashes") << true << "C:/a/b" << "c" << "C:/a/b\\c" << "C:/a" << QStringList{"C:/", "a", "b"};
    }
    // Each row checks all three functions. join uses both path and name, while dirname and split
    // use only path.
    void joinDirnameSplit() {
        QFETCH(bool, windows);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, joined);
        QFETCH(QString, parent);
        QFETCH(QStringList, parts);
        QCOMPARE(PathUtil::join(path, name, windows), joined);
        QCOMPARE(PathUtil::dirname(path, windows), parent);
        QCOMPARE(PathUtil::split(path, windows), parts);
    }

    // validName gates renames and new folders; isSafeName decides what a listing may show. A name
    // can pass the first and fail the second, as ".", "..", a newline or 256 characters do.
    void nameRules_data() {
        QTest::addColumn<bool>("windows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");  // the rename and new-folder check
        QTest::addColumn<bool>("safe");   // what a listing may carry
        QTest::newRow("posix plain") << false << "report.txt" << true << true;
        QTest::newRow("posix colon") << false << "a:b" << true << true;
        QTest::newRow("posix empty") << false << "" << false << false;
        QTest::newRow("posix dot") << false << "." << true << false;
        QTest::newRow("posix dotdot") << false << ".." << true << false;
        QTest::newRow("posix traversal") << false << "a/../../b" << false << false;
        QTest::newRow("posix absolute") << false << "/etc/passwd" << false << false;
        QTest::newRow("posix backslash") << false << "..\\x" << true << false;
        QTest::newRow("posix nul") << false << "a" + kNul + "b" << false << false;
        QTest::newRow("posix newline") << false << "a\nb" << true << false;
        QTest::newRow("posix trailing blank") << false << "a " << true << true;
        QTest::newRow("posix hidden") << false << ".bashrc" << true << true;
        // 255 characters pass both checks and 256 fail only isSafeName, so the safe-name length
        // limit sits exactly between these two rows.
        QTest::newRow("posix 255") << false << QString(255, 'x') << true << true;
        QTest::newRow("posix 256") << false << QString(256, 'x') << true << false;
        QTest::newRow("windows plain") << true << "report.txt" << true << true;
        QTest::newRow("windows colon") << true << "a:b" << false << false;
        QTest::newRow("windows drive") << true << "C:" << false << false;
        QTest::newRow("windows traversal") << true << "C:\\x\\..\\.." << false << false;
        QTest::newRow("windows unc") << true << "\\\\srv\\share" << false << false;
        QTest::newRow("windows dotdot blank") << true << ".. " << true << false;
        QTest::newRow("windows trailing blank") << true << "a " << true << false;
        QTest::newRow("windows trailing dot") << true << "a." << true << false;
        QTest::newRow("windows each forbidden") << true << "a<b" << false << false;
        QTest::newRow("windows star") << true << "*" << false << false;
        // With the Windows flag, a trailing NUL passes validName but fails isSafeName. With the
        // POSIX flag, an embedded NUL fails both.
        QTest::newRow("windows nul") << true << "a" + kNul << true << false;
        // Device names: Windows opens the device, not a file, whatever the folder or extension.
        QTest::newRow("windows CON") << true << "CON" << true << false;
        QTest::newRow("windows nul lower") << true << "nul" << true << false;
        QTest::newRow("windows COM1") << true << "COM1" << true << false;
        // COM followed by superscript one counts as a device name just as COM1 does.
        QTest::newRow("windows COM superscript") << true << QString("COM") + QChar(0x00B9) << true << false;
        QTest::newRow("windows LPT1.log") << true << "LPT1.log" << true << false;
        QTest::newRow("windows aux.tar.gz") << true << "aux.tar.gz" << true << false;
        QTest::newRow("windows CON blank ext") << true << "CON .txt" << true << false;
        QTest::newRow("windows CONIN$") << true << "CONIN$" << true << false;
        QTest::newRow("windows conout$") << true << "conout$" << true << false;
        // Only an exact device name, optionally followed by an extension, matches. COM10,
        // CONSOLE.txt and nully.txt share a prefix with one but stay ordinary names.
        QTest::newRow("windows COM10 is a name") << true << "COM10" << true << true;
        QTest::newRow("windows CONSOLE is a name") << true << "CONSOLE.txt" << true << true;
        QTest::newRow("windows nul inside") << true << "nully.txt" << true << true;
        // Device-name rules apply only when the Windows flag is set.
        QTest::newRow("posix CON is a name") << false << "CON" << true << true;
        QTest::newRow("posix LPT1.log is a name") << false << "LPT1.log" << true << true;
    }
    void nameRules() {
        QFETCH(bool, windows);
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QFETCH(bool, safe);
        QCOMPARE(PathUtil::validName(name, windows), valid);
        QCOMPARE(PathUtil::isSafeName(name, windows), safe);
    }

    // unsafeRelativeReason returns an empty string for an acceptable relative name and a non-empty
    // reason otherwise. Only emptiness is checked here, not the wording, and an empty name counts
    // as unsafe.
    void relativeNamesOfRecursiveListings() {
        QVERIFY(PathUtil::unsafeRelativeReason("sub/a.txt", false).isEmpty());
        QVERIFY(PathUtil::unsafeRelativeReason("sub\\a.txt", true).isEmpty());
        QVERIFY(!PathUtil::unsafeRelativeReason("sub/../../a", false).isEmpty());
        QVERIFY(!PathUtil::unsafeRelativeReason("/etc/passwd", false).isEmpty());
        QVERIFY(!PathUtil::unsafeRelativeReason("C:\\Windows", true).isEmpty());
        QVERIFY(!PathUtil::unsafeRelativeReason("a\\..\\..\\b", true).isEmpty());
        QVERIFY(!PathUtil::unsafeRelativeReason("", false).isEmpty());
    }

    // Each row breaks exactly one rule of the listing format. decode must reject the whole text
    // rather than skip the bad part.
    void listingReaderIsStrict_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("not json") << "{";
        QTest::newRow("a list") << "[]";
        QTest::newRow("no id") << R"({"path":"/","entries":[]})";
        QTest::newRow("id as text") << R"({"id":"0","path":"/","entries":[]})";
        // id must be an integer number: the text "0" and the fraction 0.5 are both refused.
        QTest::newRow("fractional id") << R"({"id":0.5,"path":"/","entries":[]})";
        QTest::newRow("path number") << R"({"id":0,"path":1,"entries":[]})";
        QTest::newRow("entries object") << R"({"id":0,"path":"/","entries":{}})";
        QTest::newRow("entry not object") << R"({"id":0,"path":"/","entries":[1]})";
        QTest::newRow("no size") << R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":0,"name":"a"}]})";
        QTest::newRow("size as text") << R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":0,"name":"a","size":"1"}]})";
        // size must be a non-negative number within range. Both -1 and 1e300 are refused.
        QTest::newRow("negative size") << R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":0,"name":"a","size":-1}]})";
        QTest::newRow("huge size") << R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":0,"name":"a","size":1e300}]})";
        QTest::newRow("name number") << R"({"id":0,"path":"/","entries":[{"entry_type":4,"modified_time":0,"name":5,"size":1}]})";
    }
    void listingReaderIsStrict() {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(FileListingError, FileDirectory::decode(text));
    }

    // decode accepts ".." and the other unsafe names here without throwing. format is the step
    // that drops them and fills in each entry's full path.
    void formatDropsUnsafeNamesAndJoinsPaths() {
        const QJsonArray entries{entry("ok.txt"), entry(".."), entry("."), entry("a/../../b"), entry("..\\evil"),
                                 entry("bad" + kNul), entry("sub", 1)};
        FileDirectory posix = FileDirectory::decode(listingText("/home/u", entries));
        // Only "sub" (type 1) and "ok.txt" survive. The folder row sorts ahead of the file, and
        // path is the listing path joined with the name.
        posix.format(false, SortBy::name);
        QCOMPARE(entryNames(posix), (QStringList{"sub", "ok.txt"}));
        QCOMPARE(posix.entries.at(1).path, QString("/home/u/ok.txt"));

        FileDirectory win = FileDirectory::decode(listingText("C:\\Users", QJsonArray{entry("ok.txt"), entry(".. "), entry("a:b"),
                                                                                      entry("C:", 3), entry("x.")}));
        // On Windows, ".. ", "a:b", the drive "C:" inside a folder and the trailing-dot "x." are
        // all dropped, leaving only "ok.txt".
        win.format(true);
        QCOMPARE(entryNames(win), (QStringList{"ok.txt"}));
        QCOMPARE(win.entries.at(0).path, QString("C:\\Users\\ok.txt"));

        // The drive list: "/" joined with a drive name gives /C:, which the pane opens as C:\.
        FileDirectory drives = FileDirectory::decode(listingText("/", QJsonArray{entry("C:", 3), entry("D:", 3), entry("..", 3)}));
        // At "/", the drive rows C: and D: are kept while ".." is still dropped, even though it
        // has the same type 3.
        drives.format(true, SortBy::size);
        QCOMPARE(entryNames(drives), (QStringList{"C:", "D:"}));
        QCOMPARE(drives.entries.at(0).path, QString("/C:"));

        // A recursive listing names files below the folder; each component must be safe.
        FileDirectory rec = FileDirectory::decode(
            listingText("/d", QJsonArray{entry("a.txt"), entry("sub/b.txt"), entry("sub/../../../etc/passwd"), entry("/etc/x")}, 7));
        // Called with no sort and two further flags set to true. A name with separators is kept
        // when each component is safe, and dropped when it climbs out of "/d" or is absolute.
        rec.format(false, std::nullopt, true, true);
        QCOMPARE(entryNames(rec), (QStringList{"a.txt", "sub/b.txt"}));
        QCOMPARE(rec.entries.at(1).path, QString("/d/sub/b.txt"));
    }

    // Folders come before files in every order except modified. For size and modified, ascending
    // lists the largest or newest first: a.zip 300, then c 20, then b.TXT 10.
    void sorting_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("order");
        // Folders "Beta" (today) and "alpha"; files b.TXT 10 B, a.zip 300 B, c 20 B (yesterday).
        QTest::newRow("name asc") << int(SortBy::name) << true << QStringList{"alpha", "Beta", "a.zip", "b.TXT", "c"};
        QTest::newRow("name desc") << int(SortBy::name) << false << QStringList{"Beta", "alpha", "c", "b.TXT", "a.zip"};
        // The type order groups by extension, case-insensitively: c has none, then TXT, then zip.
        // The folders keep name order.
        QTest::newRow("type asc") << int(SortBy::type) << true << QStringList{"alpha", "Beta", "c", "b.TXT", "a.zip"};
        QTest::newRow("type desc") << int(SortBy::type) << false << QStringList{"Beta", "alpha", "a.zip", "b.TXT", "c"};
        QTest::newRow("size asc") << int(SortBy::size) << true << QStringList{"alpha", "Beta", "a.zip", "c", "b.TXT"};
        QTest::newRow("size desc") << int(SortBy::size) << false << QStringList{"Beta", "alpha", "b.TXT", "c", "a.zip"};
        // In modified order, folders mix with files by time: Beta at today, a.zip at today-1,
        // alpha at today-2, b.TXT at today-3, then c at yesterday.
        QTest::newRow("modified asc") << int(SortBy::modified) << true << QStringList{"Beta", "a.zip", "alpha", "b.TXT", "c"};
        QTest::newRow("modified desc") << int(SortBy::modified) << false << QStringList{"c", "b.TXT", "alpha", "a.zip", "Beta"};
    }
    void sorting() {
        QFETCH(int, sort);
        QFETCH(bool, ascending);
        // A fixed timestamp keeps the results independent of the clock. yesterday is 86400 seconds
        // earlier, so it is older than all of the today-minus-seconds rows.
        const qint64 today = 1'700'000'000, yesterday = today - 86400;
        FileDirectory d = FileDirectory::decode(listingText(
            "/", QJsonArray{entry("b.TXT", 4, 10, today - 3), entry("Beta", 1, 0, today), entry("a.zip", 4, 300, today - 1),
                            entry("c", 4, 20, yesterday), entry("alpha", 2, 0, today - 2)}));
        d.format(false, SortBy(sort), ascending);
        QFETCH(QStringList, order);
        QCOMPARE(entryNames(d), order);
        // Each sort column's label text must begin with an uppercase letter.
        QCOMPARE(sortByText(SortBy(sort)).at(0).isUpper(), true);
    }

    void drivesSortedByNameUnderEveryColumn() {
        // The sizes 5, 1 and 9 would give a different order if size sorting applied. Under type,
        // size and name alike, the drive rows still come out sorted by name.
        for (SortBy s : {SortBy::type, SortBy::size, SortBy::name}) {
            FileDirectory d = FileDirectory::decode(listingText("/", QJsonArray{entry("D:", 3, 5), entry("C:", 3, 1), entry("E:", 3, 9)}));
            d.format(true, s, true);
            QCOMPARE(entryNames(d), (QStringList{"C:", "D:", "E:"}));
        }
    }
};

// QTEST_GUILESS_MAIN supplies main() without a GUI application object. The moc include is needed
// because this Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestFileRules)
#include "test_file_rules.moc"
