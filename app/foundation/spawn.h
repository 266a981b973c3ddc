#pragma once
// Starting a task that nobody awaits. The task runs on; a failure is logged as
// "Failed to <what>: <error>" instead of being lost.

#include <QString>
#include <qcoro/qcorotask.h>

void spawn(QCoro::Task<> task, const QString& what);

// Logs the exception being handled as a failure to <what>, as spawn() does.
void logSpawnFailure(const QString& what);

// Like spawn() for the task that `start` makes: an operation the core refuses at once (a missing
// export, a closed session) throws while the task is made; that is logged the same way and does
// not reach the caller.
template <typename Start>
void spawnCall(Start&& start, const QString& what) {
    try {
        spawn(start(), what);
    } catch (...) {
        logSpawnFailure(what);
    }
}

// Text of the exception currently being handled (for catch (...) blocks).
QString currentExceptionText();
