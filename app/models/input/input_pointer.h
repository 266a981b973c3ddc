#pragma once
// Pointer facts as the input model consumes them, independent of the toolkit's event classes: the
// kind of device, the button bits and the position in the window's content coordinates.

#include <QPointF>
#include <QString>

enum class PointerKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };

// "mouse", "touch", "stylus", "invertedStylus", "trackpad", "unknown".
QString pointerKindName(PointerKind kind);

// Button bits of a pointer event.
namespace PointerButtons {
constexpr int primary = 1;
constexpr int secondary = 2;
constexpr int middle = 4;
constexpr int back = 8;
constexpr int forward = 16;
constexpr int mask = 0x1F;
}  // namespace PointerButtons

struct InputPointerEvent {
    PointerKind kind = PointerKind::mouse;
    int buttons = 0;    // bits of PointerButtons held after the event
    QPointF position;   // logical pixels, window content coordinates
};
