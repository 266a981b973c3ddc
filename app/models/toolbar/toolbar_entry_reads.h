#pragma once
// Helpers of the toolbar's entry builders: a permission of the session, and a synchronous core
// read made while a menu is built, where a failing core gives the fallback and a log line.

#include "models/session/ffi_model.h"

#include <QDebug>
#include <QString>
#include <exception>

namespace toolbar_reads {

inline bool granted(const FfiModel& m, const char* name) { return m.permissions().value(QLatin1String(name), true); }

template <typename T, typename F>
T readOr(T fallback, const char* what, F&& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Failed to read %1: ").arg(QLatin1String(what)) + QString::fromUtf8(e.what());
        return fallback;
    }
}

}  // namespace toolbar_reads
