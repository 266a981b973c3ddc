// The scripted core for tests: calls recorded with their arguments, scripted answers in the three
// calling forms, and a failure for every call nobody scripted.
#include "bridge/scripted_kestrine.h"
#include "await_task.h"

#include <QHash>
#include <QTest>
#include <type_traits>

namespace {

template <typename T>
T await(QCoro::Task<T> task) {
    // A task run through here gives back its value or throws its failure at this point, so
    // failureOf can wrap an await the same way it wraps a synchronous call.
    return testawait::run(std::move(task));
}

// The same session is written two ways. The braced form builds the QUuid, and the bare form is how
// the scripted core records a session argument, so argument checks compare against kSessionText.
const QUuid kSession = QUuid::fromString(QStringLiteral("{6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f}"));
const QString kSessionText = QStringLiteral("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f");

// The failure a callable throws: "<code>|<message>" for a refusal of the core, "test error|<text>"
// for a mistake in the script.
template <typename F>
QString failureOf(F&& f) {
    // Only the two failure kinds are caught. Any other exception leaves failureOf and fails the
    // test. A callable that returns normally yields "<no failure>", so the comparison shows that
    // nothing was thrown.
    try {
        f();
    } catch (const CoreCallError& e) {
        return e.code() + QLatin1Char('|') + e.message();
    } catch (const ScriptedKestrineError& e) {
        return QStringLiteral("test error|") + e.text();
    }
    return QStringLiteral("<no failure>");
}

// Calls with neutral arguments (empty texts and lists, false, 0), made from the operation table.
#define NEUTRAL_ARG_ARG(T, name) , std::remove_cvref_t<KESTRINE_PTYPE_##T>{}
// A fixed argument of the table expands to nothing, because its value is part of the operation
// itself and the method takes no parameter for it.
#define NEUTRAL_ARG_FIXED(T, name, value)
// KESTRINE_DISPATCH chooses NEUTRAL_ARG_ARG or NEUTRAL_ARG_FIXED for each parameter entry, so only
// real parameters get a value-initialised argument such as an empty QString, an empty list, false
// or 0.
#define NEUTRAL_ARG(a) KESTRINE_DISPATCH(NEUTRAL_ARG_, a)
// Each expanded argument begins with a comma. The leading `_` gives KESTRINE_SKIP_FIRST something
// to drop, so "_ , a, b" becomes "a, b" and an operation without parameters becomes an empty
// argument list.
#define NEUTRAL_ARGS(...) KESTRINE_SKIP_FIRST(_ KESTRINE_FOR_EACH(NEUTRAL_ARG, __VA_ARGS__))
// Each calling form has its own way to provoke the answer. A synchronous call fails at the call.
// An asynchronous task is awaited so that its refusal is thrown. A stream is asked for its first
// item, because a stream fails only once it is listened to.
#define CALL_SYNC(call) (void)(call)
#define CALL_ASYNC(call) (void)await(call)
#define CALL_STREAM(call) \
    do {                  \
        auto s = call;    \
        await(s.next());  \
    } while (false)

// Pairs an operation's table name, stringified from the entry, with a call of its method that uses
// neutral arguments.
struct TableCall {
    QString op;
    std::function<void(Kestrine&)> call;
};

// Builds one entry per KESTRINE_OP line of the operation table, in table order. The test below
// relies on that order matching ScriptedKestrine::operationNames().
QList<TableCall> everyOperation() {
    return {
#define KESTRINE_OP(FORM, op, method, R, ...) \
    {QStringLiteral(#op), [](Kestrine& k) { CALL_##FORM(k.method(NEUTRAL_ARGS(__VA_ARGS__))); }},
#include "bridge/kestrine_operations.def"
#undef KESTRINE_OP
    };
}

}  // namespace

// Exercises ScriptedKestrine: it records calls, answers from scripts in the sync, async and stream
// forms, refuses unscripted calls, rejects ill-typed scripts as test errors, and serves fed
// streams.
class TestScriptedKestrine : public QObject {
    Q_OBJECT

private:
    // The fixture owns the fake, while core is the same object seen through the Kestrine base, so
    // every call goes through the interface exactly as the code under test would make it.
    std::unique_ptr<ScriptedKestrine> scripted;
    Kestrine* core = nullptr;  // what the code under test sees

private Q_SLOTS:
    // A new fake for every test function means scripts, recorded calls and feeds never carry over
    // from one test into the next.
    void init() {
        scripted = std::make_unique<ScriptedKestrine>();
        core = scripted.get();
    }
    // Destroying the fake first and then processing events lets queued deletions and deliveries
    // run. Only after that can the open-port count reach zero if every task and stream was
    // released.
    void cleanup() {
        scripted.reset();
        QCoreApplication::processEvents();
        QCOMPARE(ports::openCount(), 0);
    }

    // ---- recording ----------------------------------------------------------------------

    void recordsEveryCallWithItsArguments() {
        // Every call below is scripted first, because an unscripted call would throw instead of
        // being answered. Unit results are scripted with an invalid QVariant.
        scripted->script("main_set_option", QVariant());
        scripted->script("session_add_existed_sync", QStringLiteral("added"));
        scripted->script("plugin_event", QVariant());
        scripted->script("main_show_option", true);
        scripted->script("session_get_rgba_size", 4096);
        scripted->script("main_http_request", QVariant());

        await(core->mainSetOption(QStringLiteral("theme"), QStringLiteral("dark")));
        // The display list {0, 2} is recorded as a QVariantList of ints and printed as [0, 2].
        core->sessionAddExistedSync(QStringLiteral("123456789"), kSession, {0, 2});
        // Byte arrays are printed in call lines only by their size, as bytes(3), while lastArgs
        // keeps the QByteArray itself.
        await(core->pluginEvent(QStringLiteral("p1"), QStringLiteral("peer"), QByteArray("abc")));
        core->mainShowOption();
        core->sessionGetRgbaSize(kSession, -1);
        // An empty std::optional argument is printed as none and recorded as an invalid QVariant,
        // as the check on its args below shows.
        await(core->mainHttpRequest(QStringLiteral("https://example.org"), QStringLiteral("get"), std::nullopt, QStringLiteral("{}")));

        // Fixed arguments of the table (main_show_option's key) are not recorded.
        QCOMPARE(scripted->callLines(), QStringList({
                                            R"(main_set_option("theme", "dark"))",
                                            R"(session_add_existed_sync("123456789", "6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f", [0, 2]))",
                                            R"(plugin_event("p1", "peer", bytes(3)))",
                                            "main_show_option()",
                                            R"(session_get_rgba_size("6f1c2d3e-4a5b-4c6d-8e9f-0a1b2c3d4e5f", -1))",
                                            R"(main_http_request("https://example.org", "get", none, "{}"))",
                                        }));
        // The QUuid argument is recorded as bare text, without braces, so comparisons use
        // kSessionText and not kSession.
        QCOMPARE(scripted->lastArgs("session_add_existed_sync"),
                 QVariantList({QStringLiteral("123456789"), kSessionText, QVariantList{0, 2}}));
        QCOMPARE(scripted->lastArgs("plugin_event").at(2), QVariant(QByteArray("abc")));
        // This pins the recorded type of a 64-bit parameter: -1 must be kept as qint64, not
        // narrowed to int.
        QCOMPARE(scripted->lastArgs("session_get_rgba_size").at(1).metaType(), QMetaType::fromType<qint64>());
        QVERIFY(!scripted->lastArgs("main_http_request").at(2).isValid());
        QCOMPARE(scripted->callCount("main_show_option"), 1);
        QCOMPARE(scripted->calls("main_show_option").at(0).args, QVariantList());
        // Scripting an operation does not count as calling it; only actual calls appear in the
        // record.
        QCOMPARE(scripted->callCount("main_get_option"), 0);
        QCOMPARE(scripted->calls().size(), 6);

        // After clearing, asking for the arguments of an operation called earlier is a test error,
        // not an empty list.
        scripted->clearCalls();
        QVERIFY(scripted->calls().isEmpty());
        QCOMPARE(failureOf([&] { scripted->lastArgs("main_set_option"); }),
                 QStringLiteral("test error|ScriptedKestrine: main_set_option was not called"));
    }

    void recordsCallsInOrderAcrossOperations() {
        scripted->script("main_get_option", QStringLiteral("v"));
        await(core->mainGetOption(QStringLiteral("a")));
        // The refusal is swallowed here, yet the call still appears in the record between the two
        // asynchronous calls.
        failureOf([&] { core->mainGetOptionSync(QStringLiteral("b")); });  // unscripted, still recorded
        await(core->mainGetOption(QStringLiteral("c")));

        QCOMPARE(scripted->callLines(), QStringList({R"(main_get_option("a"))", R"(main_get_option_sync("b"))", R"(main_get_option("c"))"}));
        // Counting is by exact operation name, so the _sync variant is counted on its own and does
        // not add to main_get_option.
        QCOMPARE(scripted->callCount("main_get_option"), 2);
        QCOMPARE(scripted->lastArgs("main_get_option"), QVariantList{QStringLiteral("c")});
    }

    // ---- scripted answers -----------------------------------------------------------------

    void answersScriptedValues() {
        scripted->script("main_get_option_sync", QStringLiteral("sync value"));
        scripted->script("main_get_option", QStringLiteral("async value"));
        scripted->script("main_is_option_fixed", true);
        // An int is accepted for a 64-bit result, so 1002003 comes back as qint64(1002003).
        scripted->script("version_to_number", 1002003);  // an int answers a 64-bit result
        // For an optional result, an invalid QVariant answers an empty optional.
        scripted->script("session_get_remember", QVariant());
        scripted->script("session_get_option", QStringLiteral("adaptive"));
        // A QVariantList of ints is converted to the optional int list the method returns.
        scripted->script("session_get_custom_image_quality", QVariantList{50});
        scripted->script("main_change_id", QVariant());

        QCOMPARE(core->mainGetOptionSync(QStringLiteral("k")), QStringLiteral("sync value"));
        QCOMPARE(await(core->mainGetOption(QStringLiteral("k"))), QStringLiteral("async value"));
        QCOMPARE(core->mainIsOptionFixed(QStringLiteral("k")), true);
        QCOMPARE(core->versionToNumber(QStringLiteral("1.2.3")), qint64(1002003));
        QCOMPARE(await(core->sessionGetRemember(kSession)), std::optional<bool>());
        QCOMPARE(await(core->sessionGetOption(kSession, QStringLiteral("view-style"))), std::optional<QString>(QStringLiteral("adaptive")));
        QCOMPARE(await(core->sessionGetCustomImageQuality(kSession)), std::optional<QList<int>>(QList<int>{50}));
        await(core->mainChangeId(QStringLiteral("new-id")));  // a unit answer: nothing, success

        // Scripting the same operation again replaces the earlier answer instead of queueing a
        // second one.
        scripted->script("main_get_option", QStringLiteral("replaced"));
        QCOMPARE(await(core->mainGetOption(QStringLiteral("k"))), QStringLiteral("replaced"));
    }

    // A handler receives the recorded argument list on every call. Because it can capture test
    // state, it can model a store whose reads see earlier writes.
    void handlerKeepsState() {
        QHash<QString, QString> options;
        scripted->script("main_set_option", [&](const QVariantList& args) {
            options.insert(args.at(0).toString(), args.at(1).toString());
            // An invalid QVariant is the unit answer that main_set_option requires.
            return QVariant();
        });
        scripted->script("main_get_option", [&](const QVariantList& args) { return QVariant(options.value(args.at(0).toString())); });

        // Before any write, QHash::value returns an empty QString for the missing key.
        QCOMPARE(await(core->mainGetOption(QStringLiteral("theme"))), QString());
        await(core->mainSetOption(QStringLiteral("theme"), QStringLiteral("dark")));
        await(core->mainSetOption(QStringLiteral("lang"), QStringLiteral("fr")));
        QCOMPARE(await(core->mainGetOption(QStringLiteral("theme"))), QStringLiteral("dark"));
        QCOMPARE(await(core->mainGetOption(QStringLiteral("lang"))), QStringLiteral("fr"));
        QCOMPARE(options.size(), 2);
    }

    // ---- failures -------------------------------------------------------------------------

    void unscriptedCallsFailNamingTheOperation() {
        // The synchronous form throws at the call itself, and the message carries the code
        // UNSCRIPTED and the operation name.
        QCOMPARE(failureOf([&] { core->mainGetOptionSync(QStringLiteral("k")); }),
                 QStringLiteral("UNSCRIPTED|ScriptedKestrine: no answer scripted for main_get_option_sync"));

        // Asynchronous: the call itself succeeds, awaiting its task fails.
        QCoro::Task<QString> task = core->mainGetOption(QStringLiteral("k"));
        // The task was created without throwing; the refusal appears only here, when it is
        // awaited.
        QCOMPARE(failureOf([&] { await(std::move(task)); }),
                 QStringLiteral("UNSCRIPTED|ScriptedKestrine: no answer scripted for main_get_option"));

        // Streams end with the failure once listened to.
        CoreStream<EventToUI> stream = core->sessionStart(kSession, QStringLiteral("peer"));
        QCOMPARE(failureOf([&] { await(stream.next()); }),
                 QStringLiteral("UNSCRIPTED|ScriptedKestrine: no answer scripted for session_start"));

        // The sync call, the async call and the stream are counted: refused calls are recorded
        // like answered ones.
        QCOMPARE(scripted->calls().size(), 3);  // refused calls are recorded too
        scripted->script("main_get_option", QStringLiteral("x"));
        // unscript removes the answer, so the operation is refused again exactly as if it had
        // never been scripted.
        scripted->unscript("main_get_option");
        QVERIFY(failureOf([&] { await(core->mainGetOption(QStringLiteral("k"))); }).startsWith(QLatin1String("UNSCRIPTED|")));
    }

    // Every operation of the table is implemented, records its own name and refuses when
    // unscripted, in its calling form.
    void everyOperationOfTheTableRefusesWhenUnscripted() {
        const QList<TableCall> table = everyOperation();
        // The table has 246 entries. A change to the table changes this count and the one further
        // down.
        QCOMPARE(table.size(), 246);
        for (const TableCall& c : table) {
            try {
                // Nothing is scripted, so each call must throw CoreCallError with kUnscripted. An
                // answer instead is reported by naming the operation.
                c.call(*core);
                QFAIL(qPrintable(c.op + QLatin1String(" answered without a script")));
            } catch (const CoreCallError& e) {
                QCOMPARE(e.code(), ScriptedKestrine::kUnscripted);
                // The refusal's details carry the operation's own name as text, which shows that
                // each method reports itself and not a neighbour.
                QVERIFY2(e.details().isText() && e.details().toText() == c.op, qPrintable(c.op));
            }
        }
        QStringList called;
        for (const ScriptedCall& c : scripted->calls()) called << c.op;
        // The calls were recorded in table order, so this equality requires operationNames() to
        // list the operations in that same order.
        QCOMPARE(called, ScriptedKestrine::operationNames());
        QCOMPARE(called.size(), 246);
    }

    void scriptedFailures() {
        // A scripted failure surfaces where each form fails: the sync form at the call, the async
        // form on await and the stream form on next().
        scripted->scriptFailure("main_get_option_sync", CoreCallError::kExecuteSync, QStringLiteral("denied"));
        scripted->scriptFailure("main_change_id", QStringLiteral("ID_TAKEN"), QStringLiteral("taken"));
        scripted->scriptFailure("start_global_event_stream", QStringLiteral("CLOSED"), QStringLiteral("gone"));
        // A handler that throws CoreCallError is passed on as a refusal of the core, unlike a
        // handler answering the wrong type, which is a test error.
        scripted->script("main_get_option", [](const QVariantList&) -> QVariant {
            throw CoreCallError(QStringLiteral("BUSY"), QStringLiteral("try later"));
        });

        QCOMPARE(failureOf([&] { core->mainGetOptionSync(QStringLiteral("k")); }), QStringLiteral("EXECUTE_SYNC|denied"));
        QCoro::Task<> change = core->mainChangeId(QStringLiteral("x"));
        QCOMPARE(failureOf([&] { await(std::move(change)); }), QStringLiteral("ID_TAKEN|taken"));
        CoreStream<QString> events = core->startGlobalEventStream(QStringLiteral("main"));
        QCOMPARE(failureOf([&] { await(events.next()); }), QStringLiteral("CLOSED|gone"));
        QCoro::Task<QString> get = core->mainGetOption(QStringLiteral("k"));
        QCOMPARE(failureOf([&] { await(std::move(get)); }), QStringLiteral("BUSY|try later"));
    }

    // ---- mistakes in a script -------------------------------------------------------------

    void wrongScriptIsATestError_data() {
        // Each row gives an operation, a scripted value and the message expected after the
        // "ScriptedKestrine: " prefix.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bool for a text") << "main_get_option" << QVariant(true)
                                         << "main_get_option answers a QString, the script gave a value of type bool";
        QTest::newRow("nothing for a text") << "main_get_option_sync" << QVariant()
                                            << "main_get_option_sync answers a QString, the script gave nothing (an invalid QVariant)";
        QTest::newRow("text for a bool") << "main_is_option_fixed" << QVariant(QStringLiteral("yes"))
                                         << "main_is_option_fixed answers a bool, the script gave a value of type QString";
        QTest::newRow("value for a unit") << "main_set_option" << QVariant(QStringLiteral("ok"))
                                          << "main_set_option answers nothing (script an invalid QVariant), the script gave a value of type QString";
        // The largest quint64 does not fit a signed 64-bit result, so it is rejected even though
        // it is an integer.
        QTest::newRow("integer out of range") << "version_to_number" << QVariant::fromValue(std::numeric_limits<quint64>::max())
                                              << "version_to_number answers a 64-bit integer, the script gave a value of type qulonglong";
        QTest::newRow("texts for an int list") << "session_get_custom_image_quality" << QVariant(QVariantList{QStringLiteral("a")})
                                               << "session_get_custom_image_quality answers a list of int or none, the script gave a value of type QString";
        // For streams, every element of the list is checked against the item type.
        QTest::newRow("bool item of a text stream") << "start_global_event_stream" << QVariant(QVariantList{true})
                                                    << "start_global_event_stream answers QString items, the script gave a value of type bool";
        QTest::newRow("text item of a session stream") << "session_start" << QVariant(QStringList{QStringLiteral("x")})
                                                       << "session_start answers EventToUI items, the script gave a value of type QString";
        // A stream must be scripted with a list of items or with nothing, never with a single
        // value.
        QTest::newRow("single item for a stream") << "start_global_event_stream" << QVariant(QStringLiteral("x"))
                                                  << "start_global_event_stream answers a list of stream items (or nothing), the script gave a value of type QString";
        // A misspelled operation name is caught when scripting, before any call could silently go
        // unanswered.
        QTest::newRow("unknown operation") << "main_get_opton" << QVariant(QStringLiteral("x"))
                                           << "the operation table has no main_get_opton";
    }
    // These checks run inside script() itself, so a wrong script fails where it is written, not
    // later at the call.
    void wrongScriptIsATestError() {
        QFETCH(QString, op);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(failureOf([&] { scripted->script(op, value); }), QStringLiteral("test error|ScriptedKestrine: ") + expected);
    }

    void handlerAnswerOfTheWrongTypeIsATestError() {
        // Thrown from the call in every form, never as a refusal of the core that the code under
        // test might handle.
        scripted->script("main_get_option", [](const QVariantList&) { return QVariant(42); });
        scripted->script("main_get_option_sync", [](const QVariantList&) { return QVariant(); });
        scripted->script("session_start", [](const QVariantList&) { return QVariant(QStringList{QStringLiteral("x")}); });

        // A handler's answer can only be checked when the handler runs. That happens at the call,
        // so even the async and stream forms throw here without awaiting anything.
        QCOMPARE(failureOf([&] { core->mainGetOption(QStringLiteral("k")); }),
                 QStringLiteral("test error|ScriptedKestrine: main_get_option answers a QString, the script gave a value of type int"));
        QCOMPARE(failureOf([&] { core->mainGetOptionSync(QStringLiteral("k")); }),
                 QStringLiteral("test error|ScriptedKestrine: main_get_option_sync answers a QString, the script gave nothing (an invalid QVariant)"));
        QCOMPARE(failureOf([&] { core->sessionStart(kSession, QStringLiteral("p")); }),
                 QStringLiteral("test error|ScriptedKestrine: session_start answers EventToUI items, the script gave a value of type QString"));
        // scriptFeed is accepted only for stream operations.
        QCOMPARE(failureOf([&] { scripted->scriptFeed("main_get_option"); }),
                 QStringLiteral("test error|ScriptedKestrine: main_get_option is not a stream, it cannot be fed"));
        // feed() needs a stream that was opened after scriptFeed; session_start was never scripted
        // that way here.
        QCOMPARE(failureOf([&] { scripted->feed("session_start"); }),
                 QStringLiteral("test error|ScriptedKestrine: no stream of session_start was opened with scriptFeed"));
    }

    // ---- streams --------------------------------------------------------------------------

    void scriptedStreamDeliversItsItemsThenEnds() {
        // Items come out in list order; after the last one, next() answers an empty optional and
        // the stream counts as ended.
        scripted->script("start_global_event_stream", QStringList{QStringLiteral("{\"name\":\"a\"}"), QStringLiteral("{\"name\":\"b\"}")});
        CoreStream<QString> events = core->startGlobalEventStream(QStringLiteral("main"));
        // Arguments are recorded when the stream is opened, before anything listens to it.
        QCOMPARE(scripted->lastArgs("start_global_event_stream"), QVariantList{QStringLiteral("main")});
        QCOMPARE(await(events.next()), std::optional<QString>(QStringLiteral("{\"name\":\"a\"}")));
        QCOMPARE(await(events.next()), std::optional<QString>(QStringLiteral("{\"name\":\"b\"}")));
        QCOMPARE(await(events.next()), std::optional<QString>());
        QVERIFY(events.isEnded());

        // Session events are scripted as EventToUI values wrapped in QVariant.
        scripted->script("session_start", QVariantList{QVariant::fromValue(EventToUI(EventToUI_Texture{1, true}))});
        CoreStream<EventToUI> session = core->sessionStart(kSession, QStringLiteral("peer"));
        QCOMPARE(await(session.next()), std::optional<EventToUI>(EventToUI_Texture{1, true}));
        QCOMPARE(await(session.next()), std::optional<EventToUI>());
    }

    void streamScriptedWithNothingEndsAtOnce() {
        // An invalid QVariant scripts a stream with no items, so the first next() already reports
        // the end.
        scripted->script("start_global_event_stream", QVariant());
        CoreStream<QString> events = core->startGlobalEventStream(QStringLiteral("cm"));
        QCOMPARE(await(events.next()), std::optional<QString>());
    }

    void fedStreamDeliversWhatTheTestPushes() {
        // Unlike script(), scriptFeed leaves the items to the test, which pushes them through
        // feed() while the stream is live.
        scripted->scriptFeed("session_start_with_displays");
        CoreStream<EventToUI> stream = core->sessionStartWithDisplays(kSession, QStringLiteral("peer"), {0, 1});
        QCOMPARE(scripted->lastArgs("session_start_with_displays"), QVariantList({kSessionText, QStringLiteral("peer"), QVariantList{0, 1}}));
        // feed() returns a reference into the fake that stays usable until the fake is reset in
        // cleanup.
        ScriptedStreamFeed& feed = scripted->feed("session_start_with_displays");
        QVERIFY(!feed.isListened());
        // An item pushed before anyone listens is kept and delivered once listen() is called.
        feed.push(EventToUI_Event{QStringLiteral("{\"name\":\"peer_info\"}")});  // kept until listened to

        QList<EventToUI> items;
        bool done = false;
        std::exception_ptr error;
        // listen takes an item callback and an end callback. The end callback receives a null
        // exception_ptr for a normal end and the failure otherwise.
        stream.listen([&](const EventToUI& item) { items << item; },
                      [&](std::exception_ptr e) {
                          done = true;
                          error = e;
                      });
        QVERIFY(feed.isListened());
        QVERIFY(feed.isOpen());
        // Delivery goes through the event loop, so QTRY_ waits for it instead of checking at once.
        QTRY_COMPARE(items.size(), 1);

        feed.push(EventToUI_Rgba{0});
        // push accepts either a bare alternative of EventToUI or one already wrapped in QVariant.
        feed.push(QVariant::fromValue(EventToUI(EventToUI_Texture{1, false})));
        // end() closes the feed at once, while the end callback runs later through the event loop,
        // hence the QTRY_VERIFY.
        feed.end();
        QVERIFY(!feed.isOpen());
        QTRY_VERIFY(done);
        QVERIFY(!error);
        QCOMPARE(items, (QList<EventToUI>{EventToUI_Event{QStringLiteral("{\"name\":\"peer_info\"}")}, EventToUI_Rgba{0},
                                          EventToUI_Texture{1, false}}));
        // Pushing after end() is a test error and not a silent drop.
        QCOMPARE(failureOf([&] { feed.push(EventToUI_Rgba{0}); }),
                 QStringLiteral("test error|ScriptedKestrine: the stream of session_start_with_displays has already ended"));
    }

    void fedStreamCanFailOrBeCancelled() {
        scripted->scriptFeed("start_global_event_stream");
        CoreStream<QString> first = core->startGlobalEventStream(QStringLiteral("main"));
        ScriptedStreamFeed& failing = scripted->feed("start_global_event_stream");
        // next() is requested before the failure, so fail() has to reach a request that is already
        // waiting.
        QCoro::Task<std::optional<QString>> next = first.next();
        failing.fail(QStringLiteral("CLOSED"), QStringLiteral("core stopped"));
        QCOMPARE(failureOf([&] { await(std::move(next)); }), QStringLiteral("CLOSED|core stopped"));

        // feed() gives the latest stream of the operation.
        CoreStream<QString> second = core->startGlobalEventStream(QStringLiteral("main"));
        // Opening the stream again creates a new feed, and feed() now returns that one while the
        // earlier reference stays distinct.
        ScriptedStreamFeed& cancelled = scripted->feed("start_global_event_stream");
        QVERIFY(&cancelled != &failing);
        second.listen([](const QString&) {});
        QVERIFY(cancelled.isOpen());
        // Cancelling from the listening side closes the feed.
        second.cancel();
        QVERIFY(!cancelled.isOpen());
        cancelled.push(QStringLiteral("dropped"));  // the listener is gone: nothing arrives, nothing breaks
        // Running the event loop lets any queued delivery happen before cleanup checks that no
        // port is left open.
        QCoreApplication::processEvents();
    }
};

// A core application without a GUI provides the event loop that the QTRY_ checks and processEvents
// rely on.
QTEST_GUILESS_MAIN(TestScriptedKestrine)
#include "test_scripted_kestrine.moc"
