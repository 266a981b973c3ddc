#pragma once
// Turns the toolkit's key events into the session's neutral key events: the physical key from the
// native scan code (X11 key codes and Windows set-1 scan codes), the logical key from the Qt key,
// the sided modifier state tracked here (the toolkit reports it differently per platform for the
// modifier keys themselves), and X11 auto-repeat folded into repeats.

#include "models/input/key_event.h"

#include <QSet>
#include <optional>

class QKeyEvent;

class QtKeyAdapter {
public:
    // Which platform's native codes the events carry; injectable so that each branch can be
    // exercised on any host.
    enum class Host { X11, Windows, Other };
    static Host currentHost();

    explicit QtKeyAdapter(Host host = currentHost()) : _host(host) {}

    // The neutral event of one key press or release; none for an auto-repeat release.
    std::optional<KeyEvent> adapt(const QKeyEvent& event);
    // Forgets the tracked keys (the view lost the keyboard focus).
    void reset();

    const KeyModifiers& modifiers() const { return _modifiers; }
    Host host() const { return _host; }

    // The pieces, exposed for tests.
    quint32 physicalKeyOf(const QKeyEvent& event) const;
    quint64 logicalKeyOf(const QKeyEvent& event, quint32 physicalKey) const;
    static QString characterOf(const QKeyEvent& event);

private:
    void trackModifier(quint64 logicalKey, bool down);
    void syncModifiers(Qt::KeyboardModifiers reported);

    Host _host;
    KeyModifiers _modifiers;
    QSet<quint64> _down;
};
