// The core link: reading posted values, decoding results, the three calling forms through a real
// shared library (the fake core), ports and their delivery on the UI thread.
#include "bridge/core_library.h"
#include "bridge/kestrine_impl.h"
#include "await_task.h"
#include "fake_core.h"
#include "posted_values.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

namespace {

// Runs the coroutine to completion through testawait::run and returns its value; the tests below
// expect a task's failure to come out of this call as the same CoreCallError or BridgeError, which
// is what lets failureOf wrap an await.
template <typename T>
T await(QCoro::Task<T> task) {
    return testawait::run(std::move(task));
}

// The error a callable throws, as text ("<code>|<message>" for CoreCallError).
template <typename F>
QString failureOf(F&& f) {
    // Only CoreCallError and BridgeError are turned into text; any other exception type leaves
    // failureOf and fails the test.
    try {
        f();
    } catch (const CoreCallError& e) {
        return e.code() + QLatin1Char('|') + e.message();
    } catch (const BridgeError& e) {
        return e.text();
    }
    // A callable that finishes normally yields this marker, so a comparison against an expected
    // error text fails visibly rather than matching an empty string.
    return QStringLiteral("<no failure>");
}

// Takes a pointer to the fixture's owning pointer so the coroutine itself can destroy the bridge;
// the test starts it without awaiting, and it resumes from the event loop when the reply is
// delivered.
QCoro::Task<> closeAfterReply(std::unique_ptr<KestrineImpl>* bridge, QString* got) {
    *got = co_await (*bridge)->mainGetOption(QStringLiteral("k"));
    bridge->reset();  // the window closes while its reply is being delivered
}

}  // namespace

// Every test slot runs against a fresh fake core and bridge made in init and torn down in cleanup.
class TestBridge : public QObject {
    Q_OBJECT

private:
    // The fake core is a real shared library; the tests script its replies, read its call log and
    // post to ports through it.
    std::unique_ptr<FakeCore> core;
    // Declared after core, so on fixture destruction the bridge goes first and the core it uses is
    // still alive.
    std::unique_ptr<KestrineImpl> bridge;
    // Its address identifies the window; a second makeBridge with the same address is refused, as
    // secondBridgeForOneWindowIsRefused shows.
    int instanceTag = 0;

private Q_SLOTS:
    void init() {
        core = std::make_unique<FakeCore>();
        // The bridge is bound to this row's core and window tag, so the next row sees no state
        // from the last.
        bridge = core->makeBridge(&instanceTag);
    }
    void cleanup() {
        // Resetting the bridge first closes its ports; tests that already reset it pass through,
        // since reset on an empty pointer does nothing.
        bridge.reset();
        // Lets deliveries and releases queued for the UI thread run before the count is taken.
        QCoreApplication::processEvents();
        // Every test must leave no port open, whatever path it took.
        QCOMPARE(ports::openCount(), 0);
    }

    // ---- posted values ------------------------------------------------------------------

    void readsEveryKind_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        // Each row's which indexes the values array built in readsEveryKind, so rows and array
        // entries must keep the same order.
        QTest::newRow("null") << 0 << "null";
        QTest::newRow("bool") << 1 << "true";
        QTest::newRow("int32") << 2 << "-7";
        // 8589934592 is 2^33, beyond 32 bits, so this row needs the 64-bit kind.
        QTest::newRow("int64") << 3 << "8589934592";
        QTest::newRow("double") << 4 << "1.5";
        // The posted bytes continue with a zero byte and "zz"; reading stops at the zero, leaving
        // only the two-letter text.
        QTest::newRow("text up to the first zero byte") << 5 << QString::fromUtf8("já");
        QTest::newRow("nested list") << 6 << "[1, [x, null]]";
        // Eight bytes hold two 4-byte int32 elements, and the debug text reports that element
        // count of 2, not the byte count.
        QTest::newRow("typed data") << 7 << "TypedData(type: 6, length: 2)";
    }
    void readsEveryKind() {
        QFETCH(int, which);
        QFETCH(QString, expected);
        PostedValues pv;
        const KestrinePostedValue* values[] = {
            pv.null(), pv.boolean(true), pv.int32(-7), pv.int64(8589934592LL), pv.real(1.5), pv.text("j\xc3\xa1\0zz"),
            pv.list({pv.int32(1), pv.list({pv.text("x"), pv.null()})}),
            pv.typed(KESTRINE_TYPED_INT32, QByteArray(8, '\1'), 2)};
        // All eight values are built for every row, though only the selected one is read.
        QCOMPARE(readPostedValue(values[which]).debugText(), expected);
    }

    void refusesDamagedValues_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown kind") << 0 << "Can't read invalid data type 9";
        QTest::newRow("unknown element type") << 1 << "Can't read invalid typed data type 3";
        // The bad kind sits two lists deep, and its number -1 is still the one reported.
        QTest::newRow("unknown kind deep in a list") << 2 << "Can't read invalid data type -1";
        // A text kind whose data pointer is null, as opposed to the next row, where the value
        // pointer itself is null.
        QTest::newRow("null text") << 3 << "Can't read a null text";
        QTest::newRow("null value") << 4 << "Can't read a null value";
    }
    void refusesDamagedValues() {
        QFETCH(int, which);
        QFETCH(QString, error);
        PostedValues pv;
        // Element type 3 is not a known typed-data type, so that row is refused even though its 4
        // bytes are present.
        const KestrinePostedValue* values[] = {pv.kind(9), pv.typed(3, QByteArray(4, 0), 4),
                                               pv.list({pv.int32(0), pv.list({pv.kind(-1)})}), pv.text(nullptr), nullptr};
        QCOMPARE(failureOf([&] { readPostedValue(values[which]); }), error);
    }

    void boolIsOneByteAndAnyNonZeroIsTrue_data() {
        QTest::addColumn<int>("byte");
        QTest::addColumn<bool>("expected");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("0xff") << 0xff << true;
    }
    void boolIsOneByteAndAnyNonZeroIsTrue() {
        QFETCH(int, byte);
        QFETCH(bool, expected);
        PostedValues pv;
        KestrinePostedValue* v = pv.kind(KESTRINE_KIND_BOOL);
        // Only the first byte of the value is written, so the read must look at that byte alone
        // and treat any non-zero byte, such as 0xff, as true.
        reinterpret_cast<unsigned char*>(&v->value)[0] = static_cast<unsigned char>(byte);
        const CoreValue read = readPostedValue(v);
        QVERIFY(read.isBool());
        QCOMPARE(read.toBool(), expected);
    }

    void aSharedNodeIsReadOnce() {
        // 60 levels, each a list holding the level below twice: read node by node this is 2^60
        // visits; the kind 8 block at the bottom occurs 2^60 times and is handed back once.
        PostedValues pv;
        // Counts how often the release callback runs and records the length it was given.
        ReleaseCounter counter;
        const int32_t ints[] = {7};
        // One int32 element, 7, handed over as an external block that the reader must release
        // through countingRelease.
        KestrinePostedValue* node =
            pv.external(KESTRINE_TYPED_INT32, reinterpret_cast<const uint8_t*>(ints), 1, &counter, countingRelease);
        // Each level wraps the same node twice, so the 60 levels share one chain of nodes rather
        // than copying it.
        for (int level = 0; level < 60; ++level) node = pv.list({node, node});
        {
            const CoreValue read = readPostedValue(node);
            CoreValue bottom = read;
            // Walking down alternately through index 0 and index 1 shows that both children of
            // every level lead to the same bottom value.
            for (int level = 0; level < 60; ++level) {
                QCOMPARE(bottom.size(), size_t(2));
                bottom = bottom.at(level % 2);
            }
            // The bottom still decodes as the one-element list {7} while the read tree holds it.
            QCOMPARE(KestrineImpl::_wire2api_opt_int_32_list(bottom), std::optional<QList<int>>(QList<int>{7}));
        }
        // Checked after the inner scope has destroyed read and bottom: one release for a block
        // that occurs 2^60 times in the tree.
        QCOMPARE(counter.calls, 1);
    }

    void aListThatContainsItselfIsRefused() {
        PostedValues pv;
        ReleaseCounter counter;
        // The null element is a placeholder, overwritten below to close the loop.
        KestrinePostedValue* inner = pv.list({pv.null()});
        KestrinePostedValue* outer =
            pv.list({pv.external(KESTRINE_TYPED_UINT8, nullptr, 0, &counter, countingRelease), inner});
        // inner's only element now points back at outer, so the tree is outer, inner, outer and so
        // on without end.
        inner->value.as_array.values[0] = outer;
        QCOMPARE(failureOf([&] { readPostedValue(outer); }), QStringLiteral("Can't read an array that contains itself"));
        // Reading failed on the loop, yet the external block met before it was still released
        // once.
        QCOMPARE(counter.calls, 1);
    }

    void externalDataIsReleasedOnceWhenTheLastCopyGoes() {
        PostedValues pv;
        ReleaseCounter counter;
        const int32_t ints[] = {4, 5, 6};
        const KestrinePostedValue* v =
            pv.list({pv.int32(0), pv.external(KESTRINE_TYPED_INT32, reinterpret_cast<const uint8_t*>(ints), 3, &counter, countingRelease)});
        {
            CoreValue read = readPostedValue(v);
            CoreValue copy = read;
            // copy and read share the decoded tree, so the three int32 elements can be decoded
            // through either.
            QCOMPARE(KestrineImpl::_wire2api_opt_int_32_list(copy.at(1)), std::optional<QList<int>>(QList<int>{4, 5, 6}));
            read = CoreValue();
            QCOMPARE(counter.calls, 0);  // used in place while a copy holds it
        }
        // The release happens only when the last holder, copy, is destroyed at the end of the
        // scope.
        QCOMPARE(counter.calls, 1);
        // The length passed to release is the element count given to external, 3.
        QCOMPARE(counter.lastLength, intptr_t(3));

        // A damaged tree still hands every external block back exactly once.
        ReleaseCounter a, b;
        // Reading stops at the bad kind 42, yet the block after it (with element type 99, never
        // decoded) must be released as well as the one before.
        const KestrinePostedValue* damaged = pv.list({pv.external(KESTRINE_TYPED_UINT8, nullptr, 0, &a, countingRelease), pv.kind(42),
                                                      pv.external(99, nullptr, 0, &b, countingRelease)});
        QCOMPARE(failureOf([&] { readPostedValue(damaged); }), QStringLiteral("Can't read invalid data type 42"));
        QCOMPARE(a.calls, 1);
        QCOMPARE(b.calls, 1);
    }

    // ---- result decoders ----------------------------------------------------------------

    void decodersCheckThePayloadKind() {
        QCOMPARE(KestrineImpl::_wire2api_String(CoreValue("a")), QStringLiteral("a"));
        QCOMPARE(KestrineImpl::_wire2api_StringList(CoreValue(CoreValue::List{"a", "b"})).toStringList(), QStringList({"a", "b"}));
        QCOMPARE(KestrineImpl::_wire2api_bool(CoreValue(true)), true);
        // A 64-bit integer payload of -3 fits in 32 bits and is accepted.
        QCOMPARE(KestrineImpl::_wire2api_i32(CoreValue(qint64(-3))), -3);
        QCOMPARE(KestrineImpl::_wire2api_i64(CoreValue(qint64(1) << 40)), qint64(1) << 40);
        QCOMPARE(KestrineImpl::_wire2api_f64(CoreValue(2.5)), 2.5);
        // The usize decoder answers a qint64, not an unsigned type.
        QCOMPARE(KestrineImpl::_wire2api_usize(CoreValue(qint64(7))), qint64(7));
        // A null payload is the empty optional for every optional decoder.
        QCOMPARE(KestrineImpl::_wire2api_opt_String(CoreValue()), std::nullopt);
        QCOMPARE(KestrineImpl::_wire2api_opt_String(CoreValue("x")), std::optional<QString>("x"));
        QCOMPARE(KestrineImpl::_wire2api_opt_box_autoadd_bool(CoreValue()), std::nullopt);
        QCOMPARE(KestrineImpl::_wire2api_opt_box_autoadd_bool(CoreValue(false)), std::optional<bool>(false));
        QCOMPARE(KestrineImpl::_wire2api_opt_int_32_list(CoreValue()), std::nullopt);
        // The unit decoder does not look at its payload; passing means no exception.
        KestrineImpl::_wire2api_unit(CoreValue(CoreValue::List{1, 2}));  // any payload

        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_String(CoreValue(1)); }), QStringLiteral("Expected a text, got an integer"));
        // A text is described by its byte count, here 1, never by its contents.
        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_StringList(CoreValue("a")); }),
                 QStringLiteral("Expected a list, got a text of 1 bytes"));
        // 1 << 40 needs more than 32 bits, so the i32 decoder refuses it instead of truncating.
        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_i32(CoreValue(qint64(1) << 40)); }), QStringLiteral("Integer out of range: more than 32 bits"));
        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_bool(CoreValue(1)); }), QStringLiteral("Expected a bool, got an integer"));
        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_f64(CoreValue()); }), QStringLiteral("Expected a double, got null"));
        // A one-element uint8 block; the decoder reports it as type 2 with length 1 because it
        // wanted int32 elements.
        auto bytes = std::make_shared<const CoreTypedData>(KESTRINE_TYPED_UINT8, 1, QByteArray(1, 'a'));
        QCOMPARE(failureOf([&] { KestrineImpl::_wire2api_opt_int_32_list(CoreValue(bytes)); }),
                 QStringLiteral("Expected an int32 list, got typed data of type 2 and length 1"));
    }

    void aBadTextInAListFailsOnlyWhenRead() {
        // Decoding the list succeeds although element 1 is an integer: each element is checked
        // only when it is read.
        const CoreTextList list = KestrineImpl::_wire2api_StringList(CoreValue(CoreValue::List{"a", 2, "c"}));
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0), QStringLiteral("a"));
        QCOMPARE(list.at(2), QStringLiteral("c"));
        // The error names the index of the bad element.
        QCOMPARE(failureOf([&] { list.at(1); }), QStringLiteral("Expected a text at 1, got an integer"));
        // Converting the whole list reads every element, so it fails at the same element 1.
        QCOMPARE(failureOf([&] { list.toStringList(); }), QStringLiteral("Expected a text at 1, got an integer"));
        // An index equal to the size, 3 in a list of 3, is out of range and reported with the
        // list's size.
        QCOMPARE(failureOf([&] { list.at(3); }), QStringLiteral("No element 3 in a list of 3 texts"));
    }

    void errorsGiveKindAndSizeNeverTheValue_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("error");
        // The 11-byte text sits where the action is expected, and the error describes it by kind
        // and size only.
        QTest::newRow("password as the action") << 0 << "Unsupported message, action=a text of 11 bytes raw=a list of 2 elements";
        QTest::newRow("password in a list where a text was due") << 1 << "Expected a text, got a list of 1 elements";
        // The text sits inside a four-element reply with action 1; the message reports only the
        // action number and the list length.
        QTest::newRow("password as the error code") << 2 << "Unsupported message, action=1 raw=a list of 4 elements";
    }
    void errorsGiveKindAndSizeNeverTheValue() {
        QFETCH(int, which);
        QFETCH(QString, error);
        PostedValues pv;
        // replies[1] is an ok reply whose payload is a list where a text was due; the other two
        // are malformed reply lists.
        const KestrinePostedValue* replies[] = {pv.list({pv.text("s3cr3t-pass"), pv.null()}), pv.ok(pv.list({pv.text("s3cr3t-pass")})),
                                                pv.list({pv.int32(1), pv.int32(5), pv.text("s3cr3t-pass"), pv.null()})};
        // Scripts the fake core to answer main_get_option with the chosen reply instead of its
        // usual "value:" answer.
        core->script("main_get_option", replies[which]);
        const QString got = failureOf([&] { await(bridge->mainGetOption(QStringLiteral("k"))); });
        QCOMPARE(got, error);
        // Beyond the exact text, the check guards against any part of the secret leaking into the
        // error.
        QVERIFY(!got.contains(QStringLiteral("s3cr3t")));
        QCOMPARE(failureOf([] { KestrineImpl::_wire2api_bool(CoreValue("s3cr3t-pass")); }),
                 QStringLiteral("Expected a bool, got a text of 11 bytes"));
    }

    void theCoreIsLookedForBesideTheProgramThenInLib_data() {
        QTest::addColumn<bool>("inProgramDir");
        QTest::addColumn<bool>("inLib");
        QTest::addColumn<QString>("found");
        // With the library in both places, the folder beside the program wins.
        QTest::newRow("both: the program's own folder first") << true << true << "bin";
        QTest::newRow("only beside the program") << true << false << "bin";
        QTest::newRow("only in lib") << false << true << "lib";
        // An empty expected folder marks the row where the search must fail.
        QTest::newRow("nowhere") << false << false << "";
    }
    void theCoreIsLookedForBesideTheProgramThenInLib() {
        QFETCH(bool, inProgramDir);
        QFETCH(bool, inLib);
        QFETCH(QString, found);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath("bin") && QDir(root.path()).mkpath("lib"));
        // The planted files are empty; only their presence under the library's file name matters
        // to this test.
        auto plant = [&](const char* dir) {
            QFile file(QDir(root.filePath(dir)).filePath(corelib::fileName()));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        if (inProgramDir) plant("bin");
        if (inLib) plant("lib");
        // lib is a sibling of bin under the same root, the layout this test expects locate to
        // search.
        const QString programDir = root.filePath("bin");
        if (found.isEmpty()) {
            const QString error = failureOf([&] { corelib::locate(programDir); });
            // The failure names the library file and, checked next, both folders that were
            // searched.
            QVERIFY2(error.startsWith("Failed to find " + corelib::fileName()), qPrintable(error));
            QVERIFY2(error.contains(root.filePath("bin")) && error.contains(root.filePath("lib")), qPrintable(error));
        } else {
            // locate answers the folder that holds the library, in cleaned form, not the file's
            // own path.
            QCOMPARE(corelib::locate(programDir), QDir::cleanPath(root.filePath(found)));
        }
    }

    void theCoreIsNeverTakenFromTheSearchPath() {
        // An empty folder is refused outright, so the system loader never falls back on its own
        // search path.
        QVERIFY(failureOf([] { corelib::open(QString()); }).contains("no folder given"));
    }

    void sessionItems_data() {
        QTest::addColumn<CoreValue>("item");
        QTest::addColumn<QString>("text");
        // Tag 0 carries a text, tag 1 one integer, tag 2 an integer and a bool; the row text shows
        // the decoded alternative.
        QTest::newRow("event") << CoreValue(CoreValue::List{0, "close"}) << "EventToUI.event(field0: close)";
        QTest::newRow("rgba") << CoreValue(CoreValue::List{1, 2}) << "EventToUI.rgba(field0: 2)";
        QTest::newRow("gpu texture") << CoreValue(CoreValue::List{2, 0, true}) << "EventToUI.texture(field0: 0, field1: true)";
        // An unknown tag, like a list with no tag at all, fails with the text "unreachable".
        QTest::newRow("unknown tag") << CoreValue(CoreValue::List{3, 0}) << "unreachable";
        QTest::newRow("no tag") << CoreValue(CoreValue::List{}) << "unreachable";
        // A known tag with a payload of the wrong kind fails with the payload decoder's own
        // message.
        QTest::newRow("event without text") << CoreValue(CoreValue::List{0, 5}) << "Expected a text, got an integer";
    }
    void sessionItems() {
        QFETCH(CoreValue, item);
        QFETCH(QString, text);
        QString got;
        try {
            got = KestrineImpl::_wire2api_event_to_ui(item).toString();
        } catch (const BridgeError& e) {
            got = e.text();
        }
        QCOMPARE(got, text);
    }

    void sessionItemEqualityAndHash() {
        // a is built directly and b decoded from the wire, so equality covers both construction
        // paths.
        const EventToUI a = EventToUI_Texture{0, true}, b = KestrineImpl::_wire2api_event_to_ui(CoreValue(CoreValue::List{2, 0, true}));
        QCOMPARE(a, b);
        // Equal values must hash alike for QSet to merge them.
        QCOMPARE(qHash(a), qHash(b));
        QVERIFY(a != EventToUI(EventToUI_Texture{0, false}));
        // Alternatives differ even when their first fields are equal.
        QVERIFY(EventToUI(EventToUI_Rgba{1}) != EventToUI(EventToUI_Texture{1, false}));
        // Four insertions of two distinct values leave two entries.
        QSet<EventToUI> set{a, b, EventToUI_Event{"x"}, EventToUI_Event{"x"}};
        QCOMPARE(set.size(), 2);
    }

    // ---- asynchronous calls -------------------------------------------------------------

    void asyncCallAnswersWithTheDecodedPayload() {
        // With no script, the fake core answers "value:" followed by the key.
        QCOMPARE(await(bridge->mainGetOption(QStringLiteral("key"))), QStringLiteral("value:key"));
        // Each text argument is logged as its byte length, a colon and its bytes.
        QCOMPARE(core->logLines(), QStringList{"main_get_option 3:key"});
    }

    void argumentsReachTheCoreInTheirWireForms() {
        // A fixed id so its 16 bytes can be matched in hexadecimal in the log below.
        const QUuid sid = QUuid::fromString(QStringLiteral("{01234567-89ab-cdef-0123-456789abcdef}"));
        await(bridge->mainSetOption(QString(), QStringLiteral("ü")));
        await(bridge->mainHttpRequest(QStringLiteral("u"), QStringLiteral("GET"), std::nullopt, QString()));
        await(bridge->pluginEvent(QStringLiteral("p"), QStringLiteral("q"), QByteArray("\x00\xff", 2)));
        await(bridge->mainSetHomeDir());
        await(bridge->mainInit(QStringLiteral("/docs")));
        // The synchronous call's integer list is logged as its element count and the elements
        // joined by commas.
        bridge->sessionAddExistedSync(QStringLiteral("id"), sid, {1, -2});
        // -1 reaches the core as 18446744073709551615, which is 2^64 - 1: the same 64 bits read as
        // unsigned.
        bridge->sessionGetRgbaSize(sid, -1);
        QCOMPARE(core->logLines(), QStringList({
                                       "main_set_option 0: 2:\xc3\xbc",  // an empty text is a list of length 0, not null
                                       "main_http_request 1:u 3:GET null 0:",  // none is the null pointer
                                       "plugin_event 1:p 1:q 2:00ff",
                                       "main_set_home_dir 0:",  // fixed argument
                                       "main_init 5:/docs 0:",
                                       "session_add_existed_sync 2:id 16:0123456789abcdef0123456789abcdef 2:1,-2",
                                       "session_get_rgba_size 16:0123456789abcdef0123456789abcdef 18446744073709551615",
                                   }));
        // Every argument list handed to the core has been accounted for once the calls are done.
        QCOMPARE(core->listsOutstanding(), 0);
    }

    void asyncFailures_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("error");
        // An error reply becomes a CoreCallError, which failureOf formats as code and message.
        QTest::newRow("error reply") << 0 << "code|message";
        QTest::newRow("unknown action") << 1 << "Unsupported message, action=3 raw=a list of 2 elements";
        QTest::newRow("no action") << 2 << "Unsupported message, action=null raw=a list of 0 elements";
        // A reply that is not a list at all has no action, so the action is shown as null.
        QTest::newRow("not a list") << 3 << "Unsupported message, action=null raw=a text of 5 bytes";
        // The port ends before any reply, which is a state error rather than a core error.
        QTest::newRow("end of stream") << 4 << "Bad state: stream ended before a reply arrived";
        QTest::newRow("unreadable") << 5 << "Can't read invalid data type 77";
        // The reply is well formed but its payload has the wrong kind for a text result.
        QTest::newRow("wrong payload kind") << 6 << "Expected a text, got a bool";
    }
    void asyncFailures() {
        QFETCH(int, which);
        QFETCH(QString, error);
        PostedValues pv;
        const KestrinePostedValue* replies[] = {pv.error("code", "message"), pv.list({pv.int32(3), pv.text("x")}), pv.list({}),
                                                pv.text("hello"), pv.end(), pv.list({pv.int32(0), pv.kind(77)}),
                                                pv.ok(pv.boolean(true))};
        core->script("main_get_option", replies[which]);
        QCOMPARE(failureOf([&] { await(bridge->mainGetOption(QStringLiteral("k"))); }), error);
    }

    void errorReplyCarriesNoDetails() {
        PostedValues pv;
        core->script("main_get_option", pv.error("code", "message"));
        try {
            await(bridge->mainGetOption(QStringLiteral("k")));
            QFAIL("no failure");
        } catch (const CoreCallError& e) {
            // An error reply built from just a code and a message leaves the details null.
            QVERIFY(e.details().isNull());
        }
    }

    void unitCallIgnoresThePayload() {
        PostedValues pv;
        // The ok payload is a list, yet the unit call ends without error because its decoder
        // ignores it.
        core->script("main_set_option", pv.ok(pv.list({pv.int32(1), pv.text("x")})));
        await(bridge->mainSetOption(QStringLiteral("a"), QStringLiteral("b")));
    }

    void secondMessageToAnsweredPortIsDropped() {
        // The answered call has closed its port.
        await(bridge->mainGetOption(QStringLiteral("k")));
        PostedValues pv;
        // post reports false when the port is no longer open, so the late reply is dropped.
        QVERIFY(!core->post(core->lastPort("main_get_option"), pv.ok(pv.text("late"))));
    }

    void missingExportThrowsFromTheMethodAndAllocatesNothing() {
        // The missing export fails when the method is called, before any task is awaited; the
        // unused task is kept only to receive the call's result.
        QCOMPARE(failureOf([&] { [[maybe_unused]] auto t = bridge->mainGetLangs(); }),
                 QStringLiteral("Failed to lookup symbol 'wire_main_get_langs'"));
        QCOMPARE(failureOf([&] { [[maybe_unused]] auto t = bridge->mainChangeTheme(QStringLiteral("dark")); }),
                 QStringLiteral("Failed to lookup symbol 'wire_main_change_theme'"));
        // The synchronous form wraps the same lookup failure as a CoreCallError with code
        // EXECUTE_SYNC_ABORT.
        QCOMPARE(failureOf([&] { bridge->mainGetUserDefaultOption(QStringLiteral("k")); }),
                 QStringLiteral("EXECUTE_SYNC_ABORT|Failed to lookup symbol 'wire_main_get_user_default_option'"));
        // A failed lookup leaves nothing allocated and nothing handed back to the core.
        QCOMPARE(core->listsOutstanding(), 0);
        QCOMPARE(core->freeCount(), 0);
    }

    void failedLookupIsRetriedOnNextUse() {
        // The fixture's bridge must go first, because a second bridge for the same window tag is
        // refused.
        bridge.reset();
        QLibrary& lib = core->library();
        // The resolver below refuses this many lookups of the synchronous export before answering
        // normally.
        int misses = 1;
        auto flaky = KestrineImpl::create(
            [&](const char* name) -> void* {
                // misses-- > 0 holds only on the first lookup (1 > 0, then 0 > 0 fails), so
                // exactly one lookup returns null.
                if (qstrcmp(name, "wire_main_get_option_sync") == 0 && misses-- > 0) return nullptr;
                return reinterpret_cast<void*>(lib.resolve(name));
            },
            &instanceTag);
        QVERIFY(failureOf([&] { flaky->mainGetOptionSync(QStringLiteral("k")); }).startsWith("EXECUTE_SYNC_ABORT|Failed to lookup"));
        // The second call looks the symbol up again and succeeds, so a failed lookup is not
        // remembered.
        QCOMPARE(flaky->mainGetOptionSync(QStringLiteral("k")), QStringLiteral("value:k"));
    }

    // ---- synchronous calls --------------------------------------------------------------

    void syncReturns_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("frees");
        // syncReturn pairs a payload with an ok flag; true with a text is the normal answer.
        QTest::newRow("ok") << 0 << "v" << 1;
        // A false flag with a text becomes a CoreCallError with code EXECUTE_SYNC and that text as
        // the message.
        QTest::newRow("refused") << 1 << "EXECUTE_SYNC|no such key" << 1;
        QTest::newRow("ok not a bool") << 2 << "EXECUTE_SYNC_ABORT|Invalid sync return, ok is an integer" << 1;
        QTest::newRow("refused without text") << 3 << "EXECUTE_SYNC_ABORT|Invalid sync error: an integer" << 1;
        // With no result there is nothing to hand back, so no free call is expected.
        QTest::newRow("null return") << 4 << "EXECUTE_SYNC_ABORT|The core gave no result" << 0;
        QTest::newRow("unreadable") << 5 << "EXECUTE_SYNC_ABORT|Can't read invalid data type 12" << 1;
        QTest::newRow("wrong payload") << 6 << "EXECUTE_SYNC_ABORT|Expected a text, got an integer" << 1;
        // A one-element list instead of a payload and flag pair is refused.
        QTest::newRow("one element") << 7 << "EXECUTE_SYNC_ABORT|Invalid sync return: a list of 1 elements" << 1;
    }
    void syncReturns() {
        QFETCH(int, which);
        QFETCH(QString, outcome);
        QFETCH(int, frees);
        PostedValues pv;
        const KestrinePostedValue* returns[] = {
            pv.syncReturn(pv.text("v"), pv.boolean(true)), pv.syncReturn(pv.text("no such key"), pv.boolean(false)),
            pv.syncReturn(pv.text("v"), pv.int32(1)),      pv.syncReturn(pv.int32(5), pv.boolean(false)),
            nullptr,                                       pv.syncReturn(pv.kind(12), pv.boolean(true)),
            pv.syncReturn(pv.int32(5), pv.boolean(true)),  pv.list({pv.text("v")})};
        core->script("main_get_option_sync", returns[which]);
        QString got;
        try {
            got = bridge->mainGetOptionSync(QStringLiteral("k"));
        } catch (const CoreCallError& e) {
            got = e.code() + QLatin1Char('|') + e.message();
        }
        QCOMPARE(got, outcome);
        // Every non-null result goes back to the core exactly once, whether decoding succeeded or
        // failed.
        QCOMPARE(core->freeCount(), frees);
    }

    // ---- streams ------------------------------------------------------------------------

    void streamCallsTheCoreOnlyWhenListened() {
        {
            // A stream that is dropped without a listener never calls the core and leaves no
            // argument list behind.
            auto unheard = bridge->startGlobalEventStream(QStringLiteral("main"));
        }
        QCOMPARE(core->log(), QString());
        QCOMPARE(core->listsOutstanding(), 0);

        auto stream = bridge->startGlobalEventStream(QStringLiteral("main"));
        QStringList items;
        bool ended = false;
        // The end callback gets a null exception_ptr for a normal end, which is what ended
        // records.
        stream.listen([&](const QString& s) { items << s; }, [&](std::exception_ptr e) { ended = !e; });
        // Listening is what makes the call to the core.
        QCOMPARE(core->logLines(), QStringList{"start_global_event_stream 4:main"});
        const int64_t port = core->lastPort("start_global_event_stream");
        // The port handed to the core is the one the stream reports.
        QCOMPARE(port, stream.port());

        PostedValues pv;
        QVERIFY(core->post(port, pv.ok(pv.text("a"))));
        QVERIFY(core->post(port, pv.ok(pv.text("b"))));
        QVERIFY(core->post(port, pv.end()));
        // Items are delivered through the event loop, so the test waits for the end instead of
        // checking at once.
        QTRY_VERIFY(ended);
        QCOMPARE(items, QStringList({"a", "b"}));
        QVERIFY(!core->post(port, pv.ok(pv.text("c"))));  // the port closed with the end
    }

    void streamThroughNext() {
        auto stream = bridge->sessionStart(QUuid::createUuid(), QStringLiteral("peer"));
        auto first = stream.next();  // listens
        const int64_t port = core->lastPort("session_start");
        PostedValues pv;
        // Tag 1 with 0 decodes as the rgba alternative carrying 0.
        core->post(port, pv.ok(pv.list({pv.int32(1), pv.int32(0)})));
        core->post(port, pv.ok(pv.list({pv.int32(0), pv.text("close")})));
        // An error posted to the stream ends it with that error.
        core->post(port, pv.error("E", "gone"));
        // All three posts were made before the first await, so the items wait in order for the
        // next calls.
        QCOMPARE(await(std::move(first)), std::optional<EventToUI>(EventToUI_Rgba{0}));
        QCOMPARE(await(stream.next()), std::optional<EventToUI>(EventToUI_Event{"close"}));
        // The posted error surfaces from next as code and message.
        QCOMPARE(failureOf([&] { await(stream.next()); }), QStringLiteral("E|gone"));
        QVERIFY(stream.isEnded());
    }

    void streamEndsWithDecodeFailureAndMissingExport() {
        auto stream = bridge->sessionStart(QUuid::createUuid(), QStringLiteral("peer"));
        auto item = stream.next();
        PostedValues pv;
        // Tag 3 is unknown, so decoding fails and the stream ends with that failure.
        core->post(core->lastPort("session_start"), pv.ok(pv.list({pv.int32(3), pv.int32(0)})));
        QCOMPARE(failureOf([&] { await(std::move(item)); }), QStringLiteral("unreachable"));
        // After the decode failure the port is closed and later posts are refused.
        QVERIFY(!core->post(core->lastPort("session_start"), pv.ok(pv.list({pv.int32(1), pv.int32(0)}))));

        // Creating the stream for a missing export does not fail; the lookup failure comes when
        // next starts listening.
        auto missing = bridge->sessionStartWithDisplays(QUuid::createUuid(), QStringLiteral("p"), {0});
        QCOMPARE(failureOf([&] { await(missing.next()); }), QStringLiteral("Failed to lookup symbol 'wire_session_start_with_displays'"));
        // Neither the decode failure nor the missing export leaves an argument list outstanding.
        QCOMPARE(core->listsOutstanding(), 0);
    }

    void streamOfAClosedWindowEndsWithoutCallingTheCore() {
        auto stream = bridge->startGlobalEventStream(QStringLiteral("main"));
        // The window's bridge goes away before the stream is listened to.
        bridge.reset();
        QCOMPARE(failureOf([&] { await(stream.next()); }), QStringLiteral("Bad state: the bridge of this window is gone"));
        // The stream ends without any call reaching the core.
        QCOMPARE(core->log(), QString());
    }

    void cancelClosesThePortAndTheCoreIsNotTold() {
        auto stream = bridge->startGlobalEventStream(QStringLiteral("cm"));
        stream.listen([](const QString&) {});
        const int64_t port = stream.port();
        // Cancelling closes the port on this side only.
        stream.cancel();
        PostedValues pv;
        QVERIFY(!core->post(port, pv.ok(pv.text("late"))));
        // The log holds only the start call, so the core is not told about the cancel.
        QCOMPARE(core->logLines().size(), 1);
        QVERIFY_THROWS_EXCEPTION(BridgeError, stream.listen([](const QString&) {}));  // one listener only
    }

    void twoStreamsOfOneOperationHaveTheirOwnPorts() {
        auto a = bridge->startGlobalEventStream(QStringLiteral("main"));
        auto b = bridge->startGlobalEventStream(QStringLiteral("main"));
        QStringList gotA, gotB;
        a.listen([&](const QString& s) { gotA << s; });
        b.listen([&](const QString& s) { gotB << s; });
        // Two streams of one operation get separate ports, so their items cannot mix.
        QVERIFY(a.port() != b.port());
        QVERIFY(a.portName() != b.portName());
        // Port names start with the operation name and an underscore, with something after it that
        // tells them apart.
        QVERIFY(a.portName().startsWith(QLatin1String("start_global_event_stream_")));
        PostedValues pv;
        core->post(a.port(), pv.ok(pv.text("to a")));
        core->post(b.port(), pv.ok(pv.text("to b")));
        // The test waits for b's item and then checks a's directly, relying on a's post, made
        // first, having been delivered by then.
        QTRY_COMPARE(gotB, QStringList{"to b"});
        QCOMPARE(gotA, QStringList{"to a"});
    }

    // ---- ports and threads --------------------------------------------------------------

    void postsFromForeignThreadsArriveInOrderOnTheUiThread() {
        auto stream = bridge->startGlobalEventStream(QStringLiteral("main"));
        QList<int> got;
        bool allOnUi = true;
        stream.listen([&](const QString& s) {
            got << s.toInt();
            // Records whether every item was delivered on the application's thread, not on the
            // posting thread.
            allOnUi = allOnUi && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        const int64_t port = stream.port();
        constexpr int kCount = 2000;
        std::thread poster([&] {
            for (int i = 0; i < kCount; ++i) {
                // Each PostedValues lives only for its own post.
                PostedValues pv;
                const QByteArray n = QByteArray::number(i);
                core->post(port, pv.ok(pv.text(n.constData())));
            }
        });
        // The join makes all 2000 posts happen before delivery is awaited.
        poster.join();
        QTRY_COMPARE(got.size(), kCount);
        // Items arrive in the order they were posted.
        for (int i = 0; i < kCount; ++i) QCOMPARE(got[i], i);
        QVERIFY(allOnUi);
    }

    void externalDataFromTheCoreThreadIsReleasedOnTheUiThread_data() {
        QTest::addColumn<bool>("openPort");
        // This row posts to a port that is not open; the other row posts a message that cannot be
        // read.
        QTest::newRow("closed port") << false;
        QTest::newRow("damaged message to an open port") << true;
    }
    void externalDataFromTheCoreThreadIsReleasedOnTheUiThread() {
        QFETCH(bool, openPort);
        // The release callback is a lambda without captures, so the counters it touches are
        // statics, not locals.
        static std::atomic<int> calls{0};
        static std::atomic<bool> onUi{false};
        // Statics keep their values between rows, so the count is reset per row.
        calls = 0;
        auto release = [](intptr_t, void*) {
            // Records the thread the release runs on; the post itself comes from another thread.
            onUi = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++calls;
        };
        auto stream = bridge->startGlobalEventStream(QStringLiteral("main"));
        QString ended;
        stream.listen([](const QString&) {}, [&](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const BridgeError& error) {
                ended = error.text();
            }
        });
        // The closed-port row posts to a port number the test never opened.
        const int64_t port = openPort ? stream.port() : 987654321;
        std::thread poster([&] {
            PostedValues pv;
            // The external block comes first, then the unreadable kind 99, so reading fails after
            // meeting the block.
            core->post(port, pv.ok(pv.list({pv.external(KESTRINE_TYPED_UINT8, nullptr, 0, nullptr, release), pv.kind(99)})));
        });
        poster.join();
        // The block is released exactly once, whether the port was closed or the message failed to
        // read.
        QTRY_COMPARE(calls.load(), 1);
        // The release ran on the UI thread although the post came from poster.
        QVERIFY(onUi.load());
        // Only the open port's listener sees the read error; with the closed port the end callback
        // never runs.
        QCOMPARE(ended, openPort ? QStringLiteral("Can't read invalid data type 99") : QString());
    }

    void twoWindowsShareTheCoreWithTheirOwnPorts() {
        int otherInstance = 0;
        // A second window with its own tag gets its own bridge over the same core.
        auto other = core->makeBridge(&otherInstance);
        QCOMPARE(core->setupCount(), 2);  // each window hands the core the post function
        auto a = bridge->startGlobalEventStream(QStringLiteral("main"));
        auto b = other->startGlobalEventStream(QStringLiteral("remote,3"));
        QStringList gotA, gotB;
        a.listen([&](const QString& s) { gotA << s; });
        b.listen([&](const QString& s) { gotB << s; });
        // Ports are distinct across windows as well as within one.
        QVERIFY(a.port() != b.port());
        PostedValues pv;
        core->post(b.port(), pv.ok(pv.text("for the sub-window")));
        core->post(a.port(), pv.ok(pv.text("for the main window")));
        QTRY_COMPARE(gotA, QStringList{"for the main window"});
        QTRY_COMPARE(gotB, QStringList{"for the sub-window"});
        // Calls through the second window work alongside the first.
        QCOMPARE(await(other->mainGetOption(QStringLiteral("x"))), QStringLiteral("value:x"));

        // A closed window's ports are gone; the other window goes on.
        const int64_t gone = b.port();
        // The stream is dropped before its bridge so nothing of the closed window is still
        // listening.
        b = CoreStream<QString>();
        other.reset();
        // The closed window's port no longer accepts posts.
        QVERIFY(!core->post(gone, pv.ok(pv.text("late"))));
        // The first window keeps working after the other is closed.
        QCOMPARE(await(bridge->mainGetOption(QStringLiteral("y"))), QStringLiteral("value:y"));
    }

    void bridgeMayGoAwayFromInsideItsOwnReply() {
        QString got;
        // The task runs until its await and then waits for the reply, which the event loop
        // delivers while QTRY_COMPARE waits.
        auto task = closeAfterReply(&bridge, &got);
        QTRY_COMPARE(got, QStringLiteral("value:k"));
        // The coroutine destroyed the bridge from inside its own reply, and nothing of it is left
        // open.
        QVERIFY(!bridge);
        QCOMPARE(ports::openCount(), 0);
    }

    void secondBridgeForOneWindowIsRefused() {
        // A second bridge for the same window tag is refused with a state error.
        QCOMPARE(failureOf([&] { core->makeBridge(&instanceTag); }), QStringLiteral("Bad state: the bridge of this window was already created"));
        QCOMPARE(await(bridge->mainGetOption(QStringLiteral("k"))), QStringLiteral("value:k"));  // the first one still works
    }
};

// Tests run on a QCoreApplication without GUI; its event loop is what QTRY macros spin while
// waiting.
QTEST_GUILESS_MAIN(TestBridge)
#include "test_bridge.moc"
