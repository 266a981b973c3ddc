#pragma once
// The runner's link to the core library libkestrine.dll: loading it from the program's folder or
// System32 only, binding the three exports the runner uses, taking the core's argument list and
// reading the application name.

#include <windows.h>

#include "kestrine_abi.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr const wchar_t* kCoreLibraryName = L"libkestrine.dll";
inline constexpr const wchar_t* kDefaultAppName = L"Pallisant Remote";
inline constexpr int kAppNameCapacity = 512;

enum class CoreLoadError { none, library, mainArgs, freeArgs };

// The line the runner prints for a failed load (empty for none).
const char* CoreLoadMessage(CoreLoadError error);

struct CoreExports {
    HMODULE module = nullptr;  // stays loaded for the life of the process
    kestrine_core_main_args_fn mainArgs = nullptr;
    kestrine_free_c_args_fn freeArgs = nullptr;
    kestrine_get_app_name_fn appName = nullptr;  // optional
};

// Narrows the whole process's library search to the program's folder, System32 and folders
// added on purpose: from then on no library (the core's, or one a system library loads by a bare
// name) is looked for in the working folder or on the PATH. Called first thing at start; false
// when the system could not narrow it (the working folder is then at least left out).
bool NarrowDllSearch();

// Loads the core by name, searching only the program's folder and System32, so that a library
// of the same name planted in the working folder or on the PATH is never loaded.
CoreLoadError LoadCore(CoreExports& core);

// Asks the core for its argument list: none when it answers null (the process has nothing more
// to do). Every string is copied before the list goes back to the core through freeArgs, with the
// same list and count.
std::optional<std::vector<std::string>> TakeCoreArgs(kestrine_core_main_args_fn mainArgs,
                                                     kestrine_free_c_args_fn freeArgs);

// The application name: the core's answer when it has the export and answers 0, the text up to
// the first NUL within the buffer; otherwise "Pallisant Remote".
std::wstring CoreAppName(kestrine_get_app_name_fn appName);
