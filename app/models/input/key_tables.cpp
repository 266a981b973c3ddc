/*
 * Builds two fixed lookup tables that turn a key into the name text the core takes: one keyed by
 * HID usage, one by logical key id. Each table is built once, on first use. Each builder inserts
 * rows through a small lambda: runs of letters, digits, function and keypad keys come from loops,
 * and the rest are added one by one. The public functions only look rows up or count them, and
 * they return no value for a key without a row.
 */
#include "models/input/key_tables.h"

#include "models/input/key_event.h"

#include <QHash>

namespace {

using PhysicalTable = QHash<quint32, QString>;
using LogicalTable = QHash<quint64, QString>;

// Puts a usage id on the keyboard page; for example, keyboardPage(0x04) is 0x00070004, the A key.
constexpr quint32 keyboardPage(quint32 id) { return 0x00070000u | id; }

PhysicalTable buildPhysical() {
    PhysicalTable t;
    auto add = [&t](quint32 usage, const char* name) { t.insert(usage, QString::fromLatin1(name)); };
    // Usages 0x04 to 0x1D are A to Z: i = 0 gives 0x00070004, named VK_A, and i = 25 gives
    // 0x0007001D, named VK_Z.
    for (quint32 i = 0; i < 26; ++i) add(keyboardPage(0x04 + i), QStringLiteral("VK_%1").arg(QChar('A' + int(i))).toLatin1());
    // The digit row runs from 1 to 9 at 0x1E to 0x26 and ends with 0 at 0x27, so the loop stops
    // after nine and VK_0 is added after it.
    for (quint32 i = 0; i < 9; ++i) add(keyboardPage(0x1E + i), QStringLiteral("VK_%1").arg(i + 1).toLatin1());
    add(keyboardPage(0x27), "VK_0");
    add(keyboardPage(0x28), "VK_ENTER");
    add(keyboardPage(0x29), "VK_ESCAPE");
    add(keyboardPage(0x2A), "VK_BACK");
    add(keyboardPage(0x2B), "VK_TAB");
    add(keyboardPage(0x2C), "VK_SPACE");
    add(keyboardPage(0x2D), "VK_MINUS");
    add(keyboardPage(0x2E), "VK_PLUS");
    add(keyboardPage(0x2F), "VK_LBRACKET");
    add(keyboardPage(0x30), "VK_RBRACKET");
    add(keyboardPage(0x33), "VK_SEMICOLON");
    add(keyboardPage(0x34), "VK_QUOTE");
    add(keyboardPage(0x36), "VK_COMMA");
    add(keyboardPage(0x38), "VK_SLASH");
    add(keyboardPage(0x39), "VK_CAPITAL");
    // 0x3A + i for i = 0 to 11 gives VK_F1 at 0x0007003A up to VK_F12 at 0x00070045.
    for (quint32 i = 0; i < 12; ++i) add(keyboardPage(0x3A + i), QStringLiteral("VK_F%1").arg(i + 1).toLatin1());
    add(keyboardPage(0x49), "VK_INSERT");
    add(keyboardPage(0x4A), "VK_HOME");
    add(keyboardPage(0x4B), "VK_PRIOR");
    add(keyboardPage(0x4C), "VK_DELETE");
    add(keyboardPage(0x4D), "VK_END");
    add(keyboardPage(0x4E), "VK_NEXT");
    add(keyboardPage(0x4F), "VK_RIGHT");
    add(keyboardPage(0x50), "VK_LEFT");
    add(keyboardPage(0x51), "VK_DOWN");
    add(keyboardPage(0x52), "VK_UP");
    add(keyboardPage(0x53), "Num Lock");
    add(keyboardPage(0x54), "VK_DIVIDE");
    add(keyboardPage(0x55), "VK_MULTIPLY");
    add(keyboardPage(0x56), "VK_SUBTRACT");
    add(keyboardPage(0x57), "VK_ADD");
    // Two usages can share a name: this row and 0x28 above both give VK_ENTER.
    add(keyboardPage(0x58), "VK_ENTER");
    for (quint32 i = 0; i < 9; ++i) add(keyboardPage(0x59 + i), QStringLiteral("VK_NUMPAD%1").arg(i + 1).toLatin1());
    add(keyboardPage(0x62), "VK_NUMPAD0");
    add(keyboardPage(0x63), "VK_DECIMAL");
    add(keyboardPage(0x75), "VK_HELP");
    add(keyboardPage(0x77), "VK_SELECT");
    add(keyboardPage(0x88), "VK_KANA");
    add(keyboardPage(0x8A), "VK_CONVERT");
    add(keyboardPage(0xE0), "VK_CONTROL");
    add(keyboardPage(0xE1), "VK_SHIFT");
    add(keyboardPage(0xE2), "VK_MENU");
    add(keyboardPage(0xE3), "Meta");
    add(keyboardPage(0xE4), "RControl");
    add(keyboardPage(0xE5), "RShift");
    add(keyboardPage(0xE6), "RAlt");
    add(keyboardPage(0xE7), "RWin");
    // These usages lie on pages other than the keyboard page, so they are written out whole
    // instead of through keyboardPage.
    add(0x00010082u, "VK_SLEEP");
    add(0x000C00B1u, "VK_PAUSE");
    add(0x000C00CDu, "VK_PAUSE");
    add(0x000C019Eu, "LOCK_SCREEN");
    add(0x000C0208u, "VK_PRINT");
    return t;
}

LogicalTable buildLogical() {
    LogicalTable t;
    auto add = [&t](quint64 id, const QString& name) { t.insert(id, name); };
    auto lit = [&add](quint64 id, const char* name) { add(id, QString::fromLatin1(name)); };
    // Printable keys are keyed by the code point of their unshifted character, so 32 is the space
    // and 44 the comma.
    lit(32, "VK_SPACE");
    lit(34, "VK_QUOTE");
    lit(44, "VK_COMMA");
    lit(45, "VK_MINUS");
    lit(47, "VK_SLASH");
    for (int i = 0; i <= 9; ++i) add(quint64(48 + i), QStringLiteral("VK_%1").arg(i));
    lit(59, "VK_SEMICOLON");
    lit(61, "VK_PLUS");
    lit(91, "VK_LBRACKET");
    lit(92, "VK_BACKSLASH");
    lit(93, "VK_RBRACKET");
    // Letters arrive as lower-case code points, 97 ('a') to 122 ('z'), but their names use the
    // capital letter: 97 gives VK_A.
    for (int i = 0; i < 26; ++i) add(quint64(97 + i), QStringLiteral("VK_%1").arg(QChar('A' + i)));

    using LogicalKey::named;
    using LogicalKey::sided;
    lit(named(0x008), "VK_BACK");
    lit(named(0x009), "VK_TAB");
    lit(named(0x00D), "VK_ENTER");
    lit(named(0x01B), "VK_ESCAPE");
    lit(named(0x07F), "VK_DELETE");
    lit(named(0x104), "VK_CAPITAL");
    lit(named(0x301), "VK_DOWN");
    lit(named(0x302), "VK_LEFT");
    lit(named(0x303), "VK_RIGHT");
    lit(named(0x304), "VK_UP");
    lit(named(0x305), "VK_END");
    lit(named(0x306), "VK_HOME");
    lit(named(0x307), "VK_NEXT");
    lit(named(0x308), "VK_PRIOR");
    lit(named(0x401), "VK_CLEAR");
    lit(named(0x407), "VK_INSERT");
    lit(named(0x504), "VK_CANCEL");
    lit(named(0x506), "VK_EXECUTE");
    lit(named(0x508), "VK_HELP");
    lit(named(0x509), "VK_PAUSE");
    lit(named(0x50C), "VK_SELECT");
    lit(named(0x608), "VK_PRINT");
    lit(named(0x705), "VK_CONVERT");
    lit(named(0x706), "VK_FINAL");
    lit(named(0x711), "VK_HANGUL");
    lit(named(0x712), "VK_HANJA");
    lit(named(0x713), "VK_JUNJA");
    lit(named(0x718), "VK_KANA");
    lit(named(0x719), "VK_KANJI");
    // named(0x801) is LogicalKey::kF1, so i = 0 to 11 gives VK_F1 to VK_F12.
    for (int i = 0; i < 12; ++i) add(named(0x801 + quint64(i)), QStringLiteral("VK_F%1").arg(i + 1));
    lit(named(0xD2B), "Apps");

    // The sided ids 0x1F0, 0x1F2 and 0x1F4 reuse the names VK_CONTROL, VK_SHIFT and VK_MENU.
    // LogicalKey::kMetaLeft and kMetaRight have no row here, so those keys fall back to their
    // label.
    lit(sided(0x002), "VK_SLEEP");
    lit(sided(0x100), "VK_CONTROL");
    lit(sided(0x101), "RControl");
    lit(sided(0x102), "VK_SHIFT");
    lit(sided(0x103), "RShift");
    lit(sided(0x104), "VK_MENU");
    lit(sided(0x105), "RAlt");
    lit(sided(0x1F0), "VK_CONTROL");
    lit(sided(0x1F2), "VK_SHIFT");
    lit(sided(0x1F4), "VK_MENU");
    lit(sided(0x1F6), "Meta");
    lit(sided(0x22A), "VK_MULTIPLY");
    lit(sided(0x22B), "VK_ADD");
    lit(sided(0x22D), "VK_SUBTRACT");
    lit(sided(0x22E), "VK_DECIMAL");
    lit(sided(0x22F), "VK_DIVIDE");
    // sided(0x230) is LogicalKey::kNumpad0, so this loop gives VK_NUMPAD0 to VK_NUMPAD9; keypad
    // comma and keypad equal have no row.
    for (int i = 0; i <= 9; ++i) add(sided(0x230 + quint64(i)), QStringLiteral("VK_NUMPAD%1").arg(i));
    return t;
}

// A function-local static is built only on the first call, and the language guarantees that
// initialisation happens once; every later call returns the same table.
const PhysicalTable& physical() {
    static const PhysicalTable t = buildPhysical();
    return t;
}

const LogicalTable& logical() {
    static const LogicalTable t = buildLogical();
    return t;
}

}  // namespace

namespace KeyTables {

// The lookup is exact. A miss gives no value rather than the empty text, so the caller can tell a
// missing row apart and fall back to the label.
std::optional<QString> physicalKeyName(quint32 usage) {
    const auto it = physical().constFind(usage);
    if (it == physical().constEnd()) return std::nullopt;
    return *it;
}

std::optional<QString> logicalKeyName(quint64 id) {
    const auto it = logical().constFind(id);
    if (it == logical().constEnd()) return std::nullopt;
    return *it;
}

// Counts distinct keys, not distinct names: VK_ENTER and VK_PAUSE each fill two physical rows.
int physicalRowCount() { return int(physical().size()); }
int logicalRowCount() { return int(logical().size()); }

}  // namespace KeyTables
