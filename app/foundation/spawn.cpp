#include "foundation/spawn.h"

#include "foundation/redact.h"

#include <QDebug>
#include <exception>
#include <stdexcept>

QString currentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logSpawnFailure(const QString& what) {
    // Error texts may quote what they failed on; secrets in them are masked.
    qDebug().noquote() << QStringLiteral("Failed to %1: %2").arg(what, redact::text(currentExceptionText()));
}

namespace {
QCoro::Task<> runLogged(QCoro::Task<> task, QString what) {
    try {
        co_await std::move(task);
    } catch (...) {
        logSpawnFailure(what);
    }
}
}  // namespace

void spawn(QCoro::Task<> task, const QString& what) {
    // The wrapper starts at once and keeps itself alive until the task ends.
    [[maybe_unused]] auto running = runLogged(std::move(task), what);
}
