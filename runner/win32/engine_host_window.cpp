#include "engine_host_window.h"

EngineHostWindow::EngineHostWindow(const EngineProject& project) : _project(project) {}

EngineHostWindow::~EngineHostWindow() { _controller.reset(); }

void RegisterPluginLibraries(ViewController& controller) {
    for (PluginKind kind : kMainEnginePlugins) controller.RegisterPlugin(kind);
}

void OnSubWindowCreated(ViewController& controller) {
    controller.RegisterPlugin(PluginKind::rgbaTexture);
    controller.RegisterPlugin(PluginKind::gpuTexture);
}

bool EngineHostWindow::OnOpened() {
    if (!Win32Window::OnOpened()) return false;
    const RECT frame = ClientRect();
    _controller = CreateViewController(frame.right - frame.left, frame.bottom - frame.top, _project);
    if (!_controller || !_controller->HasEngine() || !_controller->ViewWindow()) return false;
    RegisterPluginLibraries(*_controller);
    _controller->SetSubWindowCreatedCallback(OnSubWindowCreated);
    AttachContent(_controller->ViewWindow());
    return true;
}

void EngineHostWindow::OnClosing() {
    std::unique_ptr<ViewController> controller = std::move(_controller);
    controller.reset();
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (_controller) {
        if (std::optional<LRESULT> result = _controller->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    if (message == WM_FONTCHANGE && _controller) _controller->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
