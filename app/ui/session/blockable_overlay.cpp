/*
 * Keeps a remote page's middle layer in step with one shared BlockableOverlayState. `applyFfi`
 * makes the state the session's dialog overlay, lets the chat window's visibility and focus set
 * `middleBlocked`, and installs `middleBlockedHandler` to clear it. BlockableOverlay listens to
 * the same observable and shows or hides its MiddleLayer to match. Every closure holds the state
 * weakly and widgets or models through QPointer, so a change that arrives after its owner is gone
 * does nothing.
 */
#include "ui/session/blockable_overlay.h"

#include "models/cm/chat_model.h"
#include "models/session/model.h"
#include "ui/dialogs/overlay_host.h"

#include <QEvent>
#include <QMouseEvent>

BlockableOverlayState::BlockableOverlayState(WindowContext* context) : OverlayKeyState(context) {}

void BlockableOverlayState::addMiddleBlockedListener(std::function<void(bool)> callback) {
    // The connection's context is the observable itself, so the lambda goes away with it; it reads
    // the value at the time of each change rather than one captured earlier.
    Observable<bool>* blocked = &middleBlocked;
    QObject::connect(blocked, &ObservableBase::changed, blocked,
                     [blocked, callback = std::move(callback)] { callback(blocked->value()); });
}

void BlockableOverlayState::setMiddleBlocked(bool value) { middleBlocked.set(value); }

void BlockableOverlayState::applyFfi(FFI& ffi) {
    // `shared_from_this` needs the state to be owned by a shared_ptr already when this runs.
    dialogsOf(ffi).setOverlayState(shared_from_this());
    // Weak captures keep these connections from holding the state alive.
    std::weak_ptr<BlockableOverlayState> weak = weak_from_this();
    if (ChatModel* chat = ffi.chatModel.get()) {
        // The listener added below lives as long as `middleBlocked`, not the chat model, so it
        // checks this guard before each call.
        QPointer<ChatModel> chatRef(chat);
        // The chat window blocks the page while it is shown and active; unblocking takes the
        // focus from it.
        QObject::connect(chat, &ChatModel::chatWindowShownChanged, &middleBlocked, [weak](bool shown, QPointF) {
            if (auto self = weak.lock()) self->setMiddleBlocked(shown);
        });
        // Focus only ever blocks: it re-blocks when the chat window gains focus while shown, and
        // never unblocks.
        QObject::connect(&chat->isWindowFocus, &ObservableBase::changed, &middleBlocked, [weak, chatRef] {
            auto self = weak.lock();
            if (self && chatRef && chatRef->isWindowFocus.value() && chatRef->isChatWindowShown())
                self->setMiddleBlocked(true);
        });
        addMiddleBlockedListener([chatRef](bool blocked) {
            if (chatRef) chatRef->onMiddleBlockedChanged(blocked);
        });
    }
    // MiddleLayer runs this on each press while the layer is visible.
    middleBlockedHandler = [weak] {
        if (auto self = weak.lock()) self->setMiddleBlocked(false);
    };
}

namespace {

// Covers the whole overlay while the block is on: takes every pointer event, runs the handler on
// a press, and lets nothing through. Hidden (so never hit) while the block is off.
class MiddleLayer : public QWidget {
public:
    MiddleLayer(std::weak_ptr<BlockableOverlayState> state, QWidget* parent) : QWidget(parent), _state(std::move(state)) {
        setObjectName(QStringLiteral("blockableOverlayMiddle"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        // Mouse tracking makes moves without a pressed button arrive here as well, so they are
        // swallowed too.
        setMouseTracking(true);
    }

protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin:
            e->accept();
            // The handler is copied before it is called, so it stays alive even if the call
            // replaces the state's function.
            if (auto state = _state.lock(); state && state->middleBlockedHandler) {
                const auto handler = state->middleBlockedHandler;  // may hide this layer
                handler();
            }
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::ContextMenu:
            e->accept();
            return true;
        default:
            // Paint, show and other events take the base class path.
            return QWidget::event(e);
        }
    }

private:
    std::weak_ptr<BlockableOverlayState> _state;
};

}  // namespace

BlockableOverlay::BlockableOverlay(QWidget* content, std::shared_ptr<BlockableOverlayState> state, QWidget* parent)
    : QWidget(parent), _content(content), _state(std::move(state)) {
    setObjectName(QStringLiteral("blockableOverlay"));
    // Content is parented before the middle layer is created, so the middle layer stacks above it.
    _content->setParent(this);
    _middle = new MiddleLayer(_state, this);
    // This widget becomes the overlay key that the session's dialogs are inserted on.
    _state->setKey(this);
    QPointer<BlockableOverlay> self(this);
    _state->addMiddleBlockedListener([self](bool) {
        if (self) self->syncMiddle();
    });
    // Applies the block value current at construction; the listener above covers later changes.
    syncMiddle();
}

// Order matters: the middle layer is raised above the content first, then every OverlayHost child
// is raised above the middle layer.
void BlockableOverlay::syncMiddle() {
    _middle->setGeometry(rect());
    _middle->setVisible(_state->middleBlocked.value());
    _middle->raise();
    // The overlay of dialogs and the chat window stays above the middle layer.
    for (QObject* child : children()) {
        if (auto* host = qobject_cast<OverlayHost*>(child)) host->raise();
    }
}

void BlockableOverlay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    // Only content and middle are resized here; OverlayHost children keep their own geometry.
    _middle->setGeometry(rect());
}
