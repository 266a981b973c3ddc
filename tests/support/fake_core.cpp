/*
 * Loads the fake core library from the fakecore folder under the development core directory and
 * binds all its test controls. Each control is resolved once in the constructor, and a missing
 * symbol throws there rather than at first use. The constructor then resets the library.
 */
#include "fake_core.h"

#include "bridge/core_library.h"
#include "test_env.h"

#include <QDir>
#include <QStringList>
#include <stdexcept>

QString FakeCore::dir() { return QDir(testenv::devcoreDir()).filePath(QStringLiteral("fakecore")); }

// corelib::open returns a reference; keeping its address lets the bridges below resolve symbols
// later.
FakeCore::FakeCore() : _lib(&corelib::open(dir())) {
    auto get = [this](const char* name) {
        QFunctionPointer f = _lib->resolve(name);
        if (!f) throw std::runtime_error(std::string("fake core lacks ") + name);
        return f;
    };
    _reset = reinterpret_cast<fakecore_reset_fn>(get("fakecore_reset"));
    _script = reinterpret_cast<fakecore_script_fn>(get("fakecore_script"));
    _post = reinterpret_cast<fakecore_post_fn>(get("fakecore_post"));
    _lastPort = reinterpret_cast<fakecore_last_port_fn>(get("fakecore_last_port"));
    _log = reinterpret_cast<fakecore_log_fn>(get("fakecore_log"));
    _freeCount = reinterpret_cast<fakecore_free_count_fn>(get("fakecore_free_count"));
    _listsOutstanding = reinterpret_cast<fakecore_lists_outstanding_fn>(get("fakecore_lists_outstanding"));
    _setupCount = reinterpret_cast<fakecore_setup_count_fn>(get("fakecore_setup_count"));
    _setFrame = reinterpret_cast<fakecore_set_frame_fn>(get("fakecore_set_frame"));
    _runOnWorker = reinterpret_cast<fakecore_run_on_worker_fn>(get("fakecore_run_on_worker"));
    // Runs only after every control has resolved, so a FakeCore is never left half bound.
    _reset();
}

std::unique_ptr<KestrineImpl> FakeCore::makeBridge(const void* instance) {
    QLibrary* lib = _lib;
    // The lambda keeps only the library pointer and resolves each symbol when the bridge asks for
    // it.
    return KestrineImpl::create([lib](const char* name) { return reinterpret_cast<void*>(lib->resolve(name)); }, instance);
}

// Empty lines, including one from a trailing newline, are dropped.
QStringList FakeCore::logLines() { return log().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
