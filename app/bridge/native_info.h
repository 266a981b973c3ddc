#pragma once
// Operating-system facts the platform link reports to the core. Windows code is behind Q_OS_WIN;
// elsewhere a portable Qt implementation answers.

#include <QString>

namespace native {

// The user's documents folder. Throws std::runtime_error when the system has none.
QString documentsDirectory();

// This computer's name. Throws std::runtime_error when it cannot be read.
QString computerName();

// The Windows build number (RtlGetVersion). Elsewhere the build of Windows 10 22H2 (19045), a
// value that keeps the compatible UI mode (for builds below 10240... of old Windows) off.
int windowsBuildNumber();

}  // namespace native
