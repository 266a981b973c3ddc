#pragma once
// Turns the toolkit's key events into the session's neutral key events: the physical key from the
// native scan code (XKB key codes of X11 and Wayland, Windows set-1 scan codes), the logical key
// from the key's own character in the desktop's keyboard layout (xkbcommon) or else from the Qt
// key, dead keys as the accent they stand for, the sided modifier state tracked here (the toolkit
// reports it differently per platform for the modifier keys themselves), and X11 auto-repeat
// folded into repeats.

#include "models/input/key_event.h"

#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class XkbKeymap;

class QtKeyAdapter {
public:
    // Which platform's native codes the events carry; injectable so that each branch can be
    // exercised on any host.
    enum class Host { X11, Wayland, Windows, Other };
    static Host currentHost();

    explicit QtKeyAdapter(Host host = currentHost());
    ~QtKeyAdapter();

    // A fixed keyboard layout in place of the desktop's, which is otherwise read on the first key,
    // again after every reset (the user may have switched layouts while the view had no focus)
    // and when a key gives a keysym the layout read does not have for it (the layout was replaced).
    void setKeymap(std::shared_ptr<const XkbKeymap> keymap);
    // Where the desktop's layout comes from (injectable for tests).
    void setKeymapSource(std::function<std::shared_ptr<const XkbKeymap>()> source);

    // The neutral event of one key press or release; none for an auto-repeat release.
    std::optional<KeyEvent> adapt(const QKeyEvent& event);
    // Forgets the tracked keys (the view lost the keyboard focus) and the desktop's layout.
    void reset();

    const KeyModifiers& modifiers() const { return _modifiers; }
    Host host() const { return _host; }

    // The pieces, exposed for tests.
    quint32 physicalKeyOf(const QKeyEvent& event) const;
    quint64 logicalKeyOf(const QKeyEvent& event, quint32 physicalKey);
    static QString characterOf(const QKeyEvent& event);

private:
    bool isXkbHost() const { return _host == Host::X11 || _host == Host::Wayland; }
    // The code point of the key's own character in the layout, lower case; none when the layout
    // does not tell.
    std::optional<quint64> layoutCharacterOf(const QKeyEvent& event);
    void trackModifier(quint64 logicalKey, bool down);
    void syncModifiers(Qt::KeyboardModifiers reported);

    Host _host;
    std::shared_ptr<const XkbKeymap> _keymap;
    std::function<std::shared_ptr<const XkbKeymap>()> _keymapSource;
    bool _keymapFixed = false;
    bool _keymapStale = true;
    // Keys that did not match a freshly read layout: no reading again for them until the next reset.
    QSet<quint32> _unmatchedKeys;
    KeyModifiers _modifiers;
    QSet<quint64> _down;
};
