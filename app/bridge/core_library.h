#pragma once
// The core library, opened once per process and shared by every window's bridge.

#include <QString>
#include <QStringList>

class QLibrary;

namespace corelib {

// The platform file name of the core: "libkestrine.dll" on Windows, "libkestrine.so" elsewhere.
QString fileName();

// Opens the core from `dir` and keeps it loaded for the rest of the process; the same file is
// opened only once. Throws BridgeError with the loader's text when it cannot be opened, and when
// no folder is given: the core is never looked up on the general library search path, where a
// planted library would be taken for it.
QLibrary& open(const QString& dir);

// The folders in which the program looks for the core, in this order: its own folder (a core
// installed next to the program, as on Windows), then the lib folder beside it (`<program>/../lib`,
// the build tree's layout).
QStringList searchDirs(const QString& programDir);

// The first of searchDirs that holds the core's file; throws BridgeError naming every folder
// tried when none does.
QString locate(const QString& programDir);

}  // namespace corelib
