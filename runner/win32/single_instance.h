#pragma once
// One running instance per application name: the window kind that the runner's own arguments
// ask for, the arguments that let a second process run beside the first, and finding the running
// main window of this program.

#include <windows.h>

#include <string>
#include <vector>

// An argument equal to one of these lets a second process start beside a running instance.
inline constexpr const char* kSecondInstanceArgs[] = {"--install", "--cm"};

enum class WindowKind { main, connectionManager, install };

// From the runner's own arguments, before the core's are added: a first argument that begins
// with "--cm" or "--install".
WindowKind WindowKindOf(const std::vector<std::string>& runnerArgs);
// The title: the application name, with " - Connection Manager" or " - Install" for those kinds.
std::wstring WindowTitleFor(const std::wstring& appName, WindowKind kind);
// The connection manager has no taskbar button.
bool ShowsOnTaskbar(WindowKind kind);

// True when an argument is exactly one of kSecondInstanceArgs.
bool AllowsSecondInstance(const std::vector<std::string>& runnerArgs);

// True when the window belongs to another process started from this very program file in this
// session. A request handed over can hold a password: it only goes to such a window.
bool BelongsToThisProgram(HWND window);

// The running main window: a top-level window of the runner's class whose title is the
// application name and which belongs to this program; null when there is none. Windows of other
// programs that copy the class and the title are passed over.
HWND FindRunningInstance(const std::wstring& appName);
