/*
 * Checks how links map to command-line arguments, how those arguments are read back into request
 * options, how IDs are grouped by formatID and trimID, and how the ID controller and its line-edit
 * binding work. Each link row expects either nullopt, meaning the link is refused, or a list of
 * arguments. An empty list means the link is accepted with nothing to do. formatting also checks
 * that grouping never changes the trimmed ID.
 */
#include <QSignalSpy>
#include <QLineEdit>
#include "ui/widgets/id_field_binding.h"
#include "models/uri_links.h"

#include <QtTest>

// Declaring the metatype lets std::optional<QStringList> serve as a data column.
Q_DECLARE_METATYPE(std::optional<QStringList>)

class TestUriLinks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void links_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<std::optional<QStringList>>("expected");
        using L = QStringList;
        auto none = std::optional<QStringList>{};
        QTest::newRow("bare id with key") << "kestrine://123456789?key=abc"
                                          << std::optional<L>(L{"--connect", "123456789?key=abc"});
        // Two characters are refused and three are accepted, so a bare authority needs at least
        // three.
        QTest::newRow("two-char authority") << "kestrine://12" << none;
        QTest::newRow("three-char authority") << "kestrine://123" << std::optional<L>(L{"--connect", "123"});
        QTest::newRow("bare id /r") << "kestrine://123456/r" << std::optional<L>(L{"--connect", "123456/r"});
        QTest::newRow("bare id /r@") << "kestrine://123456/r@server.example"
                                     << std::optional<L>(L{"--connect", "123456/r@server.example"});
        // After a bare id only the path /r, optionally followed by @server, is accepted.
        QTest::newRow("bare id other path") << "kestrine://123456/abc" << none;
        QTest::newRow("connection new") << "kestrine://connection/new/987654321"
                                        << std::optional<L>(L{"--connect", "987654321"});
        QTest::newRow("connection other") << "kestrine://connection/old/1" << none;
        // Slashes with no authority are accepted, but give no arguments.
        QTest::newRow("only slashes") << "kestrine:///" << std::optional<L>(L{});
        QTest::newRow("three slashes path") << "kestrine:////" << std::optional<L>(L{});
        QTest::newRow("config") << "kestrine://config/abc" << none;
        QTest::newRow("password") << "kestrine://password/abc" << none;
        QTest::newRow("file transfer upper case") << "kestrine://File-Transfer/42?password=p%20w&relay"
                                                  << std::optional<L>(L{"--file-transfer", "42", "--password", "p w", "--relay"});
        QTest::newRow("rdp short path") << "kestrine://rdp/" << none;
        QTest::newRow("connect all keys") << "kestrine://connect/77?key=k&password=pw&switch_uuid=u1&relay=0"
                                          << std::optional<L>(L{"--connect", "77?key=k", "--password", "pw",
                                                                "--switch_uuid", "u1", "--relay"});
        QTest::newRow("not a link") << "123456789" << none;
    }
    void links() {
        QFETCH(QString, link);
        QFETCH(std::optional<QStringList>, expected);
        QCOMPARE(urlLinkToCmdArgs(link), expected);
    }

    void options() {
        // The option after --connect becomes the id, --password takes the next argument, and
        // --relay sets forceRelay.
        const auto a = readRequestOptions({"--connect", "123456789", "--password", "pw", "--relay"});
        QCOMPARE(a.type, std::optional(UriLinkType::remoteDesktop));
        QCOMPARE(a.id, QString("123456789"));
        QCOMPARE(a.password, std::optional<QString>("pw"));
        QVERIFY(a.forceRelay);

        // The last kind wins; a value option standing last is skipped; unknown args ignored.
        const auto b = readRequestOptions({"x", "--rdp", "1", "--file-transfer", "2", "--password"});
        QCOMPARE(b.type, std::optional(UriLinkType::fileTransfer));
        QCOMPARE(b.id, QString("2"));
        QVERIFY(!b.password);
        QVERIFY(!b.forceRelay);

        // A kind with no id, or options with no kind, do not make a request.
        QVERIFY(!readRequestOptions({"--connect"}).isRequest());
        QVERIFY(!readRequestOptions({"--password", "x"}).isRequest());
    }

    void formatting_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nine") << "123456789" << "123 456 789";
        // Digits are grouped in threes from the right, so ten digits become 1 234 567 890.
        QTest::newRow("ten") << "1234567890" << "1 234 567 890";
        QTest::newRow("suffix /r") << "12345/r" << "12 345/r";
        // A trailing /r or \r is set aside and added back after the grouped digits.
        QTest::newRow("suffix backslash r") << "12345\\r" << "12 345\\r";
        QTest::newRow("three") << "123" << "123";
        // Blanks are removed before grouping: "1 2 3 4" becomes "1234", then "1 234".
        QTest::newRow("blanks") << "1 2 3 4" << "1 234";
        // Text holding letters is left exactly as it came.
        QTest::newRow("letters") << "ab c1 23" << "ab c1 23";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one char") << "r" << "r";
    }
    void formatting() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(formatID(input), expected);
        // Formatting never changes what trimID gives back.
        QCOMPARE(trimID(formatID(input)), trimID(input));
    }

    void controller() {
        IDTextEditingController c;
        QSignalSpy changed(&c, &IDTextEditingController::textChanged);
        c.setId("123456789");
        QCOMPARE(c.text(), QString("123 456 789"));
        QCOMPARE(c.id(), QString("123456789"));
        c.setId("123456789");
        // Setting the same id again emits no second textChanged.
        QCOMPARE(changed.count(), 1);  // an equal text is no change
    }

    // A text field bound to the controller shows its text and writes back what is typed.
    void boundField() {
        QLineEdit field;
        IDTextEditingController c;
        // The binding keeps the field and the controller in step in both directions.
        bindIdField(c, &field);
        c.setId("123456789");
        QCOMPARE(field.text(), QString("123 456 789"));
        QCOMPARE(c.id(), QString("123456789"));
        field.setText("9 87");
        // Typed text goes back through the controller, whose id() drops the blanks: "9 87" gives
        // "987".
        QCOMPARE(c.id(), QString("987"));
    }
};

QTEST_MAIN(TestUriLinks)
#include "test_uri_links.moc"
