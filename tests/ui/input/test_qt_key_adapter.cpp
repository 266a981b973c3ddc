// The toolkit key adapter: QKeyEvents with native codes of X11 and Windows turned into neutral key
// events, and whole key sequences through the session's input model to the recorded core calls.
#include "await_task.h"
#include "key_test_util.h"
#include "window_core_script.h"

#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include "platform/keyboard_lock_state.h"
#include "ui/input/key_code_tables.h"
#include "ui/input/qt_key_adapter.h"
#include "ui/input/xkb_keymap.h"
#include "ui/window_context_builder.h"

#include <QKeyEvent>
#include <QTemporaryDir>
#include <QtTest>

#ifdef PALLISANT_TEST_WAYLAND_SERVER
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>
#endif

namespace {

using namespace LogicalKey;
using Host = QtKeyAdapter::Host;
using Kind = KeyEvent::Kind;

// Puts the keyboard usage page 0x07 in the high half, so hid(0x04) is 0x70004, which is how the
// letter A's physical key appears ("70004") in the expected strings below.
constexpr quint32 hid(quint32 id) { return 0x00070000u | id; }

// One native key transition: press or release, Qt key, modifiers, native scan code, native
// virtual key (X11 keysym or Windows VK), text, auto-repeat.
struct Native {
    // Only the constructor call in event() reads these fields; a KeyRelease is built when this is
    // false.
    bool press = true;
    int key = 0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    quint32 scan = 0;
    quint32 virtualKey = 0;
    QString text;
    bool autoRepeat = false;
    // When left at 0, no layout group is named, so the layout comes from the keysym instead (see
    // layoutOfTheEvent).
    quint32 nativeModifiers = 0;  // X11: the event's state, the layout (group) in bits 13 and 14

    // Uses the QKeyEvent constructor that carries the native scan code, native virtual key and
    // native modifiers, which are what the adapter reads besides the Qt key.
    QKeyEvent event() const {
        return QKeyEvent(press ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, scan, virtualKey, nativeModifiers,
                         text, autoRepeat);
    }
};

// The brace list sets seven of the eight fields, so nativeModifiers stays 0 and autoRepeat is
// false; repeats and group-carrying events are written as full Native{...} literals instead.
Native down(int key, quint32 scan, quint32 vk, const QString& text = {}, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return Native{true, key, m, scan, vk, text, false};
}
// A release carries no text, which matches the empty character column in every expected "up" row.
Native up(int key, quint32 scan, quint32 vk, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return Native{false, key, m, scan, vk, {}, false};
}

// X11 key codes are evdev codes + 8.
constexpr quint32 x(quint32 evdev) { return evdev + 8; }

// A session on a scripted core fed through an adapter.
struct Chain {
    // The members are built in the order declared: the script must exist before ctx takes its
    // core, and the adapter is last because only it gets a constructor argument.
    WindowCoreScript script;
    WindowContext ctx;
    std::unique_ptr<FFI> ffi;
    FakeKeyLocks locks;
    QtKeyAdapter adapter;

    // An empty layout leaves the adapter without a keymap, which the "without a layout" rows rely
    // on; every other layout string is compiled by xkbcommon through fromNames.
    Chain(Host host, const QString& mode, const QString& layout = {}) : adapter(host) {
        if (!layout.isEmpty()) adapter.setKeymap(XkbKeymap::fromNames(layout));
        // The two input operations answer with an empty QVariant, so only their recorded arguments
        // matter. session_get_keyboard_mode answers with the row's mode ("legacy" or "map").
        ScriptedKestrine& k = script.kestrine;
        script.inputSource = QStringLiteral("Input source 2");
        k.script("session_input_key", QVariant());
        k.script("session_handle_ui_key_event", QVariant());
        k.script("session_enter_or_leave", QVariant());
        k.script("session_get_keyboard_mode", mode);
        // The core is set before buildWindowContext, and the FFI is made from the finished
        // context, so the models see the scripted core.
        ctx.setCore(&k);
        buildWindowContext(ctx);
        ffi = std::make_unique<FFI>(ctx);
        // The fake lock state is installed before any key, so the capsLock value a test sets on
        // locks is what the input model reads.
        ffi->inputModel->setKeyboardLockState(&locks);
        // The keyboard-mode query is driven to completion here, so the scripted mode is already in
        // effect when the first key is fed.
        testawait::run(ffi->inputModel->updateKeyboardMode());
    }
    // The adapter can turn an event into nothing (for example the release half of an X11
    // auto-repeat pair), and then the input model is not called for it.
    void feed(const QList<Native>& events) {
        for (const Native& n : events) {
            const QKeyEvent e = n.event();
            if (const auto k = adapter.adapt(e)) ffi->inputModel->handleRawKeyEvent(*k);
        }
        // Flushes queued work after the whole sequence, so the core calls that handleRawKeyEvent
        // posts are recorded before calls() reads them.
        QCoreApplication::processEvents();
    }
    // Only the two key operations are kept, prefixed "key " or "raw "; session_enter_or_leave and
    // the mode query are left out, so the expected lists hold key traffic alone.
    QStringList calls() const {
        QStringList out;
        for (const ScriptedCall& c : script.kestrine.calls()) {
            if (c.op == QLatin1String("session_input_key")) out << QStringLiteral("key ") + namedKeyText(c);
            else if (c.op == QLatin1String("session_handle_ui_key_event")) out << QStringLiteral("raw ") + rawKeyText(c);
        }
        return out;
    }
};

#ifdef PALLISANT_TEST_WAYLAND_SERVER
// A compositor of its own on a private socket: one seat with a keyboard, whose keymap is the text
// given; it runs on a thread of its own while the code under test connects to it.
class FakeSeatCompositor {
public:
    // wl_display_add_socket_auto picks a free socket name under XDG_RUNTIME_DIR, which is why
    // waylandSeatKeymap points that variable at a temporary directory first.
    explicit FakeSeatCompositor(QByteArray keymap) : _keymap(std::move(keymap)), _display(wl_display_create()) {
        _socket = QString::fromUtf8(wl_display_add_socket_auto(_display));
        // The seat global's user data is this object, so bindSeat and then keyboard() can reach
        // _keymap without any global state.
        wl_global_create(_display, &wl_seat_interface, 4, this, &FakeSeatCompositor::bindSeat);
        // The event loop gets its own thread, so the blocking client calls made by the code under
        // test on the test thread are answered while they wait.
        _thread = std::thread([d = _display] { wl_display_run(d); });
    }
    // wl_display_terminate makes wl_display_run return, so the join can finish. The display is
    // destroyed only after the join, so the loop never runs on a freed display.
    ~FakeSeatCompositor() {
        wl_display_terminate(_display);
        _thread.join();
        wl_display_destroy(_display);
    }
    QString socket() const { return _socket; }

private:
    // The resource is made at the version the client asked for, and the seat's user data passed
    // on. Only the keyboard capability is announced, so pointer and touch requests go to
    // nothing().
    static void bindSeat(wl_client* client, void* data, uint32_t version, uint32_t id) {
        static const struct wl_seat_interface seat = {nothing, keyboard, nothing, release};
        wl_resource* resource = wl_resource_create(client, &wl_seat_interface, int(version), id);
        wl_resource_set_implementation(resource, &seat, data, nullptr);
        wl_seat_send_capabilities(resource, WL_SEAT_CAPABILITY_KEYBOARD);
    }
    // The keyboard takes its version from the seat. Its only request is release, so its user data
    // stays null.
    static void keyboard(wl_client* client, wl_resource* seat, uint32_t id) {
        static const struct wl_keyboard_interface implementation = {release};
        const auto* self = static_cast<const FakeSeatCompositor*>(wl_resource_get_user_data(seat));
        wl_resource* resource = wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(seat), id);
        wl_resource_set_implementation(resource, &implementation, nullptr, nullptr);
        // The keymap goes to the client through an anonymous memory file. MFD_CLOEXEC keeps the
        // descriptor out of any child process.
        const int fd = memfd_create("keymap", MFD_CLOEXEC);
        // QByteArray's data is followed by a zero byte, so writing size() + 1 bytes sends the text
        // with the terminator that an XKB_V1 keymap is read with.
        const qsizetype size = self->_keymap.size() + 1;  // with the closing zero
        // The keymap event is sent only after a complete write; on a short write the client gets
        // no keymap. The descriptor is closed here in both cases.
        if (write(fd, self->_keymap.constData(), size_t(size)) == size)
            wl_keyboard_send_keymap(resource, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
        close(fd);
    }
    // Stands in for get_pointer and get_touch, which a keyboard-only seat leaves unanswered.
    static void nothing(wl_client*, wl_resource*, uint32_t) {}
    static void release(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

    QByteArray _keymap;
    wl_display* _display;
    QString _socket;
    std::thread _thread;
};

// A layout's keymap in XKB's text form, as a compositor hands it out.
QByteArray keymapText(const char* layout) {
    // XKB_CONTEXT_NO_ENVIRONMENT_NAMES stops XKB_DEFAULT_* environment variables from changing the
    // compiled keymap, so the text depends only on the layout argument.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    // Uses the evdev rules and the pc105 model with the given layout, no variant and no options.
    const xkb_rule_names names{"evdev", "pc105", layout, "", nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // xkbcommon allocates the string with malloc. It is copied into the QByteArray, then released
    // with free before the keymap and context are unreferenced.
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const QByteArray out(text);
    free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return out;
}
#endif

}  // namespace

// QFETCH needs these metatypes to move the custom columns through the data tables.
Q_DECLARE_METATYPE(QList<Native>)
Q_DECLARE_METATYPE(QtKeyAdapter::Host)

class TestQtKeyAdapter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks that the physical-key tables give evdev 30 (A) 0x70004, and that evdev codes outside
    // the table give 0.
    void physicalKeys() {
        // X11: evdev + 8.
        QCOMPARE(KeyCodeTables::evdevToHid(30), hid(0x04));   // A
        QCOMPARE(KeyCodeTables::evdevToHid(16), hid(0x14));   // Q
        QCOMPARE(KeyCodeTables::evdevToHid(96), hid(0x58));   // keypad Enter
        QCOMPARE(KeyCodeTables::evdevToHid(28), hid(0x28));   // Enter
        QCOMPARE(KeyCodeTables::evdevToHid(100), hid(0xE6));  // Right Alt
        QCOMPARE(KeyCodeTables::evdevToHid(86), hid(0x64));   // the ISO key beside left Shift
        QCOMPARE(KeyCodeTables::evdevToHid(194), hid(0x73));  // F24
        // A negative code and one far past the table both yield 0, not a lookup out of range.
        QCOMPARE(KeyCodeTables::evdevToHid(-1), 0u);
        QCOMPARE(KeyCodeTables::evdevToHid(100000), 0u);
        // Windows: set-1 scan codes; shared codes told apart by the virtual key.
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x1E, false, 0x41), hid(0x04));
        // Scan 0x1C is Enter without the extended flag (next row's test uses 0x28) and keypad
        // Enter with it (0x58).
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x1C, true, 0x0D), hid(0x58));
        // An extended 0x1D is Right Control, HID 0xE4.
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x1D, true, 0x11), hid(0xE4));
        // Num Lock and Pause share scan 0x45. Num Lock maps to 0x53 whether or not the extended
        // flag is set, and only the virtual key 0x13 turns it into Pause (0x48).
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x45, false, 0x90), hid(0x53));  // Num Lock
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x45, true, 0x90), hid(0x53));
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x45, false, 0x13), hid(0x48));  // Pause
        // Scan 0x37 is keypad * without the extended flag and Print Screen with it.
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x37, false, 0x6A), hid(0x55));  // keypad *
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x37, true, 0x2C), hid(0x46));   // Print Screen
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x5B, true, 0x5B), hid(0xE3));
        // The same scan 0x48 is Up when extended and keypad 8 when not, so the flag alone picks
        // the key here.
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x48, true, 0x26), hid(0x52));   // Up
        QCOMPARE(KeyCodeTables::windowsScanToHid(0x48, false, 0x68), hid(0x60));  // keypad 8
        // A scan code outside the table yields 0.
        QCOMPARE(KeyCodeTables::windowsScanToHid(0xFF, false, 0), 0u);
    }

    // Worked example of a row: "down 700e1 200000102  S 65505 50" is a down with physical 0x700e1,
    // logical 0x200000102, no character (two spaces), left Shift, key code 0xffe1 = 65505, and
    // scan x(42) = 50.
    void adapt_data() {
        QTest::addColumn<Host>("host");
        QTest::addColumn<QList<Native>>("events");
        // Per neutral event: "kind physical logical character modifiers platform-key platform-scan".
        QTest::addColumn<QStringList>("expected");

        const auto S = Qt::ShiftModifier;
        // On X11 the scan column is the evdev code plus 8 (30 gives 38), and the key code is the
        // keysym, 'a' = 97.
        QTest::newRow("X11 letter") << Host::X11 << QList<Native>{down(Qt::Key_A, x(30), 'a', "a")}
                                    << QStringList{"down 70004 61 a  97 38"};
        // The '!' key keeps logical 31 ('1'), the unshifted character, while the character column
        // carries '!'.
        QTest::newRow("X11 Shift+1")
            << Host::X11 << QList<Native>{down(Qt::Key_Shift, x(42), 0xffe1), down(Qt::Key_Exclam, x(2), '!', "!", S)}
            << QStringList{"down 700e1 200000102  S 65505 50", "down 7001e 31 ! S 33 10"};
        // The Q key under AltGr gives logical 71 ('q') with character '@'. Its release has an
        // empty character but still shows 'a', because right Alt is held until the last event.
        QTest::newRow("X11 AltGr+Q on a German layout")
            << Host::X11
            << QList<Native>{down(Qt::Key_AltGr, x(100), 0xfe03), down(Qt::Key_At, x(16), '@', "@", Qt::GroupSwitchModifier),
                             up(Qt::Key_At, x(16), '@'), up(Qt::Key_AltGr, x(100), 0xfe03)}
            << QStringList{"down 700e6 200000105  a 65027 108", "down 70014 71 @ a 64 24", "up 70014 71  a 64 24",
                           "up 700e6 200000105  a 65027 108"};
        // The dead circumflex gives logical 5e with no character, and the following ê arrives as
        // its own character ea.
        QTest::newRow("X11 dead key then a letter")
            << Host::X11
            << QList<Native>{down(Qt::Key_Dead_Circumflex, x(26), 0xfe52), down(Qt::Key_Ecircumflex, x(18), 0xea, "ê")}
            << QStringList{"down 7002f 5e   65106 34", "down 70008 ea ê  234 26"};
        // Wayland events carry the same XKB key codes, so their rows are the same as on X11.
        QTest::newRow("Wayland keys carry the XKB codes")
            << Host::Wayland << QList<Native>{down(Qt::Key_A, x(30), 'a', "a"), down(Qt::Key_Control, x(97), 0xffe4)}
            << QStringList{"down 70004 61 a  97 38", "down 700e4 200000101  c 65508 105"};
        // The control character "\x01" that Qt supplies for Ctrl+A is not passed on as the
        // character; the logical key stays 61.
        QTest::newRow("X11 Ctrl+A has no character")
            << Host::X11
            << QList<Native>{down(Qt::Key_Control, x(29), 0xffe3),
                             down(Qt::Key_A, x(30), 'a', QStringLiteral("\x01"), Qt::ControlModifier)}
            << QStringList{"down 700e0 200000100  C 65507 37", "down 70004 61  C 97 38"};
        // Both keys send "\r", yet keypad Enter and Enter get different physical (70058 against
        // 70028) and logical keys.
        QTest::newRow("X11 keypad Enter and Enter")
            << Host::X11
            << QList<Native>{down(Qt::Key_Enter, x(96), 0xff8d, "\r", Qt::KeypadModifier), down(Qt::Key_Return, x(28), 0xff0d, "\r")}
            << QStringList{"down 70058 20000020d   65421 104", "down 70028 10000000d   65293 36"};
        // The right-hand modifier bit ('c') is already set on the key's own down event.
        QTest::newRow("X11 Right Control")
            << Host::X11 << QList<Native>{down(Qt::Key_Control, x(97), 0xffe4)}
            << QStringList{"down 700e4 200000101  c 65508 105"};
        // Four native events give three neutral ones: X11 reports a repeat as an auto-repeat
        // release followed by an auto-repeat press. The release half yields nothing and the press
        // becomes a "repeat".
        QTest::newRow("X11 auto-repeat pairs")
            << Host::X11
            << QList<Native>{down(Qt::Key_A, x(30), 'a', "a"), Native{false, Qt::Key_A, {}, x(30), 'a', "a", true},
                             Native{true, Qt::Key_A, {}, x(30), 'a', "a", true}, up(Qt::Key_A, x(30), 'a')}
            << QStringList{"down 70004 61 a  97 38", "repeat 70004 61 a  97 38", "up 70004 61   97 38"};
        // Qt's Backtab from Shift+Tab keeps the Tab physical key 7002b and logical 100000009.
        QTest::newRow("Backtab is Tab")
            << Host::X11 << QList<Native>{down(Qt::Key_Backtab, x(15), 0xfe20, {}, S)}
            << QStringList{"down 7002b 100000009  S 65056 23"};
        // A Windows scan with the extended bit 0x100 comes out with an E0 prefix: 0x11D is
        // reported as 57373 = 0xE01D.
        QTest::newRow("Windows Right Control")
            << Host::Windows << QList<Native>{down(Qt::Key_Control, 0x11D, 0x11)}
            << QStringList{"down 700e4 200000101  c 17 57373"};
        QTest::newRow("Windows AltGr is Alt Right")
            << Host::Windows << QList<Native>{down(Qt::Key_AltGr, 0x138, 0x12)}
            << QStringList{"down 700e6 200000105  a 18 57400"};
        // Keypad 7 (scan 0x47, reported as 71) and Home (0x147, reported as 57415 = 0xE047) share
        // a scan byte and are told apart by the extended bit.
        QTest::newRow("Windows keypad 7 and Home")
            << Host::Windows
            << QList<Native>{down(Qt::Key_7, 0x47, 0x67, "7", Qt::KeypadModifier), down(Qt::Key_Home, 0x147, 0x24)}
            << QStringList{"down 7005f 200000237 7  103 71", "down 7004a 100000306   36 57415"};
        QTest::newRow("Windows Num Lock and Pause")
            << Host::Windows << QList<Native>{down(Qt::Key_NumLock, 0x145, 0x90), down(Qt::Key_Pause, 0x45, 0x13)}
            << QStringList{"down 70053 10000010a   144 57413", "down 70048 100000509   19 69"};
        // Windows sends a repeat as a lone auto-repeat press with no release before it, so two
        // events give two rows.
        QTest::newRow("Windows repeat is a repeat")
            << Host::Windows
            << QList<Native>{down(Qt::Key_A, 0x1E, 0x41, "a"), Native{true, Qt::Key_A, {}, 0x1E, 0x41, "a", true}}
            << QStringList{"down 70004 61 a  65 30", "repeat 70004 61 a  65 30"};
    }
    // Each adapter is new, so no modifier or keymap state carries over between rows.
    void adapt() {
        QFETCH(Host, host);
        QFETCH(QList<Native>, events);
        QFETCH(QStringList, expected);
        QtKeyAdapter adapter(host);
        QStringList got;
        for (const Native& n : events) {
            const QKeyEvent e = n.event();
            const auto k = adapter.adapt(e);
            if (!k) continue;
            // An uppercase letter marks the left-hand modifier and a lowercase one the right-hand
            // modifier, in the order S s C c A a M m.
            QString mods;
            if (k->modifiers.leftShift) mods += 'S';
            if (k->modifiers.rightShift) mods += 's';
            if (k->modifiers.leftCtrl) mods += 'C';
            if (k->modifiers.rightCtrl) mods += 'c';
            if (k->modifiers.leftAlt) mods += 'A';
            if (k->modifiers.rightAlt) mods += 'a';
            if (k->modifiers.leftMeta) mods += 'M';
            if (k->modifiers.rightMeta) mods += 'm';
            const char* kind = k->kind == Kind::Down ? "down" : k->kind == Kind::Repeat ? "repeat" : "up";
            // arg(character, mods) fills %4 and %5 in one call, so an empty character leaves two
            // adjacent spaces in the row.
            got << QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                       .arg(QLatin1String(kind))
                       .arg(k->physicalKey, 0, 16)
                       .arg(k->logicalKey, 0, 16)
                       .arg(k->character, mods)
                       .arg(k->platform.keyCode)
                       .arg(k->platform.scanCode);
        }
        QCOMPARE(got, expected);
    }

    // Whole sequences through the input model, checked against the core calls.
    void chain_data() {
        // The layout column is last, so each row gives it after the expected list.
        QTest::addColumn<Host>("host");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("capsLock");
        QTest::addColumn<QList<Native>>("events");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("layout");  // the desktop's layout, compiled by xkbcommon

        const auto S = Qt::ShiftModifier;
        // Dead keys without a row of their own are sent as the accent, with or without a layout.
        QTest::newRow("legacy German dead circumflex")
            << Host::X11 << "legacy" << false << QList<Native>{down(Qt::Key_Dead_Circumflex, x(41), 0xfe52)}
            << QStringList{"key ^ 1 0 0 0 0 0"} << "de";
        // Without any keymap, a dead key is still sent as its accent (´ here).
        QTest::newRow("legacy dead acute without a layout")
            << Host::Windows << "legacy" << false << QList<Native>{down(Qt::Key_Dead_Acute, 0x29, 0xDC)}
            << QStringList{"key \u00B4 1 0 0 0 0 0"} << "";
        // A key's own character comes from the layout, not from the US one.
        QTest::newRow("legacy German Shift+# is the # key")
            << Host::X11 << "legacy" << false
            << QList<Native>{down(Qt::Key_Shift, x(42), 0xffe1), down(Qt::Key_Apostrophe, x(43), 0x27, "'", S)}
            << QStringList{"key VK_SHIFT 1 0 0 0 1 0", "key # 1 0 0 0 1 0"} << "de";
        // On the French layout the ISO key beside left Shift (x(86)) is sent as its own '<',
        // although Qt reports Greater with Shift held.
        QTest::newRow("legacy French Shift+< on Wayland")
            << Host::Wayland << "legacy" << false
            << QList<Native>{down(Qt::Key_Shift, x(42), 0xffe1), down(Qt::Key_Greater, x(86), 0x3e, ">", S)}
            << QStringList{"key VK_SHIFT 1 0 0 0 1 0", "key < 1 0 0 0 1 0"} << "fr";
        // Under AltGr the French key x(43) is a dead grave, yet legacy mode sends the key's base
        // character '*'.
        QTest::newRow("legacy French * key with AltGr")
            << Host::X11 << "legacy" << false
            << QList<Native>{down(Qt::Key_AltGr, x(100), 0xfe03), down(Qt::Key_Dead_Grave, x(43), 0xfe50, {}, Qt::GroupSwitchModifier)}
            << QStringList{"key RAlt 1 0 1 0 0 0", "key * 1 0 1 0 0 0"} << "fr";
        // The group in bits 13–14 is 1, so the key is read in the second layout (de) and gives
        // '#'; bit 0 is X11's Shift state bit.
        QTest::newRow("legacy second layout from the X11 group")
            << Host::X11 << "legacy" << false
            << QList<Native>{Native{true, Qt::Key_Apostrophe, S, x(43), 0x27, "'", false, (1u << 13) | 1u}}
            << QStringList{"key # 1 0 0 0 1 0"} << "us,de";
        // Map mode sends a raw event with the character é, key code 233 and scan 11 (x(3)).
        QTest::newRow("map French e acute on Wayland")
            << Host::Wayland << "map" << false << QList<Native>{down(Qt::Key_Eacute, x(3), 0xe9, "\u00E9")}
            << QStringList{"raw \u00E9 233 11 0 1"} << "fr";
        // The release rows differ from the press rows only in the field after the name.
        QTest::newRow("legacy Shift+1")
            << Host::X11 << "legacy" << false
            << QList<Native>{down(Qt::Key_Shift, x(42), 0xffe1), down(Qt::Key_Exclam, x(2), '!', "!", S),
                             up(Qt::Key_Exclam, x(2), '!', S), up(Qt::Key_Shift, x(42), 0xffe1, S)}
            << QStringList{"key VK_SHIFT 1 0 0 0 1 0", "key VK_1 1 0 0 0 1 0", "key VK_1 0 0 0 0 1 0",
                           "key VK_SHIFT 0 0 0 0 0 0"} << "";
        // Map mode passes AltGr itself on as a raw event with no character.
        QTest::newRow("map AltGr+Q")
            << Host::X11 << "map" << false
            << QList<Native>{down(Qt::Key_AltGr, x(100), 0xfe03), down(Qt::Key_At, x(16), '@', "@", Qt::GroupSwitchModifier)}
            << QStringList{"raw  65027 108 0 1", "raw @ 64 24 0 1"} << "";
        QTest::newRow("legacy Ctrl+A")
            << Host::Windows << "legacy" << false
            << QList<Native>{down(Qt::Key_Control, 0x1D, 0x11), down(Qt::Key_A, 0x1E, 0x41, QStringLiteral("\x01"), Qt::ControlModifier)}
            << QStringList{"key VK_CONTROL 1 0 0 1 0 0", "key VK_A 1 0 0 1 0 0"} << "";
        // The lock state shows in the row, as the 2 where the other map rows have 0.
        QTest::newRow("map Caps Lock on")
            << Host::Windows << "map" << true << QList<Native>{down(Qt::Key_A, 0x1E, 0x41, "A")}
            << QStringList{"raw A 65 30 2 1"} << "";
        // The two keys share key code 13 and differ only in scan: 57372 (0xE01C) against 28.
        QTest::newRow("map keypad Enter against Enter")
            << Host::Windows << "map" << false
            << QList<Native>{down(Qt::Key_Enter, 0x11C, 0x0D, "\r", Qt::KeypadModifier), down(Qt::Key_Return, 0x1C, 0x0D, "\r")}
            << QStringList{"raw  13 57372 0 1", "raw  13 28 0 1"} << "";
        // As in adapt, the auto-repeat release yields nothing, so the held key gives three core
        // calls, the middle one marked in its second field.
        QTest::newRow("legacy X11 auto-repeat")
            << Host::X11 << "legacy" << false
            << QList<Native>{down(Qt::Key_A, x(30), 'a', "a"), Native{false, Qt::Key_A, {}, x(30), 'a', "a", true},
                             Native{true, Qt::Key_A, {}, x(30), 'a', "a", true}, up(Qt::Key_A, x(30), 'a')}
            << QStringList{"key VK_A 1 0 0 0 0 0", "key VK_A 0 1 0 0 0 0", "key VK_A 0 0 0 0 0 0"} << "";
    }
    void chain() {
        QFETCH(Host, host);
        QFETCH(QString, mode);
        QFETCH(bool, capsLock);
        QFETCH(QList<Native>, events);
        QFETCH(QStringList, expected);
        QFETCH(QString, layout);
        Chain c(host, mode, layout);
        // The lock is set after construction but before feed, so it is in place when the first key
        // is handled.
        c.locks.locks.capsLock = capsLock;
        c.feed(events);
        QCOMPARE(c.calls(), expected);
    }

    // German, French and US layouts compiled by xkbcommon: a key's character without modifiers,
    // dead keys as their accent, and what AltGr gives. Keys are XKB key codes (evdev + 8).
    void layoutLevels_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<quint32>("keycode");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("baseDead");
        QTest::addColumn<QString>("altGr");
        QTest::addColumn<bool>("altGrDead");
        // Each row gives a key's unshifted and AltGr characters and whether each is dead; an empty
        // string means the level gives no character.
        QTest::newRow("de Q") << "de" << x(16) << "q" << false << "@" << false;
        QTest::newRow("de circumflex") << "de" << x(41) << "^" << true << "\u2032" << false;
        QTest::newRow("de acute") << "de" << x(13) << "\u00B4" << true << "\u00B8" << true;
        QTest::newRow("de #") << "de" << x(43) << "#" << false << "\u2019" << false;
        QTest::newRow("de \u00FC") << "de" << x(26) << "\u00FC" << false << "\u00A8" << true;
        QTest::newRow("fr A") << "fr" << x(16) << "a" << false << "\u00E6" << false;
        QTest::newRow("fr \u00E9") << "fr" << x(3) << "\u00E9" << false << "~" << false;
        QTest::newRow("fr circumflex") << "fr" << x(26) << "^" << true << "\u00A8" << true;
        QTest::newRow("fr *") << "fr" << x(43) << "*" << false << "`" << true;
        QTest::newRow("us Q has no AltGr level") << "us" << x(16) << "q" << false << "" << false;
        QTest::newRow("us grave") << "us" << x(41) << "`" << false << "" << false;
    }
    // Each row builds a fresh keymap from the layout name.
    void layoutLevels() {
        QFETCH(QString, layout);
        QFETCH(quint32, keycode);
        QFETCH(QString, base);
        QFETCH(bool, baseDead);
        QFETCH(QString, altGr);
        QFETCH(bool, altGrDead);
        const std::unique_ptr<XkbKeymap> keymap = XkbKeymap::fromNames(layout);
        QVERIFY(keymap);
        // A single layout name compiles to exactly one layout.
        QCOMPARE(keymap->layoutCount(), 1u);
        const std::optional<XkbKeyInfo> info = keymap->keyInfo(keycode);
        QVERIFY(info);
        auto text = [](const XkbKeyLevel& l) {
            const char32_t c = l.character;
            // A character of 0 becomes an empty string, which is how the "us" rows expect no AltGr
            // level.
            return c ? QString::fromUcs4(&c, 1) : QString();
        };
        QCOMPARE(text(info->base), base);
        QCOMPARE(info->base.dead, baseDead);
        QCOMPARE(text(info->altGr), altGr);
        QCOMPARE(info->altGr.dead, altGrDead);
        // Only non-US layouts are required to name level 2 as the AltGr level.
        if (layout != QLatin1String("us")) QCOMPARE(info->altGrLevel, std::optional<quint32>(2));
    }

    // With two layouts the key is read in the one it was typed in: the event's group on X11, the
    // layout that gives the event's keysym elsewhere.
    void layoutOfTheEvent() {
        // A comma-separated name compiles two layouts: index 0 is us and index 1 is de.
        const std::unique_ptr<XkbKeymap> keymap = XkbKeymap::fromNames(QStringLiteral("us,de"));
        QVERIFY(keymap);
        QCOMPARE(keymap->layoutCount(), 2u);
        // With 0 as the second argument, the third picks the layout: x(43) reads '#' in layout 1
        // and '\\' in layout 0.
        QCOMPARE(uint(keymap->keyInfo(x(43), 0, 1)->base.character), uint('#'));
        QCOMPARE(uint(keymap->keyInfo(x(43), 0, 0)->base.character), uint('\\'));
        // Keysym 0x27 is only found on this key in the German layout, so it names layout 1; 0x7c
        // names layout 0.
        QCOMPARE(keymap->keyInfo(x(43), 0x27)->layout, 1u);  // apostrophe: Shift+# of the German layout
        QCOMPARE(keymap->keyInfo(x(43), 0x7c)->layout, 0u);  // bar: Shift+\ of the US layout
        // Key code 0 and an unknown layout name both yield nothing rather than a default.
        QVERIFY(!keymap->keyInfo(0));
        QVERIFY(!XkbKeymap::fromNames(QStringLiteral("no-such-layout")));
    }

#ifdef PALLISANT_TEST_WAYLAND_SERVER
    // On Wayland the layout is the keymap the compositor gives its seat's keyboard.
    void waylandSeatKeymap() {
        // The temporary directory becomes XDG_RUNTIME_DIR, so the compositor's socket and the
        // client's lookup meet there. The previous value is put back at the end.
        QTemporaryDir runtime;
        const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        {
            // The inner scope ends the compositor before the lookup that is meant to fail.
            FakeSeatCompositor compositor(keymapText("de"));
            const std::unique_ptr<XkbKeymap> keymap = XkbKeymap::fromWaylandSeat(compositor.socket());
            QVERIFY(keymap);
            QCOMPARE(keymap->layoutName(0), QStringLiteral("German"));
            QCOMPARE(uint(keymap->keyInfo(x(43))->base.character), uint('#'));
        }
        // No compositor there: none, logged.
        QVERIFY(!XkbKeymap::fromWaylandSeat(QStringLiteral("no-such-display")));
        qputenv("XDG_RUNTIME_DIR", previous);
    }
#endif

    // The desktop's layout is read on the first key, again after a focus loss, and when a key gives
    // a keysym the layout read does not have for it (setxkbmap replaced the layout).
    void layoutReadAgainWhenReplaced() {
        // The source lambda counts its calls, so each check on reads tells how many times the
        // adapter fetched the layout.
        QtKeyAdapter adapter(Host::X11);
        QStringList source{QStringLiteral("de")};
        int reads = 0;
        adapter.setKeymapSource([&] {
            ++reads;
            return std::shared_ptr<const XkbKeymap>(XkbKeymap::fromNames(source.first()));
        });
        auto logical = [&](const Native& n) {
            const QKeyEvent e = n.event();
            return adapter.adapt(e)->logicalKey;
        };
        // The first key reads the layout once; its release reuses it (reads stays 1).
        QCOMPARE(logical(down(Qt::Key_NumberSign, x(43), 0x23, "#")), quint64('#'));
        QCOMPARE(logical(up(Qt::Key_NumberSign, x(43), 0x23)), quint64('#'));
        QCOMPARE(reads, 1);
        // Now French: the same key gives an asterisk.
        source = {QStringLiteral("fr")};
        // The German layout has no '*' for x(43), so this key makes the adapter read the now
        // French layout again.
        QCOMPARE(logical(down(Qt::Key_Asterisk, x(43), 0x2a, "*")), quint64('*'));
        QCOMPARE(reads, 2);
        // A keysym no layout has for the key: read once more, then not again for that key.
        QCOMPARE(logical(down(Qt::Key_ydiaeresis, x(43), 0xff, "\u00FF")), quint64(0xff));
        QCOMPARE(logical(down(Qt::Key_ydiaeresis, x(43), 0xff, "\u00FF")), quint64(0xff));
        QCOMPARE(reads, 3);
        // reset() stands for a focus loss: the next key reads the layout again (4).
        adapter.reset();
        logical(down(Qt::Key_Asterisk, x(43), 0x2a, "*"));
        QCOMPARE(reads, 4);
    }

    // Shift and a letter held when the view loses the focus: both released, once.
    void focusLossReleasesHeldKeys() {
        // The keys are fed through the whole chain, so the input model knows Shift and A are down
        // before the focus goes.
        Chain c(Host::X11, QStringLiteral("legacy"));
        c.feed({down(Qt::Key_Shift, x(42), 0xffe1), down(Qt::Key_A, x(30), 'a', "A", Qt::ShiftModifier)});
        // Clears the presses, so only the releases caused by the focus loss remain.
        c.script.kestrine.clearCalls();
        // The release calls come in reverse order of pressing: A first, then Shift.
        c.adapter.reset();
        c.ffi->inputModel->enterOrLeave(false);
        c.ffi->inputModel->enterOrLeave(true);
        // Flushes the queued release calls before they are read.
        QCoreApplication::processEvents();
        QCOMPARE(c.calls(), (QStringList{"key VK_A 0 0 0 0 1 0", "key VK_SHIFT 0 0 0 0 0 0"}));
    }
};

// Supplies main(), which builds the application object that the key events and processEvents need.
QTEST_MAIN(TestQtKeyAdapter)
#include "test_qt_key_adapter.moc"
