/*
 * Hosts the runner's top-level Win32 window. It registers the window class once, creates the
 * window scaled to the engine's DPI for the target monitor, and embeds the interface's view as a
 * child that fills the client area. The object pointer travels through CreateWindowW's creation
 * parameter to WM_NCCREATE and is stored in GWLP_USERDATA; after that, messages reach
 * HandleMessage. Open calls OnOpened last and Close calls OnClosing first, and the class is
 * unregistered when the last live object closes.
 */
#include "win32_window.h"

#include "view_controller.h"

#include <shobjidl.h>

#include <cwchar>

namespace {
constexpr unsigned int kBaseDpi = 96;
constexpr int kIconResource = 101;
}  // namespace

ScaledFrame ScaleFrame(POINT origin, SIZE size, unsigned int dpi) {
    const double scale = static_cast<double>(dpi) / kBaseDpi;
    // Truncates toward zero: at 120 DPI the scale is 1.25, so 10 becomes 12 (12.5 truncated) and
    // 800 becomes 1000.
    auto scaled = [scale](long value) { return static_cast<int>(value * scale); };
    return {scaled(origin.x), scaled(origin.y), scaled(size.cx), scaled(size.cy)};
}

bool TakeSetForegroundRequest() {
    wchar_t value[4] = {};
    const DWORD length = GetEnvironmentVariableW(kSetForegroundWindowVariable, value, 4);
    // With a buffer of 4, a longer value returns its required size instead, so only exactly "1"
    // passes.
    if (length != 1 || value[0] != L'1') return false;
    // The request is consumed, so only the first window created after it was set comes to the
    // foreground.
    SetEnvironmentVariableW(kSetForegroundWindowVariable, nullptr);
    return true;
}

Win32Window::Win32Window() { ++_liveCount; }

Win32Window::~Win32Window() {
    // The count is lowered before Close, so when the last object is destroyed its Close sees zero
    // and unregisters the class.
    --_liveCount;
    Close();
}

bool Win32Window::RegisterWindowClassOnce() {
    if (_classRegistered) return true;
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResource));
    windowClass.lpszClassName = WindowClassName();
    if (!RegisterClassW(&windowClass)) return false;
    _classRegistered = true;
    return true;
}

bool Win32Window::RemoveTaskbarButton(HWND window) {
    ITaskbarList* taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList,
                                reinterpret_cast<void**>(&taskbar))))
        return false;
    // HrInit must succeed before DeleteTab is used on the taskbar list.
    const bool ok = SUCCEEDED(taskbar->HrInit()) && SUCCEEDED(taskbar->DeleteTab(window));
    taskbar->Release();
    return ok;
}

bool Win32Window::Open(const std::wstring& title, POINT origin, SIZE size, bool showOnTaskbar) {
    // Opening again first closes any window this object already holds.
    Close();
    if (!RegisterWindowClassOnce()) return false;
    const HMONITOR monitor = MonitorFromPoint(origin, MONITOR_DEFAULTTONEAREST);
    const ScaledFrame frame = ScaleFrame(origin, size, EngineMonitorDpi(monitor));
    // Passing this as the creation parameter lets WM_NCCREATE bind the window to this object;
    // _window is set there, not from this return value.
    HWND window = CreateWindowW(WindowClassName(), title.c_str(), WS_OVERLAPPEDWINDOW, frame.x, frame.y, frame.width,
                                frame.height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window) return false;
    if (!showOnTaskbar && !RemoveTaskbarButton(window)) return false;
    return OnOpened();
}

void Win32Window::Close() {
    OnClosing();
    if (_window) {
        HWND window = _window;
        _window = nullptr;
        // Clearing the pointer first means the WM_DESTROY from DestroyWindow goes to
        // DefWindowProc, not back into HandleMessage and Close.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    if (_liveCount == 0 && _classRegistered) {
        UnregisterClassW(WindowClassName(), GetModuleHandleW(nullptr));
        _classRegistered = false;
    }
}

RECT Win32Window::ClientRect() const {
    RECT rect = {};
    GetClientRect(_window, &rect);
    return rect;
}

void Win32Window::AttachContent(HWND content) {
    _content = content;
    // A view made as a hidden pop-up becomes a visible child.
    const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
    // WS_POPUP is removed before SetParent, because a child window must carry WS_CHILD.
    SetWindowLongPtrW(content, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD | WS_VISIBLE);
    SetParent(content, _window);
    const RECT frame = ClientRect();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

void Win32Window::EnableNonClientDpiScalingIfPresent(HWND window) {
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (!user32) return;
    using EnableFn = BOOL(WINAPI*)(HWND);
    // The function is looked up at run time, so the program still runs where user32 does not
    // export it.
    auto enable = reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable) enable(window);
}

LRESULT CALLBACK Win32Window::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Non-client DPI scaling has to be enabled during WM_NCCREATE to take effect.
        EnableNonClientDpiScalingIfPresent(window);
        if (self) self->_window = window;
        if (TakeSetForegroundRequest()) SetForegroundWindow(window);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // Messages sent before WM_NCCREATE, or after Close cleared the pointer, have no object and go
    // to DefWindowProc.
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->HandleMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_DESTROY:
        // This runs when the system destroys the window rather than Close; _window is cleared
        // first so Close does not destroy it a second time.
        _window = nullptr;
        Close();
        if (_quitOnClose) PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        // The rectangle suggested by the system for the new DPI is adopted as it is.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        // Keeps the view filling the client area whenever the frame is resized.
        if (_content) {
            const RECT frame = ClientRect();
            MoveWindow(_content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Activation hands keyboard focus back to the view.
        if (_content) SetFocus(_content);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}
