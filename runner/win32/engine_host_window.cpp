/*
 * Runs the main window's life: OnOpened builds the view controller at the client area's size,
 * registers the plugins, attaches the view and replays the WM_COPYDATA messages that HandleMessage
 * kept while no controller existed. OnClosing drops the controller and resumes keeping messages.
 * While a controller exists, it sees every message first and Win32Window handles the rest.
 */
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
    // Cleared before the check, so a failed start also stops keeping messages; the ones already
    // kept are dropped.
    _keepEarlyMessages = false;
    if (!_controller || !_controller->HasEngine() || !_controller->ViewWindow()) {
        _earlyMessages.clear();
        return false;
    }
    RegisterPluginLibraries(*_controller);
    _controller->SetSubWindowCreatedCallback(OnSubWindowCreated);
    AttachContent(_controller->ViewWindow());
    DeliverEarlyMessages(GetHandle());
    return true;
}

void EngineHostWindow::DeliverEarlyMessages(HWND window) {
    // Moved out and then cleared, so the member is certainly empty while the loop works on its own
    // copy.
    std::vector<EarlyMessage> early = std::move(_earlyMessages);
    _earlyMessages.clear();
    for (EarlyMessage& message : early) {
        // Stops if an earlier delivery led to the controller being released.
        if (!_controller) return;
        COPYDATASTRUCT data = {};
        data.dwData = message.tag;
        data.cbData = static_cast<DWORD>(message.bytes.size());
        // An empty payload goes out as a null pointer with size zero.
        data.lpData = message.bytes.empty() ? nullptr : message.bytes.data();
        _controller->HandleTopLevelWindowProc(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
}

void EngineHostWindow::OnClosing() {
    // Back to the state before an interface existed (Open closes first, then makes the window).
    _keepEarlyMessages = true;
    _earlyMessages.clear();
    // Moved to a local first, so _controller is already null while the controller is destroyed;
    // any WM_COPYDATA that arrives meanwhile is kept instead.
    std::unique_ptr<ViewController> controller = std::move(_controller);
    controller.reset();
}

LRESULT EngineHostWindow::HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!_controller && _keepEarlyMessages && message == WM_COPYDATA) {
        // Kept for the interface: its sender is told it was taken. The interface checks it
        // when it is offered, as it checks one that arrives later.
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
        // Refused, with FALSE to the sender, when the data is missing, larger than 64 KiB, has a
        // size but no pointer, or 16 messages are already kept.
        if (!data || data->cbData > kMaxEarlyMessageBytes || (data->cbData && !data->lpData) ||
            _earlyMessages.size() >= kMaxEarlyMessages)
            return FALSE;
        const auto* bytes = static_cast<const unsigned char*>(data->lpData);
        _earlyMessages.push_back(EarlyMessage{data->dwData, std::vector<unsigned char>(bytes, bytes + data->cbData)});
        return TRUE;
    }
    if (_controller) {
        if (std::optional<LRESULT> result = _controller->HandleTopLevelWindowProc(window, message, wparam, lparam))
            return *result;
    }
    // Reached only when the controller gave no result.
    if (message == WM_FONTCHANGE && _controller) _controller->ReloadSystemFonts();
    return Win32Window::HandleMessage(window, message, wparam, lparam);
}
