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
#include <string_view>

#include "app/run_state.h"
#include "digest/hash_algorithm.h"
#include "resources/resource.h"
#include "resources/texts.h"
#include "shell/cmdline.h"
#include "shell/settings.h"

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

    // Digest groups, SHA-1, MD5, CRC32, each of the same six members:
    // - expectedEdit: File page edit (1030, 1031, 1032), the expected value;
    // - expectedInvalid: the expected value is not a digest text, and no run starts;
    // - verifyLabel: File page static (1033, 1034, 1035), the checksum file the value came from;
    // - resultEdit: main dialog edit (1003, 1004, 1005), the File page's result;
    // - textResultEdit: main dialog edit (1006, 1007, 1008), the Text page's result;
    // - mismatch: the File page's result differs from the expected value, and shows red.
    HWND sha1ExpectedEdit = nullptr;
    bool sha1ExpectedInvalid = false;
    HWND sha1VerifyLabel = nullptr;
    HWND sha1ResultEdit = nullptr;
    HWND sha1TextResultEdit = nullptr;
    std::atomic<bool> sha1Mismatch{false};
    HWND md5ExpectedEdit = nullptr;
    bool md5ExpectedInvalid = false;
    HWND md5VerifyLabel = nullptr;
    HWND md5ResultEdit = nullptr;
    HWND md5TextResultEdit = nullptr;
    std::atomic<bool> md5Mismatch{false};
    HWND crc32ExpectedEdit = nullptr;
    bool crc32ExpectedInvalid = false;
    HWND crc32VerifyLabel = nullptr;
    HWND crc32ResultEdit = nullptr;
    HWND crc32TextResultEdit = nullptr;
    std::atomic<bool> crc32Mismatch{false};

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
    bool cmdLineDigests = false;  // the three bytes below choose the digests, not the check boxes
    uint8_t cmdLineCrc32 = 0xFF;  // 1: chosen; any other value: not chosen
    uint8_t cmdLineMd5 = 0xFF;
    uint8_t cmdLineSha1 = 0xFF;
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

    // What this program keeps about a run beyond jobRunning, stopRequested and jobPage, with
    // its rules: app/run_state.h.
    RunState run{jobRunning, stopRequested};
    // Held while inputPath is replaced, freed or read, by either thread.
    CRITICAL_SECTION inputPathLock;
};

extern AppState g_app;

// The window of a page by its number: 0 the File page, any other the Text page.
inline HWND pageWindow(const AppState* app, int16_t page) { return page == 0 ? app->filePage : app->textPage; }

// What belongs to one digest: its members in the record, its byte in the command line's
// request and in the settings record, its controls and the filter of its open dialog. Code
// that treats the three digests alike loops over kDigestRows, SHA-1, MD5, CRC32.
struct DigestRow {
    HashAlgorithm algorithm;
    HWND AppState::*expectedEdit;
    bool AppState::*expectedInvalid;
    HWND AppState::*verifyLabel;
    HWND AppState::*resultEdit;
    HWND AppState::*textResultEdit;
    std::atomic<bool> AppState::*mismatch;
    uint8_t AppState::*cmdLineByte;
    uint8_t CommandLineRequest::*requestedByte;
    uint8_t AppSettings::*checked;
    // Controls of the main dialog (101).
    int checkBoxId;
    int resultId;
    int textResultId;
    // Controls of the File page (105).
    int expectedId;
    int verifyLabelId;
    int browseId;
    const wchar_t* checksumFilter;
};

inline constexpr DigestRow kDigestRows[kHashAlgorithmCount] = {
    {HashAlgorithm::Sha1, &AppState::sha1ExpectedEdit, &AppState::sha1ExpectedInvalid, &AppState::sha1VerifyLabel,
     &AppState::sha1ResultEdit, &AppState::sha1TextResultEdit, &AppState::sha1Mismatch, &AppState::cmdLineSha1,
     &CommandLineRequest::cmdLineSha1, &AppSettings::sha1Checked, IDC_SHA1_CHECK, IDC_SHA1_RESULT,
     IDC_SHA1_TEXT_RESULT, IDC_SHA1_EXPECTED, IDC_SHA1_VERIFY_LABEL, IDC_SHA1_BROWSE, kSha1Filter},
    {HashAlgorithm::Md5, &AppState::md5ExpectedEdit, &AppState::md5ExpectedInvalid, &AppState::md5VerifyLabel,
     &AppState::md5ResultEdit, &AppState::md5TextResultEdit, &AppState::md5Mismatch, &AppState::cmdLineMd5,
     &CommandLineRequest::cmdLineMd5, &AppSettings::md5Checked, IDC_MD5_CHECK, IDC_MD5_RESULT, IDC_MD5_TEXT_RESULT,
     IDC_MD5_EXPECTED, IDC_MD5_VERIFY_LABEL, IDC_MD5_BROWSE, kMd5Filter},
    {HashAlgorithm::Crc32, &AppState::crc32ExpectedEdit, &AppState::crc32ExpectedInvalid, &AppState::crc32VerifyLabel,
     &AppState::crc32ResultEdit, &AppState::crc32TextResultEdit, &AppState::crc32Mismatch, &AppState::cmdLineCrc32,
     &CommandLineRequest::cmdLineCrc32, &AppSettings::crc32Checked, IDC_CRC32_CHECK, IDC_CRC32_RESULT,
     IDC_CRC32_TEXT_RESULT, IDC_CRC32_EXPECTED, IDC_CRC32_VERIFY_LABEL, IDC_CRC32_BROWSE, kCrc32Filter},
};

constexpr const DigestRow& digestRow(HashAlgorithm algorithm) { return kDigestRows[algorithmIndex(algorithm)]; }

// The row whose field holds value (a control's id), or null.
template <typename Field>
constexpr const DigestRow* digestRowWith(Field DigestRow::*field, Field value) {
    for (const DigestRow& row : kDigestRows) {
        if (row.*field == value) return &row;
    }
    return nullptr;
}

// A digest's check box in the main dialog, and its fields.
constexpr int checkBoxId(HashAlgorithm algorithm) { return digestRow(algorithm).checkBoxId; }
inline HWND resultEdit(const AppState* app, HashAlgorithm algorithm) { return app->*digestRow(algorithm).resultEdit; }
inline HWND textResultEdit(const AppState* app, HashAlgorithm algorithm) {
    return app->*digestRow(algorithm).textResultEdit;
}
inline HWND expectedEdit(const AppState* app, HashAlgorithm algorithm) {
    return app->*digestRow(algorithm).expectedEdit;
}

// Whether a run, and a save of its results, covers a digest: when the command line chose the
// digests, those whose byte is 1; else the digest's check box.
inline bool digestChosen(AppState* app, HashAlgorithm algorithm) {
    if (app->cmdLineDigests) return app->*digestRow(algorithm).cmdLineByte == 1;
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
// Whether there is a last hashed path (inputPath set and not empty), tested under its lock
// without a copy. Either thread may call it.
bool hasInputPath(AppState* app);
// Replaces inputPath (null frees it) under its lock.
void replaceInputPath(AppState* app, const wchar_t* path, size_t length);

// Conversions at the edge between the portable code and the window functions.
inline const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }
inline const char16_t* u16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }
// The same for whole strings: a wide string seen as UTF-16 (valid while text lives), and
// UTF-16 copied into a wide string.
inline std::u16string_view u16View(const std::wstring& text) { return {u16(text.c_str()), text.size()}; }
inline std::wstring wideString(std::u16string_view text) { return {wide(text.data()), text.size()}; }
