#pragma once
// The one interface through which the runner starts and hosts the user interface. A build fills
// it with one implementation: the cross-build here with a plain Win32 view
// (plain_view_controller.cpp); a Windows build with Qt with the Qt entry (see docs/runner.md).

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the interface is started from: the data folder beside the program (the interface's asset
// folder, the language-data file and the interface library) and the entry arguments.
struct EngineProject {
    std::wstring dataFolder;
    std::wstring assetsPath;
    std::wstring icuDataPath;
    std::wstring interfaceLibraryPath;
    std::vector<std::string> entryArguments;  // UTF-8, runner arguments then the core's

    // The project of the "data" folder beside the running program.
    static EngineProject FromDataFolder(std::vector<std::string> entryArguments);
};

// The native plugins that the runner registers, in their registration order.
enum class PluginKind {
    fileDropTarget,
    multiWindow,  // sub-window creation, control and cross-window messaging (supplies the sub-window hook)
    fileSelector,
    mouseCursors,
    gpuTexture,
    displays,  // display enumeration and cursor position
    rgbaTexture,
    appLinks,  // incoming app links; also receives a second instance's command line
    urlLauncher,
    windowManager,  // main-window control and window events
    screenRetriever,  // screen list and window geometry
};

class ViewController {
public:
    virtual ~ViewController() = default;

    // False when the interface could not be started.
    virtual bool HasEngine() const = 0;
    // The interface's view, a window that the host makes its child; null when none was made.
    virtual HWND ViewWindow() const = 0;
    // Offered every message of the top-level window first; a value when the interface handled it.
    virtual std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void ReloadSystemFonts() = 0;
    // Registers one native plugin on this controller's engine (its registrar and the plugin's
    // registration export).
    virtual void RegisterPlugin(PluginKind kind) = 0;
    // The multi-window plugin calls this for every sub-window it creates.
    virtual void SetSubWindowCreatedCallback(std::function<void(ViewController&)> callback) = 0;
};

// Starts the interface from the project, its view at width x height pixels.
std::unique_ptr<ViewController> CreateViewController(int width, int height, const EngineProject& project);

// The DPI that the interface's engine reports for a monitor.
unsigned int EngineMonitorDpi(HMONITOR monitor);

// The app-link plugin's hand-over: passes a command line to the running main window, where the
// interface receives it as an incoming request. False when the window did not take it.
bool DispatchToRunningInstance(HWND window, const wchar_t* commandLine);
