/*
 * Title-bar operations that look up the context's window control through the window host and do
 * nothing when there is none.
 */
#include "models/windows/window_operations.h"

#include "foundation/window_context.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QPointer>

WindowControl* windowControlOf(WindowContext& ctx) { return WindowHost::instance().controlOf(ctx); }

QCoro::Task<bool> toggleMaximize(WindowContext* ctxRaw, bool) {
    QPointer<WindowContext> ctx(ctxRaw);
    WindowControl* control = ctx ? windowControlOf(*ctx) : nullptr;
    // A null context or a missing control yields false without changing anything.
    if (!control) co_return false;
    // The result is the new state: false after unmaximising, true after maximising.
    if (control->isMaximized()) {
        control->unmaximize();
        co_return false;
    }
    control->maximize();
    co_return true;
}

void startDragging(WindowContext& ctx, bool) {
    if (WindowControl* control = windowControlOf(ctx)) control->startDragging();
}
