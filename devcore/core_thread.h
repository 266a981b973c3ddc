#pragma once
// The core's own thread: it hands queued messages to the interface's post function, one at a
// time and in the order they were queued. No lock is held while the post function runs.

#include "kestrine_abi.h"
#include "posted_value.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace devcore {

class CoreThread {
public:
    // refused(port) runs on the core thread when the interface did not accept a message that
    // was queued with tellRefusal (its port is closed).
    explicit CoreThread(std::function<void(int64_t)> refused);
    ~CoreThread();

    void setPostFunction(kestrine_post_message_fn post) { _post.store(post); }
    void queue(int64_t port, ValuePtr message, bool tellRefusal = false);
    // Returns once every message queued before the call has been handed over.
    void flush();
    // Drops everything not yet handed over.
    void clear();

private:
    struct Outgoing {
        int64_t port;
        ValuePtr message;
        bool tellRefusal;
    };
    void run();

    std::function<void(int64_t)> _refused;
    std::atomic<kestrine_post_message_fn> _post{nullptr};
    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<Outgoing> _queue;
    bool _busy = false;
    bool _stop = false;
    std::thread _thread;
};

}  // namespace devcore
