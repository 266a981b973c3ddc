/*
 * Switches the core's screen recording of one session on and off and tells the peer the new state.
 * Each step after an await checks the guarded bundle and model again, since either may be gone by
 * then. Starting refreshes the video and, for a peer at 1.2.4 or later, passes the current
 * display's size to the core; stopping sends a zero size.
 */
#include "models/session/recording_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"

#include <QDebug>

QCoro::Task<> RecordingModel::_sendStatusMessage(QPointer<FFI> parent, bool status) {
    if (!parent) co_return;
    co_await parent->context().core().sessionRecordStatus(parent->sessionId, status);
}

QCoro::Task<> RecordingModel::toggle() {
    QPointer<RecordingModel> self(this);
    QPointer<FFI> parent = _parent;
    if (!parent || parent->ffiModel->pi.currentDisplay == -1) co_return;
    // A peer that denies recording is not recorded, whatever offered the action; a running
    // recording can always be stopped.
    if (!recording && !parent->ffiModel->permissions().value(QStringLiteral("recording"), true)) {
        qDebug().noquote() << "Failed to start the screen recording: the peer does not allow recording";
        co_return;
    }
    // The flag flips and readers are notified before the peer hears anything, so the toolbar shows
    // the request at once; started keeps the value this call chose.
    recording = !recording;
    Q_EMIT changed();
    const bool started = recording;
    co_await _sendStatusMessage(parent, started);
    if (!self || !parent) co_return;
    // Read again after the await, because the current display may have changed, or become -1 (all
    // displays), in the meantime.
    const int display = parent->ffiModel->pi.currentDisplay;
    if (display == -1) co_return;
    if (started) {
        co_await sessionRefreshVideo(&parent->context(), parent->sessionId, parent->ffiModel->pi);
        if (!self || !parent) co_return;
        if (versionCmp(parent->context(), parent->ffiModel->pi.version, QStringLiteral("1.2.4")) >= 0) onSwitchDisplay();
    } else {
        co_await parent->context().core().sessionRecordScreen(parent->sessionId, false, display, 0, 0);
    }
}

void RecordingModel::onSwitchDisplay() {
    FFI* parent = _parent.data();
    if (!parent || !recording || parent->ffiModel->pi.currentDisplay == -1) return;
    const auto d = parent->ffiModel->pi.tryGetDisplayIfNotAllDisplay();
    // Without a single display the size falls back to 1080 by 720, the defaults of PeerDisplay.
    const qint64 w = d ? d->width : 1080;
    const qint64 h = d ? d->height : 720;
    spawn(parent->context().core().sessionRecordScreen(parent->sessionId, true, parent->ffiModel->pi.currentDisplay, w, h),
          QStringLiteral("start the screen recording"));
}

QCoro::Task<> RecordingModel::onClose() {
    QPointer<FFI> parent = _parent;
    if (!parent || !recording || parent->ffiModel->pi.currentDisplay == -1) co_return;
    // Cleared before awaiting, so a second close that arrives in the meantime returns early. The
    // display is taken before the await, so the stop names the display that was being recorded.
    recording = false;
    const int display = parent->ffiModel->pi.currentDisplay;
    co_await _sendStatusMessage(parent, false);
    if (!parent) co_return;
    co_await parent->context().core().sessionRecordScreen(parent->sessionId, false, display, 0, 0);
}

void ElevationModel::onPeerInfo(const PeerInfo& pi) {
    // Any peer info resets both flags, so portableServiceRunning starts false for each peer.
    canElevate = pi.platform == QLatin1String("Windows") && !pi.sasEnabled;
    portableServiceRunning = false;
}
