// A helper for the runner's tests under wine, beside the runner in its folder:
//   runner_probe close <title>            posts WM_CLOSE to the runner window with that title;
//                                         exit 0 when one was found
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
    HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    wchar_t name[64] = {};
    wchar_t title[600] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 600);
    if (std::wstring(name) != kRunnerClass || std::wstring(title) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

// The runner's window of that title (FindWindow does not see a class of another process under wine).
HWND FindRunnerWindow(const wchar_t* title) {
    Search search{title, nullptr};
    EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 3 && std::wstring(argv[1]) == L"close") {
        HWND window = FindRunnerWindow(argv[2]);
        if (!window) return 1;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (argc >= 4 && std::wstring(argv[1]) == L"impostor") {
        g_report = argv[3];
        return Impostor(argv[2]);
    }
    return 64;
}
