/*
 * Names the window events for the interface code and builds the position and size reads and writes
 * on frame() and setFrame().
 */
#include "platform/window_control.h"

QString windowEventName(WindowEvent e) {
    switch (e) {
        case WindowEvent::minimize: return QStringLiteral("minimize");
        case WindowEvent::maximize: return QStringLiteral("maximize");
        case WindowEvent::unmaximize: return QStringLiteral("unmaximize");
        case WindowEvent::restore: return QStringLiteral("restore");
        case WindowEvent::focus: return QStringLiteral("focus");
        case WindowEvent::blur: return QStringLiteral("blur");
        case WindowEvent::moved: return QStringLiteral("moved");
        case WindowEvent::resized: return QStringLiteral("resized");
        case WindowEvent::close: return QStringLiteral("close");
    }
    // Reached only for a value outside the enum, which then gets an empty name.
    return {};
}

std::optional<QPointF> WindowControl::position() const {
    const auto f = frame();
    if (!f) return std::nullopt;
    return f->topLeft();
}

std::optional<QSizeF> WindowControl::size() const {
    const auto f = frame();
    if (!f) return std::nullopt;
    return f->size();
}

void WindowControl::setPosition(const QPointF& topLeft) {
    const auto f = frame();
    if (!f) return;
    // Keeps the current size and moves the top-left corner; with no frame, because the window is
    // gone, nothing happens.
    setFrame(QRectF(topLeft, f->size()));
}

void WindowControl::setSize(const QSizeF& size) {
    const auto f = frame();
    if (!f) return;
    // Keeps the top-left corner fixed, so the window grows or shrinks to the right and downward.
    setFrame(QRectF(f->topLeft(), size));
}
