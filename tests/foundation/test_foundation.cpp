#include "foundation/clock.h"
#include "foundation/instance_registry.h"
#include "foundation/observable.h"
#include "foundation/redact.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestFoundation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void observableNotifiesOnlyOnChange() {
        Observable<int> value(1);
        QSignalSpy spy(&value, &ObservableBase::changed);
        value.set(1);
        value.set(2);
        value.force(2);
        QCOMPARE(value.value(), 2);
        QCOMPARE(spy.count(), 2);

        ObservableList<QString> list;
        QSignalSpy listSpy(&list, &ObservableBase::changed);
        list.clear();  // already empty: no notice
        list.append(QStringLiteral("a"));
        list.append(QStringLiteral("b"));
        QCOMPARE(list.removeIf([](const QString& s) { return s == QLatin1String("z"); }), 0);
        QCOMPARE(list.removeIf([](const QString& s) { return s == QLatin1String("a"); }), 1);
        QCOMPARE(list.items(), QList<QString>{QStringLiteral("b")});
        QCOMPARE(listSpy.count(), 3);
    }

    void manualClockRunsDueCallbacksInOrder() {
        ManualClock clock;
        QStringList ran;
        QObject owner;
        clock.schedule(300, &owner, [&] { ran << "300"; });
        clock.schedule(100, &owner, [&] { ran << "100"; });
        const auto cancelled = clock.schedule(200, &owner, [&] { ran << "200"; });
        clock.cancel(cancelled);
        {
            QObject gone;
            clock.schedule(50, &gone, [&] { ran << "gone"; });
        }
        clock.advance(299);
        QCOMPARE(ran, QStringList({"100"}));
        clock.advance(1);
        QCOMPARE(ran, QStringList({"100", "300"}));
        QCOMPARE(clock.nowMs(), 300);
    }

    void systemTimerOfAGoneContextNeverFires() {
        SystemClock clock;
        bool fired = false;
        auto* context = new QObject;
        clock.schedule(1, context, [&fired] { fired = true; });
        // The context goes inside one event loop, and a nested loop then runs past the timer's
        // time: the timer's deferred delete is held back there, the timer must be stopped.
        QEventLoop outer;
        QTimer::singleShot(0, &outer, [&] {
            delete context;
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 30) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            outer.quit();
        });
        outer.exec();
        QVERIFY(!fired);
    }

    void periodicTimerOnManualClock() {
        ManualClock clock;
        ClockTimer timer(&clock);
        int ticks = 0;
        timer.start(500, [&] {
            if (++ticks == 3) timer.stop();
        });
        clock.advance(2600);
        QCOMPARE(ticks, 3);
        QVERIFY(!timer.isActive());
    }

    void spawnLogsFailures() {
        auto failing = []() -> QCoro::Task<> {
            throw std::runtime_error("boom");
            co_return;
        };
        QTest::ignoreMessage(QtDebugMsg, "Failed to do work: boom");
        spawn(failing(), QStringLiteral("do work"));
    }

    void registryTypedLookup() {
        InstanceRegistry reg;
        reg.put("count", std::make_unique<int>(3));
        reg.put("keep", std::make_unique<QString>("x"), true);
        QVERIFY(reg.find<int>("count"));
        QCOMPARE(*reg.find<int>("count"), 3);
        QVERIFY(!reg.find<QString>("count"));  // wrong type
        reg.clear();
        QVERIFY(!reg.contains("count"));
        QVERIFY(reg.find<QString>("keep"));
    }

    void contextFoundFromChildObjects() {
        WindowContext a, b;
        QObject wa, wb;
        auto* child = new QObject(&wa);
        a.attachTo(&wa);
        b.attachTo(&wb);
        QCOMPARE(WindowContext::of(child), &a);
        QCOMPARE(WindowContext::of(&wb), &b);
    }

    // A member that the window's start did not build is an error, never a fresh empty object.
    void absentMembersAreErrors() {
        WindowContext ctx;
        QVERIFY(!ctx.hasCore());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ctx.core());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ctx.state());
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ctx.globalFfi());
        QVERIFY(!ctx.findGlobalFfi());
        QVERIFY(!ctx.tabController());
    }

    void redaction_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json") << R"({"id":"123","password":"hunter2","forceRelay":false})"
                              << R"({"id":"123","password":"***","forceRelay":false})";
        QTest::newRow("json-null-kept") << R"({"password":null})" << R"({"password":null})";
        QTest::newRow("json-flags-kept") << R"({"pin":true,"unlock-pin":"1234","pin_code":false})" << R"({"pin":true,"unlock-pin":"***","pin_code":false})";
        QTest::newRow("query") << "kestrine://connect/123?password=abc&relay=1"
                               << "kestrine://connect/123?password=***&relay=1";
        QTest::newRow("cmdline") << "--connect 123 --password s3cret --relay"
                                 << "--connect 123 --password *** --relay";
        // Free text cannot tell where a value ends: it runs to the next option or the end.
        QTest::newRow("list") << "[--connect, 123, --password, s3cret]" << "[--connect, 123, --password, ***";
        QTest::newRow("list, option after") << "[--password, s3cret, --relay]" << "[--password, ***, --relay]";
        QTest::newRow("cmdline value with a blank") << "--password ord secret9" << "--password ***";
        QTest::newRow("cmdline value with a blank, option after") << "--password ord secret9 --relay" << "--password *** --relay";
        QTest::newRow("cmdline value with a comma") << "--pin 12,34 x --relay" << "--pin *** --relay";
        QTest::newRow("cmdline value starting with ]") << "--password ]hunter2x" << "--password ***";
        QTest::newRow("cmdline value starting with ,") << "--password ,hunter2x y" << "--password ***";
        QTest::newRow("cmdline value starting with )") << "--token )hunter2x" << "--token ***";
        QTest::newRow("cmdline value starting with }") << "--pin }hunter2x --relay" << "--pin *** --relay";
        QTest::newRow("cmdline joined value with a blank") << "--password=ord secret9 --relay" << "--password=*** --relay";
        QTest::newRow("cmdline in json inside text") << "reply {\"args\":\"--pin 1234\",\"x\":1}" << "reply {\"args\":\"--pin ***";
        QTest::newRow("token") << R"({"access_token": "eyJabc"})" << R"({"access_token": "***"})";
        // A command line inside a JSON string: its value ends before the string does, and an
        // option at the end of a string takes nothing of the next member.
        QTest::newRow("cmdline-in-json") << R"({"args":"--pin 1234","x":1})" << R"({"args":"--pin ***","x":1})";
        QTest::newRow("option-ends-string") << R"({"username":"--code ","password":"hunter2"})"
                                            << R"({"username":"--code ","password":"***"})";
        QTest::newRow("option-comma-ends-string") << R"({"username":"a --code-x,","password":"hunter2"})"
                                                  << R"({"username":"a --code-x,","password":"***"})";
        // A key that names a secret is one whatever else it holds.
        QTest::newRow("option-in-key") << R"({"--code ":"x"})" << R"({"--code ":"***"})";
        QTest::newRow("key of other characters") << R"({"pésecretd":"hunter22","id":"1"})" << R"({"pésecretd":"***","id":"1"})";
        // Quoted and quote-holding values on a command line are masked whole.
        QTest::newRow("cmdline-quoted") << R"(--password "a b" --relay)" << "--password *** --relay";
        QTest::newRow("cmdline-quoted-tail") << R"(--password "a b"c --relay)" << "--password *** --relay";
        QTest::newRow("cmdline-inner-quote") << "--password pa\"ss --relay" << "--password *** --relay";
        QTest::newRow("cmdline-open-quote") << "--password \"abc" << "--password ***";
        QTest::newRow("plain") << "nothing secret here" << "nothing secret here";
        // Lists of arguments in JSON, options matched after decoding.
        QTest::newRow("json args") << R"(["--connect","1","--password","x"])" << R"(["--connect","1","--password","***"])";
        QTest::newRow("json args spaced") << R"([ "--password" , "a b", "--relay" ])" << R"([ "--password" , "***", "--relay" ])";
        QTest::newRow("json args joined") << R"(["--pin=1234","--relay"])" << R"(["--pin=***","--relay"])";
        QTest::newRow("json args escaped option") << R"(["--password","x"])" << R"(["--password","***"])";
        QTest::newRow("json args option after") << R"(["--password","--relay"])" << R"(["--password","***"])";
        QTest::newRow("json args secret option after") << R"(["--password","--pin","1"])" << R"(["--password","***","***"])";
        QTest::newRow("json args secret option after, an option after it")
            << R"(["--switch_uuid","--pin-2024","--relay"])" << R"(["--switch_uuid","***","***"])";
        QTest::newRow("json args option with = the reader takes")
            << R"(["--passw=ord:secret","ccret26?p"])" << R"(["--passw=ord:secret","***"])";
        QTest::newRow("json args secret option holding a link")
            << R"(["--c1t://bob:pw-secret@host","4321x"])" << R"(["--c1t://bob:***@host","***"])";
        QTest::newRow("json args secret option whose own value is masked")
            << "[\"--pi\\\"--pin=1234\\\"x--pin\",\"4321\"]" << "[\"--pi\\\"--pin=***\",\"***\"]";
        QTest::newRow("json args value like an option") << R"(["--password","-x-pin"])" << R"(["--password","***"])";
        QTest::newRow("json args option of other characters") << R"(["--pas-é-pin","4321"])" << R"(["--pas-é-pin","***"])";
        QTest::newRow("cmdline option after") << "--password --relay x" << "--password ***";
        QTest::newRow("cmdline option with = the reader takes") << "--passw=ord:secret ccret26 --id 1" << "--passw=ord:secret *** --id 1";
        QTest::newRow("cmdline secret option with = and a secret word after it")
            << "--c\"--pin=1234\"--password --sx y --relay" << "--c\"--pin=*** --relay";
        QTest::newRow("cmdline option whose secret word stands in a masked member")
            << R"(--con"pass\u0077ord":x-secret --relay 1)" << R"(--con"pass\u0077ord":"***" ***)";
        QTest::newRow("cmdline option with = first the reader takes")
            << "--=assw=ord:secret ccre9 --id 1" << "--=assw=ord:secret *** --id 1";
        QTest::newRow("cmdline secret option with a comma, value of other elements")
            << "--pinpassword,\"hun\":[\"abcdef 1" << "--pinpassword,***";
        QTest::newRow("cmdline secret option after one, its secret word after =")
            << "--pin=1 --x=password v --id 1" << "--pin=*** --x=password *** --id 1";
        QTest::newRow("cmdline option with = and a comma the reader takes")
            << "--p=x,-:secret ccret26 --id 1" << "--p=x,-:secret *** --id 1";
        QTest::newRow("cmdline option with = the reader takes, secret option after")
            << "--pin=12--password --token abc" << "--pin=*** --token ***";
        QTest::newRow("cmdline option after, then another") << "--password --relay x --id 1" << "--password *** --id 1";
        QTest::newRow("cmdline secret option after a flag") << "--cm --pin 1234" << "--cm --pin ***";
        // "--password" and "--switch_uuid" take the element right after them whatever it looks
        // like; a secret option taken so may still be read as an option, so its value stays masked.
        QTest::newRow("cmdline secret option after") << "--password --pin 1234 x" << "--password ***";
        QTest::newRow("cmdline secret option after, an option after it") << "--password --pin-2024 --relay" << "--password *** ***";
        QTest::newRow("cmdline secret option after the switch id") << "--switch_uuid --token x" << "--switch_uuid ***";
        QTest::newRow("cmdline secret option after, another after it") << "--password --pin --token x" << "--password *** --token ***";
        QTest::newRow("list secret option after, an option after it") << "[--password, --pin-2024, --relay]" << "[--password, ***, ***";
        // With nothing after it, a secret option after another one is no name of its own: the
        // argument reader takes it for the value ("--password --pin-2024": the password).
        QTest::newRow("cmdline secret option after, nothing after it") << "--password --pin-2024" << "--password ***";
        QTest::newRow("cmdline secret option after, then only blanks and commas") << "--token --pin-2024 , " << "--token *** ";
        QTest::newRow("list secret option after, nothing after it") << "[--password, --pin-2024]" << "[--password, ***";
        QTest::newRow("json args secret option after, nothing after it")
            << R"(["--password","--pin-2024"])" << R"(["--password","***"])";
        QTest::newRow("json args secret option after, then only blanks and commas")
            << R"({"a":["--switch_uuid","--pin-2024"," ,"],"b":1})" << R"({"a":["--switch_uuid","***","***"],"b":1})";
        // JSON keys are read as a JSON reader reads them.
        QTest::newRow("escaped key") << R"({"password":"hunter2","id":"1"})" << R"({"password":"***","id":"1"})";
        QTest::newRow("escaped key value") << R"({"token":42})" << R"({"token":"***"})";
        // A link in free text is masked as far as the link reader reads its values.
        QTest::newRow("link value with a blank") << "open kestrine://connect/1?password=p sec" << "open kestrine://connect/1?password=***";
        QTest::newRow("link value with a comma") << "kestrine://connect/1?password=,y=0" << "kestrine://connect/1?password=***";
        QTest::newRow("link value up to the next item") << "x kestrine://c/1?password=a; b&relay=1#f"
                                                        << "x kestrine://c/1?password=***&relay=1#f";
        QTest::newRow("link encoded key") << "kestrine://c/1?pass%77ord=pw now" << "kestrine://c/1?pass%77ord=***";
        QTest::newRow("link user info") << "see https://bob:pw@host/x" << "see https://bob:***@host/x";
        QTest::newRow("link in a json string") << R"({"link":"kestrine://c/1?password=p q","x":1})"
                                               << R"({"link":"kestrine://c/1?password=***","x":1})";
        QTest::newRow("link in a json string, escaped") << R"({"link":"kestrine://c/1?password=pw&relay"})"
                                                        << R"({"link":"kestrine://c/1?password=***&relay"})";
    }
    void redaction() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(redact::text(input), expected);
    }

    void translateSplitsFailureTexts_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Copied" << "[Copied]";
        QTest::newRow("bare failed to") << "Failed to" << "[Failed to]";
        QTest::newRow("colon without prefix") << "Error: timeout" << "[Error: timeout]";
        QTest::newRow("two parts") << "Failed to connect: timeout" << "[Failed to connect]: [timeout]";
        QTest::newRow("three parts") << "Failed to send: io: broken" << "[Failed to send]: [io]: [broken]";
    }
    void translateSplitsFailureTexts() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QStringList locales;
        setCoreTranslator([&](const QString& name, const QString& locale) {
            locales << locale;
            return QStringLiteral("[%1]").arg(name);
        });
        QCOMPARE(translate(input), expected);
        QVERIFY(!locales.isEmpty());
        QCOMPARE(locales.first(), localeName());
        setCoreTranslator({});
        QCOMPARE(translate(input), input);
    }

    void secretKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("secret");
        QTest::newRow("password") << "password" << true;
        QTest::newRow("option") << "--password" << true;
        QTest::newRow("os password") << "os-password" << true;
        QTest::newRow("os password, camel case") << "osPassword" << true;
        QTest::newRow("token") << "token" << true;
        QTest::newRow("access token") << "access_token" << true;
        QTest::newRow("pin") << "pin" << true;
        QTest::newRow("unlock pin") << "unlock-pin" << true;
        QTest::newRow("verification code") << "verification_code" << true;
        QTest::newRow("verification code, camel case") << "verificationCode" << true;
        QTest::newRow("2fa") << "2fa" << true;
        QTest::newRow("secret") << "client_secret" << true;
        QTest::newRow("switch uuid") << "--switch_uuid" << true;
        QTest::newRow("switch uuid, camel case") << "switchUuid" << true;
        QTest::newRow("harmless: id") << "id" << false;
        QTest::newRow("harmless: key") << "key" << false;
        QTest::newRow("harmless: pinned") << "pinned" << false;
        QTest::newRow("harmless: relay") << "--relay" << false;
        QTest::newRow("harmless: empty") << "" << false;
    }
    void secretKeys() {
        QFETCH(QString, key);
        QFETCH(bool, secret);
        QCOMPARE(redact::isSecretKey(key), secret);
    }

    void spawnFailureLineMasksSecrets() {
        auto failing = []() -> QCoro::Task<> {
            throw std::runtime_error(R"(bad reply {"password":"hunter2","id":"123"})");
            co_return;
        };
        QTest::ignoreMessage(QtDebugMsg, R"(Failed to read the reply: bad reply {"password":"***","id":"123"})");
        spawn(failing(), QStringLiteral("read the reply"));
    }
};

QTEST_MAIN(TestFoundation)
#include "test_foundation.moc"
