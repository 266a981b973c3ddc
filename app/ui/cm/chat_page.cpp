#include "ui/cm/chat_page.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/windows/web_link.h"
#include "ui/builders.h"
#include "ui/windows/tabbar_glyphs.h"

#include <QEvent>
#include <QTextDocument>
#include <cmath>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct ChatPalette {
    QColor background, bubble, bubbleText, own, ownText, time, ownTime, separator, inputFill, inputText, border, accent;
};

ChatPalette cmPalette() {
    return {QColor(0x11, 0x13, 0x18), QColor(0x20, 0x24, 0x2D), QColor(0xF5, 0xF7, 0xFA), QColor(0xF4, 0xC4, 0x30),
            QColor(0x11, 0x13, 0x18), QColor(0xB8, 0xBD, 0xC7), QColor(0x3A, 0x33, 0x1A), QColor(0xB8, 0xBD, 0xC7),
            QColor(0x17, 0x1B, 0x22), QColor(0xF5, 0xF7, 0xFA), QColor(0x2D, 0x33, 0x40), QColor(0xF4, 0xC4, 0x30)};
}

ChatPalette themePalette(const QWidget* w) {
    const QPalette p = w->palette();
    const bool dark = p.color(QPalette::Window).lightness() < 128;
    if (dark)
        return {p.color(QPalette::Window), QColor(0x33, 0x36, 0x3D), QColor(0xEE, 0xEE, 0xEE), QColor(0x00, 0x71, 0xFF),
                Qt::white, QColor(0x99, 0x99, 0x99), QColor(0xDD, 0xE8, 0xFF), QColor(0x99, 0x99, 0x99),
                QColor(0x2A, 0x2D, 0x33), QColor(0xEE, 0xEE, 0xEE), QColor(0x44, 0x48, 0x50), QColor(0x00, 0x71, 0xFF)};
    return {p.color(QPalette::Window), QColor(0xEC, 0xEE, 0xF2), QColor(0x1F, 0x23, 0x29), QColor(0x00, 0x71, 0xFF),
            Qt::white, QColor(0x70, 0x75, 0x80), QColor(0xDD, 0xE8, 0xFF), QColor(0x70, 0x75, 0x80),
            Qt::white, QColor(0x1F, 0x23, 0x29), QColor(0xD0, 0xD4, 0xDA), QColor(0x00, 0x71, 0xFF)};
}

bool isLeftShift(const QKeyEvent& e) {
    if (e.key() != Qt::Key_Shift) return false;
#if defined(Q_OS_WIN)
    return e.nativeVirtualKey() == 0xA0 || e.nativeScanCode() == 0x2A;
#elif defined(Q_OS_MACOS)
    return e.nativeVirtualKey() == 56;
#else
    return e.nativeVirtualKey() == 0xFFE1;
#endif
}

QString dayText(const QDate& day) {
    const QDate today = QDate::currentDate();
    if (day == today) return translate(QStringLiteral("Today"));
    if (day == today.addDays(-1)) return translate(QStringLiteral("Yesterday"));
    return QLocale().toString(day, QLocale::ShortFormat);
}

// Sizes a wrapped message text: as wide as its longest line up to the limit, as high as the
// wrapped text needs (a wrapped label does not tell its layout its height by itself).
void fitText(QLabel* label, int maxWidth) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setHtml(label->text());
    const int width = std::max(24, std::min(int(std::ceil(doc.idealWidth())) + 2, maxWidth));
    label->setFixedWidth(width);
    label->setFixedHeight(label->heightForWidth(width));
}

}  // namespace

QString chatTextToHtml(const QString& text) {
    static const QRegularExpression link(QStringLiteral(R"((https?://[^\s<>"']+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = link.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        QString url = m.captured(1);
        // Closing punctuation belongs to the sentence, not to the address.
        while (!url.isEmpty() && QStringLiteral(".,;:!?)]}").contains(url.back())) url.chop(1);
        out += text.mid(last, m.capturedStart(1) - last).toHtmlEscaped();
        if (isWebUrl(url)) {
            const QString href = parseWebUrl(url).toString(QUrl::FullyEncoded).toHtmlEscaped();
            out += QStringLiteral("<a href=\"%1\">%2</a>").arg(href, url.toHtmlEscaped());
        } else {
            out += url.toHtmlEscaped();
        }
        last = m.capturedStart(1) + url.size();
    }
    out += text.mid(last).toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

QString chatTimeText(const QTime& time) {
    return QStringLiteral("%1:%2").arg(time.hour()).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

ChatPage::ChatPage(WindowContext& ctx, ChatModel* model, std::optional<ChatPageType> type, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _type(type) {
    setObjectName(QStringLiteral("chatPage"));
    if (!model)
        if (FFI* ffi = ctx.findGlobalFfi()) model = ffi->chatModel.get();
    _model = model;
    const ChatPalette pal = _type == ChatPageType::desktopCM ? cmPalette() : themePalette(this);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral(
                      "#chatPage { background: %1; }"
                      "QScrollArea, #chatList { background: %1; border: none; }"
                      "QPlainTextEdit#chatInput { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                      " padding: 4px 6px; font-size: 14px; }"
                      "QPlainTextEdit#chatInput:focus { border: 1.5px solid %5; }"
                      "QToolButton#chatSend { background: %5; border: none; border-radius: 8px; }"
                      "QToolButton#chatSend:disabled { background: %4; }")
                      .arg(pal.background.name(), pal.inputFill.name(), pal.inputText.name(), pal.border.name(),
                           pal.accent.name()));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("chatScroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("chatList"));
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(10, 10, 10, 10);
    _listLayout->setSpacing(6);
    _listLayout->addStretch(1);
    _scroll->setWidget(_list);
    root->addWidget(_scroll, 1);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatInputBar"));
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 6, 8, 8);
    barLayout->setSpacing(6);
    _input = new QPlainTextEdit(bar);
    _input->setObjectName(QStringLiteral("chatInput"));
    _input->setPlaceholderText(translate(QStringLiteral("Write a message")));
    _input->setLayoutDirection(Qt::LeftToRight);
    _input->setFixedHeight(40);
    _input->setTabChangesFocus(true);
    _input->installEventFilter(this);
    barLayout->addWidget(_input, 1);
    _send = new QToolButton(bar);
    _send->setObjectName(QStringLiteral("chatSend"));
    _send->setToolTip(translate(QStringLiteral("Send")));
    _send->setFixedSize(40, 40);
    {
        QPixmap arrow(20, 20);
        arrow.fill(Qt::transparent);
        QPainter p(&arrow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_type == ChatPageType::desktopCM ? pal.ownText : QColor(Qt::white));
        p.drawPolygon(QPolygonF({QPointF(3, 3), QPointF(18, 10), QPointF(3, 17), QPointF(6, 10)}));
        _send->setIcon(QIcon(arrow));
        _send->setIconSize(QSize(20, 20));
    }
    connect(_send, &QToolButton::clicked, this, &ChatPage::sendFromInput);
    barLayout->addWidget(_send);
    root->addWidget(bar);

    if (_model) {
        connect(_model, &ChatModel::changed, this, &ChatPage::refresh);
        QPointer<QPlainTextEdit> input(_input);
        connect(_model, &ChatModel::inputFocusRequested, this, [input] {
            if (input && input->isVisible() && input->isEnabled()) input->setFocus(Qt::OtherFocusReason);
        });
    }
    if (FFI* ffi = ctx.findGlobalFfi(); ffi && ffi->serverModel)
        connect(ffi->serverModel.get(), &ServerModel::changed, this, &ChatPage::refresh);
    refresh();
}

bool ChatPage::isReadOnly() const {
    if (!_model) return true;
    const MessageKey key = _model->currentKey();
    ServerModel* server = nullptr;
    if (_ctx)
        if (FFI* ffi = _ctx->findGlobalFfi()) server = ffi->serverModel.get();
    const Client* client = nullptr;
    if (server)
        for (const Client& c : server->clients())
            if (c.id == key.connId) client = &c;
    if (!_type) return false;
    if (*_type == ChatPageType::desktopCM) return client && client->disconnected;
    return !(!key.isOut() && client && _model->thread(key));
}

QList<QLabel*> ChatPage::bubbleTexts() const { return _bubbleTexts; }
QList<QLabel*> ChatPage::dateSeparators() const { return _separators; }

QWidget* ChatPage::makeBubble(const QString& text, const QDateTime& time, bool own) {
    const ChatPalette pal = _type == ChatPageType::desktopCM ? cmPalette() : themePalette(this);
    auto* row = new QWidget(_list);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* bubble = new QFrame(row);
    bubble->setObjectName(own ? QStringLiteral("chatBubbleOwn") : QStringLiteral("chatBubble"));
    bubble->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                              .arg(bubble->objectName(), (own ? pal.own : pal.bubble).name()));
    auto* inner = new QVBoxLayout(bubble);
    inner->setContentsMargins(10, 6, 10, 5);
    inner->setSpacing(2);
    auto* label = new QLabel(bubble);
    label->setObjectName(QStringLiteral("chatText"));
    label->setTextFormat(Qt::RichText);
    label->setText(chatTextToHtml(text).replace(QStringLiteral("<a href="),
                                                  QStringLiteral("<a style=\"color:%1\" href=")
                                                      .arg((own ? pal.ownText : pal.accent).name())));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    const QColor fg = own ? pal.ownText : pal.bubbleText;
    label->setStyleSheet(QStringLiteral("color: %1;").arg(fg.name()));
    QFont textFont = label->font();
    textFont.setPixelSize(13);
    label->setFont(textFont);
    // Links are drawn in the text colour, underlined, so they stay readable on both bubbles.
    QPalette lp = label->palette();
    lp.setColor(QPalette::Link, fg);
    label->setPalette(lp);
    connect(label, &QLabel::linkActivated, this, [](const QString& href) { launchWebUrl(href); });
    label->setAlignment(own ? Qt::AlignRight : Qt::AlignLeft);
    inner->addWidget(label);
    auto* stamp = new QLabel(chatTimeText(time.time()), bubble);
    stamp->setObjectName(QStringLiteral("chatTime"));
    QFont f = stamp->font();
    f.setPointSize(8);
    stamp->setFont(f);
    stamp->setStyleSheet(QStringLiteral("color: %1;").arg((own ? pal.ownTime : pal.time).name()));
    stamp->setAlignment(own ? Qt::AlignRight : Qt::AlignLeft);
    inner->addWidget(stamp);
    const int maxWidth = std::max(80, int(_scroll->viewport()->width() * 0.7));
    fitText(label, maxWidth - 20);
    if (own) rowLayout->addStretch(1);
    rowLayout->addWidget(bubble);
    if (!own) rowLayout->addStretch(1);
    _bubbleTexts.append(label);
    _bubbles.append(bubble);
    return row;
}

void ChatPage::refresh() {
    while (_listLayout->count() > 1) {
        QLayoutItem* item = _listLayout->takeAt(1);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    _bubbleTexts.clear();
    _separators.clear();
    _bubbles.clear();
    if (_model) {
        const ChatPalette pal = _type == ChatPageType::desktopCM ? cmPalette() : themePalette(this);
        if (const MessageBody* body = _model->thread(_model->currentKey())) {
            QDate lastDay;
            const QString meId = _model->me().id;
            for (auto it = body->chatMessages.crbegin(); it != body->chatMessages.crend(); ++it) {
                const QDate day = it->createdAt.date();
                if (day != lastDay) {
                    auto* sep = new QLabel(dayText(day), _list);
                    sep->setObjectName(QStringLiteral("chatDate"));
                    sep->setAlignment(Qt::AlignCenter);
                    sep->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 4px;").arg(pal.separator.name()));
                    _listLayout->addWidget(sep);
                    _separators.append(sep);
                    lastDay = day;
                }
                // The local user's messages (and any without author) stand on the own side.
                const bool own = it->author.id == meId || it->author.id.trimmed().isEmpty();
                _listLayout->addWidget(makeBubble(it->text, it->createdAt, own));
            }
        }
    }
    const bool readOnly = isReadOnly();
    _input->setReadOnly(readOnly);
    _send->setEnabled(!readOnly);
    QPointer<QScrollArea> scroll(_scroll);
    QTimer::singleShot(0, this, [scroll] {
        if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int maxWidth = std::max(80, int(_scroll->viewport()->width() * 0.7));
    for (QLabel* l : _bubbleTexts) fitText(l, maxWidth - 20);
}

void ChatPage::sendFromInput() {
    if (!_model || isReadOnly()) return;
    const QString text = _input->toPlainText();
    if (text.trimmed().isEmpty()) return;
    _input->clear();
    _model->send(text);
}

bool ChatPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _input) {
        if (event->type() == QEvent::FocusIn && _model) _model->setInputHasFocus(true);
        if (event->type() == QEvent::FocusOut && _model) _model->setInputHasFocus(false);
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Shift) _leftShiftDown = false;
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Shift) {
                _leftShiftDown = isLeftShift(*key);
                return false;
            }
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!enter) return false;
            if (_input->toPlainText().isEmpty()) return true;
            if (_leftShiftDown && (key->modifiers() & Qt::ShiftModifier)) return false;
            sendFromInput();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- DraggableChatWindow ----

DraggableChatWindow::DraggableChatWindow(WindowContext& ctx, ChatModel* model, QPointF position, QWidget* parent)
    : QFrame(parent), _model(model) {
    setObjectName(QStringLiteral("chatWindow"));
    setFixedSize(ChatModel::kChatWindowWidth, ChatModel::kChatWindowHeight);
    setStyleSheet(QStringLiteral("#chatWindow { border: 1px solid #D0D0D0; border-radius: 6px; background: palette(window); }"
                                 "#chatWindowTitle { border-bottom: 1px solid rgba(128,128,128,60); }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(1, 1, 1, 1);
    root->setSpacing(0);
    _titleBar = new QWidget(this);
    _titleBar->setObjectName(QStringLiteral("chatWindowTitle"));
    _titleBar->setFixedHeight(38);
    _titleBar->setCursor(Qt::SizeAllCursor);
    _titleBar->installEventFilter(this);
    auto* tl = new QHBoxLayout(_titleBar);
    tl->setContentsMargins(10, 0, 4, 0);
    tl->setSpacing(6);
    auto* icon = new QLabel(_titleBar);
    icon->setPixmap(chatIcon().pixmap(20, 20));
    auto* title = new QLabel(translate(QStringLiteral("Chat")), _titleBar);
    title->setObjectName(QStringLiteral("chatWindowTitleText"));
    tl->addWidget(icon);
    tl->addWidget(title);
    tl->addStretch(1);
    auto* close = new QToolButton(_titleBar);
    close->setObjectName(QStringLiteral("chatWindowClose"));
    close->setToolTip(translate(QStringLiteral("Close")));
    close->setFixedSize(32, 32);
    close->setAutoRaise(true);
    close->setText(QStringLiteral("✕"));
    QPointer<ChatModel> m(model);
    connect(close, &QToolButton::clicked, this, [m] {
        if (m) m->hideChatWindowOverlay();
    });
    tl->addWidget(close);
    root->addWidget(_titleBar);
    _page = new ChatPage(ctx, model, std::nullopt, this);
    root->addWidget(_page, 1);
    if (model) {
        auto* iconFade = new QGraphicsOpacityEffect(icon);
        auto* titleFade = new QGraphicsOpacityEffect(title);
        icon->setGraphicsEffect(iconFade);
        title->setGraphicsEffect(titleFade);
        auto applyFocus = [iconFade, titleFade, m] {
            const double opacity = m && m->isWindowFocus.value() ? 1.0 : 0.4;
            iconFade->setOpacity(opacity);
            titleFade->setOpacity(opacity);
        };
        connect(&model->isWindowFocus, &ObservableBase::changed, this, applyFocus);
        applyFocus();
    }
    move(position.toPoint());
}

QPointF DraggableChatWindow::clampPosition(QPointF p, QSizeF size, QSizeF area) {
    if (p.x() + size.width() > area.width()) p.setX(area.width() - size.width());
    else if (p.x() < 0) p.setX(0);
    if (p.y() + size.height() > area.height()) p.setY(area.height() - size.height());
    else if (p.y() < 0) p.setY(0);
    return p;
}

bool DraggableChatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _titleBar) {
        auto* me = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (_model && !_model->isWindowFocus.value()) _model->isWindowFocus.set(true);
            _dragStart = me->globalPosition();
            return true;
        case QEvent::MouseMove:
            if (_dragStart && parentWidget()) {
                const QPointF delta = me->globalPosition() - *_dragStart;
                _dragStart = me->globalPosition();
                const QPointF next = clampPosition(QPointF(pos()) + delta, QSizeF(size()), QSizeF(parentWidget()->size()));
                move(next.toPoint());
                if (_model) _model->setChatWindowPosition(next);
            }
            return true;
        case QEvent::MouseButtonRelease:
            _dragStart.reset();
            return true;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}
