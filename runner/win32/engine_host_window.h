#pragma once
// The runner's main window: a Win32Window that starts the interface's view controller, registers
// the native plugins and lets the interface see every window message first.

#include "view_controller.h"
#include "win32_window.h"

#include <memory>
#include <vector>

class EngineHostWindow : public Win32Window {
public:
    // Copied messages that arrive before the interface exists are kept, at most this many, each
    // of at most kMaxEarlyMessageBytes.
    static constexpr size_t kMaxEarlyMessages = 16;
    static constexpr DWORD kMaxEarlyMessageBytes = 64 * 1024;

    explicit EngineHostWindow(const EngineProject& project);
    ~EngineHostWindow() override;

protected:
    bool OnOpened() override;
    void OnClosing() override;
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

private:
    // A WM_COPYDATA kept until the interface can be offered it.
    struct EarlyMessage {
        ULONG_PTR tag = 0;
        std::vector<unsigned char> bytes;
    };
    // Offers the kept messages to the interface, in arrival order.
    void DeliverEarlyMessages(HWND window);

    EngineProject _project;
    std::unique_ptr<ViewController> _controller;
    // Set until the interface exists (or failed to start): a later start that hands over its
    // request meanwhile (the window can be found as soon as it is created, and the interface's
    // start may answer messages) must not lose it.
    bool _keepEarlyMessages = true;
    std::vector<EarlyMessage> _earlyMessages;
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
