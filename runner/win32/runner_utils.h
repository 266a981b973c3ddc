#pragma once
// Start-up helpers of the runner: the process's command line as UTF-8 arguments and the debug
// console.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The UTF-8 form of a wide string. A null input gives the empty text; a string that is not valid
// UTF-16 (an unpaired surrogate, for example) is refused and also gives the empty text.
std::string WideToUtf8(const wchar_t* wide);

// The arguments of a command line without the first one (the program path), each as UTF-8.
// None when the command line cannot be split.
std::optional<std::vector<std::string>> SplitCommandLineUtf8(const wchar_t* commandLine);

// The arguments of this process (without the program path), each as UTF-8.
std::optional<std::vector<std::string>> CommandLineArgsUtf8();

// Creates a console for the process and points standard output and standard error at it.
void OpenDebugConsole();
