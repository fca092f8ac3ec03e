// Drives a running sorvik.exe from another process, for the README pictures:
//   pictures-driver RESULT PROGRAM file PATH   puts PATH into the File page, presses Calculate,
//                                              waits for the results
//   pictures-driver RESULT PROGRAM text TEXT   shows the Text page, types TEXT, presses
//                                              Calculate, waits for the results
//   pictures-driver RESULT PROGRAM close x     closes the program
// Only a main window of a process whose executable is PROGRAM is touched. The driver must run
// on the program's Wine desktop (FindWindow sees that desktop only); it writes the main
// window's rectangle "x y width height" into the file RESULT when done.
// Built by scripts/pictures.sh with mingw-w64; only messages that cross processes are used.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

namespace {

// True when window belongs to a process started from program.
bool belongsTo(HWND window, const wchar_t* program) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process) return false;
    wchar_t image[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    const bool ok = QueryFullProcessImageNameW(process, 0, image, &size) && lstrcmpiW(image, program) == 0;
    CloseHandle(process);
    return ok;
}

HWND findMainWindow(const wchar_t* program) {
    for (int i = 0; i < 300; ++i) {
        HWND window = FindWindowW(L"#32770", L"Tarnwick Sorvik 1.3 汉化版");
        if (window && IsWindowVisible(window) && belongsTo(window, program)) return window;
        Sleep(100);
    }
    return nullptr;
}

struct ControlSearch {
    int id;
    HWND found;
};

BOOL CALLBACK matchControl(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<ControlSearch*>(context);
    if (GetDlgCtrlID(window) != search->id) return TRUE;
    search->found = window;
    return FALSE;
}

// A control anywhere below the main window, pages included.
HWND findControl(HWND main, int id) {
    ControlSearch search = {id, nullptr};
    EnumChildWindows(main, matchControl, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring textOf(HWND control) {
    wchar_t text[512] = {};
    SendMessageW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

bool waitForText(HWND control) {
    for (int i = 0; i < 600; ++i) {
        if (!textOf(control).empty()) return true;
        Sleep(100);
    }
    return false;
}

// Clicks a tab: its rectangle is asked for into memory of the program's process.
void clickTab(HWND tab, int index) {
    DWORD processId = 0;
    GetWindowThreadProcessId(tab, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return;
    void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE);
    RECT rect = {};
    if (remote && SendMessageW(tab, TCM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote))) {
        ReadProcessMemory(process, remote, &rect, sizeof(rect), nullptr);
        const LPARAM point = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        PostMessageW(tab, WM_LBUTTONDOWN, MK_LBUTTON, point);
        PostMessageW(tab, WM_LBUTTONUP, 0, point);
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
    Sleep(300);
}

void calculate(HWND main) { SendMessageW(main, WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED), 0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const wchar_t* resultPath = argv[1];
    HWND main = findMainWindow(argv[2]);
    if (!main) return 1;
    const std::wstring mode = argv[3];
    // The desktop's launcher splits the command line at spaces: the rest is one argument.
    std::wstring joined = argv[4];
    for (int i = 5; i < argc; ++i) joined += std::wstring(L" ") + argv[i];
    const wchar_t* argument = joined.c_str();
    if (mode == L"close") {
        PostMessageW(main, WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && IsWindow(main); ++i) Sleep(100);
        return IsWindow(main) ? 1 : 0;
    }
    bool done = false;
    if (mode == L"file") {
        HWND path = findControl(main, 1016);
        if (textOf(path).empty()) SendMessageW(path, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argument));
        calculate(main);
        done = waitForText(findControl(main, 1003));
    } else {
        clickTab(findControl(main, 1014), 1);
        // As typed: a replaced selection sends EN_CHANGE, so the character count follows.
        HWND text = findControl(main, 1018);
        SendMessageW(text, EM_SETSEL, 0, -1);
        SendMessageW(text, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(argument));
        calculate(main);
        done = waitForText(findControl(main, 1006));
    }
    Sleep(500);   // the closing message and the repaint
    RECT rect;
    GetWindowRect(main, &rect);
    FILE* result = _wfopen(resultPath, L"w");
    if (!result) return 1;
    fprintf(result, "%ld %ld %ld %ld %s\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
            done ? "done" : "unfinished");
    fclose(result);
    return done ? 0 : 1;
}
