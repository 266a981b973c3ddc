/*
 * Holds per-window state: fullscreen, maximised, resize-edge size, border width, tab bar, input
 * source and last resolution choices. The setters keep these observables consistent with each
 * other and, when asked, drive the window control. A per-context remote count lives in the context
 * registry.
 */
#include "models/windows/state_model.h"

#include "foundation/spawn.h"
#include "foundation/window_context.h"
#include "bridge/kestrine.h"
#include "platform/window_host.h"

#include <QDebug>

StateGlobal::StateGlobal(WindowContext& context) : _context(&context) {
    // A context without a window id gets -1, which ownControl and the deferred resize treat as the
    // main window.
    windowId = context.windowId.value_or(-1);
}


WindowControl* StateGlobal::ownControl() const {
    return WindowHost::instance().control(windowId < 0 ? WindowHost::kMainWindowId : windowId);
}

void StateGlobal::refreshResizeEdgeSize() {
    // Resize edges are disabled (0) while the window is full screen or maximised.
    resizeEdgeSize.set(fullscreen() || maximized() ? 0.0 : kResizeEdgeSize);
}

void StateGlobal::setFullscreen(bool value, bool procWnd) {
    // A repeated value returns early, before any logging or window call.
    if (fullscreen() == value) return;
    fullscreen.set(value);
    showTabBar.set(!value);
    refreshResizeEdgeSize();
    qDebug().noquote() << QStringLiteral("fullscreen: %1, resizeEdgeSize: %2").arg(value ? "true" : "false").arg(resizeEdgeSize());
    windowBorderWidth.set(value ? 0.0 : 1.0);
    // With procWnd false, only the state changes and the window itself is left as is.
    if (!procWnd) return;
    WindowControl* control = ownControl();
    if (!control) {
        qDebug().noquote() << "Failed to set fullscreen: no window" << windowId;
        return;
    }
    control->setFullScreen(value);
    if (value || !_context) return;
    // Leaving full screen: nudge the frame one unit so the content is laid out again.
    const int id = windowId;
    _context->clock()->schedule(0, this, [id] {
        // The id is copied and the control is looked up again when the callback runs, so a window
        // closed in the meantime is simply skipped.
        WindowControl* c = WindowHost::instance().control(id < 0 ? WindowHost::kMainWindowId : id);
        if (!c) return;
        if (const auto frame = c->frame()) c->setFrame(QRectF(frame->topLeft(), frame->size() + QSizeF(1, 1)));
    });
}

void StateGlobal::setMaximized(bool value) {
    // Maximise changes are ignored while full screen, so they cannot reset the zero border width.
    if (fullscreen()) return;
    if (maximized() != value) {
        maximized.set(value);
        refreshResizeEdgeSize();
    }
    windowBorderWidth.set(value ? 0.0 : 1.0);
}

QString StateGlobal::getInputSource(bool force) {
    // The value is cached; it is read again only when forced or when the cache is empty, and a
    // failed read keeps the old value.
    if (force || inputSource.isEmpty()) {
        if (!_context) return inputSource;
        try {
            inputSource = _context->core().mainGetInputSource();
        } catch (...) {
            qDebug().noquote() << "Failed to get input source:" << currentExceptionText();
        }
    }
    return inputSource;
}

QCoro::Task<> StateGlobal::setInputSource(QString sessionId, QString value) {
    QPointer<WindowContext> context = _context;
    QPointer<StateGlobal> self(this);
    if (!context) co_return;
    co_await context->core().mainSetInputSource(QUuid(sessionId), value);
    if (!self || !context) co_return;
    // The stored value is what the core reports after the set, not the requested value.
    self->inputSource = context->core().mainGetInputSource();
}

void StateGlobal::setLastResolutionGroupValue(const QString& peerId, int display, std::optional<QString> value) {
    lastResolutionGroupValues[peerId].insert(display, std::move(value));
}

std::optional<QString> StateGlobal::getLastResolutionGroupValue(const QString& peerId, int display) const {
    const auto peer = lastResolutionGroupValues.constFind(peerId);
    if (peer == lastResolutionGroupValues.cend()) return std::nullopt;
    // An unknown display and a stored nullopt both read as none.
    return peer->value(display, std::nullopt);
}

// The peer's entry stays in the map, but all of its displays are emptied.
void StateGlobal::resetLastResolutionGroupValues(const QString& peerId) { lastResolutionGroupValues[peerId] = {}; }

Observable<int>& RemoteCountState::init(WindowContext& context) {
    auto* count = context.registry().findOrPut<Observable<int>>(kTag, [] { return std::make_unique<Observable<int>>(1); });
    // An observable that already exists is reset to 1 as well, so each init restarts the count.
    count->set(1);
    return *count;
}

// Only looks the observable up; it never creates one.
Observable<int>* RemoteCountState::find(WindowContext& context) { return context.registry().find<Observable<int>>(kTag); }
