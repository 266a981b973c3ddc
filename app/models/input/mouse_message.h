#pragma once
// The texts of the input requests sent to the core: mouse messages (session_send_mouse) and pointer
// messages (session_send_pointer). Keys are written in a fixed order with OrderedJson; the peer
// reads them as they are, so the order and the value forms (texts or numbers) matter.

#include "foundation/ordered_json.h"

#include <QPointF>
#include <QString>

// The button of a synthetic press.
enum class MouseButtons { left, right, wheel };

// "left", "right", "wheel".
QString mouseButtonsName(MouseButtons button);
// "MouseButtons.left" ...
QString toString(MouseButtons button);

// The name of a button bitmask: 1 "left", 2 "right", 4 "wheel", 8 "back", 16 "forward"; the empty
// text for anything else (0 and combinations included).
QString mouseButtonName(int buttons);

// Modifier flags held while a message is made.
struct InputModifiers {
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool command = false;
};

// Adds "ctrl", "shift", "alt", "command" with "true" for each flag that is set, in that order.
void addModifierKeys(OrderedJson& message, const InputModifiers& modifiers);

// One pointer message {"k": kind, "v": {"t": type, "v": value}}; the kind is always "touch".
struct PointerEventToTarn {
    QString kind = QStringLiteral("touch");
    QString type;
    // The value: a number (scale) or an object with "x" and "y" numbers (pan requests).
    bool hasPoint = false;
    qint64 number = 0;
    qint64 x = 0;
    qint64 y = 0;

    static PointerEventToTarn scale(qint64 change);
    static PointerEventToTarn point(const QString& type, qint64 x, qint64 y);

    OrderedJson toJsonObject() const;
    QString toJson() const { return toJsonObject().text(); }
};

// The peer's wheel delta from Qt's. The peer counts a vertical delta as positive for scrolling down
// and a horizontal one as positive for scrolling right (content moving left); Qt's wheel deltas are
// positive for the wheel turned away from the user and for a tilt to the left. Both axes therefore
// change sign. The pixel delta is used when the device reports one, else the angle delta.
QPointF peerScrollDelta(const QPointF& qtPixelDelta, const QPointF& qtAngleDelta);

// The wheel step of one axis of a peer delta: -1 for a positive delta, 1 for a negative one, 0 for
// a delta whose whole part is 0.
int wheelStep(double peerDelta);
