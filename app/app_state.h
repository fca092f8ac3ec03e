// The one application record, shared by every part of the program and by the job thread.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shobjidl.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "digest/hash_algorithm.h"

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Window, menu and tooltip
    HWND mainWindow;
    HINSTANCE instance;
    HICON appIcon;
    HMENU mainMenu;
    HWND tooltipWindow;
    HWND progressBar;

    // Job
    HANDLE workerThread;
    std::atomic<bool> stopRequested;
    std::atomic<bool> jobRunning;

    // Status lines
    HFONT statusFont;
    HWND fileStatusLabel;
    HWND textStatusLabel;
    COLORREF fileStatusColor;
    COLORREF textStatusColor;
    UINT_PTR fileStatusTimer;
    UINT_PTR textStatusTimer;
    int16_t fileStatusTicks;
    int16_t textStatusTicks;

    // Digest groups: SHA-1, MD5, CRC32
    HWND sha1ExpectedEdit;
    bool sha1ExpectedInvalid = false;
    HWND sha1VerifyLabel;
    HWND sha1ResultEdit;
    HWND sha1TextResultEdit;
    std::atomic<bool> sha1Mismatch;

    HWND md5ExpectedEdit;
    bool md5ExpectedInvalid = false;
    HWND md5VerifyLabel;
    HWND md5ResultEdit;
    HWND md5TextResultEdit;
    std::atomic<bool> md5Mismatch;

    HWND crc32ExpectedEdit;
    bool crc32ExpectedInvalid = false;
    HWND crc32VerifyLabel;
    HWND crc32ResultEdit;
    HWND crc32TextResultEdit;
    std::atomic<bool> crc32Mismatch;

    // Pages and inputs
    HWND tabControl;
    HWND filePage;   // page 0; pageWindow finds a page by number
    HWND textPage;   // page 1
    int16_t currentPage = 0;
    int16_t jobPage = 0;
    HWND filePathEdit;
    wchar_t* inputPath;          // owned; guarded by inputPathLock
    uint16_t inputPathLength;    // units, terminator included
    HWND textEdit;
    HWND textLengthEdit;

    // Command-line requests
    bool autoCalculate;
    bool cmdLineDigests;
    uint8_t cmdLineCrc32;
    uint8_t cmdLineMd5;
    uint8_t cmdLineSha1;
    bool saveAfterJob;
    bool exitAfterJob;

    // About box links
    HWND aboutWebLink;
    HWND aboutMailLink;
    WNDPROC aboutWebLinkProc;
    WNDPROC aboutMailLinkProc;

    // Taskbar and tooltips
    bool isWin7OrLater;
    UINT taskbarButtonCreatedMsg;
    ITaskbarList3* taskbarList;
    UINT toolInfoSize;

    // Kept by this program beyond the record above:
    // workerActive is set before the worker thread is created and cleared by the worker past
    // its follow-ups, so neither a second Calculate nor a follow-up save can overlap a run.
    std::atomic<bool> workerActive;
    // The page of a Calculate pressed while workerActive was set and jobRunning was not (the
    // worker was switching the page or carrying out its follow-ups), -1 for none: the worker
    // hands it back to the window thread at its very end, so the press is not lost.
    std::atomic<int16_t> pendingPressPage{-1};
    // Window thread only. The page of a handed-back press that waits for a modal window of
    // the program (an open dialog, the About box, a message box) to close, -1 for none.
    int16_t deferredPressPage = -1;
    // Window thread only: the Calculate button reads "停止", so a press on it is a Stop.
    bool stopShown = false;
    // Set by the worker before it clears jobRunning when the command line asked for a save or
    // a close after the run, and cleared once the save is written (never before the close):
    // the input may not change then.
    std::atomic<bool> followUpsUnderWay{false};
    // Set when the worker thread shows a text on a status line (setStatus called away from
    // the window thread); the worker clears it before its run, and a run that showed nothing
    // of its own (a stopped one) ends with the ready text.
    std::atomic<bool> workerStatusShown{false};
    // Set when the window was closed during a job: teardown then leaves what the abandoned
    // worker still uses (inputPath, taskbarList, COM) to the end of the process.
    std::atomic<bool> jobAbandoned;
    // Held while inputPath is replaced, freed or read, by either thread.
    CRITICAL_SECTION inputPathLock;
};

extern AppState g_app;

// The window of a page by its number: 0 the File page, any other the Text page.
inline HWND pageWindow(const AppState* app, int16_t page) { return page == 0 ? app->filePage : app->textPage; }

// Per-digest members by algorithm.
inline HWND& expectedEdit(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1ExpectedEdit : a == HashAlgorithm::Md5 ? app->md5ExpectedEdit : app->crc32ExpectedEdit;
}
inline bool& expectedInvalid(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1ExpectedInvalid : a == HashAlgorithm::Md5 ? app->md5ExpectedInvalid : app->crc32ExpectedInvalid;
}
inline HWND& verifyLabel(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1VerifyLabel : a == HashAlgorithm::Md5 ? app->md5VerifyLabel : app->crc32VerifyLabel;
}
inline HWND& resultEdit(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1ResultEdit : a == HashAlgorithm::Md5 ? app->md5ResultEdit : app->crc32ResultEdit;
}
inline HWND& textResultEdit(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1TextResultEdit : a == HashAlgorithm::Md5 ? app->md5TextResultEdit : app->crc32TextResultEdit;
}
inline std::atomic<bool>& mismatchFlag(AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->sha1Mismatch : a == HashAlgorithm::Md5 ? app->md5Mismatch : app->crc32Mismatch;
}
inline uint8_t cmdLineSelection(const AppState* app, HashAlgorithm a) {
    return a == HashAlgorithm::Sha1 ? app->cmdLineSha1 : a == HashAlgorithm::Md5 ? app->cmdLineMd5 : app->cmdLineCrc32;
}

// Control numbers per digest.
constexpr int checkBoxId(HashAlgorithm a) { return a == HashAlgorithm::Sha1 ? 1011 : a == HashAlgorithm::Md5 ? 1010 : 1009; }

// Whether a run, and a save of its results, covers a digest: its command-line byte is 1 when
// the command line chose the digests, else its check box is checked.
inline bool digestChosen(AppState* app, HashAlgorithm a) {
    if (app->cmdLineDigests) return cmdLineSelection(app, a) == 1;
    return IsDlgButtonChecked(app->mainWindow, checkBoxId(a)) == BST_CHECKED;
}

// True for system version 6.1 (Windows 7) and later: the systems with the taskbar object.
// version is as GetVersion gives it (major version in the low byte, minor in the next).
bool isWin7OrLaterVersion(DWORD version);

// Takes the folders that others can write to out of the search for DLLs loaded by bare name:
// with SetDefaultDllDirectories (Windows 8 on; Vista and 7 with their update) only System32
// stays; else SetDllDirectoryW(L"") takes the current folder out. Returns the step taken.
enum class DllSearchStep { System32Only, NoCurrentFolder, Unchanged };
DllSearchStep narrowDllSearch();
// Test seam: how narrowDllSearch finds a function of kernel32 (GetProcAddress by default).
using KernelFunctionLookup = FARPROC(WINAPI*)(const char* name);
extern KernelFunctionLookup g_lookUpKernelFunction;

// A copy of inputPath taken under its lock (empty when none), and with length given,
// inputPathLength read under the same lock. Either thread may call it.
std::wstring copyInputPath(AppState* app, uint16_t* length = nullptr);
// Replaces inputPath (null frees it) under its lock.
void replaceInputPath(AppState* app, const wchar_t* path, size_t length);

// Conversions at the edge between the portable code and the window functions.
inline const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const char16_t* u16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
