/*
 * Keeps every Qt log message, of any type, in one mutex-guarded list while a LogCapture lives: the
 * constructor clears the list and installs a handler that appends each message and forwards it to
 * the handler found before, which the destructor reinstalls.
 */
#include "log_capture.h"

#include <QMutex>

namespace {
QMutex gMutex;
QStringList gLines;
// A plain function-pointer handler carries no object, so the earlier handler is also kept here for
// capture() to forward to.
QtMessageHandler gPrevious = nullptr;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        QMutexLocker lock(&gMutex);
        gLines << message;
    }
    if (gPrevious) gPrevious(type, context, message);
}
}  // namespace

LogCapture::LogCapture() {
    QMutexLocker lock(&gMutex);
    gLines.clear();
    _previous = qInstallMessageHandler(capture);
    gPrevious = _previous;
}

LogCapture::~LogCapture() { qInstallMessageHandler(_previous); }

QStringList LogCapture::lines() const {
    QMutexLocker lock(&gMutex);
    return gLines;
}

QStringList LogCapture::linesStartingWith(const QString& prefix) const {
    QStringList out;
    for (const QString& line : lines())
        if (line.startsWith(prefix)) out << line;
    return out;
}

void LogCapture::clear() {
    QMutexLocker lock(&gMutex);
    gLines.clear();
}
