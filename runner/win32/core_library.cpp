/*
 * Loads the core library and binds its exports into a CoreExports, turning the first failure into
 * a CoreLoadError that CoreLoadMessage turns into text. The order of calls matters:
 * NarrowDllSearch runs before any load, then LoadCore. TakeCoreArgs and CoreAppName then work only
 * through the function pointers LoadCore bound.
 */
#include "core_library.h"

#include <cwchar>

const char* CoreLoadMessage(CoreLoadError error) {
    switch (error) {
    case CoreLoadError::library: return "Failed to load libkestrine.dll.";
    case CoreLoadError::mainArgs: return "Failed to get kestrine_core_main.";
    case CoreLoadError::freeArgs: return "Failed to get free_c_args.";
    case CoreLoadError::none: break;
    }
    // none yields the empty string.
    return "";
}

bool NarrowDllSearch() {
    if (SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) return true;
    // When the default directories cannot be set, an empty string removes the current folder from
    // the search order; the false result says the narrowing is only partial.
    SetDllDirectoryW(L"");
    return false;
}

CoreLoadError LoadCore(CoreExports& core) {
    // Reset first, so that after an early return every field not yet reached is null rather than
    // left over.
    core = CoreExports{};
    // The search flags also apply to the libraries the core itself depends on.
    core.module = LoadLibraryExW(kCoreLibraryName, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!core.module) return CoreLoadError::library;
    core.mainArgs = reinterpret_cast<kestrine_core_main_args_fn>(
        reinterpret_cast<void*>(GetProcAddress(core.module, "kestrine_core_main_args")));
    if (!core.mainArgs) return CoreLoadError::mainArgs;
    core.freeArgs = reinterpret_cast<kestrine_free_c_args_fn>(reinterpret_cast<void*>(GetProcAddress(core.module, "free_c_args")));
    if (!core.freeArgs) return CoreLoadError::freeArgs;
    // Not checked: a missing export leaves appName null, which CoreAppName answers with the
    // default name.
    core.appName = reinterpret_cast<kestrine_get_app_name_fn>(
        reinterpret_cast<void*>(GetProcAddress(core.module, "get_kestrine_app_name")));
    return CoreLoadError::none;
}

std::optional<std::vector<std::string>> TakeCoreArgs(kestrine_core_main_args_fn mainArgs, kestrine_free_c_args_fn freeArgs) {
    int32_t count = 0;
    char** list = mainArgs(&count);
    if (!list) return std::nullopt;
    std::vector<std::string> args;
    // A null entry becomes an empty string, so the vector keeps exactly count entries; a count of
    // zero or less gives an empty vector.
    for (int32_t i = 0; i < count; ++i) args.emplace_back(list[i] ? list[i] : "");
    freeArgs(list, count);
    return args;
}

std::wstring CoreAppName(kestrine_get_app_name_fn appName) {
    if (!appName) return kDefaultAppName;
    // One more element than the core is told, always zero: a name that fills the buffer without
    // a terminator still ends inside it.
    uint16_t buffer[kAppNameCapacity + 1] = {};
    // Any nonzero answer counts as failure.
    if (appName(buffer, kAppNameCapacity) != 0) return kDefaultAppName;
    const wchar_t* text = reinterpret_cast<const wchar_t*>(buffer);
    // wchar_t is 16 bits on Windows, matching the buffer. For example, "Abc" followed by NULs
    // gives length 3, and 512 non-NUL units give 512.
    return std::wstring(text, wcsnlen(text, kAppNameCapacity));
}
