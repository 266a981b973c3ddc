#pragma once
// A single-listener stream of items posted by the core (global events, session items).
//
// The core is not called until the stream is listened to, either through `next()` (a task per
// item; none at the end) or through `listen()` (callbacks on the UI thread). Listening opens a
// receive port named after the operation and a counter per operation, then calls the export.
// [0, item] delivers an item, [2] ends the stream normally, [1, code, message, details] ends it
// with a CoreCallError, anything else ends it with an "Unsupported message" error; the port is
// closed whenever the stream ends. Cancelling (or destroying the stream object) closes the port;
// later posts of the core are dropped.

#include "bridge/core_value.h"
#include "bridge/port_table.h"

#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace bridge_detail {

// The payload of an action-0 message, or the failure the message stands for.
CoreValue replyPayload(const PortReceiver::Message& message);
// Action of a readable message (0 payload, 1 error, 2 end); throws for anything else.
int replyAction(const PortReceiver::Message& message);
// The next port name for an operation: "<debugName>_<n>", counted per name.
QString nextPortName(const char* debugName);

}  // namespace bridge_detail

template <typename T>
class CoreStream {
public:
    using Decoder = T (*)(const CoreValue&);
    using Start = std::function<void(int64_t port)>;  // binds the export, encodes, calls it

    CoreStream() = default;
    CoreStream(PortReceiver* receiver, const char* debugName, Decoder decode, Start start)
        : _s(std::make_shared<State>()) {
        _s->receiver = receiver;
        _s->debugName = debugName;
        _s->decode = decode;
        _s->start = std::move(start);
    }
    CoreStream(CoreStream&&) noexcept = default;
    CoreStream& operator=(CoreStream&& other) noexcept {
        if (this != &other) {
            cancel();
            _s = std::move(other._s);
        }
        return *this;
    }
    ~CoreStream() { cancel(); }

    bool isValid() const { return _s != nullptr; }
    bool isListened() const { return _s && _s->listened; }
    bool isEnded() const { return _s && _s->ended; }
    int64_t port() const { return _s ? _s->port : 0; }
    QString portName() const { return _s ? _s->portName : QString(); }

    // Listens with callbacks: onItem for each item, onDone once at the end (null error for a
    // normal end). A failure to start (missing export) reaches onDone.
    void listen(std::function<void(const T&)> onItem, std::function<void(std::exception_ptr)> onDone = {}) {
        State::requireUnlistened(_s);
        _s->onItem = std::move(onItem);
        _s->onDone = std::move(onDone);
        State::begin(_s);
    }

    // The next item, or none when the stream ended normally; throws the error it ended with.
    QCoro::Task<std::optional<T>> next() {
        if (_s && !_s->listened) State::begin(_s);
        return State::nextOf(_s);
    }

    // Stops listening: closes the port without telling the core.
    void cancel() {
        if (!_s) return;
        std::shared_ptr<State> s = _s;
        s->closePort();
        if (!s->ended) {
            s->ended = true;
            if (s->waiter && s->receiver) {
                // A waiting next() ends on the next turn, not inside the caller's teardown.
                QTimer::singleShot(0, s->receiver.data(), [s]() { s->wake(); });
            }
        }
    }

private:
    struct State {
        QPointer<PortReceiver> receiver;
        const char* debugName = "";
        QString portName;
        Decoder decode = nullptr;
        Start start;
        int64_t port = 0;
        bool listened = false;
        bool ended = false;
        std::deque<T> items;
        std::exception_ptr error;
        std::coroutine_handle<> waiter;
        std::function<void(const T&)> onItem;
        std::function<void(std::exception_ptr)> onDone;

        static void requireUnlistened(const std::shared_ptr<State>& s) {
            if (!s) throw BridgeError(QStringLiteral("Bad state: the stream is not set up"));
            if (s->listened) throw BridgeError(QStringLiteral("Bad state: Stream has already been listened to."));
        }

        static void begin(const std::shared_ptr<State>& s) {
            requireUnlistened(s);
            s->listened = true;
            if (!s->receiver) {
                s->finish(std::make_exception_ptr(BridgeError(QStringLiteral("Bad state: the bridge is gone"))));
                return;
            }
            s->portName = bridge_detail::nextPortName(s->debugName);
            std::weak_ptr<State> weak = s;
            s->port = s->receiver->open([weak](int64_t, PortReceiver::Message m) {
                if (auto self = weak.lock()) self->handle(std::move(m));
            });
            try {
                s->start(s->port);
            } catch (...) {
                s->finish(std::current_exception());
            }
            s->start = nullptr;
        }

        void handle(PortReceiver::Message m) {
            if (ended) return;
            try {
                switch (bridge_detail::replyAction(m)) {
                    case 0: {
                        T item = decode(bridge_detail::replyPayload(m));
                        if (onItem) onItem(item);
                        else items.push_back(std::move(item));
                        wake();
                        return;
                    }
                    case 2: finish(nullptr); return;
                    default: bridge_detail::replyPayload(m);  // throws the error it carries
                }
            } catch (...) {
                finish(std::current_exception());
            }
        }

        void finish(std::exception_ptr e) {
            if (ended) return;
            ended = true;
            error = e;
            closePort();
            if (onDone) {
                auto done = std::move(onDone);
                done(e);
            }
            wake();
        }

        void closePort() {
            if (port && receiver) receiver->close(port);
        }

        void wake() {
            if (auto h = std::exchange(waiter, {})) h.resume();
        }

        // Holds a plain pointer: the awaiting frame keeps the state alive (and a temporary with a
        // non-trivial destructor inside co_await is not safe with every compiler).
        struct Awaiter {
            State* s;
            bool await_ready() const noexcept { return !s->items.empty() || s->ended; }
            void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
            void await_resume() noexcept {}
        };

        static QCoro::Task<std::optional<T>> nextOf(std::shared_ptr<State> s) {
            if (!s) throw BridgeError(QStringLiteral("Bad state: the stream is not set up"));
            if (s->items.empty() && !s->ended) co_await Awaiter{s.get()};
            if (!s->items.empty()) {
                T item = std::move(s->items.front());
                s->items.pop_front();
                co_return item;
            }
            if (s->error) std::rethrow_exception(s->error);
            co_return std::nullopt;
        }
    };

    std::shared_ptr<State> _s;
};
