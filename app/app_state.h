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
#include "resources/digest_rows.h"

// One digest's group on the window: its controls and its two flags.
struct DigestGroup {
    HWND expectedEdit = nullptr;        // File page: the expected value
    bool expectedInvalid = false;       // the expected value is not a digest text; no run starts
    HWND verifyLabel = nullptr;         // File page: the checksum file the expected value came from
    HWND resultEdit = nullptr;          // main dialog: the File page's result
    HWND textResultEdit = nullptr;      // main dialog: the Text page's result
    std::atomic<bool> mismatch{false};  // the File result differs from the expected value (red)
};

// The three groups, indexed by the algorithm: digests[HashAlgorithm::Md5].
struct DigestGroups {
    DigestGroup& operator[](HashAlgorithm algorithm) { return groups[algorithmIndex(algorithm)]; }
    const DigestGroup& operator[](HashAlgorithm algorithm) const { return groups[algorithmIndex(algorithm)]; }
    DigestGroup groups[kHashAlgorithmCount];
};

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Window, menu and tooltip
    HWND mainWindow = nullptr;
    HINSTANCE instance = nullptr;
    HICON appIcon = nullptr;
    HMENU mainMenu = nullptr;
    HWND tooltipWindow = nullptr;
    HWND progressBar = nullptr;

    // Job
    HANDLE workerThread = nullptr;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> jobRunning{false};

    // Status lines
    HFONT statusFont = nullptr;
    HWND fileStatusLabel = nullptr;
    HWND textStatusLabel = nullptr;
    COLORREF fileStatusColor = 0;
    COLORREF textStatusColor = 0;
    UINT_PTR fileStatusTimer = 0;
    UINT_PTR textStatusTimer = 0;
    int16_t fileStatusTicks = 0;
    int16_t textStatusTicks = 0;

    // Digest groups: SHA-1, MD5, CRC32
    DigestGroups digests;

    // Pages and inputs
    HWND tabControl = nullptr;
    HWND filePage = nullptr;   // page 0; pageWindow finds a page by number
    HWND textPage = nullptr;   // page 1
    int16_t currentPage = 0;
    int16_t jobPage = 0;
    HWND filePathEdit = nullptr;
    wchar_t* inputPath = nullptr;    // owned; guarded by inputPathLock
    uint16_t inputPathLength = 0;    // units, terminator included
    HWND textEdit = nullptr;
    HWND textLengthEdit = nullptr;

    // Command-line requests
    bool autoCalculate = false;
    DigestChoice cmdLineDigests;  // not given, or the digests that the command line chose
    bool saveAfterJob = false;
    bool exitAfterJob = false;

    // About box links
    HWND aboutWebLink = nullptr;          // static 1013
    HWND aboutMailLink = nullptr;         // static 1012
    WNDPROC aboutWebLinkProc = nullptr;   // the procedures the links had before subclassing
    WNDPROC aboutMailLinkProc = nullptr;

    // Taskbar and tooltips
    bool isWin7OrLater = false;           // version 6.1 or later, and COM initialised
    UINT taskbarButtonCreatedMsg = 0;     // 0 when not registered
    ITaskbarList3* taskbarList = nullptr; // once the taskbar button exists
    UINT toolInfoSize = 0;                // the cbSize of every TOOLINFOW: 48 or 44

    // Kept by this program beyond the record above:
    // workerActive is set before the worker thread is created and cleared by the worker past
    // its follow-ups, so neither a second Calculate nor a follow-up save can overlap a run.
    std::atomic<bool> workerActive{false};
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
    std::atomic<bool> jobAbandoned{false};
    // Held while inputPath is replaced, freed or read, by either thread.
    CRITICAL_SECTION inputPathLock;
};

extern AppState g_app;

// The window of a page by its number: 0 the File page, any other the Text page.
inline HWND pageWindow(const AppState* app, int16_t page) { return page == 0 ? app->filePage : app->textPage; }

// The result fields of a digest, on the File page and on the Text page.
inline HWND resultEdit(const AppState* app, HashAlgorithm algorithm) { return app->digests[algorithm].resultEdit; }
inline HWND textResultEdit(const AppState* app, HashAlgorithm algorithm) {
    return app->digests[algorithm].textResultEdit;
}

// Whether a run, and a save of its results, covers a digest: the command line's choice when it
// gave one, else the digest's check box.
inline bool digestChosen(AppState* app, HashAlgorithm algorithm) {
    if (app->cmdLineDigests.given()) return app->cmdLineDigests.includes(algorithm);
    return IsDlgButtonChecked(app->mainWindow, checkBoxId(algorithm)) == BST_CHECKED;
}

// True for system version 6.1 (Windows 7) and later: the systems with the taskbar object.
// version is as GetVersion gives it (major version in the low byte, minor in the next).
bool isWin7OrLaterVersion(DWORD version);

// Takes the folders that others can write to out of the search for DLLs loaded by bare name:
// with SetDefaultDllDirectories (Windows 8 on; Vista and 7 with their update) only System32
// stays; else SetDllDirectoryW(L"") takes the current folder out. Returns the step taken.
enum class DllSearchStep { System32Only, NoCurrentFolder, Unchanged };
DllSearchStep narrowDllSearch();

// A copy of inputPath taken under its lock (empty when none), and with length given,
// inputPathLength read under the same lock. Either thread may call it.
std::wstring copyInputPath(AppState* app, uint16_t* length = nullptr);
// Replaces inputPath (null frees it) under its lock.
void replaceInputPath(AppState* app, const wchar_t* path, size_t length);

// Conversions at the edge between the portable code and the window functions.
inline const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const char16_t* u16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
