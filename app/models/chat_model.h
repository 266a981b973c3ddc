#pragma once
// Chat and voice call of a session or of the connection manager.

#include <QObject>
#include <QPointer>

class FFI;

class ChatModel : public QObject {
    Q_OBJECT
public:
    explicit ChatModel(QPointer<FFI> parent) : _parent(parent) {}
    bool isClosed() const { return _closed; }
    // Ends the chat of the bundle.
    void close() { _closed = true; }

Q_SIGNALS:
    void changed();

private:
    QPointer<FFI> _parent;
    bool _closed = false;
};
