// FfiModel: the model half of the session's message boxes: the automatic retry with its doubling
// delay, the reconnect, and the timer of the waiting-for-image dialog.
#include "models/session/ffi_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/session/bundle_dialogs.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"

#include <QDebug>

// Schedules the automatic reconnect after a session error box, runs the reconnect itself, and arms
// the timer of the waiting-for-image dialog. scheduleRetry stops any pending reconnect timer and
// starts a one-shot ClockTimer for the current delay, which retryTimerMs turns into milliseconds.
// It then doubles reconnectSeconds for the next call, and a call with retry false resets the delay
// to one second. reconnect asks the core to reconnect, clears permissions and replaces every
// dialog with a loading box whose callback closes a tab. beginWaitingForImage sets the dialog flag
// and, after kWaitForImageMs, sends an empty OS password unless a frame came first.
qint64 FfiModel::retryTimerMs(std::chrono::seconds delay) {
    const qint64 seconds = delay.count();
    // A zero or negative delay fires at once. Above kMaxTimerMs / 1000 seconds the result is
    // capped before multiplying, so seconds * 1000 cannot overflow.
    if (seconds <= 0) return 0;
    if (seconds > kMaxTimerMs / 1000) return kMaxTimerMs;
    return seconds * 1000;
}

std::optional<std::chrono::seconds> FfiModel::scheduleRetry(const QString& sid, bool retry) {
    // Any pending retry is cancelled first, so at most one reconnect is scheduled whether or not a
    // new one follows.
    if (reconnectTimer) reconnectTimer->stop();
    if (!retry) {
        reconnectSeconds = std::chrono::seconds(1);
        return std::nullopt;
    }
    WindowContext* ctx = context();
    if (!ctx) return std::nullopt;
    // The delay used now is the one returned, so the box can show the seconds the timer waits:
    // three calls in a row wait 1, 2 and 4 s.
    const std::chrono::seconds shown = reconnectSeconds;
    if (!reconnectTimer) reconnectTimer = new ClockTimer(ctx->clock(), this);
    QPointer<FfiModel> self(this);
    reconnectTimer->start(
        retryTimerMs(shown),
        [self, sid] {
            // The timer may fire after the model is gone or its bundle is closed, and neither is
            // reconnected then.
            if (!self || !self->_parent || self->_parent->closed) return;
            self->reconnect(self->_parent->dialogManager(), sid, false);
        },
        /*periodic=*/false);
    // Doubled with saturation: the delay stays a valid 64-bit count however many boxes come.
    const qint64 max = std::numeric_limits<qint64>::max();
    reconnectSeconds = std::chrono::seconds(shown.count() > max / 2 ? max : shown.count() * 2);
    return shown;
}

void FfiModel::reconnect(BundleDialogs& dialogs, const QString& sid, bool forceRelay) {
    WindowContext* ctx = context();
    if (!ctx) return;
    spawn(ctx->core().sessionReconnect(QUuid::fromString(sid), forceRelay), QStringLiteral("reconnect the session"));
    clearPermissions();
    // Every open box goes before the loading box appears, so the box that offered the reconnect is
    // removed.
    dialogs.dismissAll();
    QPointer<WindowContext> guard(ctx);
    dialogs.showLoading(QStringLiteral("Connecting..."), [guard] {
        if (!guard) return;
        if (DesktopTabController* tabs = guard->tabController()) tabs->closeBy(std::nullopt);
        else qDebug().noquote() << QStringLiteral("Failed to close connection: no tab controller in this window");
    });
}

bool FfiModel::beginWaitingForImage(const QString& sid) {
    if (!waitForFirstImage.value()) return false;
    WindowContext* ctx = context();
    if (!ctx) return false;
    waitForImageDialogShow.set(true);
    if (!waitForImageTimer) waitForImageTimer = new ClockTimer(ctx->clock(), this);
    QPointer<FfiModel> self(this);
    waitForImageTimer->start(
        kWaitForImageMs,
        [self, sid] {
            // No password is sent if a frame arrived meanwhile, which clears waitForFirstImage, or
            // while a refresh is running.
            if (!self || !self->waitForFirstImage.value() || self->isRefreshing) return;
            WindowContext* c = self->context();
            if (!c) return;
            spawn(c->core().sessionInputOsPassword(QUuid::fromString(sid), QString()),
                  QStringLiteral("type the OS password"));
        },
        /*periodic=*/false);
    spawn(ctx->core().sessionOnWaitingForImageDialogShow(QUuid::fromString(sid)),
          QStringLiteral("tell the core the waiting dialog is shown"));
    return true;
}
