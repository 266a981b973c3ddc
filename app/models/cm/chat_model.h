#pragma once
// The text chat and the voice-call status of one model bundle. In client mode (connection id -1)
// it is the chat of a session this computer controls, sent through the session; in server mode
// it holds one thread per incoming client of the connection-manager window, keyed by the peer
// id, and sends through the connection manager. Threads outlive their clients: a peer that
// connects again gets its old thread moved to the new connection id.
//
// Incoming messages are filed one after the other in arrival order: each waits for the one
// before it to be filed, whatever it awaits on the way.
//
// The model draws nothing. The chat page follows `changed` and reports its input's focus here;
// the chat window over a remote page follows `chatWindowShownChanged`.

#include "foundation/observable.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <deque>
#include <optional>
#include <qcoro/qcorotask.h>

class FFI;
class WindowContext;
class ChatWindowHost;

// The key of one chat thread. Keys are equal when their peer ids and their modes (client or
// server) are: the connection id takes no other part, so a reconnecting peer meets its thread.
struct MessageKey {
    QString peerId;
    qint64 connId = -2;

    MessageKey() = default;
    MessageKey(QString peer, qint64 conn) : peerId(std::move(peer)), connId(conn) {}
    bool isOut() const;
    bool operator==(const MessageKey& other) const { return peerId == other.peerId && isOut() == other.isOut(); }
    bool operator!=(const MessageKey& other) const { return !(*this == other); }
};
size_t qHash(const MessageKey& key, size_t seed = 0);
Q_DECLARE_METATYPE(MessageKey)

struct ChatUser {
    QString id;
    QString name;
};

struct ChatMessage {
    ChatUser author;
    QDateTime createdAt;
    QString text;
    // A line of the program in the thread (a message was shortened, ...), not a message of anyone.
    bool note = false;
};

// One thread: the remote user and the messages, newest first.
struct MessageBody {
    ChatUser chatUser;
    QList<ChatMessage> chatMessages;
    void insert(const ChatMessage& message) { chatMessages.prepend(message); }
    void clear() { chatMessages.clear(); }
};

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };

// What the chat model asks of the page that carries its chat window (a remote page): show the
// window at a requested position (logical pixels of the window), or, without one, at the model's
// `chatWindowPosition` (logical pixels of the page); the page keeps a stored position first. And
// hide it. `showChatWindow` is false when the page has nowhere to show it.
class ChatWindowHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool showChatWindow(std::optional<QPointF> chatInitPos) = 0;
    virtual void hideChatWindow() = 0;
};

// The unread chat count of a peer in a window (client mode), shared by the window's tabs:
// registered under "unread_chat_count_" followed by the peer id, 0 at first.
Observable<int>& unreadChatCountOf(WindowContext& ctx, const QString& peerId);


class ChatModel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 clientModeID = -1;
    static constexpr qint64 kInputFocusDelayMs = 100;
    static constexpr int kCmWidth = 300;
    static constexpr int kCmSideWidth = 700;
    static constexpr int kCmHeight = 490;
    static constexpr int kChatWindowWidth = 250;
    static constexpr int kChatWindowHeight = 350;
    // The longest text one message keeps; the rest is cut off, with a note in the thread.
    static constexpr qsizetype kMaxMessageChars = 10000;

    explicit ChatModel(QPointer<FFI> parent);
    ~ChatModel() override;

    const ChatUser& me() const { return _me; }
    MessageKey currentKey() const { return _currentKey; }
    // The threads in insertion order.
    QList<MessageKey> keys() const;
    const MessageBody* thread(const MessageKey& key) const;
    // The chat user of the current thread, if any.
    std::optional<ChatUser> currentUser() const;

    bool isConnManager = false;
    bool isShowCMSidePage() const { return _isShowCMSidePage; }
    Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    Observable<bool> isWindowFocus{true};
    QPointF chatWindowPosition{20, 80};

    // The chat page tells whether its input holds the focus (a message for another client then
    // raises that client's unread count instead of switching the tab).
    void setInputHasFocus(bool focused) { _inputHasFocus = focused; }
    bool inputHasFocus() const { return _inputHasFocus; }

    // Files an incoming message after every earlier one. Empty texts are dropped.
    void receive(qint64 id, const QString& text);
    // Completes when every message received so far has been filed (tests, shutdown).
    QCoro::Task<> receivedAll();
    // Files a message typed here (trimmed; blank ones are dropped) and sends it to the core.
    // After the thread's incoming client left, the thread says so below the message.
    void send(const QString& text);
    void insertMessage(const MessageKey& key, const ChatMessage& message);
    void updateConnIdOfKey(const MessageKey& key);
    void changeCurrentKey(const MessageKey& key);

    QCoro::Task<> showChatPage(MessageKey key);
    QCoro::Task<> toggleCMChatPage(MessageKey key);
    QCoro::Task<> toggleCMFilePage();
    // Opens or closes the connection manager's side page (the window goes 700 or 300 wide);
    // false at once while a toggle is under way.
    QCoro::Task<bool> toggleCMSidePage();
    void requestChatInputFocus();

    // The chat window over a remote page, shown by the page that carries it. Without a host
    // nothing is shown and nothing of the page is blocked.
    void setChatWindowHost(ChatWindowHost* host);
    ChatWindowHost* chatWindowHost() const { return _windowHost; }
    bool isChatWindowShown() const { return _chatWindowShown; }
    void toggleChatOverlay(std::optional<QPointF> chatInitPos = std::nullopt);
    void showChatWindowOverlay(std::optional<QPointF> chatInitPos = std::nullopt);
    void hideChatWindowOverlay();
    void setChatWindowPosition(QPointF offset);
    // A change of the remote page's middle block to false takes the focus from the chat window.
    void onMiddleBlockedChanged(bool blocked);

    void onVoiceCallWaiting();
    void onVoiceCallStarted();
    void onVoiceCallClosed();
    void onVoiceCallIncoming();

    // A remote-desktop session start empties the client-mode threads (they stay).
    void resetClientMode();
    bool isClosed() const { return _closed; }
    void close();

    // Routes the chat and voice-call events of a bundle's event map; false for other names.
    bool handleEvent(const QJsonObject& evt);

Q_SIGNALS:
    void changed();
    // A message was filed at the head of the thread of `key`.
    void messageInserted(const MessageKey& key);
    // `currentKey` names another thread, or the same thread under another connection id.
    void currentKeyChanged();
    // The thread of `key` was emptied (a remote-desktop session started again).
    void threadCleared(const MessageKey& key);
    // The chat input should take the focus (100 ms after the page or window opened).
    void inputFocusRequested();
    void chatWindowShownChanged(bool shown, QPointF position);
    // Every message received so far has been filed.
    void receiveQueueEmptied();

private:
    void setCurrentKey(const MessageKey& key);
    // Files the message with its text cut to the longest kept, and the note that says so, if
    // any; the text kept.
    QString fileMessage(const MessageKey& key, ChatMessage message);
    // Files a line of the program in the thread.
    void fileNote(const MessageKey& key, const QString& text, const QDateTime& at);
    // Whether the thread's incoming client left: marked disconnected, or no longer listed.
    bool clientHasLeft(const MessageKey& key) const;
    QCoro::Task<> drainReceived();
    QCoro::Task<> receiveOne(qint64 id, QString text);
    WindowContext* context() const;
    int threadIndex(const MessageKey& key) const;
    QString nameForKey(const MessageKey& key) const;

    QPointer<FFI> _parent;
    ChatUser _me;
    MessageKey _currentKey{QString(), -2};
    QList<QPair<MessageKey, MessageBody>> _messages;
    bool _isShowCMSidePage = false;
    bool _isSidePageToggling = false;
    bool _inputHasFocus = false;
    bool _chatWindowShown = false;
    QPointer<ChatWindowHost> _windowHost;
    bool _closed = false;
    std::deque<std::pair<qint64, QString>> _incoming;
    bool _draining = false;
};
