/*
 * Turns pointer kinds and button values into their texts and writes modifier flags and touch
 * pointer messages as ordered JSON. It also turns toolkit wheel deltas into whole wheel steps.
 * WheelSteps keeps a per-axis remainder and the unit it is counted in between calls, so a step
 * comes out only once enough delta has built up.
 */
#include "models/input/mouse_message.h"

#include "models/input/input_pointer.h"

#include <algorithm>
#include <cmath>

QString pointerKindName(PointerKind kind) {
    switch (kind) {
    case PointerKind::mouse: return QStringLiteral("mouse");
    case PointerKind::touch: return QStringLiteral("touch");
    case PointerKind::stylus: return QStringLiteral("stylus");
    case PointerKind::invertedStylus: return QStringLiteral("invertedStylus");
    case PointerKind::trackpad: return QStringLiteral("trackpad");
    // unknown, and any value outside the enum, fall through to the return below.
    case PointerKind::unknown: break;
    }
    return QStringLiteral("unknown");
}

QString mouseButtonsName(MouseButtons button) {
    switch (button) {
    case MouseButtons::left: return QStringLiteral("left");
    case MouseButtons::right: return QStringLiteral("right");
    case MouseButtons::wheel: break;
    }
    return QStringLiteral("wheel");
}

QString toString(MouseButtons button) { return QStringLiteral("MouseButtons.") + mouseButtonsName(button); }

// Only an exact single bit matches; 3 (left and right together) or 0 gives the empty text.
QString mouseButtonName(int buttons) {
    switch (buttons) {
    case 1: return QStringLiteral("left");
    case 2: return QStringLiteral("right");
    case 4: return QStringLiteral("wheel");
    case 8: return QStringLiteral("back");
    case 16: return QStringLiteral("forward");
    default: return QString();
    }
}

void addModifierKeys(OrderedJson& message, const InputModifiers& m) {
    // Each set flag is written as the text "true", not a JSON boolean, and a clear flag adds no
    // key.
    const QString on = QStringLiteral("true");
    if (m.ctrl) message.add(QStringLiteral("ctrl"), on);
    if (m.shift) message.add(QStringLiteral("shift"), on);
    if (m.alt) message.add(QStringLiteral("alt"), on);
    if (m.command) message.add(QStringLiteral("command"), on);
}

PointerEventToTarn PointerEventToTarn::scale(qint64 change) {
    PointerEventToTarn e;
    e.type = QStringLiteral("scale");
    e.number = change;
    return e;
}

PointerEventToTarn PointerEventToTarn::point(const QString& type, qint64 x, qint64 y) {
    PointerEventToTarn e;
    e.type = type;
    e.hasPoint = true;
    e.x = x;
    e.y = y;
    return e;
}

// For example, scale(5) gives {"k":"touch","v":{"t":"scale","v":5}}; a point message puts an
// object with "x" and "y" in the inner "v" instead.
OrderedJson PointerEventToTarn::toJsonObject() const {
    OrderedJson inner;
    inner.add(QStringLiteral("t"), type);
    if (hasPoint)
        inner.add(QStringLiteral("v"), OrderedJson().add(QStringLiteral("x"), x).add(QStringLiteral("y"), y));
    else
        inner.add(QStringLiteral("v"), number);
    OrderedJson outer;
    outer.add(QStringLiteral("k"), kind).add(QStringLiteral("v"), inner);
    return outer;
}

QPoint WheelSteps::add(QPointF pixelDelta, QPointF angleDelta) {
    const bool pixels = !pixelDelta.isNull();
    const Unit unit = pixels ? Unit::pixel : Unit::angle;
    // Switching between pixel and angle deltas drops the remainder, because the two units are
    // counted against different step sizes.
    if (unit != _unit) {
        _remainder = QPointF();
        _unit = unit;
    }
    const QPointF delta = pixels ? pixelDelta : angleDelta;
    const double perStep = pixels ? kPixelsPerStep : kAnglePerStep;
    // Sums stay in the delta's own units, so that parts of a notch add up to exactly one.
    auto axis = [perStep](double& left, double d) -> int {
        // The two axes are counted separately. Take angle deltas of 40, 40 and 40: the remainder
        // goes 40, 80, 120, and only the third call yields trunc(120/120) = 1 step, leaving 0. A
        // turn back, such as 80 followed by -60, first zeroes the remainder, so it becomes -60 and
        // no step is given.
        if (!std::isfinite(d) || d == 0) return 0;
        if (left * d < 0) left = 0;
        left += d;
        const double whole = std::trunc(left / perStep);
        left -= whole * perStep;
        // The remainder is reduced by the unclamped count, so steps beyond the clamp are lost: an
        // angle delta of 3000 is 25 notches, returns 20 and keeps 0.
        return int(std::clamp(whole, double(-kMaxStepsPerEvent), double(kMaxStepsPerEvent)));
    };
    double x = _remainder.x(), y = _remainder.y();
    const QPoint steps(axis(x, delta.x()), axis(y, delta.y()));
    _remainder = QPointF(x, y);
    return steps;
}

void WheelSteps::reset() {
    _remainder = QPointF();
    _unit = Unit::none;
}
