// Cost of the core link next to its floors, over the fake core's no-op exports:
//   sync   one synchronous call (mainInitInputSource) vs. calling the export and releasing its
//          return directly;
//   async  one asynchronous round trip (cmInit, answered from the core's worker thread) vs. a bare
//          queued invocation posted from that same worker thread and received on the UI thread.
// Prints the time per call and the ratios. Build in Release (see docs/architecture.md).
#include "bridge/core_library.h"
#include "bridge/kestrine_impl.h"

#include "../tests/fakes/fakecore/fakecore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLibrary>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double nsPer(Clock::duration d, int n) { return std::chrono::duration<double, std::nano>(d).count() / n; }

template <typename F>
double best(int rounds, F&& f) {
    double b = 1e18;
    for (int i = 0; i < rounds; ++i) b = std::min(b, f());
    return b;
}

struct FloorRoundTrip {
    QObject* receiver;
    QEventLoop* loop;
    int remaining;
    fakecore_run_on_worker_fn runOnWorker;

    static void onWorker(void* arg) {
        auto* self = static_cast<FloorRoundTrip*>(arg);
        QMetaObject::invokeMethod(self->receiver, [self]() { self->received(); }, Qt::QueuedConnection);
    }
    void received() {
        if (--remaining == 0) loop->quit();
        else runOnWorker(&FloorRoundTrip::onWorker, this);
    }
};

QCoro::Task<> asyncLoop(KestrineImpl* bridge, int n, QEventLoop* loop) {
    for (int i = 0; i < n; ++i) co_await bridge->cmInit();
    loop->quit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QLibrary& lib = corelib::open(QDir(QStringLiteral(PALLISANT_BENCH_LIB_DIR)).filePath(QStringLiteral("fakecore")));
    reinterpret_cast<fakecore_quiet_fn>(lib.resolve("fakecore_quiet"))(true);
    auto runOnWorker = reinterpret_cast<fakecore_run_on_worker_fn>(lib.resolve("fakecore_run_on_worker"));
    auto rawSync = reinterpret_cast<WireSyncReturn (*)()>(lib.resolve("wire_main_init_input_source"));
    auto rawFree = reinterpret_cast<kestrine_free_sync_return_fn>(lib.resolve("free_WireSyncReturn"));
    int instance = 0;
    auto bridge = KestrineImpl::create([&lib](const char* name) { return reinterpret_cast<void*>(lib.resolve(name)); }, &instance);

    constexpr int kSync = 200000;
    constexpr int kAsync = 20000;
    constexpr int kRounds = 5;

    const double syncFloor = best(kRounds, [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSync; ++i) rawFree(rawSync());
        return nsPer(Clock::now() - t0, kSync);
    });
    const double syncBridge = best(kRounds, [&] {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSync; ++i) bridge->mainInitInputSource();
        return nsPer(Clock::now() - t0, kSync);
    });

    QObject receiver;
    const double asyncFloor = best(kRounds, [&] {
        QEventLoop loop;
        FloorRoundTrip trip{&receiver, &loop, kAsync, runOnWorker};
        const auto t0 = Clock::now();
        runOnWorker(&FloorRoundTrip::onWorker, &trip);
        loop.exec();
        return nsPer(Clock::now() - t0, kAsync);
    });
    const double asyncBridge = best(kRounds, [&] {
        QEventLoop loop;
        const auto t0 = Clock::now();
        auto task = asyncLoop(bridge.get(), kAsync, &loop);
        loop.exec();
        return nsPer(Clock::now() - t0, kAsync);
    });

    std::printf("sync call        %8.1f ns   floor (direct export + release) %8.1f ns   ratio %.2fx (goal <= 2x + value copy)\n",
                syncBridge, syncFloor, syncBridge / syncFloor);
    std::printf("async round trip %8.1f ns   floor (queued invocation)       %8.1f ns   ratio %.2fx (goal <= 3x)\n",
                asyncBridge, asyncFloor, asyncBridge / asyncFloor);
    return 0;
}
