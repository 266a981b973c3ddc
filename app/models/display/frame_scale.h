#pragma once
// Shrinking a remote frame straight from the core's memory into the image that is shown, in one
// pass: an area average (each shown pixel the mean of the frame pixels it covers, with weights in
// 1/128), the filter that keeps text readable; the result stays within a few levels of Qt's
// smooth scaling. Each shown row is the weighted sum of the frame rows it covers, worked out in a
// row buffer and then scaled across into the shown image, so nothing of the frame's size is stored
// between the steps. Vectorised with SSSE3 or AVX2 where the processor has them (chosen once at
// run time), portable C++ otherwise, all giving the same bytes; a large frame is shared out in
// bands of rows to a few threads.

#include <QImage>
#include <QRect>
#include <QSize>

namespace frame_scale {

// The size of a frame of `frame` pixels shown at `scale` (device pixels per frame pixel): the
// frame's own size at a scale of 1 or more (or one that is not a number), else each side rounded,
// at least 1.
QSize shownSize(QSize frame, double scale);

// Writes the 32-bit frame at `src` (`frame` pixels, rows `srcStride` bytes apart) into `dst`'s
// rectangle `to`, which must lie inside `dst` and be no larger than the frame in either
// direction: a plain row copy when it is the frame's size, else the frame shrunk onto it. `dst`
// must be a detached 32-bit image (its bits are written in place). Several frames (displays) can
// be written side by side into one image, each into its own rectangle. False, with nothing
// written, when the rectangle does not fit.
bool writeFrame(const uchar* src, QSize frame, qsizetype srcStride, QImage& dst, QRect to);

// The portable path is used even where SSSE3 is there (for comparing the two).
void setPortableOnly(bool portableOnly);

}  // namespace frame_scale

class FFI;
// The size in device pixels that a frame of `frame` pixels is shown at in `session`'s view (its
// canvas's scale and pixel ratio): where it is smaller than the frame, the image model shrinks
// each frame to it on arrival (defined with the image model).
QSize shownSizeIn(const FFI* session, QSize frame);
