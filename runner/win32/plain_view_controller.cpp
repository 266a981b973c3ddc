// The cross-build's fill of the interface: no Windows build of Qt is available to it, so the view
// is a plain Win32 window that lists the entry arguments and the requests handed over by later
// starts. It stands where the Qt entry stands in a Windows build (docs/runner.md).
//
// When the environment variable PALLISANT_RUNNER_REPORT names a file, the view also appends what
// it sees there as one JSON object per line (the runner's tests under wine read it). Secret values
// ("--password x", a link's password) are masked in both, with the rules of the interface's logs.
// With PALLISANT_RUNNER_VIEW_START_MS, its start takes that long and answers sent messages
// meanwhile, as an engine's start may.

#include "runner_utils.h"
#include "view_controller.h"

#include "../../app/foundation/secret_args.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kViewClassName = L"PALLISANT_PLAIN_VIEW";
// Posted by the constructor to its own view; a WM_APP value does not clash with system messages.
constexpr UINT kShowMessage = WM_APP + 1;
// The hand-over message's tag ("PRRQ") and its largest accepted size.
constexpr ULONG_PTR kRequestTag = 0x50525251;
// The same limit bounds both what DispatchToRunningInstance sends and what
// HandleTopLevelWindowProc accepts.
constexpr DWORD kMaxRequestBytes = 64 * 1024;

// Gives the names that are reported and painted; a value outside the switch gives "unknown".
const char* PluginName(PluginKind kind) {
    switch (kind) {
    case PluginKind::fileDropTarget: return "file_drop_target";
    case PluginKind::multiWindow: return "multi_window";
    case PluginKind::fileSelector: return "file_selector";
    case PluginKind::mouseCursors: return "mouse_cursors";
    case PluginKind::gpuTexture: return "gpu_texture";
    case PluginKind::displays: return "displays";
    case PluginKind::rgbaTexture: return "rgba_texture";
    case PluginKind::appLinks: return "app_links";
    case PluginKind::urlLauncher: return "url_launcher";
    case PluginKind::windowManager: return "window_manager";
    case PluginKind::screenRetriever: return "screen_retriever";
    }
    return "unknown";
}

// Two passes: the first measures, the second fills. For example, the two UTF-8 bytes of "é" give a
// size of 1.
std::wstring Utf8ToWide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// For example, {"a","b"} gives ["a","b"].
std::string JsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += JsonString(items[i]);
    }
    return out + "]";
}

// The file is opened for each line, appended to, and shared, so a reader can follow it while it
// grows. When the variable is unset or its value does not fit in MAX_PATH, nothing is written.
void Report(const std::string& line) {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(L"PALLISANT_RUNNER_REPORT", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A start that takes `ms` milliseconds, during which messages sent to this thread's windows
// are answered.
void StartSlowly() {
    wchar_t value[16] = {};
    const DWORD length = GetEnvironmentVariableW(L"PALLISANT_RUNNER_VIEW_START_MS", value, 16);
    // A value of 16 characters or more is ignored, as is an unset one.
    if (length == 0 || length >= 16) return;
    // Capped at 60000 ms; text that does not start with digits gives 0, and the loop below then
    // does not run.
    const ULONGLONG ms = std::min<ULONGLONG>(std::wcstoul(value, nullptr, 10), 60000);
    Report(R"({"event":"starting"})");
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
        // Sleeps for at most the remaining time and wakes early when a sent message arrives.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_SENDMESSAGE, 0);
        MSG message;
        // PeekMessage handles pending sent messages; PM_NOREMOVE leaves posted messages in the
        // queue for the real loop.
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

class PlainViewController final : public ViewController {
public:
    // Arguments are masked once, here. The slow start runs inside CreateViewController, while the
    // host window is still keeping early messages.
    PlainViewController(int width, int height, const EngineProject& project)
        : _arguments(kestrine_secrets::maskedArgs(project.entryArguments)) {
        StartSlowly();
        RegisterViewClass();
        // this is passed as the creation parameter, and ViewProc stores it at WM_NCCREATE.
        _view = CreateWindowExW(0, kViewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                GetModuleHandleW(nullptr), this);
        // The interface shows its window itself once the loop runs.
        if (_view) PostMessageW(_view, kShowMessage, 0, 0);
    }
    ~PlainViewController() override {
        if (_view) {
            // The pointer is cleared before destruction, so messages sent during DestroyWindow no
            // longer reach this object.
            SetWindowLongPtrW(_view, GWLP_USERDATA, 0);
            DestroyWindow(_view);
        }
    }

    bool HasEngine() const override { return true; }
    HWND ViewWindow() const override { return _view; }

    std::optional<LRESULT> HandleTopLevelWindowProc(HWND, UINT message, WPARAM, LPARAM lparam) override {
        if (message != WM_COPYDATA) return std::nullopt;
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // Other messages and other tags are left to the host window.
        if (!data || data->dwData != kRequestTag) return std::nullopt;
        // The size must be nonzero, a whole number of wchar_t and at most 64 KiB; FALSE tells the
        // sender the request was refused.
        if (!data->lpData || data->cbData == 0 || data->cbData % sizeof(wchar_t) != 0 || data->cbData > kMaxRequestBytes) {
            Report(R"({"event":"refused","why":"malformed request"})");
            return FALSE;
        }
        // The text need not end with a terminator: it is copied by its size.
        std::wstring commandLine(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        // Cut at the first NUL. For example, 10 bytes holding a, b, NUL, c, NUL keep "ab".
        commandLine.resize(wcsnlen(commandLine.c_str(), commandLine.size()));
        // The split drops the first element, the program path.
        const std::optional<std::vector<std::string>> args = SplitCommandLineUtf8(commandLine.c_str());
        if (!args) {
            Report(R"({"event":"refused","why":"unsplittable request"})");
            return FALSE;
        }
        // Masked before it is stored, so painting and the report only ever see masked values.
        _requests.push_back(kestrine_secrets::maskedArgs(*args));
        Report(R"({"event":"request","args":)" + JsonList(_requests.back()) + "}");
        // Repaints so the new request appears.
        if (_view) InvalidateRect(_view, nullptr, TRUE);
        return TRUE;
    }

    void ReloadSystemFonts() override {
        if (_view) InvalidateRect(_view, nullptr, TRUE);
    }
    void RegisterPlugin(PluginKind kind) override { _plugins.emplace_back(PluginName(kind)); }
    void SetSubWindowCreatedCallback(std::function<void(ViewController&)> callback) override {
        _subWindowCreated = std::move(callback);  // the plain view opens no sub-windows
    }

private:
    static void RegisterViewClass() {
        // Registration is tried once per process; if RegisterClassW fails, the flag stays false
        // and the next view tries again.
        static bool registered = false;
        if (registered) return;
        WNDCLASSW viewClass = {};
        viewClass.lpfnWndProc = ViewProc;
        viewClass.hInstance = GetModuleHandleW(nullptr);
        viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        viewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        viewClass.lpszClassName = kViewClassName;
        registered = RegisterClassW(&viewClass) != 0;
    }

    static LRESULT CALLBACK ViewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        // WM_NCCREATE comes before the other creation messages, so the pointer is stored before
        // they need it.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null before WM_NCCREATE and after the destructor clears it; such messages get default
        // handling.
        auto* self = reinterpret_cast<PlainViewController*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == kShowMessage) {
            self->ShowRoot();
            return 0;
        }
        if (self && message == WM_PAINT) {
            self->Paint();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    void ShowRoot() {
        HWND root = GetAncestor(_view, GA_ROOT);
        // A view with no parent is its own root, and then nothing is shown or reported.
        if (!root || root == _view) return;
        ShowWindow(root, SW_SHOWNORMAL);
        wchar_t title[600] = {};
        GetWindowTextW(root, title, 600);
        wchar_t foreground[64] = {};
        // An unset value, or one of 64 characters or more, is reported as null.
        const DWORD length = GetEnvironmentVariableW(L"SET_FOREGROUND_WINDOW", foreground, 64);
        RECT frame = {};
        GetWindowRect(root, &frame);
        Report(R"({"event":"shown","title":)" + JsonString(WideToUtf8(title)) + R"(,"args":)" + JsonList(_arguments) +
               R"(,"plugins":)" + JsonList(_plugins) + R"(,"SET_FOREGROUND_WINDOW":)" +
               (length > 0 && length < 64 ? JsonString(WideToUtf8(foreground)) : std::string("null")) +
               R"(,"pid":)" + std::to_string(GetCurrentProcessId()) + "}");
    }

    void Paint() {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(_view, &paint);
        // Each request is drawn as a line of two spaces followed by its arguments, each after one
        // space. For example, {"a","b"} gives "  a b".
        std::wstring text = L"Pallisant Remote\n\nEntry arguments:\n";
        for (const std::string& arg : _arguments) text += L"  " + Utf8ToWide(arg) + L"\n";
        if (!_requests.empty()) text += L"\nRequests handed over:\n";
        for (const auto& request : _requests) {
            text += L" ";
            for (const std::string& arg : request) text += L" " + Utf8ToWide(arg);
            text += L"\n";
        }
        RECT area = {};
        GetClientRect(_view, &area);
        // Leaves a 16-pixel margin on every side.
        InflateRect(&area, -16, -16);
        // DT_NOPREFIX draws '&' in arguments as itself.
        DrawTextW(dc, text.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_NOPREFIX);
        EndPaint(_view, &paint);
    }

    // As shown and reported: secret values masked.
    std::vector<std::string> _arguments;
    // One masked argument list per accepted request, in arrival order.
    std::vector<std::vector<std::string>> _requests;
    std::vector<std::string> _plugins;
    std::function<void(ViewController&)> _subWindowCreated;
    HWND _view = nullptr;
};

}  // namespace

EngineProject EngineProject::FromDataFolder(std::vector<std::string> entryArguments) {
    // 32768 characters hold the longest extended path; the call's returned length then trims the
    // string.
    std::wstring program(32768, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    const size_t slash = program.find_last_of(L"\\/");
    // A path without a separator gives ".\data". For example, X:\dir\app.exe gives X:\dir\data,
    // and the asset paths below sit inside it.
    const std::wstring folder = (slash == std::wstring::npos ? std::wstring(L".") : program.substr(0, slash)) + L"\\data";
    EngineProject project;
    project.dataFolder = folder;
    project.assetsPath = folder + L"\\assets";
    project.icuDataPath = folder + L"\\icudtl.dat";
    project.interfaceLibraryPath = folder + L"\\app.dll";
    project.entryArguments = std::move(entryArguments);
    return project;
}

std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject& project) {
    return std::make_unique<PlainViewController>(width, height, project);
}

unsigned int EngineMonitorDpi(HMONITOR monitor) {
    using GetDpiFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Looked up once per process, from System32 only; if either step fails it stays null and every
    // call answers 96.
    static GetDpiFn getDpi = [] {
        HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        return shcore ? reinterpret_cast<GetDpiFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT dpiX = 96, dpiY = 96;
    // Returns the horizontal value only.
    if (getDpi && SUCCEEDED(getDpi(monitor, 0 /* effective DPI */, &dpiX, &dpiY))) return dpiX;
    return 96;
}

bool DispatchToRunningInstance(HWND window, const wchar_t* commandLine) {
    if (!window || !commandLine) return false;
    // Counts the terminator. For example, 10 characters give 22 bytes; more than 64 KiB is refused
    // before anything is sent.
    const size_t bytes = (wcslen(commandLine) + 1) * sizeof(wchar_t);
    if (bytes > kMaxRequestBytes) return false;
    COPYDATASTRUCT data = {};
    data.dwData = kRequestTag;
    data.cbData = static_cast<DWORD>(bytes);
    data.lpData = const_cast<wchar_t*>(commandLine);
    DWORD_PTR result = 0;
    // SMTO_ABORTIFHUNG with a 5-second timeout: a hung or slow instance counts as a failed
    // hand-over.
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &result))
        return false;
    // True only when the receiver answered TRUE, which means it accepted the request.
    return result == TRUE;
}
