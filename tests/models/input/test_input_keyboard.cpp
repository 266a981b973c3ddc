// The keyboard half of the session's input model on a scripted core: modifier flags, the named-key
// and raw-code paths, the gates, and the keys released when the view's focus changes.
#include "await_task.h"
#include "key_test_util.h"
#include "window_core_script.h"

#include "foundation/window_context.h"
#include "models/session/ffi_model.h"
#include "models/input/input_model.h"
#include "models/input/key_tables.h"
#include "models/session/model.h"
#include "models/windows/state_model.h"
#include "platform/keyboard_lock_state.h"
#include "ui/window_context_builder.h"

#include <QtTest>

namespace {

using namespace LogicalKey;
using Kind = KeyEvent::Kind;

// Puts a usage id on the HID keyboard usage page: hid(0x04) is 0x00070004.
constexpr quint32 hid(quint32 id) { return 0x00070000u | id; }

// Upper-case letters stand for left modifiers and lower-case for right ones, and M is left Meta.
// "Sc", for example, means left Shift with right Control. There is no letter for right Meta.
KeyModifiers mods(const char* held) {
    KeyModifiers m;
    const QByteArray h(held);
    m.leftShift = h.contains('S');
    m.rightShift = h.contains('s');
    m.leftCtrl = h.contains('C');
    m.rightCtrl = h.contains('c');
    m.leftAlt = h.contains('A');
    m.rightAlt = h.contains('a');
    m.leftMeta = h.contains('M');
    return m;
}

// When no label is given and the logical key is below kNamedPlane, its character becomes the
// label, so 'a' gives "a". Named keys such as kEnter keep an empty label. Every event defaults to
// a Windows platform with both codes 0.
KeyEvent key(Kind kind, quint32 physical, quint64 logical, const char* held = "", const QString& character = {},
             const QString& label = {}) {
    KeyEvent e;
    e.kind = kind;
    e.physicalKey = physical;
    e.logicalKey = logical;
    e.modifiers = mods(held);
    e.character = character;
    e.label = label.isEmpty() && logical < kNamedPlane ? QString(QChar(char16_t(logical))) : label;
    e.platform = {KeyPlatform::Windows, 0, 0};
    return e;
}

// Input model on a scripted core. The four core calls it uses return nothing, except the keyboard
// mode, which is set by the constructor.
struct Session {
    WindowCoreScript script;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    FakeKeyLocks locks;

    // Core, context and FFI are built in that order. The keyboard mode is fetched before the
    // constructor returns, so events sent afterwards already follow the scripted mode.
    explicit Session(const QString& mode = QStringLiteral("legacy"), const QString& source = QStringLiteral("Input source 2")) {
        ScriptedKestrine& k = script.kestrine;
        script.inputSource = source;
        k.script("session_input_key", QVariant());
        k.script("session_handle_ui_key_event", QVariant());
        k.script("session_enter_or_leave", QVariant());
        k.script("session_get_keyboard_mode", mode);
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ffi = std::make_unique<FFI>(ctx);
        ffi->inputModel->setKeyboardLockState(&locks);
        testawait::run(ffi->inputModel->updateKeyboardMode());
    }
    InputModel& input() { return *ffi->inputModel; }
    void send(const QList<KeyEvent>& events) {
        // Every event must be accepted, even when a gate keeps it from the peer. The event loop is
        // then run so queued core calls are recorded.
        for (const KeyEvent& e : events) QVERIFY(input().handleRawKeyEvent(e));
        QCoreApplication::processEvents();
    }
    // "name down press alt ctrl shift command" of every named key sent, as 0/1 flags.
    QStringList named() const {
        QStringList out;
        for (const ScriptedCall& c : script.kestrine.calls("session_input_key")) out << namedKeyText(c);
        return out;
    }
    // "name platformCode positionCode lockModes down" of every raw key sent.
    QStringList raw() const {
        QStringList out;
        for (const ScriptedCall& c : script.kestrine.calls("session_handle_ui_key_event")) out << rawKeyText(c);
        return out;
    }
};

}  // namespace

Q_DECLARE_METATYPE(KeyEvent)

class TestInputKeyboard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tables() {
        // The row counts pin the sizes of both tables.
        QCOMPARE(KeyTables::physicalRowCount(), 106);
        QCOMPARE(KeyTables::logicalRowCount(), 114);
        QCOMPARE(KeyTables::physicalKeyName(hid(0x04)), QStringLiteral("VK_A"));
        QCOMPARE(KeyTables::physicalKeyName(hid(0x27)), QStringLiteral("VK_0"));
        QCOMPARE(KeyTables::physicalKeyName(hid(0x58)), QStringLiteral("VK_ENTER"));
        QCOMPARE(KeyTables::physicalKeyName(hid(0x53)), QStringLiteral("Num Lock"));
        QCOMPARE(KeyTables::physicalKeyName(hid(0xE7)), QStringLiteral("RWin"));
        QCOMPARE(KeyTables::physicalKeyName(0x000C019Eu), QStringLiteral("LOCK_SCREEN"));
        QVERIFY(!KeyTables::physicalKeyName(hid(0x31)));  // backslash has no physical row
        QVERIFY(!KeyTables::physicalKeyName(hid(0x37)));  // nor the period
        QCOMPARE(KeyTables::logicalKeyName(92), QStringLiteral("VK_BACKSLASH"));
        // named and sided here are the free helpers from the key test utilities, not
        // Session::named.
        QCOMPARE(KeyTables::logicalKeyName(named(0x80C)), QStringLiteral("VK_F12"));
        QCOMPARE(KeyTables::logicalKeyName(sided(0x239)), QStringLiteral("VK_NUMPAD9"));
        QCOMPARE(KeyTables::logicalKeyName(sided(0x1F6)), QStringLiteral("Meta"));
        // 46 is '.', so the period has neither a physical nor a logical row. The label fallback in
        // namedPath relies on this.
        QVERIFY(!KeyTables::logicalKeyName(46));
    }

    void namedPath_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<KeyEvent>>("events");
        QTest::addColumn<QStringList>("expected");

        const KeyEvent shiftDown = key(Kind::Down, hid(0xE1), kShiftLeft, "S");
        const KeyEvent shiftUp = key(Kind::Up, hid(0xE1), kShiftLeft, "S");
        // The flags read "name down press alt ctrl shift command". Shift's own down already
        // carries shift=1, and its up clears every flag.
        QTest::newRow("Shift+1") << "legacy"
                                 << QList<KeyEvent>{shiftDown, key(Kind::Down, hid(0x1E), '1', "S", "!"),
                                                    key(Kind::Up, hid(0x1E), '1', "S"), shiftUp}
                                 << QStringList{"VK_SHIFT 1 0 0 0 1 0", "VK_1 1 0 0 0 1 0", "VK_1 0 0 0 0 1 0",
                                                "VK_SHIFT 0 0 0 0 0 0"};
        QTest::newRow("translate mode is the named path")
            << "translate" << QList<KeyEvent>{key(Kind::Down, hid(0x04), 'a', "", "a")} << QStringList{"VK_A 1 0 0 0 0 0"};
        QTest::newRow("no mode yet is the named path")
            << "" << QList<KeyEvent>{key(Kind::Down, hid(0x04), 'a', "", "a")} << QStringList{"VK_A 1 0 0 0 0 0"};
        // A repeat is sent with press=1 and down=0, and sets no modifier flag even with Shift
        // held.
        QTest::newRow("a repeat is a press and sets no flag")
            << "legacy"
            << QList<KeyEvent>{key(Kind::Repeat, hid(0xE1), kShiftLeft, "S"), key(Kind::Repeat, hid(0x04), 'a', "S", "A")}
            << QStringList{"VK_SHIFT 0 1 0 0 0 0", "VK_A 0 1 0 0 0 0"};
        // With Alt seen going down first, the Control down carries both the alt and ctrl flags.
        QTest::newRow("Control while Alt is flagged sets Control")
            << "legacy"
            << QList<KeyEvent>{key(Kind::Down, hid(0xE2), kAltLeft, "A"), key(Kind::Down, hid(0xE0), kControlLeft, "AC")}
            << QStringList{"VK_MENU 1 0 1 0 0 0", "VK_CONTROL 1 0 1 1 0 0"};
        // Without an earlier Alt down, the same held set "AC" sends the alt flag alone.
        QTest::newRow("Control while Alt is not flagged sets Alt")
            << "legacy" << QList<KeyEvent>{key(Kind::Down, hid(0xE0), kControlLeft, "AC")}
            << QStringList{"VK_CONTROL 1 0 1 0 0 0"};
        // The right Shift is named RShift, and its up clears the flags even though left Shift is
        // still held. The next letter carries shift=1 again.
        QTest::newRow("Shift already flagged sets nothing more")
            << "legacy"
            << QList<KeyEvent>{shiftDown, key(Kind::Down, hid(0xE5), kShiftRight, "Ss"),
                               key(Kind::Up, hid(0xE5), kShiftRight, "Ss"), key(Kind::Down, hid(0x04), 'a', "S", "A")}
            << QStringList{"VK_SHIFT 1 0 0 0 1 0", "RShift 1 0 0 0 1 0", "RShift 0 0 0 0 0 0", "VK_A 1 0 0 0 1 0"};
        // The name is taken from the physical row, then the logical row, then the label, and
        // finally the empty string, as the rows below trace.
        QTest::newRow("logical row when the physical key has none")
            << "legacy" << QList<KeyEvent>{key(Kind::Down, hid(0x31), 92, "", "\\")} << QStringList{"VK_BACKSLASH 1 0 0 0 0 0"};
        QTest::newRow("label when neither table has a row")
            << "legacy" << QList<KeyEvent>{key(Kind::Down, hid(0x37), '.', "", ".")} << QStringList{". 1 0 0 0 0 0"};
        QTest::newRow("no row and no label: the empty name")
            << "legacy" << QList<KeyEvent>{key(Kind::Down, 0, named(0x999), "", {}, {})} << QStringList{" 1 0 0 0 0 0"};
        QTest::newRow("keypad Enter and Enter share a name")
            << "legacy"
            << QList<KeyEvent>{key(Kind::Down, hid(0x58), kNumpadEnter), key(Kind::Down, hid(0x28), kEnter)}
            << QStringList{"VK_ENTER 1 0 0 0 0 0", "VK_ENTER 1 0 0 0 0 0"};
    }
    void namedPath() {
        QFETCH(QString, mode);
        QFETCH(QList<KeyEvent>, events);
        QFETCH(QStringList, expected);
        Session s(mode);
        // The mode is stored as scripted, even when it is empty.
        QCOMPARE(s.input().keyboardMode, mode);
        s.send(events);
        QCOMPARE(s.named(), expected);
        QVERIFY(s.raw().isEmpty());
    }

    void rawPath() {
        Session s(QStringLiteral("map"));
        // Caps, Num and Scroll give mode bits 2 and 8, so 10, as lockModeBits confirms.
        s.locks.locks = {true, false, true};  // Caps and Scroll on, Num off
        KeyEvent a = key(Kind::Down, hid(0x04), 'a', "", "a");
        a.platform = {KeyPlatform::Windows, 0x41, 0x1E};
        KeyEvent up = a;
        up.kind = Kind::Up;
        KeyEvent linux = key(Kind::Repeat, hid(0x04), 'a', "", "a");
        linux.platform = {KeyPlatform::Linux, 0x61, 38};
        KeyEvent mac = key(Kind::Down, hid(0x04), 'a', "", "a");
        mac.platform = {KeyPlatform::MacOS, 0, 0};
        KeyEvent android = key(Kind::Down, hid(0x04), 'a', "", "a");
        android.platform = {KeyPlatform::Android, 29, 30};
        KeyEvent none = key(Kind::Down, hid(0x28), kEnter);
        none.platform = {};
        // Without keyboard permission the raw path still sends.
        s.ffi->ffiModel->setPermissions({{QStringLiteral("keyboard"), false}});
        s.send({a, up, linux, mac, android, none});
        // The name is the label, not a table name. Repeats count as down. An event with no
        // platform sends -1 for both codes and the empty label of Enter.
        QCOMPARE(s.raw(), (QStringList{"a 65 30 10 1", "a 65 30 10 0", "a 97 38 10 1", "a 0 0 10 1", "a 29 38 10 1",
                                       " -1 -1 10 1"}));
        QVERIFY(s.named().isEmpty());
    }

    void gates() {
        {
            // View-only mode blocks the named path.
            Session s;
            s.ffi->ffiModel->viewOnly = true;
            s.send({key(Kind::Down, hid(0x04), 'a', "", "a")});
            QVERIFY(s.named().isEmpty());
        }
        {
            // View-only mode also blocks the raw path.
            Session s(QStringLiteral("map"));
            s.ffi->ffiModel->viewOnly = true;
            s.send({key(Kind::Down, hid(0x04), 'a', "", "a")});
            QVERIFY(s.raw().isEmpty());
        }
        {
            // Under "Input source 1" no named key is sent.
            Session s(QStringLiteral("legacy"), QStringLiteral("Input source 1"));
            s.send({key(Kind::Down, hid(0x04), 'a', "", "a")});
            QVERIFY(s.named().isEmpty());
        }
        {
            Session s;
            s.ffi->ffiModel->setPermissions({{QStringLiteral("keyboard"), false}});
            s.send({key(Kind::Down, hid(0x04), 'a', "", "a")});
            QVERIFY(s.named().isEmpty());
        }
    }

    void focusReleasesHeldKeys() {
        Session s;
        // Left Shift, a letter, then right Control, all still held when the focus leaves.
        s.send({key(Kind::Down, hid(0xE1), kShiftLeft, "S"), key(Kind::Down, hid(0x04), 'a', "S", "A"),
                key(Kind::Down, hid(0xE4), kControlRight, "Sc")});
        QVERIFY(s.input().shift);
        QVERIFY(s.input().ctrl);
        s.script.kestrine.clearCalls();
        s.input().enterOrLeave(false);
        QCoreApplication::processEvents();
        // The letter first, then the remembered modifiers in slot order.
        QCOMPARE(s.named(), (QStringList{"VK_A 0 0 0 1 1 0", "VK_SHIFT 0 0 0 1 0 0", "RControl 0 0 0 0 0 0"}));
        QVERIFY(!s.input().shift && !s.input().ctrl && !s.input().alt && !s.input().command);
        QVERIFY(s.input().toReleaseKeys.empty());
        // Under "Input source 2", losing the focus is not reported to the core.
        QVERIFY(s.script.kestrine.calls("session_enter_or_leave").isEmpty());
        // Released once: a second focus change sends nothing.
        s.script.kestrine.clearCalls();
        s.input().enterOrLeave(true);
        QCoreApplication::processEvents();
        QVERIFY(s.named().isEmpty());
    }

    // Every modifier the peer saw go down comes up when the view loses the focus, whichever
    // modifiers were held when it went down or when another one came up.
    void focusReleasesEveryModifier_data() {
        // Each row gives the keys held and the releases expected, in the flag format of
        // Session::named.
        QTest::addColumn<QList<KeyEvent>>("held");
        QTest::addColumn<QStringList>("released");
        QTest::newRow("Control, Shift, Escape")
            << QList<KeyEvent>{key(Kind::Down, hid(0xE0), kControlLeft, "C"), key(Kind::Down, hid(0xE1), kShiftLeft, "CS"),
                               key(Kind::Down, hid(0x29), kEscape, "CS")}
            << QStringList{"VK_ESCAPE 0 0 0 1 1 0", "VK_SHIFT 0 0 0 1 0 0", "VK_CONTROL 0 0 0 0 0 0"};
        QTest::newRow("Alt, Control, Tab")
            << QList<KeyEvent>{key(Kind::Down, hid(0xE2), kAltLeft, "A"), key(Kind::Down, hid(0xE0), kControlLeft, "AC"),
                               key(Kind::Down, hid(0x2B), kTab, "AC")}
            << QStringList{"VK_TAB 0 0 1 1 0 0", "VK_CONTROL 0 0 1 0 0 0", "VK_MENU 0 0 0 0 0 0"};
        // Shift has already come up, so only Control is still to release.
        QTest::newRow("Shift lifted while Control is held")
            << QList<KeyEvent>{key(Kind::Down, hid(0xE1), kShiftLeft, "S"), key(Kind::Down, hid(0xE0), kControlLeft, "SC"),
                               key(Kind::Up, hid(0xE1), kShiftLeft, "SC")}
            << QStringList{"VK_CONTROL 0 0 0 0 0 0"};
        // The right Alt is released as RAlt, and the Shift released before it still carries the
        // alt flag.
        QTest::newRow("AltGr, Shift")
            << QList<KeyEvent>{key(Kind::Down, hid(0xE6), kAltRight, "a"), key(Kind::Down, hid(0xE1), kShiftLeft, "aS")}
            << QStringList{"VK_SHIFT 0 0 1 0 0 0", "RAlt 0 0 0 0 0 0"};
        // Meta sets the command flag, the last one in the format.
        QTest::newRow("Control, Meta")
            << QList<KeyEvent>{key(Kind::Down, hid(0xE0), kControlLeft, "C"), key(Kind::Down, hid(0xE3), kMetaLeft, "CM")}
            << QStringList{"VK_CONTROL 0 0 0 0 0 1", "Meta 0 0 0 0 0 0"};
    }
    void focusReleasesEveryModifier() {
        QFETCH(QList<KeyEvent>, held);
        QFETCH(QStringList, released);
        Session s;
        s.send(held);
        s.script.kestrine.clearCalls();
        s.input().enterOrLeave(false);
        QCoreApplication::processEvents();
        QCOMPARE(s.named(), released);
        QVERIFY(s.input().toReleaseKeys.empty());
    }

    void focusReleasesControl() {
        Session s;
        s.send({key(Kind::Down, hid(0xE0), kControlLeft, "C")});
        s.script.kestrine.clearCalls();
        s.input().enterOrLeave(false);
        QCoreApplication::processEvents();
        QCOMPARE(s.named(), QStringList{"VK_CONTROL 0 0 0 0 0 0"});
        QVERIFY(!s.input().ctrl);
    }

    void focusWithOtherInputSource() {
        Session s(QStringLiteral("legacy"), QStringLiteral("Input source 1"));
        // The held key is planted directly in the model, without sending any event.
        s.input().toReleaseKeys.updateKeyDown(kControlLeft, key(Kind::Down, hid(0xE0), kControlLeft, "C"));
        s.input().ctrl = true;
        s.input().enterOrLeave(false);
        QCoreApplication::processEvents();
        QVERIFY(s.named().isEmpty());
        const auto calls = s.script.kestrine.calls("session_enter_or_leave");
        // Under "Input source 1" nothing is released key by key. Instead the core receives one
        // enter-or-leave call whose second argument is false, and the ctrl flag is cleared anyway.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().args.value(1).toBool(), false);
        QVERIFY(!s.input().ctrl);
    }

    void lockModeBits() {
        // The three fields are worth 2, 4 and 8, so {true, false, true} gives 2 + 8 = 10.
        QCOMPARE((KeyLocks{true, false, true}.modeBits()), 10);
        QCOMPARE((KeyLocks{false, true, false}.modeBits()), 4);
        QCOMPARE(KeyLocks{}.modeBits(), 0);
    }

    void tapHidKey() {
        Session s(QStringLiteral("map"));
        testawait::run(s.input().tapHidKey(0x0007003Au));
        // 0x0007003A is 458810 in decimal. A tap sends the key down and then up, with both codes
        // at 0.
        QCOMPARE(s.raw(), (QStringList{"ui_key 458810 0 0 1", "ui_key 458810 0 0 0"}));
    }

    void missingModeIsLegacy() {
        Session s;
        // A null mode from the core is stored as "legacy".
        s.script.kestrine.script("session_get_keyboard_mode", QVariant());
        testawait::run(s.input().updateKeyboardMode());
        QCOMPARE(s.input().keyboardMode, QStringLiteral("legacy"));
    }
};

QTEST_MAIN(TestInputKeyboard)
#include "test_input_keyboard.moc"
