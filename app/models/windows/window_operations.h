#pragma once
// Window operations that the title bar and the tab bar share: the control of a context's
// window, the maximise toggle and dragging. They go through the window host's controls.

#include <qcoro/qcorotask.h>

class WindowContext;
class WindowControl;

// The control of the window a context belongs to (main-window control or the sub-window's).
WindowControl* windowControlOf(WindowContext& ctx);
// Asks whether the window is maximised; unmaximises it (false) or maximises it (true).
QCoro::Task<bool> toggleMaximize(WindowContext* ctx, bool isMainWindow);
// Starts moving the window with the pointer.
void startDragging(WindowContext& ctx, bool isMainWindow);
