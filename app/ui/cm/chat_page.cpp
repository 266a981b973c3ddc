#include "ui/cm/chat_page.h"

#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/chat_model.h"
#include "models/windows/common_core.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/windows/web_link.h"
#include "ui/theme.h"
#include "ui/widgets/wheel_guard.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <memory>

// The colours of a chat page: the connection manager's dark scheme, or the window's theme.
struct ChatPalette {
    QColor background, bubble, bubbleText, own, ownText, time, ownTime, separator, inputFill, inputText, border, accent;
};

namespace {

ChatPalette cmPalette() {
    return {QColor(0x11, 0x13, 0x18), QColor(0x20, 0x24, 0x2D), QColor(0xF5, 0xF7, 0xFA), QColor(0xF4, 0xC4, 0x30),
            QColor(0x11, 0x13, 0x18), QColor(0xB8, 0xBD, 0xC7), QColor(0x3A, 0x33, 0x1A), QColor(0xB8, 0xBD, 0xC7),
            QColor(0x17, 0x1B, 0x22), QColor(0xF5, 0xF7, 0xFA), QColor(0x2D, 0x33, 0x40), QColor(0xF4, 0xC4, 0x30)};
}

// The current theme of the window (its page colour and light or dark), else the widget's palette.
ChatPalette themePalette(WindowContext* ctx, const QWidget* w) {
    QColor background = w->palette().color(QPalette::Window);
    bool dark = background.lightness() < 128;
    if (ctx && ctx->hasTheme()) {
        dark = ctx->theme().isDark();
        background = ctx->theme().data().dialogBackground;
    }
    if (dark)
        return {background, QColor(0x33, 0x36, 0x3D), QColor(0xEE, 0xEE, 0xEE), QColor(0x00, 0x71, 0xFF),
                Qt::white, QColor(0x99, 0x99, 0x99), QColor(0xDD, 0xE8, 0xFF), QColor(0x99, 0x99, 0x99),
                QColor(0x2A, 0x2D, 0x33), QColor(0xEE, 0xEE, 0xEE), QColor(0x44, 0x48, 0x50), QColor(0x00, 0x71, 0xFF)};
    return {background, QColor(0xEC, 0xEE, 0xF2), QColor(0x1F, 0x23, 0x29), QColor(0x00, 0x71, 0xFF),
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

// ---- ChatBubbleText ----

ChatBubbleText::ChatBubbleText(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("chatText"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setFocusPolicy(Qt::ClickFocus);  // as a selectable label: never a stop of Tab
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { launchWebUrl(url.toString(QUrl::FullyEncoded)); });
}

void ChatBubbleText::setText(const QString& html) {
    _text = html;
    setHtml(html);
}

void ChatBubbleText::setAlignment(Qt::Alignment alignment) {
    QTextOption option = document()->defaultTextOption();
    option.setAlignment(alignment);
    document()->setDefaultTextOption(option);
}

// The text scrolls nothing of its own: the wheel scrolls the thread around it.
void ChatBubbleText::wheelEvent(QWheelEvent* event) { passWheelToScrollingAncestor(this, event); }

int ChatBubbleText::heightForWidth(int width) const {
    // Measured in the font the style gives it, which a widget not yet shown does not have, on a
    // copy: the widget lays its own document out at its viewport's width whenever it likes.
    ensurePolished();
    const std::unique_ptr<QTextDocument> doc(document()->clone());
    doc->setDocumentMargin(document()->documentMargin());
    doc->setTextWidth(width);
    return int(std::ceil(doc->size().height()));
}

// ---- ChatThreadView ----

// The messages of one thread, each placed once below the one before it. The items are children
// of one content widget at fixed places; the content is as high as the items need (at least the
// viewport, with the items at its bottom). Only a change of the viewport's width fits and places
// them all again.
class ChatThreadView : public QScrollArea {
public:
    static constexpr int kMargin = 10;
    static constexpr int kSpacing = 6;
    static constexpr int kBubblePadding = 10;

    ChatThreadView(const ChatPalette& palette, QWidget* parent) : QScrollArea(parent), _pal(palette) {
        setObjectName(QStringLiteral("chatScroll"));
        setWidgetResizable(false);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        _content = new QWidget;
        _content->setObjectName(QStringLiteral("chatList"));
        setWidget(_content);
        QScrollBar* bar = verticalScrollBar();
        // Read at its end, the thread follows its newest message; scrolled back, it stays.
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
            if (_follow) bar->setValue(max);
        });
        connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { _follow = value >= bar->maximum() - 2; });
    }

    QList<ChatBubbleText*> texts() const {
        QList<ChatBubbleText*> out;
        for (const Item& item : _items)
            if (item.kind == Kind::bubble) out << item.body;
        return out;
    }
    QList<QLabel*> separators() const { return labels(Kind::day); }
    QList<QLabel*> notes() const { return labels(Kind::note); }

    // New colours (the window's theme changed); sizes and places stay.
    void setColors(const ChatPalette& palette) {
        _pal = palette;
        for (const Item& item : std::as_const(_items)) style(item);
    }

    void followEnd() {
        _follow = true;
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }

    // Puts the message below the last one (after a date line when its day is new).
    void append(const ChatMessage& message, bool own) {
        const qsizetype first = _items.size();
        const QDate day = message.createdAt.date();
        if (day != _lastDay) {
            _lastDay = day;
            auto* line = new QLabel(dayText(day), _content);
            line->setObjectName(QStringLiteral("chatDate"));
            line->setAlignment(Qt::AlignCenter);
            _items.append(Item{line, line, Kind::day, false});
            style(_items.last());
        }
        if (message.note) {
            auto* note = new QLabel(message.text, _content);
            note->setObjectName(QStringLiteral("chatNote"));
            note->setTextFormat(Qt::PlainText);
            note->setAlignment(Qt::AlignCenter);
            note->setWordWrap(true);
            _items.append(Item{note, note, Kind::note, false});
            style(_items.last());
        } else {
            _items.append(makeBubble(message, own));
            style(_items.last());
        }
        for (qsizetype i = first; i < _items.size(); ++i) {
            fit(_items[i]);
            _items[i].top = _items.isEmpty() || i == 0 ? kMargin : _items[i - 1].top + _items[i - 1].widget->height() + kSpacing;
            _items[i].widget->show();
        }
        const int before = _offset;
        resizeContent();
        if (_offset != before) placeFrom(0);
        else placeFrom(first);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        const int width = viewport()->width();
        if (width != _fitWidth) {
            _fitWidth = width;
            int top = kMargin;
            for (Item& item : _items) {
                fit(item);
                item.top = top;
                top += item.widget->height() + kSpacing;
            }
        }
        resizeContent();
        placeFrom(0);
    }

private:
    enum class Kind { day, bubble, note };
    struct Item {
        QWidget* widget;
        QLabel* text;  // a date line's or a note's
        Kind kind;
        bool own;
        ChatBubbleText* body = nullptr;  // a bubble's
        int idealWidth = -1;  // the text's width on one line, measured once
        int top = 0;          // from the top of the items
        QLabel* stamp = nullptr;
        QString html{};  // the message as escaped text with its links
        QSize stampSize{};
        int textWidth = -1;   // the width the text was laid out for
    };

    QList<QLabel*> labels(Kind kind) const {
        QList<QLabel*> out;
        for (const Item& item : _items)
            if (item.kind == kind) out << item.text;
        return out;
    }

    int maxBubbleWidth() const { return std::max(80, int(viewport()->width() * 0.7)); }

    // A bubble holds its text over its time; both are placed by hand (no layout to ask again).
    Item makeBubble(const ChatMessage& message, bool own) {
        auto* bubble = new QFrame(_content);
        bubble->setObjectName(own ? QStringLiteral("chatBubbleOwn") : QStringLiteral("chatBubble"));
        auto* text = new ChatBubbleText(bubble);
        QFont textFont = text->font();
        textFont.setPixelSize(13);
        text->setFont(textFont);
        text->setAlignment(own ? Qt::AlignRight : Qt::AlignLeft);
        auto* stamp = new QLabel(chatTimeText(message.createdAt.time()), bubble);
        stamp->setObjectName(QStringLiteral("chatTime"));
        QFont f = stamp->font();
        f.setPointSize(8);
        stamp->setFont(f);
        Item item{bubble, nullptr, Kind::bubble, own, text};
        item.stamp = stamp;
        item.html = chatTextToHtml(message.text);
        return item;
    }

    // The colours of an item; a change of them keeps every size.
    void style(const Item& item) {
        switch (item.kind) {
        case Kind::day:
            item.text->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding: 4px;").arg(_pal.separator.name()));
            return;
        case Kind::note:
            item.text->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-style: italic;").arg(_pal.separator.name()));
            return;
        case Kind::bubble: break;
        }
        item.widget->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                                       .arg(item.widget->objectName(), (item.own ? _pal.own : _pal.bubble).name()));
        const QColor fg = item.own ? _pal.ownText : _pal.bubbleText;
        // Links are drawn in the text colour, underlined, so they stay readable on both bubbles.
        QString html = item.html;
        item.body->setText(html.replace(QStringLiteral("<a href="), QStringLiteral("<a style=\"color:%1\" href=").arg(fg.name())));
        // No frame or padding of the window's text fields: the text has the bubble's whole line.
        item.body->setStyleSheet(
            QStringLiteral("QTextBrowser { color: %1; background: transparent; border: none; padding: 0; margin: 0; }").arg(fg.name()));
        QPalette lp = item.body->palette();
        lp.setColor(QPalette::Link, fg);
        item.body->setPalette(lp);
        item.stamp->setStyleSheet(QStringLiteral("color: %1;").arg((item.own ? _pal.ownTime : _pal.time).name()));
    }

    // Sizes an item for the current width: a bubble as wide as its longest line up to 70 % of
    // the page, as high as its wrapped text needs; the lines across the whole width.
    void fit(Item& item) {
        const int width = viewport()->width();
        if (item.kind != Kind::bubble) {
            const int w = std::max(40, width - 2 * kMargin);
            item.widget->setFixedSize(w, item.kind == Kind::note ? item.text->heightForWidth(w) : item.text->sizeHint().height());
            return;
        }
        if (item.idealWidth < 0) {
            item.body->ensurePolished();
            QTextDocument doc;
            doc.setDefaultFont(item.body->font());
            doc.setHtml(item.body->text());
            item.idealWidth = int(std::ceil(doc.idealWidth())) + 2;
            item.stampSize = item.stamp->sizeHint();
        }
        const int textWidth = std::max(24, std::min(item.idealWidth, maxBubbleWidth() - 2 * kBubblePadding));
        if (textWidth == item.textWidth) return;
        item.textWidth = textWidth;
        const int textHeight = item.body->heightForWidth(textWidth);
        const int inner = std::max(textWidth, item.stampSize.width());
        const int textX = kBubblePadding + (item.own ? inner - textWidth : 0);
        const int stampX = kBubblePadding + (item.own ? inner - item.stampSize.width() : 0);
        item.body->setGeometry(textX, 6, textWidth, textHeight);
        item.stamp->setGeometry(stampX, 6 + textHeight + 2, item.stampSize.width(), item.stampSize.height());
        item.widget->setFixedSize(inner + 2 * kBubblePadding, 6 + textHeight + 2 + item.stampSize.height() + 5);
    }

    int contentHeight() const {
        if (_items.isEmpty()) return 2 * kMargin;
        const Item& last = _items.last();
        return last.top + last.widget->height() + kMargin;
    }

    void resizeContent() {
        const int content = contentHeight();
        const int height = std::max(content, viewport()->height());
        _offset = height - content;
        if (_content->size() != QSize(viewport()->width(), height)) _content->resize(viewport()->width(), height);
    }

    void placeFrom(qsizetype first) {
        const int width = viewport()->width();
        for (qsizetype i = first; i < _items.size(); ++i) {
            const Item& item = _items[i];
            int x = kMargin;
            if (item.kind == Kind::bubble && item.own) x = width - kMargin - item.widget->width();
            item.widget->move(x, _offset + item.top);
        }
    }

    ChatPalette _pal;
    QWidget* _content = nullptr;
    QList<Item> _items;
    QDate _lastDay;
    int _fitWidth = -1;
    int _offset = 0;
    bool _follow = true;
};

// ---- ChatPage ----

ChatPage::ChatPage(WindowContext& ctx, ChatModel* model, std::optional<ChatPageType> type, QWidget* parent)
    : QWidget(parent), _ctx(&ctx), _type(type) {
    setObjectName(QStringLiteral("chatPage"));
    if (!model)
        if (FFI* ffi = ctx.findGlobalFfi()) model = ffi->chatModel.get();
    _model = model;
    setAttribute(Qt::WA_StyledBackground, true);
    const ChatPalette pal = colors();
    applyColors();
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* threads = new QWidget(this);
    _threadStack = new QStackedLayout(threads);
    _noThread = new QWidget(threads);
    _noThread->setObjectName(QStringLiteral("chatNoThread"));
    _threadStack->addWidget(_noThread);
    root->addWidget(threads, 1);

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
        connect(_model, &ChatModel::currentKeyChanged, this, &ChatPage::showCurrentThread);
        connect(_model, &ChatModel::messageInserted, this, &ChatPage::onMessageInserted);
        connect(_model, &ChatModel::threadCleared, this, &ChatPage::onThreadCleared);
        connect(_model, &ChatModel::changed, this, &ChatPage::syncReadOnly);
        QPointer<QPlainTextEdit> input(_input);
        connect(_model, &ChatModel::inputFocusRequested, this, [input] {
            if (input && input->isVisible() && input->isEnabled()) input->setFocus(Qt::OtherFocusReason);
        });
    }
    // A client's state changes only whether the input may be written.
    if (FFI* ffi = ctx.findGlobalFfi(); ffi && ffi->serverModel)
        connect(ffi->serverModel.get(), &ServerModel::changed, this, &ChatPage::syncReadOnly);
    // Outside the connection manager the page follows the window's theme.
    if (_type != ChatPageType::desktopCM && ctx.hasTheme()) connect(&ctx.theme(), &WindowTheme::changed, this, &ChatPage::applyColors);
    showCurrentThread();
}

ChatPalette ChatPage::colors() const { return _type == ChatPageType::desktopCM ? cmPalette() : themePalette(_ctx, this); }

void ChatPage::applyColors() {
    const ChatPalette pal = colors();
    setStyleSheet(QStringLiteral(
                      "#chatPage { background: %1; }"
                      "QScrollArea, #chatList, #chatNoThread { background: %1; border: none; }"
                      "QPlainTextEdit#chatInput { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
                      " padding: 4px 6px; font-size: 14px; }"
                      "QPlainTextEdit#chatInput:focus { border: 1.5px solid %5; }"
                      "QToolButton#chatSend { background: %5; border: none; border-radius: 8px; }"
                      "QToolButton#chatSend:disabled { background: %4; }")
                      .arg(pal.background.name(), pal.inputFill.name(), pal.inputText.name(), pal.border.name(),
                           pal.accent.name()));
    for (ChatThreadView* view : std::as_const(_threads)) view->setColors(pal);
}

ChatThreadView* ChatPage::buildThread(const MessageKey& key) {
    auto* view = new ChatThreadView(colors(), _threadStack->parentWidget());
    _threads.insert(key, view);
    _threadStack->addWidget(view);
    if (const MessageBody* body = _model ? _model->thread(key) : nullptr) {
        const QString meId = _model->me().id;
        for (auto it = body->chatMessages.crbegin(); it != body->chatMessages.crend(); ++it)
            view->append(*it, it->author.id == meId || it->author.id.trimmed().isEmpty());
    }
    return view;
}

// The view of the current thread, made the first time the thread is shown.
void ChatPage::showCurrentThread() {
    if (!_model || !_model->thread(_model->currentKey())) {
        _threadStack->setCurrentWidget(_noThread);
    } else {
        const MessageKey key = _model->currentKey();
        ChatThreadView* view = viewOf(key);
        if (!view) view = buildThread(key);
        _threadStack->setCurrentWidget(view);
    }
    syncReadOnly();
}

void ChatPage::onMessageInserted(const MessageKey& key) {
    if (!_model) return;
    ChatThreadView* view = viewOf(key);
    const MessageBody* body = _model->thread(key);
    if (!body || body->chatMessages.isEmpty()) return;
    if (!view) {
        // A thread that gets its first message while it is the current one shows from now on.
        if (key == _model->currentKey() && key.connId == _model->currentKey().connId) showCurrentThread();
        return;
    }
    const ChatMessage& newest = body->chatMessages.first();
    const bool own = newest.author.id == _model->me().id || (!newest.note && newest.author.id.trimmed().isEmpty());
    view->append(newest, own);
    if (own && !newest.note) view->followEnd();
}

void ChatPage::onThreadCleared(const MessageKey& key) {
    ChatThreadView* view = _threads.take(key);
    if (!view) return;
    _threadStack->removeWidget(view);
    view->deleteLater();
    if (_model && key == _model->currentKey()) showCurrentThread();
}

bool ChatPage::isReadOnly() const {
    if (!_model) return true;
    // The connection manager's input stays writable after the client left: what is typed then
    // joins the thread, which says that it was not delivered, instead of being swallowed.
    if (!_type || *_type == ChatPageType::desktopCM) return false;
    const MessageKey key = _model->currentKey();
    ServerModel* server = nullptr;
    if (_ctx)
        if (FFI* ffi = _ctx->findGlobalFfi()) server = ffi->serverModel.get();
    const Client* client = nullptr;
    if (server)
        for (const Client& c : server->clients())
            if (c.id == key.connId) client = &c;
    return !(!key.isOut() && client && _model->thread(key));
}

void ChatPage::syncReadOnly() {
    const bool readOnly = isReadOnly();
    if (_input->isReadOnly() != readOnly) _input->setReadOnly(readOnly);
    if (_send->isEnabled() == readOnly) _send->setEnabled(!readOnly);
}

QScrollArea* ChatPage::threadScroll() const { return qobject_cast<QScrollArea*>(_threadStack->currentWidget()); }

QList<ChatBubbleText*> ChatPage::bubbleTexts() const {
    auto* view = dynamic_cast<ChatThreadView*>(_threadStack->currentWidget());
    return view ? view->texts() : QList<ChatBubbleText*>{};
}

QList<QLabel*> ChatPage::dateSeparators() const {
    auto* view = dynamic_cast<ChatThreadView*>(_threadStack->currentWidget());
    return view ? view->separators() : QList<QLabel*>{};
}

QList<QLabel*> ChatPage::notes() const {
    auto* view = dynamic_cast<ChatThreadView*>(_threadStack->currentWidget());
    return view ? view->notes() : QList<QLabel*>{};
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
