/*
 * Converts between Windows wide strings and UTF-8, splits command lines into UTF-8 arguments
 * without the program path, and opens a console for a debugged process. The splitting functions
 * build on WideToUtf8.
 */
#include "runner_utils.h"

#include <shellapi.h>

#include <cstdio>
#include <iostream>

std::string WideToUtf8(const wchar_t* wide) {
    if (!wide) return std::string();
    // With -1 the length counts the terminator; WC_ERR_INVALID_CHARS refuses unpaired surrogates.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, nullptr, 0, nullptr, nullptr);
    // 0 means failure and 1 is only the terminator; both give an empty string.
    if (size <= 1) return std::string();
    std::string utf8(static_cast<size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, utf8.data(), size, nullptr, nullptr) != size)
        return std::string();
    // Drops the terminator that the length of -1 counted; for example, L"ab" gives a size of 3 and
    // the text "ab".
    utf8.resize(static_cast<size_t>(size) - 1);
    return utf8;
}

std::optional<std::vector<std::string>> SplitCommandLineUtf8(const wchar_t* commandLine) {
    if (!commandLine) return std::nullopt;
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv) return std::nullopt;
    std::vector<std::string> args;
    // Starts at 1 to skip the program path; an argument that fails to convert becomes an empty
    // string.
    for (int i = 1; i < argc; ++i) args.push_back(WideToUtf8(argv[i]));
    // The CommandLineToArgvW array is released with LocalFree.
    LocalFree(argv);
    return args;
}

std::optional<std::vector<std::string>> CommandLineArgsUtf8() { return SplitCommandLineUtf8(GetCommandLineW()); }

void OpenDebugConsole() {
    // Fails when the process already has a console, and then nothing is redirected.
    if (!AllocConsole()) return;
    FILE* reopened = nullptr;
    freopen_s(&reopened, "CONOUT$", "w", stdout);
    freopen_s(&reopened, "CONOUT$", "w", stderr);
    // Resynchronizes the C++ streams with the reopened C streams.
    std::ios::sync_with_stdio();
}
