#pragma once
// The local keyboard layout as xkbcommon compiles it: for a key (an XKB key code, the evdev code
// + 8, as X11 and Wayland report it) the character it gives without modifiers, whether it is a
// dead key, and what AltGr makes of it. The key adapter takes a key's own character from here
// instead of guessing it from the toolkit's key and the US layout.
//
// The layout comes from the desktop: on X11 from the X server's core keyboard
// (xkbcommon-x11), on Wayland from the compositor's keymap of the first seat with a keyboard.
// Tests compile layouts by name from xkbcommon's own data.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

struct xkb_context;
struct xkb_keymap;

// One level of a key: its character, or for a dead key the character the accent stands for.
struct XkbKeyLevel {
    char32_t character = 0;
    bool dead = false;
    bool operator==(const XkbKeyLevel&) const = default;
};

struct XkbKeyInfo {
    quint32 layout = 0;  // the layout (XKB group) the key was read in
    // The keysym the event carried is one of the key's levels in that layout; false hints that the
    // desktop's layout changed since it was read.
    bool givesKeysym = false;
    XkbKeyLevel base;    // without modifiers
    // The level AltGr selects on this key (0 is the base level); none when the layout has no
    // AltGr key.
    std::optional<quint32> altGrLevel;
    XkbKeyLevel altGr;   // the key with AltGr, empty when AltGr leaves the key at its base level
};

class XkbKeymap {
public:
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // A layout compiled from xkbcommon's data by its names ("de", "fr", "us,ru" ...); none when
    // xkbcommon cannot compile it.
    static std::unique_ptr<XkbKeymap> fromNames(const QString& layout, const QString& variant = {},
                                                const QString& model = QStringLiteral("pc105"));
    // A keymap in XKB's text form (what a Wayland compositor hands out).
    static std::unique_ptr<XkbKeymap> fromText(const QByteArray& text);
    // The desktop's layout as the toolkit's platform reaches it (X11 or Wayland); none elsewhere or
    // when it cannot be read (logged).
    static std::unique_ptr<XkbKeymap> ofDesktop();
    // The keymap the Wayland compositor gives the keyboard of its first seat, through a short
    // connection of its own to `display` (the empty text: the session's display).
    static std::unique_ptr<XkbKeymap> fromWaylandSeat(const QString& display = {});

    quint32 layoutCount() const;
    QString layoutName(quint32 layout) const;

    // The key's levels. `producedKeysym`, the keysym the key event carried, picks the layout the
    // key was typed in when `layoutHint` (X11 reports the group with the event) is absent. None
    // for a key code the keymap does not have.
    std::optional<XkbKeyInfo> keyInfo(quint32 keycode, quint32 producedKeysym = 0,
                                      std::optional<quint32> layoutHint = std::nullopt) const;

private:
    XkbKeymap(xkb_context* context, xkb_keymap* keymap);
    quint32 layoutOf(quint32 keycode, quint32 producedKeysym, std::optional<quint32> layoutHint) const;
    bool gives(quint32 keycode, quint32 layout, quint32 keysym) const;
    XkbKeyLevel level(quint32 keycode, quint32 layout, quint32 level) const;
    std::optional<quint32> altGrLevel(quint32 keycode, quint32 layout) const;

    xkb_context* _context;
    xkb_keymap* _keymap;
};
