/*
 * Runs the chat of a session window or of the connection manager. receive queues messages from the
 * core, and a single draining coroutine files them one at a time. For each message it finds the
 * peer, may bring a page or window forward, counts unread messages, and files the text into a
 * per-key thread. Threads are kept as key/body pairs in creation order, and the current key picks
 * the thread that is shown. send files the trimmed text into the current thread and passes it to
 * the core by session id or connection id. The connection manager's side page and a session page's
 * chat overlay share the show and hide state kept here.
 */
#include "models/cm/chat_model.h"

#include "bridge/kestrine.h"
#include "foundation/spawn.h"
#include "foundation/translate.h"
#include "foundation/window_context.h"
#include "models/cm/cm_window.h"
#include "models/windows/common_core.h"
#include "models/windows/desktop_tab_controller.h"
#include "models/session/model.h"
#include "models/cm/server_model.h"
#include "models/windows/state_model.h"
#include "platform/window_control.h"
#include "platform/window_host.h"

#include <QDebug>
#include <QJsonObject>
#include <QUuid>
#include <qcoro/qcorosignal.h>

// Outgoing means the client-side thread of a session window, which uses the connection id
// clientModeID.
bool MessageKey::isOut() const { return connId == ChatModel::clientModeID; }

size_t qHash(const MessageKey& key, size_t seed) {
    // Only peerId and direction are hashed, not connId. So a key keeps its hash when
    // updateConnIdOfKey puts in a new connId for the same peer.
    return qHash(key.peerId, seed) ^ (key.isOut() ? 1231u : 1237u);
}

Observable<int>& unreadChatCountOf(WindowContext& ctx, const QString& peerId) {
    // Keeps one counter per peer id in the window's registry. It is created at 0 on first use and
    // shared by every caller that asks for the same peer.
    return *ctx.registry().findOrPut<Observable<int>>(QStringLiteral("unread_chat_count_") + peerId,
                                                      [] { return std::make_unique<Observable<int>>(0); });
}

ChatModel::ChatModel(QPointer<FFI> parent)
    : _parent(parent), _me{QUuid::createUuid().toString(QUuid::WithoutBraces), translate(QStringLiteral("Me"))} {}

ChatModel::~ChatModel() = default;

WindowContext* ChatModel::context() const { return _parent ? &_parent->context() : nullptr; }

// Keys come in thread order, that is, the order in which threads were created or moved by
// re-keying.
QList<MessageKey> ChatModel::keys() const {
    QList<MessageKey> out;
    for (const auto& entry : _messages) out.append(entry.first);
    return out;
}

int ChatModel::threadIndex(const MessageKey& key) const {
    for (int i = 0; i < _messages.size(); ++i)
        if (_messages[i].first == key) return i;
    return -1;
}

const MessageBody* ChatModel::thread(const MessageKey& key) const {
    const int i = threadIndex(key);
    return i < 0 ? nullptr : &_messages[i].second;
}

std::optional<ChatUser> ChatModel::currentUser() const {
    if (const MessageBody* body = thread(_currentKey)) return body->chatUser;
    return std::nullopt;
}

// ---- Receiving ----

void ChatModel::receive(qint64 id, const QString& text) {
    // Only queues the message. A drain that is already running will pick it up, so messages are
    // filed in arrival order even though filing awaits.
    _incoming.emplace_back(id, text);
    if (_draining) return;
    _draining = true;
    spawn(drainReceived(), QStringLiteral("file the chat messages"));
}

QCoro::Task<> ChatModel::drainReceived() {
    QPointer<ChatModel> self(this);
    // The QPointer is checked on every pass because receiveOne awaits and the model may be
    // destroyed in the meantime. A failing message is logged and the rest are still filed.
    while (self && !self->_incoming.empty()) {
        auto [id, text] = std::move(self->_incoming.front());
        self->_incoming.pop_front();
        try {
            co_await self->receiveOne(id, text);
        } catch (...) {
            qDebug().noquote() << "Failed to receive msg:" << currentExceptionText();
        }
    }
    if (!self) co_return;
    // Cleared only once the queue is empty, so a receive call during an await never starts a
    // second drain.
    self->_draining = false;
    Q_EMIT self->receiveQueueEmptied();
}

QCoro::Task<> ChatModel::receivedAll() {
    QPointer<ChatModel> self(this);
    while (self && (self->_draining || !self->_incoming.empty())) co_await qCoro(self.data(), &ChatModel::receiveQueueEmptied);
}

QCoro::Task<> ChatModel::receiveOne(qint64 id, QString text) {
    QPointer<ChatModel> self(this);
    if (!_parent) {
        qDebug().noquote() << "Failed to receive msg, session state is null";
        co_return;
    }
    // Empty texts are dropped before any window is raised.
    if (text.isEmpty()) co_return;
    WindowContext* ctx = context();
    const bool inCm = ctx && ctx->desktopType == DesktopType::cm;
    if (inCm && ctx->hasCmWindow()) ctx->cmWindow().showCmWindow();

    QString peerId;
    // The client-side thread belongs to the session's own peer. A connection-manager id is looked
    // up among the server model's clients, and an unknown id drops the message.
    if (id == clientModeID) {
        peerId = _parent->id;
    } else if (_parent->serverModel) {
        for (const Client& c : _parent->serverModel->clients())
            if (c.id == id) {
                peerId = c.peerId;
                break;
            }
    }
    if (peerId.isEmpty()) {
        qDebug().noquote() << "Failed to receive msg, peerId is null";
        co_return;
    }
    const MessageKey key(peerId, id);
    // The connection manager shows the selected client's thread. A message for another client
    // while the user types in the selected one's thread is counted as unread there; it neither
    // takes the tab nor the thread, so what is typed still goes to the client it is meant for.
    bool typingElsewhere = false;
    if (id != clientModeID && isConnManager && _parent->serverModel) {
        const DesktopTabState& state = _parent->serverModel->tabController().state();
        // Connection-manager tabs are keyed by the connection id as decimal text, so connection 12
        // is the tab with key "12".
        const bool selectedIsThis = state.selected >= 0 && state.selected < state.tabs.size() &&
                                    state.tabs[state.selected].key == QString::number(id);
        typingElsewhere = !selectedIsThis && _inputHasFocus;
    }
    if (!typingElsewhere) co_await showChatPage(key);
    // showChatPage may await page toggling, so the model and its session are checked again before
    // they are used.
    if (!self || !self->_parent) co_return;

    ChatUser author;
    if (id == clientModeID) {
        author = ChatUser{peerId, _parent->ffiModel ? _parent->ffiModel->pi.username : QString()};
        WindowContext* c = context();
        if (c) {
            bool elsewhere = false;
            DesktopTabController* tabs = c->tabController();
            int index = -1;
            if (tabs) {
                index = tabs->indexOf(peerId);
                elsewhere = index >= 0 && index != tabs->state().selected;
            }
            WindowControl* control = WindowHost::instance().controlOf(*c);
            const bool minimized = control && control->isMinimized();
            // A minimized window is restored, and jumps to the peer's tab if that tab is not
            // selected. Otherwise a message for a tab that is not selected only raises that peer's
            // unread count. A selected or tab-less peer changes nothing. elsewhere can be true
            // only when tabs exists.
            if (minimized) {
                control->restore();
                control->show();
                control->focus();
                if (elsewhere) tabs->jumpTo(index);
            } else if (elsewhere) {
                Observable<int>& count = unreadChatCountOf(*c, peerId);
                count.set(count.value() + 1);
            }
        }
    } else {
        ServerModel* server = _parent->serverModel.get();
        const Client* client = nullptr;
        if (server)
            for (const Client& c : server->clients())
                if (c.id == id) client = &c;
        if (!client) {
            qDebug().noquote() << "Failed to receive msg, client is null";
            co_return;
        }
        if (inCm && ctx->hasCmWindow()) ctx->cmWindow().windowOnTop();
        author = ChatUser{client->peerId, client->name};
        // While the user types in another client's thread, that client's unread count rises.
        // Otherwise the connection manager jumps to this client's tab.
        if (typingElsewhere) client->unreadChatCount->set(client->unreadChatCount->value() + 1);
        else server->jumpTo(id);
    }
    // Stamped with the local time at which the message is filed.
    fileMessage(key, ChatMessage{author, QDateTime::currentDateTime(), text});
    // A client-side message always makes its thread current. A connection-manager message does so
    // here only when no thread is current yet.
    if (id == clientModeID || _currentKey.peerId.isEmpty()) setCurrentKey(key);
    Q_EMIT changed();
}

QString ChatModel::fileMessage(const MessageKey& key, ChatMessage message) {
    const qsizetype length = message.text.size();
    // Text is cut at kMaxMessageChars UTF-16 units. A high surrogate in the last kept slot is
    // dropped too. With a limit of 4, "abc😀x" (six units) keeps "abc", and the note reports 3.
    if (length <= kMaxMessageChars) {
        insertMessage(key, message);
        return message.text;
    }
    // A pair of UTF-16 halves is kept whole or not at all.
    qsizetype kept = kMaxMessageChars;
    if (message.text.at(kept - 1).isHighSurrogate()) --kept;
    message.text.truncate(kept);
    qDebug().noquote() << QStringLiteral("A chat message of %1 characters was cut to %2").arg(length).arg(kept);
    insertMessage(key, message);
    fileNote(key, translate(QStringLiteral("The message above was too long: only its first %1 characters are shown."))
                      .arg(QLocale().toString(kept)),
             message.createdAt);
    // Returns the stored text, cut or not. send passes this text to the core, so the peer receives
    // what the thread shows.
    return message.text;
}

// A note carries no author and is flagged as a note. It takes the timestamp of the message it
// explains.
void ChatModel::fileNote(const MessageKey& key, const QString& text, const QDateTime& at) {
    ChatMessage note;
    note.note = true;
    note.createdAt = at;
    note.text = text;
    insertMessage(key, note);
}

bool ChatModel::clientHasLeft(const MessageKey& key) const {
    // True when a connection-manager thread's client is marked disconnected or is no longer
    // listed. Outgoing threads, empty peer ids and a missing server model never count as left.
    if (key.isOut() || key.peerId.isEmpty() || !_parent || !_parent->serverModel) return false;
    for (const Client& c : _parent->serverModel->clients())
        if (c.id == key.connId) return c.disconnected;
    return true;
}

void ChatModel::setCurrentKey(const MessageKey& key) {
    // connId is compared as well, so re-keying the same peer to a new connection still emits
    // currentKeyChanged.
    const bool same = key == _currentKey && key.connId == _currentKey.connId;
    _currentKey = key;
    if (!same) Q_EMIT currentKeyChanged();
}

// ---- Threads ----

void ChatModel::insertMessage(const MessageKey& key, const ChatMessage& message) {
    updateConnIdOfKey(key);
    int i = threadIndex(key);
    // On the first message, a thread is created with the message's author as its chat user.
    if (i < 0) {
        _messages.append({key, MessageBody{message.author, {}}});
        i = int(_messages.size()) - 1;
    }
    _messages[i].second.insert(message);
    Q_EMIT messageInserted(_messages[i].first);
}

void ChatModel::updateConnIdOfKey(const MessageKey& key) {
    // If a thread exists for the key under an older connId, it is moved to the end under the new
    // key and keeps its messages. The current key follows when it pointed at that peer or when
    // nothing was current.
    for (int i = 0; i < _messages.size(); ++i) {
        if (_messages[i].first == key && _messages[i].first.connId != key.connId) {
            MessageBody body = std::move(_messages[i].second);
            _messages.removeAt(i);
            _messages.append({key, std::move(body)});
            break;
        }
    }
    if (_currentKey == key || _currentKey.peerId.isEmpty()) setCurrentKey(key);
}

QString ChatModel::nameForKey(const MessageKey& key) const {
    if (!_parent) return QString();
    // Outgoing keys take the session peer's user name. Other keys take the name of the first
    // client with that peer id.
    if (key.isOut()) return _parent->ffiModel ? _parent->ffiModel->pi.username : QString();
    if (_parent->serverModel)
        for (const Client& c : _parent->serverModel->clients())
            if (c.peerId == key.peerId) return c.name;
    return QString();
}

void ChatModel::changeCurrentKey(const MessageKey& key) {
    updateConnIdOfKey(key);
    const QString name = nameForKey(key);
    const int i = threadIndex(key);
    // An empty thread is created so the page can show it before any message arrives. An existing
    // thread takes the client's current name when one is known.
    if (i < 0) _messages.append({key, MessageBody{ChatUser{key.peerId, name}, {}}});
    else if (!name.isEmpty()) _messages[i].second.chatUser.name = name;
    setCurrentKey(key);
    Q_EMIT changed();
}

void ChatModel::send(const QString& rawText) {
    const QString text = rawText.trimmed();
    // Input made only of whitespace sends nothing.
    if (text.isEmpty()) return;
    const MessageKey key = _currentKey;
    const QDateTime now = QDateTime::currentDateTime();
    const QString sent = fileMessage(key, ChatMessage{_me, now, text});
    // Typed after the client left, the message stays in the thread, which says it went nowhere.
    if (clientHasLeft(key))
        fileNote(key, translate(QStringLiteral("The client has left: the message above was not delivered.")), now);
    WindowContext* ctx = context();
    if (ctx) {
        // The core call is spawned, not awaited, so the message stays in the thread whether or not
        // delivery succeeds. Only a throw while starting the call is caught here.
        try {
            if (key.connId == clientModeID) {
                spawn(ctx->core().sessionSendChat(_parent->sessionId, sent), QStringLiteral("send the chat message"));
            } else {
                spawn(ctx->core().cmSendChat(qint32(key.connId), sent), QStringLiteral("send the chat message"));
            }
        } catch (...) {
            qDebug().noquote() << "Failed to send the chat message:" << currentExceptionText();
        }
    }
    Q_EMIT changed();
    // Asks for input focus after every send.
    Q_EMIT inputFocusRequested();
}

// ---- Pages and windows ----

QCoro::Task<> ChatModel::showChatPage(MessageKey key) {
    // In the connection manager: switch the thread, then either refresh an open side page or open
    // it. In a session window: show the chat overlay if it is hidden.
    if (isConnManager) {
        changeCurrentKey(key);
        if (_isShowCMSidePage) Q_EMIT changed();
        else co_await toggleCMChatPage(key);
    } else if (!_chatWindowShown) {
        toggleChatOverlay();
    }
}

QCoro::Task<> ChatModel::toggleCMChatPage(MessageKey key) {
    WindowContext* ctx = context();
    ChatModel* global = this;
    if (ctx) {
        // When the window has a global model with a chat, that model's current key is switched
        // instead of this one's.
        if (FFI* g = ctx->findGlobalFfi(); g && g->chatModel) global = g->chatModel.get();
    }
    if (global->currentKey() != key || global->currentKey().connId != key.connId) global->changeCurrentKey(key);
    co_await toggleCMSidePage();
}

QCoro::Task<> ChatModel::toggleCMFilePage() { co_await toggleCMSidePage(); }

QCoro::Task<bool> ChatModel::toggleCMSidePage() {
    // Returns false at once while the flag is set. The flag is reset at the end only if the model
    // still exists.
    if (_isSidePageToggling) co_return false;
    _isSidePageToggling = true;
    QPointer<ChatModel> self(this);
    WindowContext* ctx = context();
    CmWindow* window = ctx && ctx->hasCmWindow() ? &ctx->cmWindow() : nullptr;
    // Closing shrinks the window back to kCmWidth. Opening clears the unread count of the client
    // whose tab is selected, asks for input focus and widens the window to kCmSideWidth.
    if (_isShowCMSidePage) {
        _isShowCMSidePage = false;
        Q_EMIT changed();
        if (window) window->showAt(kCmWidth, kCmHeight);
    } else {
        if (_parent && _parent->serverModel && ctx) {
            FFI* global = ctx->findGlobalFfi();
            if (global && global->serverModel) {
                const DesktopTabState& state = global->serverModel->tabController().state();
                if (state.selected >= 0 && state.selected < state.tabs.size()) {
                    if (const Client* c = _parent->serverModel->clientOfTab(state.tabs[state.selected].key))
                        c->unreadChatCount->set(0);
                }
            }
        }
        requestChatInputFocus();
        if (window) window->showAt(kCmSideWidth, kCmHeight);
        _isShowCMSidePage = true;
        Q_EMIT changed();
    }
    if (!self) co_return false;
    _isSidePageToggling = false;
    co_return true;
}

void ChatModel::requestChatInputFocus() {
    WindowContext* ctx = context();
    // Uses the window's clock when there is a context, otherwise the system clock.
    Clock* clock = ctx ? ctx->clock() : Clock::system();
    QPointer<ChatModel> self(this);
    // The delayed emit checks the QPointer because the model may be gone by the time the delay
    // ends.
    clock->schedule(kInputFocusDelayMs, this, [self] {
        if (self) Q_EMIT self->inputFocusRequested();
    });
}

void ChatModel::toggleChatOverlay(std::optional<QPointF> chatInitPos) {
    if (_chatWindowShown) hideChatWindowOverlay();
    else showChatWindowOverlay(chatInitPos);
}

void ChatModel::setChatWindowHost(ChatWindowHost* host) {
    // Switching hosts first hides the overlay on the old host and drops its connections to this
    // model.
    if (_windowHost == host) return;
    if (_windowHost) {
        hideChatWindowOverlay();
        disconnect(_windowHost, nullptr, this, nullptr);
    }
    _windowHost = host;
    // A page that goes takes its window with it.
    if (host)
        connect(host, &QObject::destroyed, this, [this] {
            if (!_chatWindowShown) return;
            _chatWindowShown = false;
            Q_EMIT chatWindowShownChanged(false, chatWindowPosition);
        });
}

void ChatModel::showChatWindowOverlay(std::optional<QPointF> chatInitPos) {
    if (_chatWindowShown) return;
    // Without a page to carry the window nothing is shown, so nothing may block the page either.
    if (!_windowHost) {
        qDebug().noquote() << "Failed to show the chat window: no page carries it";
        return;
    }
    // The signal reports the given start position, or the stored position when none is given.
    const QPointF position = chatInitPos.value_or(chatWindowPosition);
    isWindowFocus.set(true);
    if (!_windowHost->showChatWindow(chatInitPos)) {
        qDebug().noquote() << "Failed to show the chat window: the page has no overlay";
        return;
    }
    _chatWindowShown = true;
    Q_EMIT chatWindowShownChanged(true, position);
    requestChatInputFocus();
}

void ChatModel::hideChatWindowOverlay() {
    // Hiding an overlay that is not shown does nothing and emits nothing.
    if (!_chatWindowShown) return;
    _chatWindowShown = false;
    if (_windowHost) _windowHost->hideChatWindow();
    Q_EMIT chatWindowShownChanged(false, chatWindowPosition);
}

void ChatModel::setChatWindowPosition(QPointF offset) {
    chatWindowPosition = offset;
    Q_EMIT changed();
}

void ChatModel::onMiddleBlockedChanged(bool blocked) {
    // Only an unblock clears the focus flag; blocking leaves it as it is.
    if (!blocked) isWindowFocus.set(false);
}

// ---- Voice calls ----

void ChatModel::onVoiceCallWaiting() { voiceCallStatus.set(VoiceCallStatus::waitingForResponse); }
void ChatModel::onVoiceCallStarted() { voiceCallStatus.set(VoiceCallStatus::connected); }
void ChatModel::onVoiceCallClosed() { voiceCallStatus.set(VoiceCallStatus::notStarted); }
void ChatModel::onVoiceCallIncoming() {
    // Outside the connection manager, an incoming call leaves the status unchanged.
    if (isConnManager) voiceCallStatus.set(VoiceCallStatus::incoming);
}

void ChatModel::resetClientMode() {
    // Clears only outgoing threads that hold messages and emits threadCleared for each one.
    // Connection-manager threads are kept.
    for (auto& entry : _messages) {
        if (!entry.first.isOut() || entry.second.chatMessages.isEmpty()) continue;
        entry.second.clear();
        Q_EMIT threadCleared(entry.first);
    }
}

void ChatModel::close() {
    _closed = true;
    hideChatWindowOverlay();
    Q_EMIT changed();
}

bool ChatModel::handleEvent(const QJsonObject& evt) {
    // Returns true for every chat and voice-call event, including one dropped for a bad id, and
    // false for any other name.
    const QString name = evt.value(QLatin1String("name")).toString();
    if (name == QLatin1String("chat_client_mode")) {
        receive(clientModeID, evt.value(QLatin1String("text")).toString());
    } else if (name == QLatin1String("chat_server_mode")) {
        bool ok = false;
        // The id arrives as decimal text: "12" gives 12, while "0x0c" or "" is rejected.
        const qint64 id = evt.value(QLatin1String("id")).toString().toLongLong(&ok, 10);
        if (!ok) {
            qDebug().noquote() << "Failed to receive msg, the id is not a decimal integer";
            return true;
        }
        receive(id, evt.value(QLatin1String("text")).toString());
    } else if (name == QLatin1String("on_voice_call_waiting")) {
        onVoiceCallWaiting();
    } else if (name == QLatin1String("on_voice_call_started")) {
        onVoiceCallStarted();
    } else if (name == QLatin1String("on_voice_call_closed")) {
        onVoiceCallClosed();
    } else if (name == QLatin1String("on_voice_call_incoming")) {
        onVoiceCallIncoming();
    } else {
        return false;
    }
    return true;
}
