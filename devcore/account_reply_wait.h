#pragma once
// The blocking wait of the account workers (the provider login, the HTTP requests carried through
// the proxy): they run on threads of their own, each with its own network access manager.

#include <QEventLoop>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <atomic>

namespace devcore {

// Runs a local event loop until the reply finished; it is aborted after timeoutMs, or at once when
// `cancel` becomes true.
inline void waitForReply(QNetworkReply* reply, int timeoutMs, const std::atomic<bool>& cancel) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(timeoutMs);
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, reply, [&cancel, reply] {
        if (cancel) reply->abort();
    });
    cancelCheck.start(50);
    if (!reply->isFinished()) loop.exec();
}

}  // namespace devcore
