// Shared pieces of the shell window tests: what a write leaves beside its file, a copy of the
// real program run from a temporary folder, drops built in memory, and known digests.
#pragma once

#include "harness.h"

#include <shlobj.h>

#include <set>
#include <string>
#include <vector>

#include "checksum/paths.h"
#include "resources/resource.h"
#include "shell/shell_ui.h"

namespace shelltest {

// Digests of the three bytes "abc".
constexpr const wchar_t* kAbcSha1 = L"a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr const wchar_t* kAbcMd5 = L"900150983cd24fb0d6963f7d28e17f72";
constexpr const wchar_t* kAbcCrc32 = L"352441c2";

constexpr const wchar_t* kMainTitle = L"Tarnwick Sorvik 1.3 汉化版";

// What a write of the file at path left beside it: the files of its folder that bear one of
// the names of its temporary copy.
inline std::vector<std::wstring> leftBeside(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    std::set<std::wstring> temporaryNames;
    for (unsigned number = 0; number < 0x1000; ++number) {
        const std::u16string temporary = temporaryPathFor(std::u16string(u16(path.c_str()), path.size()), number);
        if (!temporary.empty()) temporaryNames.insert(std::wstring(wide(temporary.c_str())).substr(slash + 1));
    }
    std::vector<std::wstring> left;
    for (const std::wstring& file : filesIn(path.substr(0, slash)))
        if (temporaryNames.count(file)) left.push_back(file);
    return left;
}

inline std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int value : values) text.push_back(static_cast<char>(value));
    return text;
}

inline bool isTopmost(HWND window) { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

// Watches the Z-order requests that reach the main window on this thread. Wine without a
// window manager does not always keep WS_EX_TOPMOST on a dialog with owned tooltips (it
// takes the state of the window it lands behind), so the tests check what was asked for.
class ZOrderWatch {
public:
    ZOrderWatch() {
        last() = nullptr;
        hook_ = SetWindowsHookExW(WH_CALLWNDPROC, record, nullptr, GetCurrentThreadId());
    }
    ~ZOrderWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    ZOrderWatch(const ZOrderWatch&) = delete;
    ZOrderWatch& operator=(const ZOrderWatch&) = delete;
    bool installed() const { return hook_ != nullptr; }
    // True when the last topmost request was HWND_TOPMOST, false for HWND_NOTOPMOST or none.
    static bool askedTopmost() { return last() == HWND_TOPMOST; }

private:
    static HWND& last() {
        static HWND request = nullptr;
        return request;
    }
    static LRESULT CALLBACK record(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && message->message == WM_WINDOWPOSCHANGING && message->hwnd == g_app.mainWindow) {
            const auto* position = reinterpret_cast<const WINDOWPOS*>(message->lParam);
            if (!(position->flags & SWP_NOZORDER) &&
                (position->hwndInsertAfter == HWND_TOPMOST || position->hwndInsertAfter == HWND_NOTOPMOST))
                last() = position->hwndInsertAfter;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    HHOOK hook_ = nullptr;
};

inline bool boxChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) != BST_UNCHECKED; }

// A drop of the given paths as the shell makes it: DROPFILES, then the wide names, each
// terminated, and one more terminator. The receiver releases it with DragFinish.
inline HDROP makeDrop(const std::vector<std::wstring>& paths) {
    size_t units = 1;
    for (const std::wstring& path : paths) units += path.size() + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + units * sizeof(wchar_t));
    if (!block) return nullptr;
    auto* header = static_cast<DROPFILES*>(GlobalLock(block));
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    auto* names = reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(header) + sizeof(DROPFILES));
    for (const std::wstring& path : paths) {
        wmemcpy(names, path.c_str(), path.size() + 1);
        names += path.size() + 1;
    }
    *names = L'\0';
    GlobalUnlock(block);
    return static_cast<HDROP>(block);
}

struct DescendantSearch {
    int id;
    HWND found;
};

inline BOOL CALLBACK matchDescendant(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<DescendantSearch*>(context);
    if (GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

// The first window below parent (at any depth) with the control number id.
inline HWND findDescendant(HWND parent, int id) {
    DescendantSearch search = {id, nullptr};
    EnumChildWindows(parent, matchDescendant, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of a control of another process (WM_GETTEXT is marshalled; GetWindowTextW is not).
inline std::wstring remoteText(HWND control) {
    if (!control) return L"(no control)";
    wchar_t text[1024] = {};
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                             &copied))
        return L"(no answer)";
    return std::wstring(text, copied);
}

// A check box of another process (menus of another process cannot be read under Wine).
inline bool remoteChecked(HWND window, int id) {
    return SendMessageW(findDescendant(window, id), BM_GETCHECK, 0, 0) != BST_UNCHECKED;
}

// A copy of sorvik.exe in a folder of its own, started with a command line. The process is
// ended at destruction if it still runs.
class RunningProgram {
public:
    explicit RunningProgram(const TempDir& folder, const std::wstring& name = L"sorvik.exe")
        : program_(folder.file(name)), folder_(folder.path()) {
        copied_ = CopyFileW(programPath().c_str(), program_.c_str(), FALSE) != FALSE;
    }
    ~RunningProgram() {
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, 5000);
            CloseHandle(process_.hProcess);
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool copied() const { return copied_; }
    const std::wstring& program() const { return program_; }

    // Starts the copy with its quoted path, a space and arguments (none when empty).
    bool start(const std::wstring& arguments) {
        std::wstring line = L"\"" + program_ + L"\"";
        if (!arguments.empty()) line += L" " + arguments;
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                            &process_))
            return false;
        CloseHandle(process_.hThread);
        process_.hThread = nullptr;
        return true;
    }

    // The main window of the process, found by its title once it is shown (its set-up is
    // over then); null when it did not appear.
    HWND waitForWindow(DWORD timeoutMs = 20000) {
        HWND found = nullptr;
        pumpUntil([&] { return ((found = windowOfProcess()) != nullptr && IsWindowVisible(found)) || ended(); },
                  timeoutMs);
        return found && IsWindowVisible(found) ? found : nullptr;
    }

    bool ended() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }

    // Waits for the end of the process; its exit code, or -1 when it did not end.
    int waitForExit(DWORD timeoutMs = 60000) {
        if (!pumpUntil([&] { return ended(); }, timeoutMs)) return -1;
        DWORD code = static_cast<DWORD>(-1);
        GetExitCodeProcess(process_.hProcess, &code);
        return static_cast<int>(code);
    }

    // Posts WM_CLOSE to the main window and waits for the end; the exit code or -1.
    int close() {
        if (HWND window = windowOfProcess()) PostMessageW(window, WM_CLOSE, 0, 0);
        return waitForExit();
    }

private:
    HWND windowOfProcess() const {
        // FindWindowW alone could meet another copy's window; the owner process decides.
        for (HWND window = FindWindowW(nullptr, kMainTitle); window;
             window = FindWindowExW(nullptr, window, nullptr, kMainTitle)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_.dwProcessId) return window;
        }
        return nullptr;
    }

    std::wstring program_;
    std::wstring folder_;
    bool copied_ = false;
    PROCESS_INFORMATION process_ = {};
};

} // namespace shelltest
