/*
 * Decides, from the runner's arguments, which window the process opens, its title and taskbar
 * button, and whether a second process may run; it also finds a main window that is already
 * running. FindRunningInstance walks every top-level window through MatchWindow. MatchWindow
 * filters first by class name, then by title length and text, and only then by
 * BelongsToThisProgram, which opens the other process. That last check accepts a window only from
 * another process in this session whose image path equals this process's own, compared ordinally
 * without regard to case.
 */
#include "single_instance.h"

#include "win32_window.h"

#include <string_view>

WindowKind WindowKindOf(const std::vector<std::string>& runnerArgs) {
    // Only the first argument is read, and as a prefix, so "--cm-elevated" also gives the
    // connection manager while "--connect --cm" gives the main window.
    if (runnerArgs.empty()) return WindowKind::main;
    const std::string_view first = runnerArgs.front();
    if (first.starts_with("--cm")) return WindowKind::connectionManager;
    if (first.starts_with("--install")) return WindowKind::install;
    return WindowKind::main;
}

std::wstring WindowTitleFor(const std::wstring& appName, WindowKind kind) {
    switch (kind) {
    case WindowKind::connectionManager: return appName + L" - Connection Manager";
    case WindowKind::install: return appName + L" - Install";
    case WindowKind::main: break;
    }
    return appName;
}

bool ShowsOnTaskbar(WindowKind kind) { return kind != WindowKind::connectionManager; }

bool AllowsSecondInstance(const std::vector<std::string>& runnerArgs) {
    // Any position counts, but only an exact, case-sensitive match does: "--cm-elevated" or "--CM"
    // never allow a second process.
    for (const std::string& arg : runnerArgs)
        for (const char* allowed : kSecondInstanceArgs)
            if (arg == allowed) return true;
    return false;
}

namespace {

std::wstring ImagePathOf(DWORD processId) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return std::wstring();
    // 32768 wide characters holds any path this call can return; on success size comes back as the
    // characters written without the terminator, and the resize trims to that.
    std::wstring path(32768, L'\0');
    DWORD size = static_cast<DWORD>(path.size());
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path.data(), &size);
    // The handle is released before the result is checked, so neither path leaks it.
    CloseHandle(process);
    if (!ok) return std::wstring();
    path.resize(size);
    return path;
}

std::wstring OwnImagePath() { return ImagePathOf(GetCurrentProcessId()); }

struct Search {
    const std::wstring* title;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t className[64] = {};
    // Returning TRUE keeps the enumeration going, and FALSE stops it at the first match.
    if (!GetClassNameW(window, className, 64) || std::wstring_view(className) != Win32Window::WindowClassName()) return TRUE;
    const int length = GetWindowTextLengthW(window);
    // The length is compared first, so the text of windows whose title cannot match is never read.
    if (length != static_cast<int>(search->title->size())) return TRUE;
    std::wstring title(static_cast<size_t>(length) + 1, L'\0');
    // GetWindowTextW may return fewer characters than the earlier length if the title changed in
    // between; the resize keeps only what was written.
    title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), length + 1)));
    if (title != *search->title || !BelongsToThisProgram(window)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

bool BelongsToThisProgram(HWND window) {
    DWORD processId = 0;
    if (!window || !GetWindowThreadProcessId(window, &processId) || processId == 0) return false;
    // A window of this very process is never a running instance of another one.
    if (processId == GetCurrentProcessId()) return false;
    DWORD ownSession = 0, otherSession = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) || !ProcessIdToSessionId(processId, &otherSession) ||
        ownSession != otherSession)
        return false;
    const std::wstring own = OwnImagePath();
    const std::wstring other = ImagePathOf(processId);
    if (own.empty() || other.empty()) return false;
    // A final argument of TRUE makes the comparison ignore case, as Windows paths do.
    return CompareStringOrdinal(own.c_str(), -1, other.c_str(), -1, TRUE) == CSTR_EQUAL;
}

HWND FindRunningInstance(const std::wstring& appName) {
    Search search{&appName};
    // found stays null when no window matches.
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}
