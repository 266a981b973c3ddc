#pragma once
// The one conversion between Qt's logical window geometry and physical screen pixels. Window
// frames exchanged between windows (the coordinate records' window rectangle), the frames the
// window adjuster computes and the screen records it compares them with are physical pixels:
// the logical value multiplied by the device pixel ratio. Everything that needs a window's frame
// in physical pixels reads it here.

#include <QRectF>
#include <QSizeF>
#include <optional>

class WindowContext;

namespace physical {

// A ratio of 0 or below (or not a number) counts as 1.
double validRatio(double devicePixelRatio);

QRectF fromLogical(const QRectF& logical, double devicePixelRatio);
QSizeF fromLogical(const QSizeF& logical, double devicePixelRatio);
QRectF toLogical(const QRectF& physical, double devicePixelRatio);

// A window frame that fits the screen: no larger than `area` (the screen's available area, in the
// frame's own units) and moved just far enough to lie inside it, so that a size chosen for a
// larger screen or a higher scale never puts the title bar or the window buttons out of reach.
// An empty area leaves the frame as it is.
QRectF fitInside(const QRectF& frame, const QRectF& area);

// The context's window frame in physical pixels; none when the window has no control or no
// frame (hidden).
std::optional<QRectF> windowFrame(WindowContext& ctx, double devicePixelRatio);
// Sets the context's window frame from physical pixels; false when there is no window control.
bool setWindowFrame(WindowContext& ctx, const QRectF& physicalFrame, double devicePixelRatio);

}  // namespace physical
