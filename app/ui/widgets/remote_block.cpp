/*
 * Holds a page's content and keeps it from taking input while an observable flag is true. Every
 * change of the flag runs refresh. That shows or hides an optional translucent mask over the whole
 * wrapper and drops keyboard focus held inside the content. An application-wide event filter also
 * clears focus that arrives in the content while the flag is set. When the pointer enters, the
 * flag and the caller's test go to shouldBeBlocked; when it leaves, the flag is cleared directly.
 */
#include "ui/widgets/remote_block.h"

#include "models/windows/desktop_tab_controller.h"
#include "models/windows/common_core.h"
#include "foundation/spawn.h"
#include "ui/theme.h"
#include "foundation/translate.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/dialogs/toast.h"
#include "foundation/window_context.h"
#include "models/input/input_model.h"
#include "models/session/model.h"
#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

// ---- Blocking wrapper ----

RemoteBlock::RemoteBlock(Observable<bool>* block, QWidget* child, bool mask, Test use, QWidget* parent)
    : QWidget(parent), _block(block), _child(child), _use(std::move(use)) {
    setObjectName(QStringLiteral("remoteBlock"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
    if (mask) {
        // The mask is a child of the wrapper but not in its layout. Its geometry is therefore set
        // by hand in refresh and resizeEvent. It starts hidden.
        _mask = new QWidget(this);
        _mask->setObjectName(QStringLiteral("remoteBlockMask"));
        _mask->setAttribute(Qt::WA_StyledBackground);
        _mask->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128);"));
        _mask->hide();
    }
    if (block) connect(block, &ObservableBase::changed, this, &RemoteBlock::refresh);
    // A filter on the application sees focus events for every widget, including the content's
    // descendants. The destructor removes it; the check there covers an application object that is
    // already gone.
    qApp->installEventFilter(this);
    refresh();
}

RemoteBlock::~RemoteBlock() {
    if (qApp) qApp->removeEventFilter(this);
}

void RemoteBlock::refresh() {
    const bool blocked = _block && _block->value();
    if (_mask) {
        // The geometry is set on each refresh because the layout never places the mask. Raising it
        // on every show keeps it above the content.
        _mask->setGeometry(rect());
        _mask->setVisible(blocked);
        if (blocked) _mask->raise();
    }
    if (blocked && _child) {
        // Only focus held by the content or one of its descendants is cleared; focus elsewhere in
        // the window stays.
        QWidget* focused = QApplication::focusWidget();
        if (focused && (focused == _child || _child->isAncestorOf(focused))) focused->clearFocus();
    }
}

bool RemoteBlock::eventFilter(QObject* watched, QEvent* event) {
    // While blocked, the content may not take the keyboard focus.
    if (event->type() == QEvent::FocusIn && _block && _block->value() && _child) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && (w == _child || _child->isAncestorOf(w))) {
            // The clear is queued to the next pass of the event loop, after the focus change has
            // completed. The guard skips it if the widget was deleted in the meantime. The filter
            // never consumes the event.
            QPointer<QWidget> guard(w);
            QMetaObject::invokeMethod(
                this, [guard] { if (guard) guard->clearFocus(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RemoteBlock::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    WindowContext* ctx = WindowContext::of(this);
    // The test runs only with both a flag and a context found from this widget. It is spawned, not
    // awaited.
    if (_block && ctx) spawn(shouldBeBlocked(ctx, _block, _use), QStringLiteral("run the blocking test"));
}

void RemoteBlock::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Setting the flag to false emits its change, and refresh then hides the mask.
    if (_block) _block->set(false);
}

void RemoteBlock::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_mask) _mask->setGeometry(rect());
}

QWidget* buildRemoteBlock(Observable<bool>* block, QWidget* child, bool mask, RemoteBlock::Test use) {
    return new RemoteBlock(block, child, mask, std::move(use));
}
