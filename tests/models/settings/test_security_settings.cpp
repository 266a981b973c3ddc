// The rules behind the Security and Network tabs, without widgets: whitelist entries read by the
// address parser, the number fields, the PIN check and its growing delay on a manual clock, the
// two-factor secret of a link, the selection of trusted devices, and the server configuration
// text with damaged, truncated, oversized and extended inputs.
#include "foundation/clock.h"
#include "models/settings/security_settings.h"
#include "models/settings/server_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>

namespace {
// Works on a copy taken by value and reverses its characters. ServerConfig::encode stores its
// base64 back to front, so this turns an encoded text into plain base64 and back.
QString reversedText(QString s) {
    std::reverse(s.begin(), s.end());
    return s;
}
}  // namespace

class TestSecuritySettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The valid rows fix the rules. IPv4 parts are decimal with no leading zero, and prefixes run
    // from /1 to /32. IPv6 groups have at most four hex digits with at most one "::" gap, and
    // prefixes run from /1 to /128. A prefix with a leading zero, a zone suffix, any dotted IPv4
    // tail and a host name are all refused.
    void whitelistEntries_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ipv4") << "192.168.1.10" << true;
        QTest::newRow("ipv4 zero") << "0.0.0.0" << true;
        QTest::newRow("ipv4 /8") << "10.0.0.0/8" << true;
        QTest::newRow("ipv4 /32") << "10.1.2.3/32" << true;
        QTest::newRow("ipv6 full") << "2001:0db8:0000:0000:0000:ff00:0042:8329" << true;
        QTest::newRow("ipv6 short /64") << "2001:db8::/64" << true;
        QTest::newRow("ipv6 loopback") << "::1" << true;
        QTest::newRow("ipv6 /128") << "fe80::1/128" << true;
        // Seven groups plus one "::" make eight groups, because the gap must stand for at least
        // one zero group. The nine-group row below is refused.
        QTest::newRow("ipv6 all groups, one gap") << "1:2:3:4:5:6:7::" << true;
        QTest::newRow("ipv4 part 256") << "10.0.0.256" << false;
        QTest::newRow("ipv4 leading zero") << "10.01.0.1" << false;
        QTest::newRow("ipv4 /33") << "10.0.0.0/33" << false;
        QTest::newRow("ipv4 /0") << "10.0.0.0/0" << false;
        QTest::newRow("ipv4 prefix leading zero") << "10.0.0.0/08" << false;
        QTest::newRow("ipv4 three parts") << "10.0.1" << false;
        QTest::newRow("ipv4 hex") << "0x7f.0.0.1" << false;
        QTest::newRow("ipv6 /129") << "2001:db8::/129" << false;
        QTest::newRow("ipv6 two gaps") << "1::2::3" << false;
        QTest::newRow("ipv6 run of hex") << "12345678::" << false;
        QTest::newRow("ipv6 nine groups") << "1:2:3:4:5:6:7:8:9" << false;
        QTest::newRow("ipv6 ipv4 tail out of range") << "::ffff:192.168.1.300" << false;
        QTest::newRow("ipv6 scope") << "fe80::1%eth0" << false;
        // A well-formed mapped address is refused too, so any dotted tail fails inside an IPv6
        // entry, whatever its numbers.
        QTest::newRow("ipv6 mapped ipv4") << "::ffff:1.2.3.4" << false;
        QTest::newRow("ipv6 ipv4 tail /120") << "64:ff9b::192.0.2.33/120" << false;
        QTest::newRow("ipv6 five digits") << "2001:db8::12345" << false;
        QTest::newRow("name") << "example.com" << false;
        QTest::newRow("empty prefix") << "10.0.0.1/" << false;
        // The first character is a fullwidth digit. Refusing it shows that only ASCII digits count
        // as digits.
        QTest::newRow("unicode digits") << QString::fromUtf8("１.2.3.4") << false;
        QTest::newRow("word") << "abc" << false;
    }
    void whitelistEntries() {
        QFETCH(QString, entry);
        QFETCH(bool, valid);
        // isWhitelistEntry judges one entry that is already split. Splitting and joining belong to
        // parseWhitelist, tested next.
        QCOMPARE(isWhitelistEntry(entry), valid);
    }

    void whitelistTextIsSplitAndJoined() {
        // Commas, semicolons, newlines and spaces all separate entries, and runs of them leave no
        // empty entries. The value joins the entries with bare commas, in input order.
        WhitelistParse p = parseWhitelist(" 10.0.0.0/8, 192.168.1.2;2001:db8::/64\n\n fe80::1 ");
        QVERIFY(p.ok());
        QCOMPARE(p.value, QString("10.0.0.0/8,192.168.1.2,2001:db8::/64,fe80::1"));
        // Any white space separates: no-break, ideographic and line separators, a byte-order mark.
        p = parseWhitelist(QString::fromUtf8("10.0.0.1\u00a010.0.0.2\u300010.0.0.3\u2028::1\ufeff10.0.0.4"));
        QVERIFY2(p.ok(), qPrintable(p.invalid));
        QCOMPARE(p.value, QString("10.0.0.1,10.0.0.2,10.0.0.3,::1,10.0.0.4"));
        p = parseWhitelist("10.0.0.1, 10.0.0.300, junk");
        QCOMPARE(p.invalid, QString("10.0.0.300"));
        // Text made only of blanks is a valid empty list, not an error. The empty string below
        // likewise gives an empty value.
        QVERIFY(parseWhitelist("  \n ").ok());
        QCOMPARE(parseWhitelist("").value, QString());
        QCOMPARE(whitelistEditorText(",", ","), QString());
        QCOMPARE(whitelistEditorText("1.2.3.4,::1", ""), QString("1.2.3.4\n::1"));
    }

    void portNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // An empty field counts as a valid port. 0 and 65535 are the accepted ends of the range.
        for (const char* ok : {"", "0", "9", "10", "21118", "65535"}) QTest::newRow(ok) << ok << true;
        // Leading zeros ("08", "00"), signs, decimals, blanks and anything above 65535 are
        // refused. That includes six digits, whose value cannot fit.
        for (const char* bad : {"65536", "08", "00", "-1", "1.5", " 1", "99999", "123456"}) QTest::newRow(bad) << bad << false;
    }
    void portNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isPortNumberText(text), valid);
    }

    void pinComparison() {
        QVERIFY(pinMatches("1234", "1234"));
        // Blanks around the second argument are ignored before comparing.
        QVERIFY(pinMatches("1234", " 1234 "));
        QVERIFY(!pinMatches("1234", "1235"));
        // Only whole matches count: a longer or shorter entry fails even if it shares a prefix.
        QVERIFY(!pinMatches("1234", "12345"));
        QVERIFY(!pinMatches("1234", "123"));
        QVERIFY(!pinMatches("", ""));  // no PIN never unlocks through the prompt
    }

    void failedPinsMakeTheNextTryWait() {
        // The guard reads time only from this clock, which moves only on advance(). Each wait can
        // therefore be stepped past exactly.
        ManualClock clock;
        PinAttemptGuard guard(&clock);
        // attempt() gives false for a wrong PIN, true for the right one, and nullopt when it
        // refuses to try because a wait is running.
        QCOMPARE(guard.attempt("2468", "0000"), std::optional<bool>(false));
        QCOMPARE(guard.waitMs(), 1000);
        // While the wait runs no try is taken, not even the right one.
        QCOMPARE(guard.attempt("2468", "2468"), std::nullopt);
        // The refused try does not count as a failure, so the count stays at 1.
        QCOMPARE(guard.failures(), 1);
        clock.advance(1000);
        QCOMPARE(guard.attempt("2468", "1111"), std::optional<bool>(false));
        // Each further failure doubles the wait: the second failure waits 2000 ms and the third
        // 4000 ms.
        QCOMPARE(guard.waitMs(), 2000);
        clock.advance(2000);
        QCOMPARE(guard.attempt("2468", "1111"), std::optional<bool>(false));
        QCOMPARE(guard.waitMs(), 4000);
        QList<qint64> delays;
        for (int n = 1; n <= 8; ++n) delays << PinAttemptGuard::delayAfter(n);
        // delayAfter(n) is 1000·2^(n−1), capped at 30000. At n = 6 the doubling would reach 32000,
        // so 30000 is given from there on.
        QCOMPARE(delays, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
        clock.advance(4000);
        // The right PIN, once the 4000 ms wait is over, clears both the failure count and the
        // wait.
        QCOMPARE(guard.attempt("2468", "2468"), std::optional<bool>(true));
        QCOMPARE(guard.failures(), 0);
        QCOMPARE(guard.waitMs(), 0);
    }

    void twoFactorSecret() {
        // The secret is read from the query parameter named secret, wherever it stands. Without
        // that parameter the result is nullopt.
        QCOMPARE(twoFactorSecretOf("otpauth://totp/A:1?secret=JBSWY3DP&issuer=A"), std::optional<QString>("JBSWY3DP"));
        QCOMPARE(twoFactorSecretOf("otpauth://totp/A:1?issuer=A&secret=XYZ"), std::optional<QString>("XYZ"));
        QCOMPARE(twoFactorSecretOf("otpauth://totp/A:1?issuer=A"), std::nullopt);
    }

    void trustedDeviceSelection() {
        // Each device's hwid is two copies of the byte b, which makes every hwid distinct and easy
        // to spot in the JSON.
        auto device = [](char b, const char* id) {
            TrustedDevice d;
            d.hwid = QByteArray(2, b);
            d.id = id;
            return d;
        };
        // char(200) is a byte above 127. removalJson must write it as 200, not as a negative
        // number.
        TrustedDeviceSelection s({device(1, "a"), device(2, "b"), device(char(200), "c")});
        s.setAllSelected(true);
        QVERIFY(s.allSelected());
        s.setSelected(QByteArray(2, 2), false);
        QVERIFY(!s.allSelected());
        s.setSelected(QByteArray(2, 1), true);  // moves to the end, once
        // Selecting a again after b was dropped puts it behind c with no duplicate, so the order
        // is c, a.
        QCOMPARE(s.selection(), (QList<QByteArray>{QByteArray(2, char(200)), QByteArray(2, 1)}));
        // The removal text is a JSON array of hwids, each hwid an array of its byte values, in
        // selection order.
        QCOMPARE(s.removalJson(), QString("[[200,200],[1,1]]"));
        // Removing drops every selected device and empties the selection, leaving only b.
        s.removeSelected();
        QCOMPARE(s.devices().size(), 1);
        QCOMPARE(s.devices().first().id, QString("b"));
        QVERIFY(s.selection().isEmpty());
        s.setAllSelected(false);
        QVERIFY(!s.allSelected());
    }

    // ---- server configuration text ----

    void exportedTextReadsBack() {
        // The blanks around host and key must not reach the encoded JSON, as the expected text
        // below shows.
        const ServerConfig config(" id.example.com:21116 ", "relay.example.com", "https://api.example.com", " KEY+/= ");
        const QString text = config.encode();
        // Decodes by hand (reverse, base64, UTF-8) to pin the exact format: a JSON object with
        // host, relay, api and key, in that order.
        const QString json = QString::fromUtf8(QByteArray::fromBase64(reversedText(text).toLatin1()));
        const QString expected =
            QStringLiteral("{\"host\":\"id.example.com:21116\",\"relay\":\"relay.example.com\",\"api\":\"https://api.example.com\",\"key\":\"KEY+/=\"}");
        QCOMPARE(json, expected);
        // decode() on the encoded text gives back a config equal to the one that was encoded.
        QCOMPARE(ServerConfig::decode(text), std::optional<ServerConfig>(config));
        // Padding of the base64 text comes first once reversed.
        const ServerConfig padded("a", "", "", "");
        // The JSON for host "a" alone gives base64 that ends in '=' padding, so after reversing
        // the text starts with '='. decode must still read it.
        QVERIFY(padded.encode().startsWith('='));
        QCOMPARE(ServerConfig::decode(padded.encode())->idServer, QString("a"));
    }

    void readableTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("key");
        // Plain JSON is accepted as it is, without the reverse and base64 step.
        QTest::newRow("plain json") << R"({"host":"h","relay":"r","api":"http://a","key":"k"})" << "h" << "k";
        // Unknown members, whatever their type, are skipped.
        QTest::newRow("extra members") << R"({"host":"h","x":[1,{"y":2}],"key":"k","z":null})" << "h" << "k";
        // A null key reads as an empty string, as do relay and api when they are missing.
        QTest::newRow("null and missing") << R"({"host":"h","key":null})" << "h" << "";
        auto reversed = [](QByteArray base64) {
            std::reverse(base64.begin(), base64.end());
            return QString::fromLatin1(base64);
        };
        // The same JSON is fed in three base64 forms: the URL-safe alphabet, no trailing '=', and
        // a trailing newline. decode accepts each of them.
        const QByteArray json = R"({"host":"h?>>","key":"k"})";
        QTest::newRow("url alphabet") << reversed(json.toBase64(QByteArray::Base64UrlEncoding)) << "h?>>" << "k";
        QTest::newRow("no padding") << reversed(json.toBase64(QByteArray::OmitTrailingEquals)) << "h?>>" << "k";
        QTest::newRow("trailing newline") << reversed(json.toBase64()) + "\n" << "h?>>" << "k";
    }
    void readableTexts() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(QString, key);
        QString error;
        const std::optional<ServerConfig> config = ServerConfig::decode(text, &error);
        // If decoding fails, decode's error text is shown in the failure message.
        QVERIFY2(config, qPrintable(error));
        QCOMPARE(config->idServer, host);
        QCOMPARE(config->key, key);
    }

    void refusedTexts_data() {
        QTest::addColumn<QString>("text");
        // A valid encoded text that the rows below cut or damage.
        const QString good = ServerConfig("id.example.com", "r", "https://a", "k").encode();
        QTest::newRow("empty") << "";
        // Just over half of the reversed text remains, which is no longer a whole base64 text.
        QTest::newRow("truncated") << good.left(good.size() / 2 + 1);
        // The first three characters of the reversed text are dropped.
        QTest::newRow("one character cut") << good.mid(3);
        // Three characters in the middle are replaced with '!', which is outside every base64
        // alphabet.
        QTest::newRow("damaged") << QString(good).replace(5, 3, "!!!");
        QTest::newRow("json list") << "[1,2]";
        QTest::newRow("json text") << "\"host\"";
        QTest::newRow("host a number") << R"({"host":12,"key":"k"})";
        QTest::newRow("key an object") << R"({"host":"h","key":{}})";
        // Well-formed reversed base64 whose JSON is a list, not an object.
        QTest::newRow("base64 of a list") << reversedText(QString::fromLatin1(QByteArray("[1]").toBase64()));
        QTest::newRow("bad utf-8") << [] {
            // The bytes 0xFF and 0xFE are not valid UTF-8, so decoding must refuse them rather
            // than replace them.
            QString s = QString::fromLatin1(QByteArray("{\"host\":\"\xff\xfe\"}").toBase64());
            std::reverse(s.begin(), s.end());
            return s;
        }();
        // The JSON is well formed but longer than kMaxTextLength once the wrapper is added, so it
        // is refused on length alone.
        QTest::newRow("oversized") << "{\"host\":\"" + QString(ServerConfig::kMaxTextLength, 'a') + "\"}";
        // Non-ASCII characters can be neither base64 nor reversed base64.
        QTest::newRow("non-ascii") << QString::fromUtf8("=QÄÖ");
    }
    void refusedTexts() {
        QFETCH(QString, text);
        QString error;
        QCOMPARE(ServerConfig::decode(text, &error), std::nullopt);
        // Every refusal also fills in the error text.
        QVERIFY(!error.isEmpty());
    }

    void serverAddressNormalisation() {
        // Blanks are trimmed and one trailing slash is dropped.
        QCOMPARE(normalizeServerAddress(" host:21116/ "), QString("host:21116"));
        // Only one slash goes, so "//" at the end leaves "/".
        QCOMPARE(normalizeServerAddress("https://api.example.com//"), QString("https://api.example.com/"));
        // Blank input gives an empty string.
        QCOMPARE(normalizeServerAddress("  "), QString());
    }
};

QTEST_GUILESS_MAIN(TestSecuritySettings)
#include "test_security_settings.moc"
