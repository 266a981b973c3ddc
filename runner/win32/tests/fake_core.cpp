// A stand-in libkestrine.dll for the runner's tests under wine. Built in four forms: with every
// export, and without kestrine_core_main_args, free_c_args or get_kestrine_app_name
// (FAKE_CORE_WITHOUT_...). Its answers come from the environment:
//   FAKE_CORE_ARGS       the argument list, items separated by a line feed; "<null>" answers NULL;
//                        unset answers an empty list
//   FAKE_CORE_APP_NAME   the application name (UTF-8) written into the buffer; unset: nothing
//                        is written and get_kestrine_app_name answers 1
//   FAKE_CORE_APP_NAME_RESULT  what get_kestrine_app_name answers when a name is set (default 0)
//   FAKE_CORE_LOG        a file that gets one line per free_c_args call: "free <count> <same|other>"
//   FAKE_CORE_LOAD       a library name that kestrine_core_main_args loads by its bare name, as a
//                        library of the system may; the log gets "load <name> loaded|refused"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __declspec(dllexport)

namespace {

char** g_handedOut = nullptr;
int32_t g_handedOutCount = 0;

std::string EnvUtf8(const wchar_t* name, bool* present = nullptr) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (present) *present = size > 0;
    if (size == 0) return std::string();
    std::wstring wide(size, L'\0');
    wide.resize(GetEnvironmentVariableW(name, wide.data(), size));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

[[maybe_unused]] void Log(const std::string& line) {
    const DWORD size = GetEnvironmentVariableW(L"FAKE_CORE_LOG", nullptr, 0);
    if (size == 0) return;
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"FAKE_CORE_LOG", path.data(), size));
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

}  // namespace

#ifndef FAKE_CORE_WITHOUT_MAIN_ARGS
FAKE_EXPORT char** kestrine_core_main_args(int32_t* count) {
    bool loadAsked = false;
    const std::string load = EnvUtf8(L"FAKE_CORE_LOAD", &loadAsked);
    if (loadAsked) {
        const std::wstring name(load.begin(), load.end());  // ASCII names only
        HMODULE module = LoadLibraryW(name.c_str());
        Log("load " + load + (module ? " loaded" : " refused"));
        if (module) FreeLibrary(module);
    }
    bool present = false;
    const std::string listed = EnvUtf8(L"FAKE_CORE_ARGS", &present);
    if (listed == "<null>") return nullptr;
    std::vector<std::string> items;
    if (present) {
        size_t from = 0;
        for (;;) {
            const size_t at = listed.find('\n', from);
            items.push_back(listed.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
    }
    auto** list = static_cast<char**>(std::calloc(items.size() + 1, sizeof(char*)));
    for (size_t i = 0; i < items.size(); ++i) {
        list[i] = static_cast<char*>(std::malloc(items[i].size() + 1));
        std::memcpy(list[i], items[i].c_str(), items[i].size() + 1);
    }
    g_handedOut = list;
    g_handedOutCount = static_cast<int32_t>(items.size());
    *count = g_handedOutCount;
    return list;
}
#endif

#ifndef FAKE_CORE_WITHOUT_FREE_ARGS
FAKE_EXPORT void free_c_args(char** args, int32_t count) {
    const bool same = args == g_handedOut && count == g_handedOutCount;
    std::string line = "free ";
    line += std::to_string(count);
    line += same ? " same" : " other";
    Log(line);
    if (!same || !args) return;
    for (int32_t i = 0; i < count; ++i) {
        // Scribbled over before it is freed: a runner that kept the pointers would show garbage.
        std::memset(args[i], '#', std::strlen(args[i]));
        std::free(args[i]);
    }
    std::free(args);
    g_handedOut = nullptr;
}
#endif

#ifndef FAKE_CORE_WITHOUT_APP_NAME
FAKE_EXPORT int32_t get_kestrine_app_name(uint16_t* buffer, int32_t capacity) {
    bool present = false;
    const std::string name = EnvUtf8(L"FAKE_CORE_APP_NAME", &present);
    if (present && buffer && capacity > 0) {
        std::vector<wchar_t> wide(static_cast<size_t>(capacity), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, name.c_str(), static_cast<int>(name.size()), wide.data(), capacity - 1);
        std::memcpy(buffer, wide.data(), static_cast<size_t>(capacity) * sizeof(uint16_t));
    }
    if (!present) return 1;
    const std::string result = EnvUtf8(L"FAKE_CORE_APP_NAME_RESULT");
    return result.empty() ? 0 : std::atoi(result.c_str());
}
#endif
