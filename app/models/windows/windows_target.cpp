/*
 * Maps a Windows build number to its version class by lower bounds checked from newest down, and
 * derives the compatible UI mode from that class, which a test override can replace.
 */
#include "models/windows/windows_target.h"

#include "bridge/native_info.h"

namespace {
std::optional<bool> gCompatibleOverride;
}  // namespace

WindowsTarget getWindowsTarget(int buildNumber) {
    // For example, build 19045 is below 22000 but at least 10240, so it is w10.
    if (buildNumber >= 22000) return WindowsTarget::w11;
    if (buildNumber >= 10240) return WindowsTarget::w10;
    if (buildNumber >= 9600) return WindowsTarget::w8_1;
    if (buildNumber >= 9200) return WindowsTarget::w8;
    if (buildNumber >= 7601) return WindowsTarget::w7;
    if (buildNumber >= 6002) return WindowsTarget::vista;
    return WindowsTarget::xp;
}

bool useCompatibleUiMode(int windowsBuildNumber) { return getWindowsTarget(windowsBuildNumber) == WindowsTarget::w7; }

bool kUseCompatibleUiMode() {
    if (gCompatibleOverride) return *gCompatibleOverride;
    // The build number is read once per process, while the override, checked first, can change the
    // answer at any time.
    static const bool compatible = useCompatibleUiMode(native::windowsBuildNumber());
    return compatible;
}

void setCompatibleUiModeOverride(std::optional<bool> on) { gCompatibleOverride = on; }
