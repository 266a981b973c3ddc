#pragma once
// The hostile mode of the development core (key "hostile" of devcore.json): besides its honest
// answers, the core's peer and technician send what an attacker would, in rounds, to every open
// session stream and every global stream:
//   - names, paths and texts that begin with the marker (tags and "&", as a label would render
//     them) in every text of every event family;
//   - huge and non-finite numbers (1e300, 9.3e18, "NaN", "inf", ...) in every number, as JSON
//     numbers and as texts;
//   - a listing that answers the other side's read: "file_dir" with the action ids a local
//     read would have, "is_local" both ways, a folder outside the sandbox ("outside_path") and
//     names that climb out of it;
//   - oversized lists (displays, resolutions, listing entries, plugins).
//
//   "hostile": {"marker": "&<b>Hostile</b> ...", "every_ms": 700, "outside_path": "/tmp/decoy",
//               "start_after_ms": 3000}
//
// Every round is written to the debug log once as "[devcore] hostile round <n>".

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace devcore {

class Core;

namespace hostile {

// The events of round `n`: session events (posted to every session stream) and global events
// (posted to every global stream). Every round holds each family; the numbers and the list sizes
// change from round to round.
struct Round {
    QStringList sessionEvents;
    QStringList globalEvents;
    QList<QJsonObject> clients;  // incoming clients the core lists (and announces) as its own
};
Round round(const QString& marker, const QString& outsidePath, int n);

}  // namespace hostile

class HostileMode {
public:
    explicit HostileMode(Core& core) : _core(core) {}
    ~HostileMode();

    // Reads the "hostile" value of the configuration; anything but an object turns the mode off.
    // Called with the core's state lock held: a previous round thread is told to stop, never
    // waited for here (it may be waiting for that lock); the destructor joins them all.
    void configure(const QJsonValue& config);

private:
    struct Worker {
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> stop{false};
    };
    void signalStop();
    static void run(Core& core, std::shared_ptr<Worker> worker, QString marker, QString outside, int everyMs, int startAfterMs);

    Core& _core;
    std::shared_ptr<Worker> _current;
    std::vector<std::thread> _threads;
};

}  // namespace devcore
