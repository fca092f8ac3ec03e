// The application record: its start-up work before WinMain, the guarded copy of the last
// hashed path, and the teardown at exit.
#include "app/app_state.h"

#include <commctrl.h>
#include <shlwapi.h>

AppState g_app;

namespace {

const UINT kToolInfoSizeV2 = TTTOOLINFOW_V2_SIZE;       // without the reserved pointer
const UINT kToolInfoSizeV6 = sizeof(TOOLINFOW);         // with it, from comctl32 6.0 on
constexpr DWORD kCommonControls6 = 0x60000;

using ChangeWindowMessageFilterFunction = BOOL(WINAPI*)(UINT message, DWORD flag);

// Lets the taskbar's registered message through to a window of higher rights than the
// shell's. The function is looked up by name: systems before Vista lack it.
void allowTaskbarMessage(UINT message) {
    HMODULE user32 = GetModuleHandleW(L"user32");
    if (!user32) return;
    auto filter = reinterpret_cast<ChangeWindowMessageFilterFunction>(
        reinterpret_cast<void*>(GetProcAddress(user32, "ChangeWindowMessageFilter")));
    if (filter) filter(message, 1 /* MSGFLT_ADD */);
}

// The cbSize of TOOLINFOW for the common controls already loaded; comctl32 is not loaded
// here, so a process that has not loaded it yet gets the smaller size, which every
// version accepts.
UINT pickToolInfoSize() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl) return kToolInfoSizeV2;
    auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    if (!getVersion) return kToolInfoSizeV2;
    DLLVERSIONINFO info = {};
    info.cbSize = sizeof(info);
    getVersion(&info);
    const DWORD version = (LOBYTE(info.dwMajorVersion) << 16) + LOBYTE(info.dwMinorVersion);
    return version >= kCommonControls6 ? kToolInfoSizeV6 : kToolInfoSizeV2;
}

}  // namespace

bool isWin7OrLaterVersion(DWORD version) {
    const DWORD major = LOBYTE(LOWORD(version));
    const DWORD minor = HIBYTE(LOWORD(version));
    return major > 6 || (major == 6 && minor > 0);
}

// The members start as their declarations give them; the constructor adds what it must
// compute or set up.
AppState::AppState() {
    InitializeCriticalSection(&inputPathLock);

    isWin7OrLater = isWin7OrLaterVersion(GetVersion());
    if (isWin7OrLater) {
        if (FAILED(CoInitialize(nullptr))) {
            isWin7OrLater = false;
        } else {
            taskbarButtonCreatedMsg = RegisterWindowMessageW(L"TaskbarButtonCreated");
            allowTaskbarMessage(taskbarButtonCreatedMsg);
        }
    }
    toolInfoSize = pickToolInfoSize();
}

AppState::~AppState() {
    if (statusFont) DeleteObject(statusFont);
    statusFont = nullptr;
    // A worker abandoned by a confirmed close may still read inputPath and drive the
    // taskbar object; both, and COM, are left to the end of the process.
    const bool abandoned = run.workerLeftBehind();
    if (!abandoned) {
        delete[] inputPath;
        inputPath = nullptr;
        DeleteCriticalSection(&inputPathLock);
    }
    if (workerThread) CloseHandle(workerThread);
    workerThread = nullptr;
    if (isWin7OrLater && !abandoned) {
        if (taskbarList) taskbarList->Release();
        taskbarList = nullptr;
        CoUninitialize();
    }
}

std::wstring copyInputPath(AppState* app, uint16_t* length) {
    EnterCriticalSection(&app->inputPathLock);
    std::wstring copy = app->inputPath ? std::wstring(app->inputPath) : std::wstring();
    if (length) *length = app->inputPathLength;
    LeaveCriticalSection(&app->inputPathLock);
    return copy;
}

bool hasInputPath(AppState* app) {
    EnterCriticalSection(&app->inputPathLock);
    const bool has = app->inputPath && app->inputPath[0] != L'\0';
    LeaveCriticalSection(&app->inputPathLock);
    return has;
}

// length counts the units of path; a terminator counted in it is not copied twice.
void replaceInputPath(AppState* app, const wchar_t* path, size_t length) {
    wchar_t* replacement = nullptr;
    if (path) {
        if (length > 0 && path[length - 1] == L'\0') --length;
        replacement = new wchar_t[length + 1];
        wmemcpy(replacement, path, length);
        replacement[length] = L'\0';
    }
    EnterCriticalSection(&app->inputPathLock);
    wchar_t* old = app->inputPath;
    app->inputPath = replacement;
    app->inputPathLength = path ? static_cast<uint16_t>(length + 1 > 0xFFFF ? 0xFFFF : length + 1) : 0;
    LeaveCriticalSection(&app->inputPathLock);
    delete[] old;
}
