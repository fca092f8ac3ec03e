// The real sorvik.exe, started from a copy in a temporary folder and closed from outside.
#include "harness.h"

namespace {

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchProcessDialog(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && IsWindowVisible(window) && lstrcmpW(className, L"#32770") == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The visible top-level dialog of the process, or null.
HWND mainWindowOf(DWORD processId) {
    WindowSearch search = {processId, nullptr};
    EnumWindows(matchProcessDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST(Program, StartsAndEndsWithCodeZeroOnClose) {
    TempDir folder;
    const std::wstring program = folder.file(L"sorvik.exe");
    ASSERT_TRUE(CopyFileW(programPath().c_str(), program.c_str(), FALSE)) << "sorvik.exe is not beside the tests";

    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.path().c_str(),
                               &startup, &process));
    CloseHandle(process.hThread);

    HWND window = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (window = mainWindowOf(process.dwProcessId)) != nullptr; }, 20000));
    if (window) {
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        EXPECT_STREQ(title, L"Tarnwick Sorvik 1.3 汉化版");
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    const bool ended = pumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 20000);
    if (!ended) TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(ended) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(exitCode, 0u);
    // Closing wrote the settings file beside the program.
    EXPECT_EQ(readFileBytes(folder.file(L"sorvik")).size(), 12u);
}

}  // namespace
