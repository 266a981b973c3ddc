#pragma once
// Shared helpers for tests: where the development core was built, fresh state folders.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace testenv {

// Folder that holds the built libkestrine.so (the development core).
inline QString devcoreDir() { return QStringLiteral(PALLISANT_DEVCORE_DIR); }

// A fresh, empty state folder for the development core; set as KESTRINE_DEVCORE_DIR.
std::unique_ptr<QTemporaryDir> freshDevcoreState();

}  // namespace testenv
