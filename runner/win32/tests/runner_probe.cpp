// A helper for the runner's tests under wine, beside the runner in its folder:
//   runner_probe close <title>            posts WM_CLOSE to every window of the runner's class
//                                         with that title; exit 0 when one was found
//   runner_probe impostor <title> <file>  opens a window of the runner's class and title from
//                                         another program and appends every WM_COPYDATA it gets
//                                         to <file>; "ready" is written once it exists. It ends
//                                         on WM_CLOSE.

#include <windows.h>

#include <string>

namespace {

constexpr const wchar_t* kRunnerClass = L"RUNNER_WIN32_WINDOW";
std::wstring g_report;

void Append(const std::string& text) {
    HANDLE file = CreateFileW(g_report.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK ImpostorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_COPYDATA) {
        Append("copydata\n");
        return TRUE;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int Impostor(const wchar_t* title) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ImpostorProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kRunnerClass;
    if (!RegisterClassW(&windowClass)) return 2;
    HWND window = CreateWindowW(kRunnerClass, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!window) return 3;
    Append("ready\n");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

struct Search {
    const wchar_t* title;
    int closed;
};

BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t name[64] = {};
    wchar_t title[600] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 600);
    if (std::wstring(name) != kRunnerClass || std::wstring(title) != search->title) return TRUE;
    PostMessageW(window, WM_CLOSE, 0, 0);
    ++search->closed;
    return TRUE;
}

// Closes the windows by class name and title (FindWindow does not see a class of another process
// under wine); the number closed.
int CloseRunnerWindows(const wchar_t* title) {
    Search search{title, 0};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    return search.closed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"close") {
        return CloseRunnerWindows(argv[2]) > 0 ? 0 : 1;
    }
    if (argc >= 4 && std::wstring(argv[1]) == L"impostor") {
        g_report = argv[3];
        return Impostor(argv[2]);
    }
    return 64;
}
