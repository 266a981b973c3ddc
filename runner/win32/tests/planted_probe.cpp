// A library that does nothing, for the runner's tests: planted in the working folder or put
// beside the program, it shows where a library loaded by its bare name is looked for.
#include <windows.h>

extern "C" __declspec(dllexport) int planted_probe() { return 1; }
