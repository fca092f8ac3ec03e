// Helpers of the in-process window tests: the main dialog created as the program creates
// it, a message pump that waits on conditions, temporary folders, files, and colours.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "checksum/checksum_seams.h"
#include "engine/engine_seams.h"
#include "seams_guard.h"
#include "shell/shell_seams.h"
#include "tests/test_bed.h"

// The tests' own copies of texts that many of them check, independent of the program's.
namespace expected {
constexpr const wchar_t* kReadyText = L"已准备好...";
}  // namespace expected

// Pumps the thread's messages the way the program's loop does (Escape handling, the
// dialog manager, dispatch) until condition() holds or timeoutMs passes. Returns condition().
bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);
// Pumps for a fixed time; only for checking that something does NOT happen.
void pumpFor(DWORD milliseconds);

// Text of a window, and of a dialog item.
std::wstring windowText(HWND window);
std::wstring itemText(HWND parent, int id);
// Sets a text as the user's typing or pasting would (WM_SETTEXT), then pumps briefly.
void setItemText(HWND parent, int id, const std::wstring& text);
// Sends WM_COMMAND/BN_CLICKED for a button of parent.
void clickButton(HWND parent, int id);
// Clicks a menu command of the main dialog.
void clickMenu(int commandId);
bool menuChecked(int commandId);

// The text colour that parent's colour message sets for control (WM_CTLCOLORSTATIC or
// WM_CTLCOLOREDIT sent with a memory DC).
COLORREF controlTextColor(HWND parent, HWND control, UINT colorMessage);

// A thread of the test that runs body, joined by join() or at destruction. (The win32-thread
// compilers' library has no std::thread.)
class TestThread {
public:
    explicit TestThread(std::function<void()> body);
    ~TestThread();
    TestThread(const TestThread&) = delete;
    TestThread& operator=(const TestThread&) = delete;
    void join();
private:
    static DWORD WINAPI start(LPVOID self);
    std::function<void()> body_;
    HANDLE handle_ = nullptr;
};

// Waits until no job runs and the worker has ended. False on time-out.
bool waitForJobEnd(DWORD timeoutMs = 60000);

// A fresh folder under the temporary folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }
private:
    std::wstring path_;
};

void writeFileBytes(const std::wstring& path, const std::string& bytes);
std::string readFileBytes(const std::wstring& path);   // empty when missing
bool fileExists(const std::wstring& path);
// The names of the files (not folders) in a folder, in the order the system lists them.
std::vector<std::wstring> filesIn(const std::wstring& folder);
// A key below root, HKEY_CLASSES_ROOT unless named: whether it exists, and a REG_SZ value of
// it (name null: the default value), or "(missing)", "(type)" or "(unterminated)".
bool classesKeyExists(const wchar_t* path, HKEY root = HKEY_CLASSES_ROOT);
std::wstring classesStringValue(const wchar_t* path, const wchar_t* name, HKEY root = HKEY_CLASSES_ROOT);

// Stand-ins for WriteFile: one puts half of the bytes down and then fails, as a full disk
// does; the other reports success for one byte fewer than asked.
BOOL WINAPI halfWriteThenFail(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);
BOOL WINAPI shortWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped);

// While it lives, the creation and the move of a file written whole (checksum/whole_file.h)
// refuse a path of MAX_PATH (260) units or more, as Windows does for a path without the \\?\
// prefix and Wine does not ("Maximum Path Length Limitation",
// https://learn.microsoft.com/en-us/windows/win32/fileio/maximum-file-path-limitation).
class WindowsPathLimit {
public:
    WindowsPathLimit();
    // The paths that the stand-ins refused.
    static int refusals();
private:
    SeamsGuard<ChecksumSeams> seams_{g_checksumSeams};
};

// Writes the file path until its disk is full to the last byte.
void fillDiskWith(const std::wstring& path);

// For what a test needs of the test bed (a mount, a seed file, room for a sparse file): on a
// developer's machine that lacks it the test is skipped; under CI (runningUnderCi), where
// everything must run, it fails.
#define SKIP_OR_FAIL_UNDER_CI(why)                                        \
    do {                                                                  \
        if (runningUnderCi()) FAIL() << why << " (must not happen under CI)"; \
        GTEST_SKIP() << why;                                              \
    } while (0)

// Folder of the test executable, and the program sorvik.exe built beside it.
std::wstring testExecutableFolder();
std::wstring programPath();

// Runs a command line (program path included) and waits for its end. Returns the exit
// code, or -1 on failure or time-out.
int runProcess(const std::wstring& commandLine, DWORD timeoutMs = 60000, const std::wstring& workingFolder = L"");

// Fixture: g_app reset to its start state and the main dialog created as the program does.
// TearDown destroys the dialog (WM_CLOSE answered if a question comes), drains the quit
// message and resets g_app again, so every test starts alike.
// The command line the dialog sees is "sorvik.exe" and the executable path is
// defaultTestModulePath() unless beforeCreate() changes them with the setters below.
class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs after the seams are set to their defaults and before the dialog is created.
    virtual void beforeCreate() {}
    HWND dialog = nullptr;
    HWND filePage() const { return g_app.filePage; }
    HWND textPage() const { return g_app.textPage; }

private:
    // What the test and its fixtures replace of the seams is put back after its TearDown.
    SeamsGuard<EngineSeams> engineSeams_{g_engineSeams};
    SeamsGuard<ChecksumSeams> checksumSeams_{g_checksumSeams};
    SeamsGuard<ShellSeams> shellSeams_{g_shellSeams};
};

// Seams of the fixture: the raw command line and the executable's path the dialog sees.
// Both are reset to their defaults at every SetUp.
void setTestCommandLine(const std::wstring& commandLine);
void setTestModulePath(const std::wstring& path);
// Default executable path: sorvik.exe inside a temporary folder of this test run, so the
// settings file lands there and not beside the test program.
std::wstring defaultTestModulePath();
// The settings file of that executable: sorvik, without extension, in the same folder.
std::wstring fixtureSettingsPath();

// Tears g_app down and builds it again, as at the end and the start of the process.
void resetAppState();

// The first visible message box titled "Tarnwick Sorvik" of the process owner, or null. The
// main dialog's caption differs, so it is never taken for the box; a box is visible only once
// its initialisation (text, topmost placement) is done. Every process of the Wine prefix
// shares the desktop, so a box of another copy of the program is passed over.
inline HWND visibleBoxOf(DWORD owner) {
    for (HWND box = FindWindowW(L"#32770", L"Tarnwick Sorvik"); box;
         box = FindWindowExW(nullptr, box, L"#32770", L"Tarnwick Sorvik")) {
        DWORD process = 0;
        GetWindowThreadProcessId(box, &process);
        if (process == owner && IsWindowVisible(box)) return box;
    }
    return nullptr;
}
