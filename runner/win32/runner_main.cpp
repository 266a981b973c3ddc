// The Windows program "Pallisant Remote": binds the core library, asks it for the interface's
// arguments, keeps one instance per application name, prepares the console and COM, and hosts the
// interface in its main window until the message loop ends.

#include "core_library.h"
#include "engine_host_window.h"
#include "runner_utils.h"
#include "single_instance.h"

#include <objbase.h>

#include <cstdio>
#include <memory>

namespace {

int Fail(const char* message) {
    std::printf("%s\n", message);
    std::fflush(stdout);
    return 1;
}

// Shows the running window, or hands it this process's command line when there are arguments.
void HandOver(HWND running, const std::vector<std::string>& runnerArgs) {
    if (runnerArgs.empty()) {
        ShowWindow(running, SW_NORMAL);
        SetForegroundWindow(running);
        return;
    }
    if (!DispatchToRunningInstance(running, GetCommandLineW())) Fail("Failed to hand the request to the running instance.");
}

}  // namespace

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    // Before any library is loaded, by the runner or by anything it loads.
    NarrowDllSearch();
    CoreExports core;
    if (const CoreLoadError error = LoadCore(core); error != CoreLoadError::none) return Fail(CoreLoadMessage(error));

    std::vector<std::string> runnerArgs = CommandLineArgsUtf8().value_or(std::vector<std::string>{});
    const std::optional<std::vector<std::string>> coreArgs = TakeCoreArgs(core.mainArgs, core.freeArgs);
    if (!coreArgs) return 0;
    const std::wstring appName = CoreAppName(core.appName);

    if (HWND running = FindRunningInstance(appName); running && !AllowsSecondInstance(runnerArgs)) {
        HandOver(running, runnerArgs);
        return 1;
    }

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const WindowKind kind = WindowKindOf(runnerArgs);
    std::vector<std::string> entryArgs = runnerArgs;
    entryArgs.insert(entryArgs.end(), coreArgs->begin(), coreArgs->end());
    auto window = std::make_unique<EngineHostWindow>(EngineProject::FromDataFolder(std::move(entryArgs)));
    if (!window->Open(WindowTitleFor(appName, kind), POINT{10, 10}, SIZE{800, 600}, ShowsOnTaskbar(kind))) {
        window.reset();
        CoUninitialize();
        return 1;
    }
    window->SetQuitOnClose(true);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    window.reset();
    return 0;
}
