#pragma once
// The chat view of one ChatModel: the messages of the current thread (newest at the bottom, a
// date line before each new day, no avatars or author names; the local user's on the right in
// the accent colour) over an input bar with a send button. Message texts are plain text: only
// http and https addresses in them become links, and those open through the URL launcher.
//
// Enter sends; left Shift+Enter makes a new line; Enter in an empty input does nothing.
// In the connection manager (type desktopCM) the page uses the window's dark palette and the
// input is read-only while the current client is disconnected.

#include "models/cm/chat_model.h"

#include <QDateTime>
#include <QFrame>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class WindowContext;

enum class ChatPageType { mobileMain, desktopCM };

// Escapes the text for rich-text display and makes its http/https addresses links.
QString chatTextToHtml(const QString& text);
// "H:MM": the hour without a leading zero, minutes in two digits.
QString chatTimeText(const QTime& time);

class ChatPage : public QWidget {
    Q_OBJECT
public:
    // With no model, the chat model of the window's global bundle.
    ChatPage(WindowContext& ctx, ChatModel* model = nullptr, std::optional<ChatPageType> type = std::nullopt,
             QWidget* parent = nullptr);

    ChatModel* model() const { return _model; }
    QPlainTextEdit* input() const { return _input; }
    QToolButton* sendButton() const { return _send; }
    bool isReadOnly() const;
    // The bubbles shown, oldest first (tests and screenshots).
    QList<QLabel*> bubbleTexts() const;
    QList<QLabel*> dateSeparators() const;

    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sendFromInput();
    QWidget* makeBubble(const QString& text, const QDateTime& time, bool own);

    QPointer<WindowContext> _ctx;
    QPointer<ChatModel> _model;
    std::optional<ChatPageType> _type;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QPlainTextEdit* _input = nullptr;
    QToolButton* _send = nullptr;
    bool _leftShiftDown = false;
    QList<QLabel*> _bubbleTexts;
    QList<QLabel*> _separators;
    QList<QWidget*> _bubbles;
};

// The small chat window over a remote page: a title bar (chat icon, "Chat", close) over a
// ChatPage; dragging the title bar moves it, kept inside its parent.
class DraggableChatWindow : public QFrame {
    Q_OBJECT
public:
    DraggableChatWindow(WindowContext& ctx, ChatModel* model, QPointF position, QWidget* parent);
    // The position after a drag by delta, kept inside an area of that size.
    static QPointF clampPosition(QPointF position, QSizeF size, QSizeF area);
    ChatPage* page() const { return _page; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<ChatModel> _model;
    ChatPage* _page = nullptr;
    QWidget* _titleBar = nullptr;
    std::optional<QPointF> _dragStart;
};
