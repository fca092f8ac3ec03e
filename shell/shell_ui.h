// Settings file and window options, Explorer entry, command line and drops, clipboard,
// Help menu and About box.
#pragma once

#include "app/app_state.h"  // windows.h first: shellapi.h needs its types

#include <shellapi.h>

void loadSettings(AppState* app);
void saveSettings(AppState* app);
void toggleAlwaysOnTop(AppState* app);
void toggleUpperCase(AppState* app);
void recaseField(HWND field, bool upperCase);

void detectExplorerIntegration(AppState* app);
void toggleExplorerIntegration(AppState* app);

void handleCommandLine(AppState* app);
void handleDroppedFiles(AppState* app, HDROP drop);

void copyReport(AppState* app);

// Help menu items 40001 and 40002, and 40003 (the modal About box).
void openOnlineHelp(AppState* app);
void openHomePage(AppState* app);
void showAboutBox(AppState* app);
INT_PTR CALLBACK aboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK linkLabelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Test seams, set to the real calls by default: where the raw command line and the
// executable's path come from, and how an address is handed to the shell.
using CommandLineSource = const wchar_t* (*)();
using ModuleFileNameSource = DWORD (*)(wchar_t* buffer, DWORD size);
using ShellOpenFunction = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                              LPCWSTR folder, INT show);
extern CommandLineSource g_commandLineSource;         // GetCommandLineW
extern ModuleFileNameSource g_moduleFileNameSource;   // GetModuleFileNameW of the process
extern ShellOpenFunction g_shellOpen;                 // ShellExecuteW
