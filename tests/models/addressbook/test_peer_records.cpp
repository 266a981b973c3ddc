// The peer record and its JSON forms, the peer-tab state read from stored options, and the
// readers of address-book and group replies and caches.
#include "bridge/scripted_kestrine.h"
#include "foundation/window_context.h"
#include "models/addressbook/api_replies.h"
#include "models/addressbook/peer.h"
#include "models/addressbook/peer_tab_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {
// Checks, one rule per data row, how Peer is read from JSON and written back in its several forms.
// It checks how PeerTabModel builds the shown tab order and the current tab from stored UI options
// and the account flags. It also checks how address-book replies, paged replies and the
// address-book cache are read, and which error text each failure gives. This helper turns a JSON
// literal into an object, and text that does not parse gives an empty object.
QJsonObject obj(const char* text) { return QJsonDocument::fromJson(text).object(); }
}  // namespace

class TestPeerRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void peerReadingRule_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("relay");
        QTest::addColumn<int>("tags");
        // A boolean true does not set forceAlwaysRelay; only the text "true" does, as the next row
        // shows.
        QTest::newRow("relay as boolean") << QByteArray(R"({"id":"123","forceAlwaysRelay":true})") << true << false << 0;
        QTest::newRow("relay as text") << QByteArray(R"({"id":"123","forceAlwaysRelay":"true"})") << true << true << 0;
        // A numeric id makes fromJson throw PayloadError, which the test reads as ok false.
        QTest::newRow("numeric id") << QByteArray(R"({"id":123})") << false << false << 0;
        QTest::newRow("null tags") << QByteArray(R"({"id":"1","tags":null,"alias":null})") << true << false << 0;
        // null tags or alias count as absent, and a tag list counts every element, so ["a",2]
        // gives 2.
        QTest::newRow("tags") << QByteArray(R"({"id":"1","tags":["a",2]})") << true << false << 2;
        // Tags given as a string, and same_server given as text, both throw, while unknown keys
        // such as extra are ignored.
        QTest::newRow("tags not a list") << QByteArray(R"({"id":"1","tags":"a"})") << false << false << 0;
        QTest::newRow("same_server text") << QByteArray(R"({"id":"1","same_server":"yes"})") << false << false << 0;
        QTest::newRow("unknown keys") << QByteArray(R"({"id":"1","extra":{}})") << true << false << 0;
    }
    void peerReadingRule() {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(bool, relay);
        QFETCH(int, tags);
        try {
            const Peer p = Peer::fromJson(QJsonDocument::fromJson(json).object());
            QVERIFY(ok);
            QCOMPARE(p.forceAlwaysRelay, relay);
            QCOMPARE(p.tags.size(), tags);
        } catch (const PayloadError&) {
            QVERIFY(!ok);
        }
    }

    void peerForms() {
        const Peer p = Peer::fromJson(obj(R"({"id":"9","hash":"h","password":"pw","loginName":"ln","same_server":true,
                                               "forceAlwaysRelay":"true","tags":["t"]})"));
        const QJsonObject full = p.toJson();
        // toJson always writes 13 keys, keeps forceAlwaysRelay as text, and reads back to an equal
        // object.
        QCOMPARE(full.size(), 13);
        QCOMPARE(full.value("loginName").toString(), QString("ln"));
        QCOMPARE(full.value("forceAlwaysRelay").toString(), QString("true"));
        QCOMPARE(full.value("same_server").toBool(), true);
        QCOMPARE(Peer::fromJson(full).toJson(), full);
        // The custom form has 6 keys, or 7 when the argument is true, and neither form contains
        // the password.
        QCOMPARE(p.toCustomJson(false).size(), 6);
        QCOMPARE(p.toCustomJson(true).size(), 7);
        QVERIFY(!p.toCustomJson(true).contains("password"));
        // The group-cache form stores the login name under login_name instead of loginName.
        QCOMPARE(p.toGroupCacheJson().value("login_name").toString(), QString("ln"));
        // A default Peer writes same_server as JSON null, not false.
        QCOMPARE(Peer{}.toJson().value("same_server"), QJsonValue(QJsonValue::Null));
    }

    void peerTabState_data() {
        QTest::addColumn<QString>("visible");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("index");
        QTest::addColumn<bool>("accountDisabled");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<int>("current");
        // Five tabs, 0 to 4. A stored order is used only if it is a list of the five distinct
        // whole numbers; any other order, whether repeated, short, text, huge or a fraction, falls
        // back to 0 to 4.
        QTest::newRow("defaults") << "" << "" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("reversed") << "" << "[4,3,2,1,0]" << "2" << false << QList<int>{4, 3, 2, 1, 0} << 2;
        QTest::newRow("repeated order") << "" << "[0,1,2,3,3]" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("short order") << "" << "[0,1,2]" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("text in order") << "" << R"(["0",1,2,3,4])" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("huge number in order") << "" << "[1e300,1,2,3,4]" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("fraction in order") << "" << "[0.5,1,2,3,4]" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        // Only false hides a tab, so the text "x" at position 2 still leaves tab 2 shown.
        QTest::newRow("one hidden") << R"([true,false,"x",true,true])" << "" << "1" << false << QList<int>{0, 2, 3, 4} << 0;
        // A stored index outside 0 to 4, or one that is not a number, falls back to tab 0.
        QTest::newRow("index 7") << "" << "" << "7" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("index -1") << "" << "" << "-1" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        QTest::newRow("index text") << "" << "" << "two" << false << QList<int>{0, 1, 2, 3, 4} << 0;
        // With the account disabled, tabs 3 and 4 drop out of [3,4,1,0,2], leaving 1,0,2; the
        // stored index 3 is hidden, so the current tab becomes 1, the first tab shown.
        QTest::newRow("account disabled") << "" << "[3,4,1,0,2]" << "3" << true << QList<int>{1, 0, 2} << 1;
        // When every tab is hidden, nothing is shown and the stored index 3 is kept as it is.
        QTest::newRow("all hidden") << "[false,false,false,false,false]" << "" << "3" << false << QList<int>{} << 3;
        // Unparsable visible and order text both fall back to the defaults.
        QTest::newRow("broken json") << "[tr" << "{" << "" << false << QList<int>{0, 1, 2, 3, 4} << 0;
    }
    void peerTabState() {
        QFETCH(QString, visible);
        QFETCH(QString, order);
        QFETCH(QString, index);
        QFETCH(bool, accountDisabled);
        QFETCH(QList<int>, shown);
        QFETCH(int, current);
        ScriptedKestrine core;
        // Answers get_local_ui_option by key, and any key other than the two names gets the stored
        // index.
        core.script("get_local_ui_option", [&](const QVariantList& a) -> QVariant {
            const QString key = a.value(0).toString();
            return key == "peer-tab-visible" ? visible : key == "peer-tab-order" ? order : index;
        });
        core.script("is_disable_account", accountDisabled);
        core.script("is_disable_ab", false);
        core.script("is_disable_group_panel", false);
        WindowContext ctx;
        ctx.setCore(&core);
        PeerTabModel model(&ctx);
        QCOMPARE(model.visibleEnabledOrderedIndexs(), shown);
        QCOMPARE(model.currentTab(), current);
    }

    void shiftNotifiesOnlyInMultiSelection() {
        PeerTabModel model;
        QSignalSpy spy(&model, &PeerTabModel::changed);
        model.setShiftDown(true);
        model.setShiftDown(false);
        // Outside multi-selection, changing shift announces nothing.
        QCOMPARE(spy.size(), 0);
        model.multiSelection = true;
        model.setShiftDown(true);
        model.setShiftDown(true);
        // In multi-selection only a real change announces: setting true twice sends one changed
        // signal.
        QCOMPARE(spy.size(), 1);
    }

    void objectReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // A body of 130 characters counts as too long and gives "illegal value", while a body of
        // 20 characters is shown as it is.
        const QByteArray longBody(130, 'x');
        // For a non-200 status the text gets an "HTTP <status>, " prefix.
        QTest::newRow("500 long") << 500 << longBody << "HTTP 500, illegal value";
        QTest::newRow("500 short") << 500 << QByteArray("twenty characters!!!") << "HTTP 500, twenty characters!!!";
        QTest::newRow("200 long") << 200 << longBody << "illegal value";
        QTest::newRow("200 short") << 200 << QByteArray("twenty characters!!!") << "twenty characters!!!";
        // A JSON list is not an object, so its text becomes the error; only an object body gives
        // no error.
        QTest::newRow("200 list") << 200 << QByteArray("[1]") << "[1]";
        QTest::newRow("object") << 200 << QByteArray("{}") << "";
    }
    void objectReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        try {
            jsonDecodeRespMap(status, body);
            QVERIFY(error.isEmpty());
        } catch (const ApiError& e) {
            QCOMPARE(e.text(), error);
        }
    }

    void actionReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        // An empty 200 body is success, while a 200 body that is not empty, even {} or an error
        // set to null, is returned whole as the error.
        QTest::newRow("200 empty") << 200 << QByteArray() << "";
        QTest::newRow("200 {}") << 200 << QByteArray("{}") << "{}";
        // An error field in the body gives its text; an empty body with a failing status gives
        // only "HTTP 502".
        QTest::newRow("403 error") << 403 << QByteArray(R"({"error":"denied"})") << "denied";
        QTest::newRow("502 empty") << 502 << QByteArray() << "HTTP 502";
        QTest::newRow("500 text") << 500 << QByteArray("busy") << "HTTP 500, busy";
        QTest::newRow("200 null error") << 200 << QByteArray(R"({"error":null})") << R"({"error":null})";
    }
    void actionReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QCOMPARE(jsonDecodeActionResp(status, body), error);
    }

    void pagingProgress() {
        PagedProgress first;
        QJsonArray data;
        // A reply without total gives nothing and stops, leaving data untouched.
        QVERIFY(!first.take(obj(R"({"data":[{"id":"1"}]})"), &data));  // no total: nothing, stop
        QVERIFY(data.isEmpty());
        PagedProgress p;
        // The first total, 250, sets the page count for good; the later 999 is ignored, so three
        // takes end the 250 run, with the third returning false.
        QVERIFY(p.take(obj(R"({"total":250,"data":[]})"), &data));
        QVERIFY(p.take(obj(R"({"total":999,"data":[]})"), &data));  // the first total counts
        QVERIFY(!p.take(obj(R"({"total":250,"data":[]})"), &data));
        PagedProgress huge;
        int pages = 0;
        while (huge.take(obj(R"({"total":9007199254740991})"), nullptr)) ++pages;
        QCOMPARE(pages + 1, kMaxPages);
        QVERIFY(huge.capped);
    }

    void abCacheEntries() {
        // The cache keys on a digest of the token, and the digest never contains the raw token.
        const QString digest = accessTokenDigest("token-1");
        QVERIFY(!digest.contains("token-1"));
        const QJsonArray entries{
            QJsonObject{{"name", "Legacy address book"}, {"peers", QJsonArray{QJsonObject{{"id", "1"}, {"hash", "h"}}}}, {"tag_colors", "{\"a\":1}"}},
            QJsonObject{{"name", "Shared"}},  // no guid: skipped
            QJsonObject{{"guid", "g"}, {"name", "My address book"}, {"tags", QJsonArray{"x"}}, {"peers", QJsonArray{QJsonObject{{"id", "2"}}}}},
            QJsonObject{{"guid", "g2"}, {"name", "Broken"}, {"peers", QJsonArray{3}}},
            QJsonObject{{"guid", "g3"}, {"name", "Never read"}}};
        // Of these five entries, the one without a guid and named Shared is skipped, the legacy
        // entry is kept, and the peer list [3] of Broken is a failure.
        const QString text = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"access_token", digest}, {"ab_entries", entries}}).toJson(QJsonDocument::Compact));
        const AbCacheRead read = readAbCache(text, digest);
        QVERIFY(read.matches);
        // Three entries come back: the legacy one, g, and Broken. Reading stops at Broken, so
        // Never read is not read, and failure is set.
        QCOMPARE(read.entries.size(), 3);
        QCOMPARE(read.entries.at(0).peers.at(0).hash, QString("h"));
        // tag_colors stored as JSON text is read into a map, so "a" gives 1.
        QCOMPARE(read.entries.at(0).tagColors.value("a"), qint64(1));
        QCOMPARE(read.entries.at(1).guid, QString("g"));
        QCOMPARE(read.entries.at(2).name, QString("Broken"));
        QVERIFY(read.failure.has_value());
        // A different digest or an empty digest does not match, and unparsable text reports a
        // failure.
        QVERIFY(!readAbCache(text, accessTokenDigest("other")).matches);
        QVERIFY(!readAbCache(text, QString()).matches);
        QVERIFY(readAbCache("{nope", digest).failure.has_value());
    }
};

QTEST_MAIN(TestPeerRecords)
#include "test_peer_records.moc"
