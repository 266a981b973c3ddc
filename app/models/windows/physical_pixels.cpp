/*
 * Converts rectangles between logical and physical pixels by multiplying or dividing by the device
 * pixel ratio, and reads or sets the window frame through the window control in physical pixels.
 */
#include "models/windows/physical_pixels.h"

#include "foundation/window_context.h"
#include "models/windows/window_operations.h"
#include "platform/window_control.h"

#include <cmath>

namespace physical {

double validRatio(double devicePixelRatio) {
    // NaN, infinity, 0 and negative ratios all become 1, so the conversions never divide by zero.
    return std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1.0;
}

QRectF fromLogical(const QRectF& logical, double devicePixelRatio) {
    const double r = validRatio(devicePixelRatio);
    return QRectF(logical.x() * r, logical.y() * r, logical.width() * r, logical.height() * r);
}

QSizeF fromLogical(const QSizeF& logical, double devicePixelRatio) { return logical * validRatio(devicePixelRatio); }

// With a ratio of 1.5, the physical rectangle (300, 150, 1920×1080) becomes the logical rectangle
// (200, 100, 1280×720).
QRectF toLogical(const QRectF& physicalRect, double devicePixelRatio) {
    const double r = validRatio(devicePixelRatio);
    return QRectF(physicalRect.x() / r, physicalRect.y() / r, physicalRect.width() / r, physicalRect.height() / r);
}

// A frame at (100, 100) of size 2000×1200 inside the area (0, 0, 1920×1080) first shrinks to
// 1920×1080 and is then clamped to (0, 0). Because the size never exceeds the area, qBound's lower
// limit never exceeds its upper limit.
QRectF fitInside(const QRectF& frame, const QRectF& area) {
    if (area.isEmpty()) return frame;
    const QSizeF size(qMin(frame.width(), area.width()), qMin(frame.height(), area.height()));
    const double left = qBound(area.left(), frame.left(), area.right() - size.width());
    const double top = qBound(area.top(), frame.top(), area.bottom() - size.height());
    return QRectF(QPointF(left, top), size);
}

std::optional<QRectF> windowFrame(WindowContext& ctx, double devicePixelRatio) {
    WindowControl* control = windowControlOf(ctx);
    if (!control) return std::nullopt;
    const std::optional<QRectF> frame = control->frame();
    if (!frame) return std::nullopt;
    return fromLogical(*frame, devicePixelRatio);
}

bool setWindowFrame(WindowContext& ctx, const QRectF& physicalFrame, double devicePixelRatio) {
    WindowControl* control = windowControlOf(ctx);
    if (!control) return false;
    control->setFrame(toLogical(physicalFrame, devicePixelRatio));
    return true;
}

}  // namespace physical
