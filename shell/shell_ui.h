// Settings file and window options, Explorer entry, command line and drops, clipboard,
// Help menu and About box; the file helpers that they and the checksum save share.
#pragma once

#include "app/app_state.h"  // windows.h first: shellapi.h needs its types

#include <shellapi.h>

#include <optional>
#include <string>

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

// The running executable's full path, or nothing when it cannot be had whole: a path that
// fills the 1024-unit buffer may be cut short and gives nothing.
std::optional<std::wstring> executablePath();

// Writes size bytes as the whole content of target: into a new temporary file beside it
// (target, then a full stop and three hex digits), flushed and closed, then moved over target
// in one step. A move refused as by a short-lived open of another program (sharing or lock
// violation, access denied to a file) is tried again, up to kWholeFileMoveTries times over
// about a second. On failure the temporary file is removed and an earlier target stays as it
// was. write is WriteFile, or a test's stand-in.
enum class WholeFileResult { Written, CannotCreate, CannotWrite };
constexpr int kWholeFileMoveTries = 10;
using WriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                                        LPOVERLAPPED overlapped);
WholeFileResult writeWholeFile(const std::wstring& target, const void* bytes, DWORD size,
                               WriteFileFunction write = WriteFile);

// Test seams, set to the real calls by default: where the raw command line and the
// executable's path come from, how an address is handed to the shell, the move of a file
// written whole over its target, and the creation of the "*\shell" key in each place of the
// Explorer entry (the first step of adding it there).
using CommandLineSource = const wchar_t* (*)();
using ModuleFileNameSource = DWORD (*)(wchar_t* buffer, DWORD size);
using ShellOpenFunction = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                              LPCWSTR folder, INT show);
using MoveFileFunction = BOOL(WINAPI*)(LPCWSTR existing, LPCWSTR newName, DWORD flags);
using RegCreateKeyFunction = LONG(WINAPI*)(HKEY parent, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                                           DWORD options, REGSAM access, LPSECURITY_ATTRIBUTES security,
                                           PHKEY result, LPDWORD disposition);
extern CommandLineSource g_commandLineSource;         // GetCommandLineW
extern ModuleFileNameSource g_moduleFileNameSource;   // GetModuleFileNameW of the process
extern ShellOpenFunction g_shellOpen;                 // ShellExecuteW
extern MoveFileFunction g_moveFile;                   // MoveFileExW
extern RegCreateKeyFunction g_createShellKey;         // RegCreateKeyExW
