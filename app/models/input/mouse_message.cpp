#include "models/input/mouse_message.h"

#include "models/input/input_pointer.h"

#include <cmath>

QString pointerKindName(PointerKind kind) {
    switch (kind) {
    case PointerKind::mouse: return QStringLiteral("mouse");
    case PointerKind::touch: return QStringLiteral("touch");
    case PointerKind::stylus: return QStringLiteral("stylus");
    case PointerKind::invertedStylus: return QStringLiteral("invertedStylus");
    case PointerKind::trackpad: return QStringLiteral("trackpad");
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

QPointF peerScrollDelta(const QPointF& qtPixelDelta, const QPointF& qtAngleDelta) {
    const QPointF d = qtPixelDelta.isNull() ? qtAngleDelta : qtPixelDelta;
    return -d;
}

int wheelStep(double peerDelta) {
    const double whole = std::trunc(peerDelta);
    if (whole > 0) return -1;
    if (whole < 0) return 1;
    return 0;
}
