/*
 * Implements the close rules on top of a confirmation function stored in a function-local static,
 * set by installCloseConfirmation and read by askCloseConfirmation. That function must be
 * installed before any rule asks. Each rule holds its window context and tab controller through
 * QPointer guards, because the window can be torn down while a question or an unregistration is
 * pending. The confirm option is read from the core, and the user is asked only when two or more
 * tabs would close.
 */
#include "models/windows/window_close_rules.h"

#include "bridge/kestrine.h"
#include "foundation/common.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/windows/multi_window_manager.h"
#include "models/windows/window_operations.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QDebug>
#include <stdexcept>

namespace {

// Constructed on first use, so installing works whatever the order of static initialisation; it
// stays empty until installCloseConfirmation runs.
CloseConfirmation& installedConfirmation() {
    static CloseConfirmation confirmation;
    return confirmation;
}

}  // namespace

void installCloseConfirmation(CloseConfirmation confirmation) { installedConfirmation() = std::move(confirmation); }

QCoro::Task<bool> askCloseConfirmation(WindowContext* ctx) {
    const CloseConfirmation& confirmation = installedConfirmation();
    if (!confirmation) throw std::logic_error("no close confirmation is installed");
    return confirmation(ctx);
}

bool confirmClosingTabsEnabled(WindowContext& ctx) {
    QString value;
    try {
        // A throwing read is logged and leaves the value empty, so the result is whatever
        // option2bool gives for an empty text.
        value = ctx.core().mainGetLocalOption(kOptionEnableConfirmClosingTabs);
    } catch (...) {
        qDebug().noquote() << "Failed to read enable-confirm-closing-tabs:" << currentExceptionText();
    }
    return option2bool(kOptionEnableConfirmClosingTabs, value);
}

QCoro::Task<std::optional<bool>> closeSessionTabs(WindowContext* ctxRaw, QPointer<DesktopTabController> controller) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!controller || !ctx) co_return true;
    if (controller->length() < 2) {
        controller->clear();
        co_return true;
    }
    if (!confirmClosingTabsEnabled(*ctx)) {
        controller->clear();
        co_return true;
    }
    // A missing confirmation throws here, and the exception reaches whoever awaits this task.
    const bool confirmed = co_await askCloseConfirmation(ctx);
    // The controller is checked again because it may have been destroyed while the dialog was
    // open.
    if (confirmed && controller) controller->clear();
    co_return confirmed;
}

QCoro::Task<std::optional<bool>> closePortForwardTabs(QPointer<DesktopTabController> controller) {
    if (controller) controller->clear();
    co_return true;
}

QCoro::Task<std::optional<bool>> closeConnectionManager(WindowContext* ctxRaw, QPointer<DesktopTabController> controller) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return true;
    bool close = true;
    if (controller && controller->length() >= 2 && confirmClosingTabsEnabled(*ctx)) {
        close = co_await askCloseConfirmation(ctx);
        // The context may be gone by the time the dialog answers; the answer is still returned,
        // but there is no window left to close.
        if (!ctx) co_return close;
    }
    if (close) {
        if (WindowControl* control = windowControlOf(*ctx)) control->close();
    }
    co_return close;
}

QCoro::Task<> onWindowClose(WindowContext* ctxRaw, bool isMainWindow, QPointer<DesktopTabController> controller,
                            WindowCloseCallback onWindowCloseButton) {
    QPointer<WindowContext> ctx(ctxRaw);
    if (!ctx) co_return;
    if (isMainWindow) {
        KestrineMultiWindowManager& manager = ctx->windowManager();
        if (manager.isActive(WindowHost::kMainWindowId)) {
            // The window may be torn down while unregistering, hence the check right after.
            co_await manager.unregisterActiveWindow(WindowHost::kMainWindowId);
            if (!ctx) co_return;
        }
        if (WindowControl* control = windowControlOf(*ctx)) control->hide();
        co_return;
    }
    if (controller && controller->length() > 0) {
        qDebug().noquote() << "close not empty multiwindow from taskbar";
        if (WindowControl* control = windowControlOf(*ctx)) {
            control->show();
            control->focus();
        }
        if (onWindowCloseButton) {
            const std::optional<bool> answer = co_await onWindowCloseButton();
            if (!ctx) co_return;
            // Only an explicit false keeps the sub-window open with its tabs; true or no answer
            // goes on to clear and hide.
            if (answer.has_value() && !*answer) co_return;
        }
        if (controller) controller->clear();
    }
    // This is also reached by a sub-window with no tabs, which hides without asking anyone.
    co_await notifyMainWindowHidden(ctx);
}
