#pragma once
// The runner's main window: a Win32Window that starts the interface's view controller, registers
// the native plugins and lets the interface see every window message first.

#include "view_controller.h"
#include "win32_window.h"

#include <memory>

class EngineHostWindow : public Win32Window {
public:
    explicit EngineHostWindow(const EngineProject& project);
    ~EngineHostWindow() override;

protected:
    bool OnOpened() override;
    void OnClosing() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    EngineProject _project;
    std::unique_ptr<ViewController> _controller;
};

// The native plugins, registered on the main engine in this order.
inline constexpr PluginKind kMainEnginePlugins[] = {
    PluginKind::fileDropTarget, PluginKind::multiWindow, PluginKind::fileSelector, PluginKind::mouseCursors,
    PluginKind::gpuTexture,     PluginKind::displays,    PluginKind::rgbaTexture,  PluginKind::appLinks,
    PluginKind::urlLauncher,    PluginKind::windowManager, PluginKind::screenRetriever,
};

void RegisterPluginLibraries(ViewController& controller);
// A new sub-window's engine gets only the two texture plugins, the RGBA one first.
void OnSubWindowCreated(ViewController& controller);
