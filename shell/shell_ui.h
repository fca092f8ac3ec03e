// Settings file and window options, Explorer entry, command line and drops, clipboard,
// Help menu and About box; the executable's own path.
#pragma once

#include "app/app_state.h"  // windows.h first: shellapi.h needs its types

#include <shellapi.h>

#include <optional>
#include <string>

void loadSettings(AppState* app);
void saveSettings(AppState* app);
void toggleAlwaysOnTop(AppState* app);
void toggleUpperCase(AppState* app);

void detectExplorerIntegration(AppState* app);
void toggleExplorerIntegration(AppState* app);

void handleCommandLine(AppState* app);
void handleDroppedFiles(AppState* app, HDROP drop);

void copyReport(AppState* app);

// Help menu items 40001 and 40002, and 40003 (the modal About box).
void openOnlineHelp(AppState* app);
void openHomePage(AppState* app);
void showAboutBox(AppState* app);

// The running executable's full path, or nothing when it cannot be had whole: a path that
// fills the 1024-unit buffer may be cut short and gives nothing.
std::optional<std::wstring> executablePath();

// Test seams, set to the real calls by default: where the raw command line and the
// executable's path come from, how an address is handed to the shell, and the creation of the
// "*\shell" key in each place of the Explorer entry (the first step of adding it there).
using CommandLineSource = const wchar_t* (*)();
using ModuleFileNameSource = DWORD (*)(wchar_t* buffer, DWORD size);
using ShellOpenFunction = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                              LPCWSTR folder, INT show);
using RegCreateKeyFunction = LONG(WINAPI*)(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                           DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                           PHKEY result, LPDWORD disposition);
extern CommandLineSource g_commandLineSource;         // GetCommandLineW
extern ModuleFileNameSource g_moduleFileNameSource;   // GetModuleFileNameW of the process
extern ShellOpenFunction g_shellOpen;                 // ShellExecuteW
extern RegCreateKeyFunction g_createShellKey;         // RegCreateKeyExW
