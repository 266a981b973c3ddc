#pragma once
// The edges of a window that resize it when dragged, for the main window and the sub-windows.

#include <QMargins>

struct ResizeEdges {
    bool topLeft = false, top = false, topRight = false, left = false, right = false;
    bool bottomLeft = false, bottom = false, bottomRight = false;
    bool operator==(const ResizeEdges&) const = default;
};

// Only the top-left corner, the top edge and the top-right corner resize.
inline constexpr ResizeEdges windowManagerEnableResizeEdges{true, true, true, false, false, false, false, false};
inline constexpr ResizeEdges subWindowManagerEnableResizeEdges{true, true, true, false, false, false, false, false};
inline const QMargins kDragToResizeAreaPadding{0, 0, 0, 0};
