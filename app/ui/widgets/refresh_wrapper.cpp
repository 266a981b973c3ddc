/*
 * Rebuilds a window in place without recreating its widgets. A RefreshWrapper takes its content
 * from a builder; rebuild() sends a RebuildEvent to each widget below it, parents before children,
 * then to the wrapper itself, and emits rebuilt(). reloadCurrentWindow finds the wrapper for a
 * context's window and runs that rebuild. reloadAllWindows also asks every sub-window, through the
 * window host, to run "rebuild". All RebuildEvents share one event type, registered once per
 * process.
 */
#include "ui/widgets/refresh_wrapper.h"

#include "ui/window_widget.h"

#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/window_context.h"
#include "platform/window_host.h"

#include <QApplication>
#include <QDebug>
#include <QVBoxLayout>

QEvent::Type RebuildEvent::type() {
    // A function-local static runs registerEventType only once, so every RebuildEvent and every
    // type check in event() compare against the same id.
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

RefreshWrapper::RefreshWrapper(WindowContext* context, Builder builder, QWidget* parent)
    : QWidget(parent), _context(context) {
    setObjectName(QStringLiteral("refreshWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The builder receives the wrapper so it can parent the content to it. With no builder, or a
    // builder that returns null, the wrapper stays empty and content() is null.
    if (builder) {
        _content = builder(this);
        if (_content) layout->addWidget(_content);
    }
}

RefreshWrapper* RefreshWrapper::of(const QWidget* widget) {
    // The search starts at the widget itself and climbs through its parents. The first wrapper
    // found is returned, so nested wrappers resolve to the innermost one.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* wrapper = qobject_cast<RefreshWrapper*>(const_cast<QWidget*>(w))) return wrapper;
    }
    qDebug().noquote() << "RefreshWrapperState not exists in this context, perhaps RefreshWrapper is not exists?";
    return nullptr;
}

namespace {

void rebuildBelow(QWidget* parent) {
    // A copy: a widget may add or remove children while it answers.
    const auto children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Each child is held in a QPointer so one deleted by an earlier handler is skipped. It is
    // checked again after its own event, because its handler may delete it before its children are
    // visited.
    for (const QPointer<QWidget> child : children) {
        if (!child) continue;
        RebuildEvent event;
        QApplication::sendEvent(child, &event);
        if (child) rebuildBelow(child);
    }
}

}  // namespace

void RefreshWrapper::rebuild() {
    // The log line names the context's window id, or "main" when the context has none.
    const QString id = (_context && _context->windowId) ? QString::number(*_context->windowId) : QStringLiteral("main");
    qDebug().noquote() << QStringLiteral("=====Global State Rebuild (win-%1)=====").arg(id);
    // A handler below may destroy the wrapper. The guard stops the rebuild before any member is
    // touched afterwards.
    QPointer<RefreshWrapper> self(this);
    // The subtree receives events only while the context still has a window. The wrapper's own
    // event, the theme update and the signal below are still sent without one.
    if (_context && _context->window()) rebuildBelow(this);
    if (!self) return;
    // The theme update is started without being awaited, so the rest of the rebuild goes on while
    // it runs.
    spawn(updateSystemWindowTheme(_context), QStringLiteral("update the system window theme"));
    RebuildEvent own;
    // The wrapper itself receives its event last, after every widget below it, and only then is
    // rebuilt() emitted.
    QApplication::sendEvent(this, &own);
    update();
    Q_EMIT rebuilt();
}

void reloadCurrentWindow(WindowContext* context) {
    QWidget* window = windowWidget(context);
    if (!window) {
        qDebug().noquote() << "reload current window failed, global BuildContext does not exist";
        return;
    }
    // Three lookups are tried in turn. The window may be the wrapper itself, or contain one
    // anywhere below it (findChild searches recursively), or be enclosed by one.
    RefreshWrapper* wrapper = qobject_cast<RefreshWrapper*>(window);
    if (!wrapper) wrapper = window->findChild<RefreshWrapper*>();
    if (!wrapper) wrapper = RefreshWrapper::of(window);
    if (wrapper) wrapper->rebuild();
}

namespace {
QCoro::Task<> sendRebuild(int targetId, int fromId) {
    co_await WindowHost::instance().invokeMethod(targetId, QStringLiteral("rebuild"), QVariant(), fromId);
}
}  // namespace

QCoro::Task<> reloadAllWindows(WindowContext* context) {
    reloadCurrentWindow(context);
    WindowHost& host = WindowHost::instance();
    // The sender id is the context's window id, or the main window's id when there is no context.
    const int from = context ? WindowHost::windowIdOf(*context) : WindowHost::kMainWindowId;
    for (int id : host.subWindowIds()) {
        // Each send is spawned rather than awaited, so a slow sub-window does not hold up the
        // others, and the task finishes once all are started.
        spawn(sendRebuild(id, from), QStringLiteral("send rebuild to window %1").arg(id));
    }
    co_return;
}
