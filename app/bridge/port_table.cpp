#include "bridge/port_table.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <atomic>

namespace {

const QEvent::Type kPortMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class PortMessageEvent : public QEvent {
public:
    PortMessageEvent(int64_t port, PortReceiver::Message message)
        : QEvent(kPortMessageEvent), port(port), message(std::move(message)) {}
    int64_t port;
    PortReceiver::Message message;
};

// The process-wide table: port id -> receiver. Posting happens under the lock so that messages
// reach each receiver's queue in the order in which the posts were serialised here.
struct PortTable {
    QMutex mutex;
    QHash<int64_t, PortReceiver*> owners;
    std::atomic<int64_t> next{1};
};

PortTable& table() {
    static PortTable* t = new PortTable;  // outlives every receiver, also at process exit
    return *t;
}

// Values holding kind 8 data are released on the UI thread, never on the core's thread.
void dropOnUiThread(CoreValue value) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!holdsExternalData(value) || !app || QThread::currentThread() == app->thread()) return;
    QMetaObject::invokeMethod(app, [v = std::move(value)]() {}, Qt::QueuedConnection);
}

}  // namespace

PortReceiver::PortReceiver(QObject* parent) : QObject(parent) {}

PortReceiver::~PortReceiver() {
    PortTable& t = table();
    QMutexLocker lock(&t.mutex);
    for (auto it = _handlers.cbegin(); it != _handlers.cend(); ++it) t.owners.remove(it.key());
    // Messages already queued to this object are deleted with it (by QObject), on this thread.
}

int64_t PortReceiver::open(Handler handler, bool oneShot) {
    PortTable& t = table();
    const int64_t port = t.next.fetch_add(1);
    _handlers.insert(port, Entry{std::make_shared<Handler>(std::move(handler)), oneShot});
    QMutexLocker lock(&t.mutex);
    t.owners.insert(port, this);
    return port;
}

void PortReceiver::close(int64_t port) {
    if (_handlers.remove(port) == 0) return;
    PortTable& t = table();
    QMutexLocker lock(&t.mutex);
    t.owners.remove(port);
}

bool PortReceiver::event(QEvent* e) {
    if (e->type() != kPortMessageEvent) return QObject::event(e);
    auto* m = static_cast<PortMessageEvent*>(e);
    auto it = _handlers.find(m->port);
    if (it == _handlers.end()) return true;  // closed after the post: dropped
    std::shared_ptr<Handler> handler = it->handler;
    if (it->oneShot) close(m->port);
    (*handler)(m->port, std::move(m->message));
    return true;
}

namespace ports {

bool post(int64_t port, KestrinePostedValue* message) {
    PortReceiver::Message value;
    try {
        value.value = readPostedValue(message);
    } catch (const BridgeError& e) {
        value.readError = e.text();  // fails only the call or stream of this port
    }
    PortTable& t = table();
    {
        QMutexLocker lock(&t.mutex);
        auto it = t.owners.constFind(port);
        if (it != t.owners.cend()) {
            QCoreApplication::postEvent(*it, new PortMessageEvent(port, std::move(value)));
            return true;
        }
    }
    dropOnUiThread(std::move(value.value));
    return false;
}

int openCount() {
    PortTable& t = table();
    QMutexLocker lock(&t.mutex);
    return static_cast<int>(t.owners.size());
}

}  // namespace ports
