#pragma once
// A plain top-level Win32 window that is created at the monitor's scale, hosts one child content
// window over its whole client area and can end the message loop when it is destroyed.

#include <windows.h>

#include <string>

// Logical units to pixels: each coordinate multiplied by dpi / 96 and truncated.
struct ScaledFrame {
    int x, y, width, height;
};
ScaledFrame ScaleFrame(POINT origin, SIZE size, unsigned int dpi);

class Win32Window {
public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Creates the window (hidden) at origin and size in logical units; false when the window, or
    // for a window without a taskbar button the taskbar-list object, cannot be made, or when
    // OnOpened fails.
    bool Open(const std::wstring& title, POINT origin, SIZE size, bool showOnTaskbar);
    // Destroys the window; the last window object that closes unregisters the class.
    void Close();

    HWND GetHandle() const { return _window; }
    RECT ClientRect() const;
    // Makes `content` the child over the whole client area and gives it the keyboard focus.
    void AttachContent(HWND content);
    // When set, destroying the window posts the quit message (code 0).
    void SetQuitOnClose(bool quitOnClose) { _quitOnClose = quitOnClose; }

    static const wchar_t* WindowClassName() { return L"RUNNER_WIN32_WINDOW"; }
    // Live window objects of this process.
    static int LiveCount() { return _liveCount; }

protected:
    virtual LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool OnOpened() { return true; }
    virtual void OnClosing() {}

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static void EnableNonClientDpiScalingIfPresent(HWND window);
    static bool RegisterWindowClassOnce();
    static bool RemoveTaskbarButton(HWND window);

    static inline int _liveCount = 0;
    static inline bool _classRegistered = false;

    HWND _window = nullptr;
    HWND _content = nullptr;
    bool _quitOnClose = false;
};

// The environment variable that asks for the first window of the process to come to the front.
inline constexpr const wchar_t* kSetForegroundWindowVariable = L"SET_FOREGROUND_WINDOW";
// Reads the variable; when it is exactly "1" it is removed from the environment and true is
// answered (later windows of the process then stay where they are). Other values stay.
bool TakeSetForegroundRequest();
