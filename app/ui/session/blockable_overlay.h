#pragma once
// The overlay stack over a remote page's body. Bottom: the page content. Middle: a layer that,
// while `middleBlocked` is on, takes every pointer press so that nothing reaches the remote image
// or its input model (a press there runs `middleBlockedHandler`, which unblocks). Above both:
// the session's dialogs and the chat window, inserted on the overlay this state names.

#include "foundation/observable.h"
#include "ui/dialogs/overlay_dialog_manager.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FFI;

class BlockableOverlayState : public OverlayKeyState, public std::enable_shared_from_this<BlockableOverlayState> {
public:
    explicit BlockableOverlayState(WindowContext* context = nullptr);

    Observable<bool> middleBlocked{false};
    std::function<void()> middleBlockedHandler;

    // The session's dialogs appear on this overlay, the chat model blocks and unblocks the middle
    // layer with its window, and a press on the blocked layer unblocks it. The state must be held
    // by a shared pointer.
    void applyFfi(FFI& ffi);
    // `callback` runs with the new value at every change of `middleBlocked`.
    void addMiddleBlockedListener(std::function<void(bool)> callback);
    void setMiddleBlocked(bool value);
};

class BlockableOverlay : public QWidget {
    Q_OBJECT
public:
    // Takes `content` as its bottom layer; dialogs and the chat window go on `state`'s overlay,
    // which this widget carries.
    BlockableOverlay(QWidget* content, std::shared_ptr<BlockableOverlayState> state, QWidget* parent = nullptr);

    QWidget* content() const { return _content; }
    QWidget* middleLayer() const { return _middle; }
    const std::shared_ptr<BlockableOverlayState>& state() const { return _state; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncMiddle();

    QWidget* _content;
    QWidget* _middle;
    std::shared_ptr<BlockableOverlayState> _state;
};
