#pragma once
// The small chat window of an outgoing session: a draggable box of 250 x 350 over the remote
// page, a title bar (chat icon, "Chat", close) over a ChatPage of the session's chat model.
// Dragging the title bar moves it inside the page; the place is kept in the window's stored
// chat position, so the next chat window of any tab opens there. Any press in it gives it the
// focus back (and with it the block of the page below).

#include "models/cm/chat_model.h"
#include "ui/session/draggable.h"

#include <QFrame>
#include <QPointer>
#include <QRegion>
#include <functional>
#include <optional>

class ChatPage;
class OverlayHost;
class QLabel;
class QToolButton;
class WindowContext;

class DraggableChatWindow : public QFrame {
    Q_OBJECT
public:
    DraggableChatWindow(WindowContext& ctx, ChatModel* model, Draggable::PanHandler onPanUpdate, QWidget* parent = nullptr);
    ~DraggableChatWindow() override;

    ChatPage* page() const { return _page; }
    QWidget* titleBar() const { return _titleBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors(WindowContext& ctx);

    QPointer<ChatModel> _model;
    Draggable::PanHandler _onPan;
    ChatPage* _page = nullptr;
    QWidget* _titleBar = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _close = nullptr;
    std::optional<QPointF> _dragFrom;
};

// Shows and hides a session's chat window on the page's overlay (the one of the session's
// dialogs, which `overlay` names; none while the page has no overlay). The window never opens
// over what `keepClear` gives (the page's toolbar, in the overlay's coordinates): where that lies
// under its place, it opens just below it, so that the button that opened it can close it.
class ChatWindowOverlay : public ChatWindowHost {
    Q_OBJECT
public:
    static constexpr double kGapBelowBar = 4;

    ChatWindowOverlay(WindowContext& ctx, ChatModel& model, std::function<OverlayHost*()> overlay,
                      std::function<QRegion()> keepClear, QObject* parent);

    // `chatInitPos` is in the window's coordinates, the model's own position in the page's; either
    // counts only while no position is stored.
    bool showChatWindow(std::optional<QPointF> chatInitPos) override;
    void hideChatWindow() override;
    // The window while it is shown, else null.
    Draggable* window() const { return _window; }

private:
    QPointer<WindowContext> _ctx;
    QPointer<ChatModel> _model;
    std::function<OverlayHost*()> _overlay;
    std::function<QRegion()> _keepClear;
    QPointer<Draggable> _window;
};

// Makes the chat model of a session show its window over `page`, off `keepClear`.
ChatWindowOverlay* attachChatWindow(WindowContext& ctx, ChatModel& model, std::function<OverlayHost*()> overlay,
                                    std::function<QRegion()> keepClear, QWidget* page);
