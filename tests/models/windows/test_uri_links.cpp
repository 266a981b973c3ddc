#include "foundation/redact.h"
#include "foundation/secret_args.h"
#include "models/windows/uri_links.h"

#include <QSignalSpy>

#include <QtTest>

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
        QTest::newRow("two-char authority") << "kestrine://12" << none;
        QTest::newRow("three-char authority") << "kestrine://123" << std::optional<L>(L{"--connect", "123"});
        QTest::newRow("bare id /r") << "kestrine://123456/r" << std::optional<L>(L{"--connect", "123456/r"});
        QTest::newRow("bare id /r@") << "kestrine://123456/r@server.example"
                                     << std::optional<L>(L{"--connect", "123456/r@server.example"});
        QTest::newRow("bare id other path") << "kestrine://123456/abc" << none;
        QTest::newRow("connection new") << "kestrine://connection/new/987654321"
                                        << std::optional<L>(L{"--connect", "987654321"});
        QTest::newRow("connection other") << "kestrine://connection/old/1" << none;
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
        // The whole authority is the peer, user info and port included.
        QTest::newRow("user info") << "kestrine://123456789@host.example"
                                   << std::optional<L>(L{"--connect", "123456789@host.example"});
        QTest::newRow("port") << "kestrine://123456789:21118" << std::optional<L>(L{"--connect", "123456789:21118"});
        QTest::newRow("user info before a kind") << "kestrine://user@connect/77" << none;
        QTest::newRow("port after a kind") << "kestrine://connect:80/77" << none;
        QTest::newRow("host lower case, user info as written") << "kestrine://Ab@Host.Example:7"
                                                               << std::optional<L>(L{"--connect", "Ab@host.example:7"});
        // What no URI holds is no link.
        QTest::newRow("port not a number") << "kestrine://123456789:21x18" << none;
        QTest::newRow("two @") << "kestrine://a@b@123456789" << none;
        QTest::newRow("blank in the authority") << "kestrine://123 456 789" << none;
        QTest::newRow("backslash in the authority") << "kestrine://123\\456" << none;
        QTest::newRow("unclosed bracket") << "kestrine://[::1" << none;
        QTest::newRow("bad percent escape") << "kestrine://12%G3" << none;
        QTest::newRow("escaped separator") << "kestrine://123%2F456" << none;
    }
    void links() {
        QFETCH(QString, link);
        QFETCH(std::optional<QStringList>, expected);
        QCOMPARE(urlLinkToCmdArgs(link), expected);
    }

    void options() {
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

        QVERIFY(!readRequestOptions({"--connect"}).isRequest());
        QVERIFY(!readRequestOptions({"--password", "x"}).isRequest());
    }

    void redactedLinks_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("logged");
        QTest::newRow("password after a comma") << "kestrine://connect/77?password=ab,cd&relay"
                                                << "kestrine://connect/77?password=***&relay=";
        QTest::newRow("password after a semicolon") << "kestrine://connect/77?password=ab;cd" << "kestrine://connect/77?password=***";
        QTest::newRow("password after a blank") << "kestrine://connect/77?password=ab cd" << "kestrine://connect/77?password=***";
        QTest::newRow("percent-encoded key") << "kestrine://connect/77?pass%77ord=abcd" << "kestrine://connect/77?password=***";
        QTest::newRow("switch uuid") << "kestrine://connect/77?switch_uuid=u-1" << "kestrine://connect/77?switch_uuid=***";
        QTest::newRow("another scheme") << "other://x/y?password=abcd&a=b" << "other://x/y?password=***&a=b";
        QTest::newRow("password in the user info") << "kestrine://bob:abcd@host" << "kestrine://bob:***@host";
        QTest::newRow("fragment left out") << "kestrine://connect/77#password=abcd" << "kestrine://connect/77";
        QTest::newRow("harmless values readable") << "kestrine://connect/77?key=k1&relay=1" << "kestrine://connect/77?key=k1&relay=1";
        QTest::newRow("bare id") << "kestrine://123456789" << "kestrine://123456789";
        QTest::newRow("not a link") << "pass word=abcd" << "(not a link: a text of 14 bytes)";
    }
    void redactedLinks() {
        QFETCH(QString, link);
        QFETCH(QString, logged);
        const QString got = redactedLink(link);
        QCOMPARE(got, logged);
        QVERIFY(!got.contains(QStringLiteral("abcd")) && !got.contains(QStringLiteral("ab,")));
        // What the parser reads as password is what the log masks.
        if (const auto args = urlLinkToCmdArgs(link); args && readRequestOptions(*args).password)
            QVERIFY(!got.contains(*readRequestOptions(*args).password));
    }

    // A link inside a free text (a logged line, a method's argument): whatever the link reader
    // would read as a secret from there on is masked.
    void linksInFreeTextAreMaskedAsTheReaderReadsThem_data() {
        QTest::addColumn<QString>("link");
        QTest::newRow("blank in the value") << "kestrine://connect/77?password=p sec";
        QTest::newRow("comma first") << "kestrine://connect/77?password=,y=0";
        QTest::newRow("semicolon") << "kestrine://connect/77?relay&password=a;b c";
        QTest::newRow("encoded key") << "kestrine://connect/77?pass%77ord=a b";
        QTest::newRow("switch uuid") << "kestrine://connect/77?switch_uuid=u 1,2";
        QTest::newRow("bare id") << "kestrine://123456789?password=x y";
    }
    void linksInFreeTextAreMaskedAsTheReaderReadsThem() {
        QFETCH(QString, link);
        const RequestOptions read = readRequestOptions(*urlLinkToCmdArgs(link));
        const QString secret = read.password ? *read.password : *read.switchUuid;
        QVERIFY(!secret.isEmpty());
        for (const QString& text : {link, QStringLiteral("[Main] handle ") + link, QStringLiteral("{\"url\":\"%1\"}").arg(link)}) {
            const QString logged = redact::text(text);
            QVERIFY2(!logged.contains(secret), qPrintable(logged));
            // Nothing of the value survives either, not even its tail.
            for (const QString& piece : secret.split(QRegularExpression("[ ,;]"), Qt::SkipEmptyParts))
                QVERIFY2(!logged.mid(logged.indexOf("://")).contains("=" + piece) && !logged.endsWith(piece), qPrintable(logged));
        }
    }

    void redactedArgs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("logged");
        QTest::newRow("plain") << QStringList{"--connect", "1", "--password", "pw", "--pin=1234"}
                               << QStringList{"--connect", "1", "--password", "***", "--pin=***"};
        QTest::newRow("a flag before --password") << QStringList{"--file-transfer", "--password", "--password", "pw"}
                                                  << QStringList{"--file-transfer", "--password", "--password", "***"};
        QTest::newRow("an option right after --password")
            << QStringList{"--play", "--password", "--play", "x"} << QStringList{"--play", "--password", "***", "x"};
        QTest::newRow("password taken as the peer id") << QStringList{"--connect", "--password", "pw"}
                                                       << QStringList{"--connect", "--password", "***"};
        QTest::newRow("option as the password") << QStringList{"--password", "--relay", "x"}
                                                << QStringList{"--password", "***", "x"};
        QTest::newRow("secret-looking option as the password") << QStringList{"--password", "--pin-2024"}
                                                               << QStringList{"--password", "***"};
        QTest::newRow("secret option as the password, its value after it")
            << QStringList{"--password", "--pin", "1234", "x"} << QStringList{"--password", "***", "***", "x"};
        QTest::newRow("switch uuid") << QStringList{"--switch_uuid", "u1", "--relay"} << QStringList{"--switch_uuid", "***", "--relay"};
        QTest::newRow("link inside") << QStringList{"kestrine://connect/77?password=ab,cd"}
                                     << QStringList{"kestrine://connect/77?password=***"};
        QTest::newRow("harmless") << QStringList{"--cm", "--connect", "123456789", "--relay"}
                                  << QStringList{"--cm", "--connect", "123456789", "--relay"};
        QTest::newRow("password standing last") << QStringList{"--connect", "1", "--password"}
                                                << QStringList{"--connect", "1", "--password"};
    }
    void redactedArgs() {
        QFETCH(QStringList, args);
        QFETCH(QStringList, logged);
        QCOMPARE(redactedRequestArgs(args), logged);
        if (const auto password = readRequestOptions(args).password) QVERIFY(!redactedRequestArgs(args).contains(*password));
        // The programs without Qt (the Windows runner's plain view) mask lists the same way.
        std::vector<std::string> plain;
        for (const QString& arg : args) plain.push_back(arg.toStdString());
        QStringList masked;
        for (const std::string& arg : kestrine_secrets::maskedArgs(plain)) masked << QString::fromStdString(arg);
        QCOMPARE(masked, logged);
    }

    void formatting_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nine") << "123456789" << "123 456 789";
        QTest::newRow("ten") << "1234567890" << "1 234 567 890";
        QTest::newRow("suffix /r") << "12345/r" << "12 345/r";
        QTest::newRow("suffix backslash r") << "12345\\r" << "12 345\\r";
        QTest::newRow("three") << "123" << "123";
        QTest::newRow("blanks") << "1 2 3 4" << "1 234";
        QTest::newRow("letters") << "ab c1 23" << "ab c1 23";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("one char") << "r" << "r";
        QTest::newRow("signed") << "+123456" << "+ 123 456";
        QTest::newRow("sign alone") << "-" << "-";
        QTest::newRow("sign inside") << "12-34" << "12-34";
        QTest::newRow("digits of another script") << QString::fromUtf8("\u0661\u0662\u0663\u0664") << QString::fromUtf8("\u0661\u0662\u0663\u0664");
    }
    void formatting() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(formatID(input), expected);
        QCOMPARE(trimID(formatID(input)), trimID(input));
    }

    void controller() {
        IDTextEditingController c;
        QSignalSpy changed(&c, &IDTextEditingController::textChanged);
        c.setId("123456789");
        QCOMPARE(c.text(), QString("123 456 789"));
        QCOMPARE(c.id(), QString("123456789"));
        c.setId("123456789");
        QCOMPARE(changed.count(), 1);  // an equal text is no change
    }
};

QTEST_MAIN(TestUriLinks)
#include "test_uri_links.moc"
