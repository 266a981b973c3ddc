#pragma once
// Chat and voice call of a session or of the connection manager.

#include "foundation/observable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class FFI;

enum class VoiceCallStatus { notStarted, waitingForResponse, connected, incoming };

class ChatModel : public QObject {
    Q_OBJECT
public:
    // The connection id of the client-side chat thread in a session window.
    static constexpr int clientModeID = -1;

    struct Message {
        int connId = 0;
        QString text;
    };

    explicit ChatModel(QPointer<FFI> parent) : _parent(parent) {}
    bool isClosed() const { return _closed; }
    // Ends the chat of the bundle.
    void close() { _closed = true; }
    void resetClientMode() { _clientMode = true; }
    bool isClientMode() const { return _clientMode; }

    // Files a message of a connection (clientModeID for the peer of this session).
    void receive(int connId, const QString& text) {
        messages.append(Message{connId, text});
        Q_EMIT changed();
    }
    QList<Message> messages;

    Observable<VoiceCallStatus> voiceCallStatus{VoiceCallStatus::notStarted};
    void onVoiceCallWaiting() { voiceCallStatus.set(VoiceCallStatus::waitingForResponse); }
    void onVoiceCallStarted() { voiceCallStatus.set(VoiceCallStatus::connected); }
    void onVoiceCallClosed() { voiceCallStatus.set(VoiceCallStatus::notStarted); }
    void onVoiceCallIncoming() { voiceCallStatus.set(VoiceCallStatus::incoming); }

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
    bool _closed = false;
    bool _clientMode = false;
};
