#pragma once
// The fake core library (tests/fakes/fakecore) opened by path, with its test controls.

#include "../fakes/fakecore/fakecore.h"
#include "bridge/kestrine_impl.h"

#include <QLibrary>
#include <QString>
#include <memory>

class FakeCore {
public:
    FakeCore();  // opens the library (once per process) and resets it

    static QString dir();
    QLibrary& library() { return *_lib; }
    // A bridge over the fake core for the interface instance `instance`.
    std::unique_ptr<KestrineImpl> makeBridge(const void* instance);

    void reset() { _reset(); }
    void script(const char* op, const KestrinePostedValue* answer) { _script(op, answer); }
    bool post(int64_t port, const KestrinePostedValue* message) { return _post(port, message); }
    int64_t lastPort(const char* op) { return _lastPort(op); }
    QString log() { return QString::fromUtf8(_log()); }
    QStringList logLines();
    int freeCount() { return _freeCount(); }
    int listsOutstanding() { return _listsOutstanding(); }
    int setupCount() { return _setupCount(); }
    void setFrame(const uint8_t* data, uint64_t size) { _setFrame(data, size); }
    void runOnWorker(void (*fn)(void*), void* arg) { _runOnWorker(fn, arg); }

private:
    QLibrary* _lib;
    fakecore_reset_fn _reset;
    fakecore_script_fn _script;
    fakecore_post_fn _post;
    fakecore_last_port_fn _lastPort;
    fakecore_log_fn _log;
    fakecore_free_count_fn _freeCount;
    fakecore_lists_outstanding_fn _listsOutstanding;
    fakecore_setup_count_fn _setupCount;
    fakecore_set_frame_fn _setFrame;
    fakecore_run_on_worker_fn _runOnWorker;
};
