#pragma once
// Ports: the addresses the core posts to. Port ids are unique in the whole process; each port
// belongs to a PortReceiver, a QObject on the UI thread of the window that opened it. The post
// function (handed to the core) copies the posted value and queues it to the receiver's thread in
// posting order; a message for a closed or unknown port is dropped and the post returns false.

#include "bridge/core_value.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>

class PortReceiver : public QObject {
    Q_OBJECT
public:
    // A message as it reached the port: the value, or the text of why it could not be read.
    struct Message {
        CoreValue value;
        QString readError;
    };
    using Handler = std::function<void(int64_t port, Message message)>;

    explicit PortReceiver(QObject* parent = nullptr);
    ~PortReceiver() override;

    // Opens a port whose messages go to handler, one at a time on this object's thread. With
    // oneShot the port closes itself before its first message is handled.
    int64_t open(Handler handler, bool oneShot = false);
    void close(int64_t port);
    bool isOpen(int64_t port) const { return _handlers.contains(port); }
    int openCount() const { return static_cast<int>(_handlers.size()); }

protected:
    bool event(QEvent* e) override;

private:
    struct Entry {
        std::shared_ptr<Handler> handler;
        bool oneShot;
    };
    QHash<int64_t, Entry> _handlers;
};

namespace ports {
// The post-message function handed to the core (kestrine_post_message_fn). Thread-safe.
bool post(int64_t port, KestrinePostedValue* message);
// Ports open in the whole process.
int openCount();
}  // namespace ports
