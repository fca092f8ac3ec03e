// The window-test harness: the main dialog created as the program creates it, a message
// pump that runs the program's per-message steps, temporary folders, files and colours.
#include "harness.h"

#include <commctrl.h>

#include <cwchar>

#include <new>
#include <utility>

#include "app/message_loop.h"
#include "ui/ui.h"

namespace {

std::wstring g_testCommandLine = L"sorvik.exe";
std::wstring g_testModulePath;

const wchar_t* testCommandLine() { return g_testCommandLine.c_str(); }

DWORD testModuleFileName(wchar_t* buffer, DWORD size) {
    if (size == 0) return 0;
    const DWORD length = static_cast<DWORD>(g_testModulePath.size());
    if (length >= size) {
        // As GetModuleFileNameW: truncated, terminated, and the full size returned.
        wmemcpy(buffer, g_testModulePath.c_str(), size - 1);
        buffer[size - 1] = L'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    wmemcpy(buffer, g_testModulePath.c_str(), length + 1);
    return length;
}

// Deletes a folder with everything in it. Read-only files are made writable first.
void removeTree(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring makeUniqueFolder(const wchar_t* prefix) {
    static LONG counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    for (;;) {
        wchar_t name[MAX_PATH + 64];
        wsprintfW(name, L"%s%s-%lu-%ld-%lu", temp, prefix, GetCurrentProcessId(), InterlockedIncrement(&counter),
                  GetTickCount());
        if (CreateDirectoryW(name, nullptr)) return name;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return name;
    }
}

// The per-run folder that holds the fixture's executable path, removed at exit.
struct RunFolder {
    std::wstring path = makeUniqueFolder(L"sorvik-run");
    ~RunFolder() { removeTree(path); }
};

const std::wstring& runFolder() {
    static RunFolder folder;
    return folder.path;
}

// One step of the program's loop for a message taken from the queue.
void processMessage(MSG& message) {
    handleEscapeKey(&g_app, message);
    if (isEscapeKeyDown(message)) return;
    if (g_app.mainWindow && IsWindow(g_app.mainWindow) && IsDialogMessageW(g_app.mainWindow, &message)) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

// Handles every message waiting now, without waiting for more. WM_QUIT is dropped.
void drainQueue() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        processMessage(message);
    }
}

}  // namespace

bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (condition()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return condition();
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message != WM_QUIT) processMessage(message);
            continue;
        }
        // Sleeps only until a message (posted or sent by another thread) arrives, or 10 ms,
        // so a condition set by another thread is seen soon.
        const DWORD wait = timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, wait, QS_ALLINPUT);
    }
}

void pumpFor(DWORD milliseconds) {
    pumpUntil([] { return false; }, milliseconds);
}

std::wstring windowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, &text[0], length + 1);
    text.resize(static_cast<size_t>(copied > 0 ? copied : 0));
    return text;
}

std::wstring itemText(HWND parent, int id) { return windowText(GetDlgItem(parent, id)); }

void setItemText(HWND parent, int id, const std::wstring& text) {
    SendMessageW(GetDlgItem(parent, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    drainQueue();
}

void clickButton(HWND parent, int id) {
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(parent, id)));
}

void clickMenu(int commandId) { SendMessageW(g_app.mainWindow, WM_COMMAND, MAKEWPARAM(commandId, 0), 0); }

bool menuChecked(int commandId) {
    return (GetMenuState(GetMenu(g_app.mainWindow), commandId, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

COLORREF controlTextColor(HWND parent, HWND control, UINT colorMessage) {
    HDC dc = CreateCompatibleDC(nullptr);
    SendMessageW(parent, colorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    const COLORREF color = GetTextColor(dc);
    DeleteDC(dc);
    return color;
}

TestThread::TestThread(std::function<void()> body) : body_(std::move(body)) {
    handle_ = CreateThread(nullptr, 0, start, this, 0, nullptr);
    if (!handle_) ADD_FAILURE() << "no test thread could be started";
}

DWORD WINAPI TestThread::start(LPVOID self) {
    static_cast<TestThread*>(self)->body_();
    return 0;
}

TestThread::~TestThread() { join(); }

void TestThread::join() {
    if (!handle_) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
}

bool waitForJobEnd(DWORD timeoutMs) {
    return pumpUntil(
        [] {
            if (g_app.jobRunning || g_app.run.workerActive) return false;
            return !g_app.workerThread || WaitForSingleObject(g_app.workerThread, 0) == WAIT_OBJECT_0;
        },
        timeoutMs);
}

TempDir::TempDir() : path_(makeUniqueFolder(L"sorvik-test")) {}

TempDir::~TempDir() { removeTree(path_); }

std::vector<std::wstring> filesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

BOOL WINAPI halfWriteThenFail(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
    DWORD done = 0;
    WriteFile(file, buffer, size / 2, &done, nullptr);
    *written = done;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI shortWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
    return WriteFile(file, buffer, size - 1, written, nullptr);
}

namespace {

int g_pathLimitRefusals = 0;

// Whether Windows takes path without the \\?\ prefix; else counts the refusal and sets the
// error.
bool withinThePathLimit(LPCWSTR path) {
    if (wcsncmp(path, L"\\\\?\\", 4) == 0 || wcslen(path) < MAX_PATH) return true;
    ++g_pathLimitRefusals;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
}

HANDLE WINAPI createWithinThePathLimit(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                       DWORD disposition, DWORD attributes, HANDLE templateFile) {
    if (!withinThePathLimit(name)) return INVALID_HANDLE_VALUE;
    return CreateFileW(name, access, share, security, disposition, attributes, templateFile);
}

BOOL WINAPI moveWithinThePathLimit(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    if (!withinThePathLimit(existing) || !withinThePathLimit(newName)) return FALSE;
    return MoveFileExW(existing, newName, flags);
}

}  // namespace

WindowsPathLimit::WindowsPathLimit() {
    g_pathLimitRefusals = 0;
    g_checksumSeams.createFile = createWithinThePathLimit;
    g_checksumSeams.moveFile = moveWithinThePathLimit;
}

int WindowsPathLimit::refusals() { return g_pathLimitRefusals; }

void writeFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create a test file";
    DWORD written = 0;
    const BOOL ok = bytes.empty() || WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    ASSERT_TRUE(ok && written == bytes.size()) << "cannot write a test file";
}

bool classesKeyExists(const wchar_t* path, HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::wstring classesStringValue(const wchar_t* path, const wchar_t* name, HKEY root) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return L"(missing)";
    wchar_t data[2048] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return L"(missing)";
    if (type != REG_SZ) return L"(type)";
    // Stored with the terminator, so the size counts it.
    if (size < sizeof(wchar_t) || data[size / sizeof(wchar_t) - 1] != L'\0') return L"(unterminated)";
    return data;
}

void fillDiskWith(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create the filler";
    static char chunk[4096];
    for (DWORD size = sizeof chunk; size > 0; size /= 2) {
        DWORD written = 0;
        while (WriteFile(file, chunk, size, &written, nullptr) && written == size) {
        }
    }
    CloseHandle(file);
}

std::string readFileBytes(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::string();
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

bool fileExists(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring testExecutableFolder() {
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring folder(path, length);
    const size_t slash = folder.find_last_of(L'\\');
    return slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash);
}

std::wstring programPath() { return testExecutableFolder() + L"\\sorvik.exe"; }

int runProcess(const std::wstring& commandLine, DWORD timeoutMs, const std::wstring& workingFolder) {
    std::wstring mutableLine = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    // Pumps while waiting: the child may send a message to the windows of this thread.
    const bool ended =
        pumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, timeoutMs);
    DWORD exitCode = static_cast<DWORD>(-1);
    if (ended) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 5000);
    }
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(exitCode) : -1;
}

void setTestCommandLine(const std::wstring& commandLine) { g_testCommandLine = commandLine; }

void setTestModulePath(const std::wstring& path) { g_testModulePath = path; }

std::wstring defaultTestModulePath() { return runFolder() + L"\\sorvik.exe"; }

std::wstring fixtureSettingsPath() { return runFolder() + L"\\sorvik"; }

void resetAppState() {
    // The program's own teardown, then the record as the program builds it before WinMain.
    g_app.~AppState();
    new (&g_app) AppState();
}

void MainDialogTest::SetUp() {
    resetAppState();
    g_app.instance = GetModuleHandleW(nullptr);
    setTestCommandLine(L"sorvik.exe");
    setTestModulePath(defaultTestModulePath());
    g_shellSeams.commandLineSource = testCommandLine;
    g_shellSeams.moduleFileNameSource = testModuleFileName;
    beforeCreate();
    if (HasFatalFailure() || IsSkipped()) return;
    dialog = createMainDialog(&g_app);
    ASSERT_NE(dialog, nullptr) << "the main dialog was not created";
    drainQueue();
}

void MainDialogTest::TearDown() {
    if (g_app.jobRunning || g_app.run.workerActive) {
        g_app.stopRequested = true;
        EXPECT_TRUE(waitForJobEnd()) << "the job did not end after a stop request";
    }
    if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
    dialog = nullptr;
    drainQueue();
    // The settings file of this test, if any, is not carried into the next one.
    DeleteFileW(fixtureSettingsPath().c_str());
    resetAppState();
}
