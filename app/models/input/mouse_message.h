#pragma once
// The texts of the input requests sent to the core: mouse messages (session_send_mouse) and pointer
// messages (session_send_pointer). Keys are written in a fixed order with OrderedJson; the peer
// reads them as they are, so the order and the value forms (texts or numbers) matter.

#include "foundation/ordered_json.h"

#include <QPoint>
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

// Whole wheel steps from the toolkit's wheel deltas. A smooth wheel or a touchpad reports a notch
// in several parts: angle deltas add up to notches of 120 (eighths of a degree), pixel deltas
// (used where the device gives them) to steps of kPixelsPerStep; what is left over waits for the
// next event. Turning the other way drops what was left of the old direction, and so does a
// change between pixel and angle deltas. Signs are the toolkit's: positive for the wheel turned
// away from the user and for a tilt to the left, which is also the sign of the peer's wheel
// message.
class WheelSteps {
public:
    static constexpr double kAnglePerStep = 120;
    static constexpr double kPixelsPerStep = 50;
    // At most this many steps come from one event, however large its delta.
    static constexpr int kMaxStepsPerEvent = 20;

    QPoint add(QPointF pixelDelta, QPointF angleDelta);
    void reset();
    QPointF remainder() const { return _remainder; }

private:
    enum class Unit { none, pixel, angle };
    Unit _unit = Unit::none;
    QPointF _remainder;
};
