// The API's records: strict reading (wrong kinds refused with the key named, never a crash),
// the user status rules, the device platform names and the login request's keys.
#include "models/account/api_payloads.h"
#include "models/account/trusted_device.h"
#include "log_capture.h"

#include <QJsonDocument>
#include <QtTest>
#include <limits>

namespace {
// A text that does not parse gives a null document, whose object() is empty, so bad test text
// reads as {}.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

class TestApiPayloads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Columns are the input text, the expected status as an int, and the number toJson writes
    // back.
    void userStatus_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("written");
        QTest::newRow("unverified") << R"({"name":"a","status":-1})" << int(UserStatus::kUnverified) << -1;
        // With no status, and with any number other than -1 or 0, the user reads as kNormal and is
        // written back as 1, so 7 does not survive a round trip.
        QTest::newRow("absent") << R"({"name":"a"})" << int(UserStatus::kNormal) << 1;
        QTest::newRow("disabled") << R"({"name":"a","status":0})" << int(UserStatus::kDisabled) << 0;
        QTest::newRow("other number") << R"({"name":"a","status":7})" << int(UserStatus::kNormal) << 1;
    }
    void userStatus() {
        QFETCH(QString, json);
        QFETCH(int, status);
        QFETCH(int, written);
        const UserPayload user = UserPayload::fromJson(obj(json.toUtf8()));
        QCOMPARE(int(user.status), status);
        // toJson writes the name and the status; toGroupCacheJson drops the status.
        QCOMPARE(user.toJson(), (QJsonObject{{"name", "a"}, {"status", written}}));
        QCOMPARE(user.toGroupCacheJson(), (QJsonObject{{"name", "a"}}));
    }

    // Only boolean true counts as admin. The text "true" and the number 1 give false and raise no
    // error, unlike the keys in refusals.
    void adminOnlyWhenTrue_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("admin");
        QTest::newRow("true") << R"({"is_admin":true})" << true;
        QTest::newRow("text true") << R"({"is_admin":"true"})" << false;
        QTest::newRow("one") << R"({"is_admin":1})" << false;
        QTest::newRow("absent") << R"({})" << false;
    }
    void adminOnlyWhenTrue() {
        QFETCH(QString, json);
        QFETCH(bool, admin);
        QCOMPARE(UserPayload::fromJson(obj(json.toUtf8())).isAdmin, admin);
    }

    // Every wrong kind is refused with a message that names the key; nothing crashes.
    void refusals_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("key");
        // Each row gives the record to parse, a single field of the wrong kind, and the key its
        // message must name.
        QTest::newRow("user name number") << "user" << R"({"name":5})" << "name";
        QTest::newRow("user email list") << "user" << R"({"email":[]})" << "email";
        QTest::newRow("user note object") << "user" << R"({"note":{}})" << "note";
        QTest::newRow("user status text") << "user" << R"({"status":"1"})" << "status";
        // 1.5 is a number but not a whole one, and it is refused just like the text "1".
        QTest::newRow("user status fraction") << "user" << R"({"status":1.5})" << "status";
        QTest::newRow("device id number") << "device" << R"({"id":1})" << "id";
        QTest::newRow("device status text") << "device" << R"({"status":"on"})" << "status";
        QTest::newRow("device user number") << "device" << R"({"user":3})" << "user";
        QTest::newRow("device user_name null") << "device" << R"({"user_name":null})" << "user_name";
        QTest::newRow("reply token number") << "reply" << R"({"access_token":12})" << "access_token";
        QTest::newRow("reply user text") << "reply" << R"({"user":"ada"})" << "user";
        // A bad field inside the nested user object names the inner key "name", not "user".
        QTest::newRow("reply user's name") << "reply" << R"({"user":{"name":false}})" << "name";
        QTest::newRow("reply tfa_type bool") << "reply" << R"({"tfa_type":true})" << "tfa_type";
    }
    void refusals() {
        QFETCH(QString, record);
        QFETCH(QString, json);
        QFETCH(QString, key);
        const QJsonObject o = obj(json.toUtf8());
        // The parsed results are thrown away, since only the throw matters; QFAIL runs only when
        // nothing threw.
        try {
            if (record == "user") UserPayload::fromJson(o);
            else if (record == "device") PeerPayload::fromJson(o);
            else LoginResponse::fromJson(o);
            QFAIL("accepted");
        } catch (const PayloadError& e) {
            // The key must appear in double quotes, e.g. "status"; the full text is printed when
            // the check fails.
            QVERIFY2(e.text().contains("\"" + key + "\""), qPrintable(e.text()));
        }
    }

    // Every optional field is filled when it is present, and the user's email is read from the
    // nested object.
    void loginResponseReadsEveryField() {
        const LoginResponse r = LoginResponse::fromJson(obj(
            R"({"access_token":"t","type":"email_check","tfa_type":"tfa_check","secret":"s","user":{"name":"ada","email":"a@b"}})"));
        QCOMPARE(r.accessToken, std::optional<QString>("t"));
        QCOMPARE(r.type, std::optional<QString>("email_check"));
        QCOMPARE(r.tfaType, std::optional<QString>("tfa_check"));
        QCOMPARE(r.secret, std::optional<QString>("s"));
        QVERIFY(r.user);
        QCOMPARE(r.user->email, QString("a@b"));
        // An empty object and an explicit null user both leave user unset.
        QVERIFY(!LoginResponse::fromJson({}).user);
        QVERIFY(!LoginResponse::fromJson(obj(R"({"user":null})")).user);
    }

    void platformNames_data() {
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("platform");  // empty: none
        // Case is ignored: "WINDOWS / 10.0" gives Windows.
        QTest::newRow("windows any case") << "WINDOWS / 10.0" << "Windows";
        QTest::newRow("bare macos") << "MacOS" << "Mac OS";
        QTest::newRow("android") << "android / 14" << "Android";
        // Linux is found anywhere in the text, while Windows has to come first: "server / windows"
        // gives none, and a distribution name alone gives none too.
        QTest::newRow("linux first") << "Linux / Debian 12" << "Linux";
        QTest::newRow("linux elsewhere") << "Debian GNU/LINUX 12" << "Linux";
        QTest::newRow("distribution only") << "Ubuntu / 24.04" << "";
        QTest::newRow("windows not first") << "server / windows" << "";
    }
    void platformNames() {
        QFETCH(QString, os);
        QFETCH(QString, platform);
        const auto got = platformFromOs(os);
        QCOMPARE(got.value_or(QString()), platform);
        // No OS in means no platform out.
        QVERIFY(!platformFromOs(std::nullopt));
    }

    // toPeer renames the fields: user_name becomes loginName, info's username becomes username,
    // info's os goes through platformFromOs into platform, and device_name becomes hostname;
    // status is left out.
    void peerRecord() {
        const PeerPayload p = PeerPayload::fromJson(
            obj(R"({"id":"123","user_name":"ada","status":1,"info":{"os":"windows / 11","username":"u","device_name":"pc"}})"));
        QCOMPARE(p.toPeer(), (QJsonObject{{"id", "123"}, {"loginName", "ada"}, {"username", "u"}, {"platform", "Windows"}, {"hostname", "pc"}}));
        // "info" that is not an object counts as empty.
        QCOMPARE(PeerPayload::fromJson(obj(R"({"info":"x"})")).info, QJsonObject());
    }

    void loginRequestKeys() {
        LoginRequest r;
        r.id = "1";
        r.uuid = "u";
        r.type = "email_code";
        r.verificationCode = "123456";
        r.secret = "s";
        r.deviceInfo = {{"os", "linux"}};
        // The keys come in a fixed order, and autoLogin is always written as true. Unset username
        // and password are left out.
        QCOMPARE(QString::fromUtf8(r.toJsonText()),
                 QString(R"({"id":"1","uuid":"u","autoLogin":true,"type":"email_code","verificationCode":"123456","secret":"s","deviceInfo":{"os":"linux"}})"));
        QVERIFY(!r.toJson().contains("password"));
        r.username = "ada";
        r.password = "pw";
        r.type = "account";
        r.verificationCode.reset();
        r.secret.reset();
        // Once set, username and password lead the text, before id.
        QVERIFY(QString::fromUtf8(r.toJsonText()).startsWith(R"({"username":"ada","password":"pw","id":"1")"));
    }

    void deviceInfoThatDoesNotDecode() {
        LogCapture log;
        // A text that is not JSON gives an empty object and exactly one log line with this prefix;
        // valid JSON passes through unchanged.
        QCOMPARE(decodeLoginDeviceInfo("not json"), QJsonObject());
        QCOMPARE(log.linesStartingWith("Failed to decode get device info: ").size(), 1);
        QCOMPARE(decodeLoginDeviceInfo(R"({"os":"x"})"), (QJsonObject{{"os", "x"}}));
    }

    void requestExceptionText() {
        const RequestException e(401, "Invalid token");
        // The text is "RequestException, statusCode: ", the code, ", error: ", then the message.
        QCOMPARE(e.text(), QString("RequestException, statusCode: 401, error: Invalid token"));
    }

    void trustedDevices() {
        const QList<TrustedDevice> list = TrustedDevice::parseList(
            R"([{"hwid":[1,2],"time":1000,"id":"a","name":"n","platform":"p"},
                {"hwid":[3],"time":5000,"id":"b","name":"n","platform":"p"},
                {"hwid":[4],"time":"late","id":"c","name":"n","platform":"p"},
                {"hwid":[5],"time":9000,"id":"d","name":"n","platform":"p"}])");
        // The broken third entry ends the list; the rest is newest first.
        QCOMPARE(list.size(), 2);
        // b (time 5000) comes before a (time 1000), and d, after the broken entry, is dropped.
        QCOMPARE(list.at(0).id, QString("b"));
        // The hwid array [1,2] becomes the two bytes 1 and 2.
        QCOMPARE(list.at(1).hwid, QByteArray("\x01\x02", 2));
        // A JSON object instead of an array, and an empty text, both give an empty list.
        QVERIFY(TrustedDevice::parseList("{}").isEmpty());
        QVERIFY(TrustedDevice::parseList("").isEmpty());
    }

    // A time no 64-bit integer holds (converting it was undefined) fails its entry like any
    // other wrong kind; the days left of an extreme time stay a count.
    void trustedDeviceTimesOutOfRange_data() {
        QTest::addColumn<QString>("time");
        // 2^63 is one past the qint64 maximum. 2^53 + 2 fits in a qint64 yet is still expected to
        // fail its entry, so the accepted range stops at or below it.
        QTest::newRow("1e300") << "1e300";
        QTest::newRow("-1e300") << "-1e300";
        QTest::newRow("2^63") << "9223372036854775808";
        QTest::newRow("2^53 + 2") << "9007199254740994";
    }
    void trustedDeviceTimesOutOfRange() {
        QFETCH(QString, time);
        const QList<TrustedDevice> list = TrustedDevice::parseList(
            QStringLiteral(R"([{"hwid":[1],"time":5,"id":"a","name":"n","platform":"p"},
                               {"hwid":[2],"time":%1,"id":"b","name":"n","platform":"p"}])").arg(time));
        // Only a is kept: the broken second entry ends the list.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().id, QString("a"));
        TrustedDevice d;
        // 9,007,199,254,740,992 is 2^53. Measured from the qint64 minimum, the gap 2^63 + 2^53 is
        // past the qint64 range, yet the days left must come out as a positive number.
        d.time = 9'007'199'254'740'992;
        QVERIFY(d.daysRemaining(std::numeric_limits<qint64>::min()).toLongLong() > 0);
        // The mirror case: time -2^53 seen from the qint64 maximum is far in the past and gives
        // "0".
        d.time = -9'007'199'254'740'992;
        QCOMPARE(d.daysRemaining(std::numeric_limits<qint64>::max()), QString("0"));
    }

    void daysRemaining_data() {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("days");
        // One day is 86,400,000 ms.
        const qint64 day = 86'400'000;
        QTest::newRow("100 days") << 100 * day << "0";
        // The rows fit a 90-day window counted in whole days rounded up: 90 days less a minute
        // shows 90, 13 hours left (89 days 11 hours ago) shows 1, and 100 days ago shows 0.
        QTest::newRow("a minute") << qint64(60'000) << "90";
        QTest::newRow("89 days 11 hours") << 89 * day + 11 * 3'600'000 << "1";
    }
    void daysRemaining() {
        QFETCH(qint64, agoMs);
        QFETCH(QString, days);
        // A fixed now keeps the result independent of the clock.
        const qint64 now = 1'800'000'000'000;
        TrustedDevice d;
        d.time = now - agoMs;
        QCOMPARE(d.daysRemaining(now), days);
    }
};

QTEST_GUILESS_MAIN(TestApiPayloads)
#include "test_api_payloads.moc"
