#pragma once
// The core library, opened once per process and shared by every window's bridge.

#include <QString>

class QLibrary;

namespace corelib {

// The platform file name of the core: "libkestrine.dll" on Windows, "libkestrine.so" elsewhere.
QString fileName();

// Opens the core from `dir` (or, when empty, by file name through the library search path) and
// keeps it loaded for the rest of the process; the same file is opened only once. Throws
// BridgeError with the loader's text when it cannot be opened.
QLibrary& open(const QString& dir);

}  // namespace corelib
