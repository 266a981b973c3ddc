#pragma once
// The chat view of one ChatModel: the messages of the current thread (newest at the bottom, a
// date line before each new day, no avatars or author names; the local user's on the right in
// the accent colour) over an input bar with a send button. Message texts are plain text: only
// http and https addresses in them become links, and those open through the URL launcher.
//
// Each message is laid out once, when it arrives: a thread's bubbles are placed one below the
// other and a new message is put below the last, so a long thread neither rebuilds nor measures
// its older messages again; only a change of the page's width places them anew. Each thread
// keeps its own view (and scroll position) once shown; switching threads shows another view.
// The thread follows its newest message while it is read at its end.
//
// Enter sends; left Shift+Enter makes a new line; Enter in an empty input does nothing.
// In the connection manager (type desktopCM) the page uses the window's dark palette; after the
// current client left, a message typed there joins the thread with a line that says so.

#include "models/cm/chat_model.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QWidget>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class WindowContext;
class ChatThreadView;
struct ChatPalette;

enum class ChatPageType { mobileMain, desktopCM };

// The text of one message bubble: selectable, with the standard copy menu; its web links open
// through the URL launcher. It wraps at blanks and, inside a word longer than its line, anywhere,
// so all of a long word (a key, a pasted hash) can be read. It scrolls nothing: it is as high as
// its text needs, and the wheel goes on to the thread.
class ChatBubbleText : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChatBubbleText(QWidget* parent = nullptr);
    // The text as given: the message escaped for rich text, with its links.
    QString text() const { return _text; }
    void setText(const QString& html);
    void setAlignment(Qt::Alignment alignment);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QString _text;
};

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
    // What the shown thread holds, oldest first (tests and screenshots): the message texts, the
    // date lines and the program's notes.
    QList<ChatBubbleText*> bubbleTexts() const;
    QList<QLabel*> dateSeparators() const;
    QList<QLabel*> notes() const;
    // The scroll area of the shown thread.
    QScrollArea* threadScroll() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ChatPalette colors() const;
    void applyColors();
    void showCurrentThread();
    void onMessageInserted(const MessageKey& key);
    void onThreadCleared(const MessageKey& key);
    ChatThreadView* viewOf(const MessageKey& key) const { return _threads.value(key); }
    ChatThreadView* buildThread(const MessageKey& key);
    void syncReadOnly();
    void sendFromInput();

    QPointer<WindowContext> _ctx;
    QPointer<ChatModel> _model;
    std::optional<ChatPageType> _type;
    QStackedLayout* _threadStack = nullptr;
    QWidget* _noThread = nullptr;
    QHash<MessageKey, ChatThreadView*> _threads;
    QPlainTextEdit* _input = nullptr;
    QToolButton* _send = nullptr;
    bool _leftShiftDown = false;
};
