#pragma once
// Starting a task that nobody awaits. The task runs on; a failure is logged as
// "Failed to <what>: <error>" instead of being lost.

#include <QString>
#include <qcoro/qcorotask.h>

void spawn(QCoro::Task<> task, const QString& what);

// Text of the exception currently being handled (for catch (...) blocks).
QString currentExceptionText();
