// The start-up's test seam, set to the real call unless a test replaces it. Included by
// app/startup_win.cpp and by the tests.
#pragma once

#include <windows.h>

using KernelFunctionLookup = FARPROC(WINAPI*)(const char* name);

// GetProcAddress on kernel32.
FARPROC WINAPI lookUpInKernel32(const char* name);

// Constant-initialised: narrowDllSearch reads it before the C runtime starts.
struct AppSeams {
    // How narrowDllSearch finds a function of kernel32.
    KernelFunctionLookup lookUpKernelFunction = lookUpInKernel32;
};
extern AppSeams g_appSeams;
