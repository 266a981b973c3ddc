#pragma once
// The class of Windows version a build number belongs to, and the compatible UI mode that
// follows from it: on Windows 7 the windows keep the system's own title bar, and the self-drawn
// bar and its window buttons step back. Every window asks kUseCompatibleUiMode(); nothing else
// decides it.

#include <optional>

enum class WindowsTarget { xp, vista, w7, w8, w8_1, w10, w11 };

WindowsTarget getWindowsTarget(int buildNumber);
// True exactly for Windows 7 builds: windows keep the system's title bar then.
bool useCompatibleUiMode(int windowsBuildNumber);

// The compatible UI mode of this process, from the running system's build number (read once).
// Tests may force it.
bool kUseCompatibleUiMode();
void setCompatibleUiModeOverride(std::optional<bool> on);
