/*
 * Builds the chat window shown over a session page and the host that opens and closes it.
 * DraggableChatWindow stacks a title bar over a ChatPage. Mouse events on the title bar become pan
 * deltas handed to the Draggable's handler. A press anywhere inside the window is seen through an
 * application-wide event filter and sets the model's window focus, which the icon and title
 * opacity follow. ChatWindowOverlay::showChatWindow settles the stored chat position, moves it off
 * the keep-clear region, wraps a new DraggableChatWindow in a Draggable and inserts it into the
 * overlay host; hideChatWindow takes it out again.
 */
#include "ui/cm/chat_window.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/session/draggable_positions.h"
#include "ui/cm/chat_page.h"
#include "ui/dialogs/overlay_host.h"
#include "ui/pictures.h"
#include "ui/theme.h"
#include "ui/windows/tabbar_glyphs.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

// ---- DraggableChatWindow ----

DraggableChatWindow::DraggableChatWindow(WindowContext& ctx, ChatModel* model, Draggable::PanHandler onPanUpdate,
                                         QWidget* parent)
    : QFrame(parent), _model(model), _onPan(std::move(onPanUpdate)) {
    // The object names are the selectors of the style sheet set in applyColors, and the
    // styled-background attribute lets its background and border rule paint this frame.
    setObjectName(QStringLiteral("chatWindow"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* root = new QVBoxLayout(this);
    // The 1 pixel margins leave the style sheet's 1px border uncovered by the title bar and page.
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    _titleBar = new QWidget(this);
    _titleBar->setObjectName(QStringLiteral("chatWindowTitle"));
    _titleBar->setFixedHeight(38);
    _titleBar->setCursor(Qt::SizeAllCursor);
    // Title bar events pass through eventFilter first, which turns them into drag moves and
    // swallows them.
    _titleBar->installEventFilter(this);
    auto* tl = new QHBoxLayout(_titleBar);
    tl->setContentsMargins(10, 0, 4, 0);
    tl->setSpacing(6);
    _icon = new QLabel(_titleBar);
    auto* icon = _icon;
    _title = new QLabel(translate(QStringLiteral("Chat")), _titleBar);
    auto* title = _title;
    title->setObjectName(QStringLiteral("chatWindowTitleText"));
    tl->addWidget(icon);
    tl->addWidget(title);
    tl->addStretch(1);
    auto* close = new QToolButton(_titleBar);
    close->setObjectName(QStringLiteral("chatWindowClose"));
    close->setToolTip(translate(QStringLiteral("Close")));
    close->setFixedSize(32, 32);
    close->setAutoRaise(true);
    close->setIconSize(QSize(12, 12));
    _close = close;
    // The close lambda can outlive the model, so it holds a guarded pointer and does nothing once
    // the model is gone.
    QPointer<ChatModel> m(model);
    connect(close, &QToolButton::clicked, this, [m] {
        if (m) m->hideChatWindowOverlay();
    });
    tl->addWidget(close);
    root->addWidget(_titleBar);
    // Stretch 1 gives the page all the height left under the fixed 38px title bar.
    _page = new ChatPage(ctx, model, std::nullopt, this);
    root->addWidget(_page, 1);
    // Without a model no fade effects are made, and the title stays at full strength.
    if (model) {
        // The title is drawn at full strength while the window holds the focus, else faded.
        auto* iconFade = new QGraphicsOpacityEffect(icon);
        auto* titleFade = new QGraphicsOpacityEffect(title);
        icon->setGraphicsEffect(iconFade);
        title->setGraphicsEffect(titleFade);
        // Once the model is gone the guarded pointer is null, and the title falls back to the
        // faded 0.4.
        auto applyFocus = [iconFade, titleFade, m] {
            const double opacity = m && m->isWindowFocus.value() ? 1.0 : 0.4;
            iconFade->setOpacity(opacity);
            titleFade->setOpacity(opacity);
        };
        connect(&model->isWindowFocus, &ObservableBase::changed, this, applyFocus);
        applyFocus();
    }
    // Colours are applied once now and again on every theme change; the guarded context skips the
    // call if the context was destroyed.
    applyColors(ctx);
    QPointer<WindowContext> c(&ctx);
    if (ctx.hasTheme())
        connect(&ctx.theme(), &WindowTheme::changed, this, [this, c] {
            if (c) applyColors(*c);
        });
    // The filter is installed on the whole application so presses on any child widget reach
    // eventFilter; the destructor removes it.
    qApp->installEventFilter(this);
}

// The window's theme: its dialog colour and text, a thin light grey border, the icon in the
// theme's primary colour.
void DraggableChatWindow::applyColors(WindowContext& ctx) {
    QColor background = palette().color(QPalette::Window), text = palette().color(QPalette::WindowText);
    QColor primary = palette().color(QPalette::Highlight);
    if (ctx.hasTheme()) {
        const ThemeData& theme = ctx.theme().data();
        background = theme.dialogBackground;
        text = theme.textColor;
        primary = theme.primary;
    }
    setStyleSheet(QStringLiteral("#chatWindow { border: 1px solid #D0D0D0; border-radius: 6px; background: %1; }"
                                 "#chatWindowTitle { border-bottom: 1px solid rgba(128,128,128,60); }"
                                 "#chatWindowTitleText { color: %2; }")
                      .arg(background.name(), text.name()));
    _icon->setPixmap(svgColor(chatIcon().pixmap(20, 20), primary));
    _close->setIcon(tabbarGlyphIcon(tabbar_glyph::kClose, 12, text));
}

DraggableChatWindow::~DraggableChatWindow() {
    // qApp may already be null while the program shuts down, so it is checked before the filter is
    // removed.
    if (qApp) qApp->removeEventFilter(this);
}

bool DraggableChatWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A press on this frame or any descendant sets the focus only when it is not already set, and
    // the event is not consumed here.
    if (type == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if ((w == this || isAncestorOf(w)) && _model && !_model->isWindowFocus.value()) _model->isWindowFocus.set(true);
    }
    if (watched == _titleBar) {
        switch (type) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Only a left press starts a drag. Any press on the bar is swallowed, so the bar never
            // handles it itself.
            if (me->button() == Qt::LeftButton) _dragFrom = me->globalPosition();
            return true;
        }
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (_dragFrom && (me->buttons() & Qt::LeftButton)) {
                // Each move reports only the distance since the previous one and then moves the
                // anchor. A press at (100,50) and moves to (110,48) and (115,48) give deltas
                // (10,-2) and then (5,0).
                const QPointF delta = me->globalPosition() - *_dragFrom;
                _dragFrom = me->globalPosition();
                if (_onPan) _onPan(delta);
            }
            return true;
        }
        case QEvent::MouseButtonRelease:
            // Release ends the drag, so later moves without a new left press pan nothing.
            _dragFrom.reset();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// ---- ChatWindowOverlay ----

ChatWindowOverlay::ChatWindowOverlay(WindowContext& ctx, ChatModel& model, std::function<OverlayHost*()> overlay,
                                     std::function<QRegion()> keepClear, QObject* parent)
    : ChatWindowHost(parent), _ctx(&ctx), _model(&model), _overlay(std::move(overlay)), _keepClear(std::move(keepClear)) {}

bool ChatWindowOverlay::showChatWindow(std::optional<QPointF> chatInitPos) {
    // An open window counts as success. The call fails only without an overlay host or once the
    // context or model is gone.
    if (_window) return true;
    OverlayHost* host = _overlay ? _overlay() : nullptr;
    if (!host || !_ctx || !_model) return false;
    DraggableKeyPosition& position = DraggablePositions::of(*_ctx).chat;
    // A position asked for counts only while none is stored; later windows open where the last
    // one was left. The overlay covers the page, so the model's own position is the overlay's.
    if (position.isInvalid()) {
        const QWidget* window = host->window();
        // A requested position is in the top window's coordinates and is mapped into the host's,
        // unless the host is that window.
        if (!chatInitPos) position.update(_model->chatWindowPosition);
        else if (window && window != host) position.update(host->mapFrom(window, *chatInitPos));
        else position.update(*chatInitPos);
    }
    // Over the toolbar the window would hide the buttons that close it: it opens below the bar.
    const QSizeF size(ChatModel::kChatWindowWidth, ChatModel::kChatWindowHeight);
    if (const QRegion bar = _keepClear ? _keepClear() : QRegion();
        bar.intersects(QRectF(position.pos(), size).toAlignedRect()))
        position.update(QPointF(position.pos().x(), bar.boundingRect().bottom() + 1 + kGapBelowBar));
    QPointer<WindowContext> ctx = _ctx;
    ChatModel* model = _model;
    auto* window = new Draggable(true, position, size.width(), size.height(), model,
                                 [ctx, model](Draggable*, Draggable::PanHandler onPan) -> QWidget* {
                                     return new DraggableChatWindow(*ctx, model, std::move(onPan));
                                 });
    window->setObjectName(QStringLiteral("draggableChatWindow"));
    host->insert(window);
    // _window is a guarded pointer, so if the host deletes the window, window() returns null and
    // the next show builds a new one.
    _window = window;
    // A place stored in a larger window is brought back inside this one.
    if (!QRectF(window->rect()).contains(window->windowRect())) window->_onPanUpdate(QPointF(0, 0));
    return true;
}

void ChatWindowOverlay::hideChatWindow() {
    if (!_window) return;
    // The window is removed through its host while the host still holds it, and otherwise deleted
    // later.
    if (OverlayHost* host = OverlayHost::of(_window->parentWidget()); host && host->contains(_window)) host->remove(_window);
    else _window->deleteLater();
    _window = nullptr;
}

ChatWindowOverlay* attachChatWindow(WindowContext& ctx, ChatModel& model, std::function<OverlayHost*()> overlay,
                                    std::function<QRegion()> keepClear, QWidget* page) {
    // The host is parented to the page, so it dies with it; registering it lets the model's show
    // and hide requests reach it.
    auto* host = new ChatWindowOverlay(ctx, model, std::move(overlay), std::move(keepClear), page);
    model.setChatWindowHost(host);
    return host;
}
