/*
 * Runs one worker thread that takes messages from a mutex-guarded deque in order and passes each
 * to the atomically stored post function with the lock released. queue appends and wakes the
 * worker, and flush waits on _idle until the deque is empty and no message is in flight. The
 * destructor sets _stop, drops pending messages and joins. A message the post function does not
 * accept, or that meets no post function, calls the refusal callback on the worker when it was
 * queued with tellRefusal.
 */
#include "core_thread.h"

#include <QDebug>

namespace devcore {

CoreThread::CoreThread(std::function<void(int64_t)> refused)
    : _refused(std::move(refused)), _thread([this] { run(); }) {}

CoreThread::~CoreThread() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        _queue.clear();
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void CoreThread::queue(int64_t port, ValuePtr message, bool tellRefusal) {
    {
        std::lock_guard lock(_mutex);
        _queue.push_back(Outgoing{port, std::move(message), tellRefusal});
    }
    _wake.notify_one();
}

void CoreThread::flush() {
    // Called from the worker, for instance inside the refusal callback, the wait would need _busy
    // cleared by that same thread and never return.
    if (std::this_thread::get_id() == _thread.get_id())
        return;
    std::unique_lock lock(_mutex);
    // _stop is part of the condition so that a waiter does not hang once destruction has begun.
    _idle.wait(lock, [this] { return (_queue.empty() && !_busy) || _stop; });
}

void CoreThread::clear() {
    std::lock_guard lock(_mutex);
    _queue.clear();
}

void CoreThread::run() {
    for (;;) {
        Outgoing next;
        {
            std::unique_lock lock(_mutex);
            // Clearing _busy and notifying before waiting is what releases flush callers after the
            // last message.
            _busy = false;
            if (_queue.empty())
                _idle.notify_all();
            _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
            if (_stop)
                break;
            next = std::move(_queue.front());
            _queue.pop_front();
            _busy = true;
        }
        // The function is loaded once per message, so a setPostFunction call takes effect from the
        // next message on.
        const kestrine_post_message_fn post = _post.load();
        bool accepted = false;
        if (post) {
            accepted = post(next.port, next.message.get());
        } else {
            qDebug().noquote() << "[devcore] Failed to post to port" << next.port << ": no post function was set";
        }
        next.message.reset();
        if (!accepted && next.tellRefusal && _refused)
            _refused(next.port);
    }
    // Reached only after _stop, so flush waiters wake instead of waiting for a message that will
    // not come.
    std::lock_guard lock(_mutex);
    _busy = false;
    _idle.notify_all();
}

}  // namespace devcore
