// Drives a running sorvik.exe from another process, for the README pictures and the release
// check:
//   pictures-driver RESULT PROGRAM file PATH   puts PATH into the File page, presses Calculate,
//                                              waits for the results
//   pictures-driver RESULT PROGRAM text TEXT   shows the Text page, types TEXT, presses
//                                              Calculate, waits for the results
//   pictures-driver RESULT PROGRAM about x     opens the About box
//   pictures-driver RESULT PROGRAM status x    waits for the end of the job that the command
//                                              line started (the status line leaves the ready
//                                              text, the button does not read Stop), then writes
//                                              the File page's status line into RESULT (UTF-8)
//   pictures-driver RESULT PROGRAM close x     closes the About box, if open, and the program
// Only windows of a process whose executable is PROGRAM are touched. The driver must run on
// the program's Wine desktop (FindWindow sees that desktop only); except in the modes status
// and close, it writes the rectangle "x y width height" of the main window (of the About box in
// the mode about) into the file RESULT when done.
// The target sorvik_pictures_driver of the Windows builds (CMakeLists.txt); only messages that
// cross processes are used.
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

constexpr const wchar_t* kMainTitle = L"Tarnwick Sorvik 1.3 汉化版";
constexpr const wchar_t* kAboutTitle = L"关于 Tarnwick Sorvik 汉化版";

// The shown dialog of that title of a process started from program, waited for up to tries
// tenths of a second.
HWND findDialog(const wchar_t* title, const wchar_t* program, int tries) {
    for (int i = 0; i < tries; ++i) {
        HWND window = FindWindowW(L"#32770", title);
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

constexpr const wchar_t* kReadyText = L"已准备好...";
constexpr const wchar_t* kStopText = L"停止";

// Waits for the end of the job that the command line started, and writes the File page's
// status line then into the file path as UTF-8. False when the job did not end in time.
// The job starts while the dialog is set up, but its worker's first steps reach the window
// only once the dialog runs, so the driver may look before the button reads Stop. The button
// then shows the label of the dialog template, which differs from the one a job leaves behind
// only by its access key: nothing to rely on. The status line keeps the ready text until the
// job ends with its result (or with the reason it did not start). The job has ended when the
// status line has left the ready text and the button does not read Stop, in whichever order
// those two come.
bool writeJobStatus(HWND main, const wchar_t* path) {
    HWND button = findControl(main, 1001);
    HWND status = findControl(main, 1021);
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = textOf(status) != kReadyText && textOf(button) != kStopText;
        if (!ended) Sleep(100);
    }
    const std::wstring said = textOf(status);
    char bytes[2048] = {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, said.c_str(), static_cast<int>(said.size()), bytes,
                                           sizeof bytes, nullptr, nullptr);
    FILE* result = _wfopen(path, L"wb");
    if (!result) return false;
    fwrite(bytes, 1, length > 0 ? length : 0, result);
    fclose(result);
    return ended;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 5) return 2;
    const wchar_t* resultPath = argv[1];
    HWND main = findDialog(kMainTitle, argv[2], 300);
    if (!main) return 1;
    const std::wstring mode = argv[3];
    // The desktop's launcher splits the command line at spaces: the rest is one argument.
    std::wstring joined = argv[4];
    for (int i = 5; i < argc; ++i) joined += std::wstring(L" ") + argv[i];
    const wchar_t* argument = joined.c_str();
    if (mode == L"close") {
        if (HWND about = findDialog(kAboutTitle, argv[2], 1)) {
            PostMessageW(about, WM_COMMAND, IDCANCEL, 0);
            for (int i = 0; i < 100 && IsWindow(about); ++i) Sleep(100);
        }
        PostMessageW(main, WM_CLOSE, 0, 0);
        for (int i = 0; i < 100 && IsWindow(main); ++i) Sleep(100);
        return IsWindow(main) ? 1 : 0;
    }
    if (mode == L"status") return writeJobStatus(main, resultPath) ? 0 : 1;
    bool done = false;
    HWND shown = main;
    if (mode == L"about") {
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(40003, 0), 0);
        shown = findDialog(kAboutTitle, argv[2], 100);
        done = shown != nullptr;
        if (!shown) shown = main;
    } else if (mode == L"file") {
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
    GetWindowRect(shown, &rect);
    FILE* result = _wfopen(resultPath, L"w");
    if (!result) return 1;
    fprintf(result, "%ld %ld %ld %ld %s\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
            done ? "done" : "unfinished");
    fclose(result);
    return done ? 0 : 1;
}
