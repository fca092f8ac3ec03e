// The shell features' test seams, each set to the real call unless a test replaces it.
// Included by the files of shell/ that make these calls, by the tests and by the benchmark.
#pragma once

#include <windows.h>

#include <shellapi.h>

using CommandLineSource = const wchar_t* (*)();
using ModuleFileNameSource = DWORD (*)(wchar_t* buffer, DWORD size);
using ShellOpenFunction = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                              LPCWSTR folder, INT show);
using RegCreateKeyFunction = LONG(WINAPI*)(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                           DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                           PHKEY result, LPDWORD disposition);

// GetCommandLineW, and GetModuleFileNameW of the process.
const wchar_t* processCommandLine();
DWORD processModuleFileName(wchar_t* buffer, DWORD size);

struct ShellSeams {
    // Where the raw command line and the executable's path come from.
    CommandLineSource commandLineSource = processCommandLine;
    ModuleFileNameSource moduleFileNameSource = processModuleFileName;
    // How an address is handed to the shell.
    ShellOpenFunction shellOpen = ShellExecuteW;
    // The creation of the "*\shell" key in each place of the Explorer entry (the first step
    // of adding it there).
    RegCreateKeyFunction createShellKey = RegCreateKeyExW;
};
extern ShellSeams g_shellSeams;
