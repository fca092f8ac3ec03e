// Job throughput benchmark of the program, run in-process under Windows or Wine.
//
//   sorvik_job_bench.exe [--repeat N] [--no-memory] [--no-ping] [FILE]
//
// It creates the main dialog as the program does (with the command line and the module
// path redirected to a private temporary folder, so that no settings file of a real copy is
// read or written), then times real File page runs: from startHashJob to the end of the
// worker thread, while this thread pumps messages the way the program's loop does. On the
// same file, and the same 64 KiB blocks, it times each digest routine alone on one thread,
// the three one after another on one thread ("sequential"), and ReadFile alone. Every job's
// result texts are compared with those of the routines; a mismatch or a failed job ends
// the program with exit code 1.
//
// Further figures: the peak working set of a job over a 1 GiB and a 4 GiB sparse file, and
// the round trip of a message sent to the main dialog from another thread during a job.
//
// FILE should sit in the page cache (the program reads it once more before timing). Without
// FILE a 1 GiB file of pseudo-random bytes is made in the temporary folder and removed
// afterwards. Figures are in MB/s with MB = 10^6 bytes. Lines starting with "@" carry the
// same figures as "key value" for scripts.
#include "app/app_state.h"

#include <commctrl.h>
#include <psapi.h>
#include <shellapi.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "engine/engine.h"
#include "resources/resource.h"
#include "shell/shell_ui.h"
#include "ui/ui.h"

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;
constexpr uint64_t kDefaultFileSize = kGiB;
constexpr DWORD kJobTimeoutMs = 30u * 60u * 1000u;
constexpr DWORD kPingTimeoutMs = 10000;

// The digests a job or a routine pass computes, in the order SHA-1, MD5, CRC32.
struct Selection {
    bool sha1;
    bool md5;
    bool crc32;
};

// Upper-case digest texts of one pass over a file; a digest not computed stays empty.
struct DigestTexts {
    std::string sha1;
    std::string md5;
    std::string crc32;
};

struct Options {
    int repeat = 3;
    bool memory = true;
    bool ping = true;
    std::wstring file;
};

// The folder that stands in for the executable's folder; see setUpSeams.
std::wstring g_benchFolder;
std::wstring g_fakeModulePath;

const wchar_t* benchCommandLine() { return L"sorvik.exe"; }

DWORD benchModuleFileName(wchar_t* buffer, DWORD size) {
    if (size == 0) return 0;
    const DWORD length = static_cast<DWORD>(g_fakeModulePath.size());
    const DWORD copied = std::min(length, size - 1);
    wmemcpy(buffer, g_fakeModulePath.c_str(), copied);
    buffer[copied] = L'\0';
    return copied;
}

double secondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER now() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---------------------------------------------------------------------------------------
// Files

// Writes size bytes of a xorshift stream to path. False when any write fails.
bool makePseudoRandomFile(const std::wstring& path, uint64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<uint64_t> chunk(kMiB / sizeof(uint64_t));
    uint64_t state = 0x9E3779B97F4A7C15ull;
    bool ok = true;
    for (uint64_t written = 0; ok && written < size;) {
        for (uint64_t& word : chunk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const DWORD want = DWORD(std::min<uint64_t>(kMiB, size - written));
        DWORD done = 0;
        ok = WriteFile(file, chunk.data(), want, &done, nullptr) && done == want;
        written += done;
    }
    CloseHandle(file);
    return ok;
}

bool writeAt(HANDLE file, uint64_t offset, const char* bytes) {
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(offset);
    DWORD done = 0;
    const DWORD length = DWORD(strlen(bytes));
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && WriteFile(file, bytes, length, &done, nullptr) &&
           done == length;
}

// A file of size bytes that takes (almost) no disk space: zeros with a few marker texts, one
// of them past 4 GiB when the file reaches that far, so that a 32-bit offset would show.
bool makeSparseFile(const std::wstring& path, uint64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD unused = 0;
    // Not every file system knows sparse files; extending the file is sparse on Linux anyway.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    ok = ok && writeAt(file, 0, "sorvik sparse start");
    ok = ok && writeAt(file, size / 2 + 3, "middle");
    if (size > 4 * kGiB + 100) ok = ok && writeAt(file, 4 * kGiB + 17, "past four GiB");
    ok = ok && writeAt(file, size - 4, "end!");
    CloseHandle(file);
    return ok;
}

// Deletes every file in folder, then the folder (one level; the benchmark makes no more).
void removeFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Opens path for reading as the job does, or gives INVALID_HANDLE_VALUE.
HANDLE openForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// ---------------------------------------------------------------------------------------
// The routines alone, over the same 64 KiB blocks as the job

// The three digest states, prepared as a job prepares them.
struct RoutineStates {
    SHA1 sha1;
    Md5Context md5;
    uint32_t crc = kCrc32Start;
    RoutineStates() {
        sha1.reset();
        md5Init(&md5);
    }
};

// Reads path in blocks of kReadBlockSize and hands each block to the digests of selection
// one after another, on this thread. Returns the seconds of the whole pass (reads
// included, as in a job) or a negative value when the file cannot be read; texts receives
// the upper-case results.
double timeRoutines(const std::wstring& path, Selection selection, DigestTexts* texts) {
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    // The job's own kind of buffer: the read's speed depends on its alignment.
    const ReadBuffer readBuffer = allocateReadBuffer();
    uint8_t* const buffer = readBuffer.bytes;
    if (!buffer) {
        CloseHandle(file);
        return -1.0;
    }
    RoutineStates states;
    SHA1& sha1 = states.sha1;
    Md5Context& md5 = states.md5;
    uint32_t& crc = states.crc;

    const LARGE_INTEGER start = now();
    DWORD read = 0;
    bool failed = false;
    for (;;) {
        if (!ReadFile(file, buffer, kReadBlockSize, &read, nullptr)) {
            failed = true;
            break;
        }
        if (read == 0) break;
        if (selection.sha1) sha1.update(buffer, read);
        if (selection.md5) md5Update(&md5, buffer, read);
        if (selection.crc32) crc32Update(crc, buffer, read);
    }
    char sha1Text[41] = "";
    char md5Text[33] = "";
    char crcText[9] = "";
    if (selection.sha1 && !sha1.formatText(true, sha1Text)) failed = true;
    if (selection.md5) md5Finish(&md5, md5Text, true);
    if (selection.crc32) formatCrc32Text(~crc, true, crcText);
    const double seconds = secondsSince(start);
    CloseHandle(file);
    if (failed) return -1.0;
    if (texts) {
        if (selection.sha1) texts->sha1 = sha1Text;
        if (selection.md5) texts->md5 = md5Text;
        if (selection.crc32) texts->crc32 = crcText;
    }
    return seconds;
}

// ---------------------------------------------------------------------------------------
// The routines over blocks in memory, without reads, and a bare hand-off

enum class Routine { Sha1, Md5, Crc32, PlainCrc32 };

// The plain byte loop that crc32Update must outrun.
uint32_t plainCrc32(uint32_t value, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) value = crc32Table[(value ^ bytes[i]) & 0xFF] ^ (value >> 8);
    return value;
}

// Pages of their own, so that releasing them takes them out of the working set measured later.
struct InMemoryData {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    void release() {
        if (bytes) VirtualFree(bytes, 0, MEM_RELEASE);
        bytes = nullptr;
        size = 0;
    }
};

// The first bytes of path, up to size, for the passes in memory.
InMemoryData readStart(const std::wstring& path, size_t size) {
    InMemoryData data;
    data.bytes = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!data.bytes) return data;
    HANDLE file = openForReading(path);
    size_t filled = 0;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD read = 0;
        while (filled < size && ReadFile(file, data.bytes + filled, DWORD(std::min<size_t>(kMiB, size - filled)), &read, nullptr) &&
               read > 0)
            filled += read;
        CloseHandle(file);
    }
    data.size = filled / kReadBlockSize * kReadBlockSize;
    return data;
}

// Seconds of one pass of routine over data in blocks of kReadBlockSize.
double timeInMemory(const InMemoryData& data, Routine routine) {
    RoutineStates states;
    SHA1& sha1 = states.sha1;
    Md5Context& md5 = states.md5;
    uint32_t& crc = states.crc;
    const LARGE_INTEGER start = now();
    for (size_t offset = 0; offset + kReadBlockSize <= data.size; offset += kReadBlockSize) {
        const uint8_t* block = data.bytes + offset;
        switch (routine) {
        case Routine::Sha1: sha1.update(block, kReadBlockSize); break;
        case Routine::Md5: md5Update(&md5, block, kReadBlockSize); break;
        case Routine::Crc32: crc32Update(crc, block, kReadBlockSize); break;
        case Routine::PlainCrc32: crc = plainCrc32(crc, block, kReadBlockSize); break;
        }
    }
    const double seconds = secondsSince(start);
    char text[41];
    // Keeps the results alive, so that no pass is optimised away.
    sha1.formatText(false, text);
    md5Finish(&md5, text, false);
    static volatile uint32_t sink;
    sink = crc ^ uint32_t(text[0]);
    return seconds;
}

// What a reader and one hashing thread share in the bare hand-off.
struct BareShare {
    const uint8_t* buffer = nullptr;
    DWORD length = 0;
    std::atomic<LONG> sequence{0};
    std::atomic<LONG> done{0};
    std::atomic<bool> end{false};
    Routine routine = Routine::Md5;  // Md5 or Crc32
    RoutineStates states;
};

DWORD WINAPI bareHasherMain(LPVOID argument) {
    auto* share = static_cast<BareShare*>(argument);
    LONG seen = 0;
    for (;;) {
        while (share->sequence.load() == seen) YieldProcessor();
        ++seen;
        if (share->end) break;
        if (share->routine == Routine::Md5)
            md5Update(&share->states.md5, share->buffer, share->length);
        else
            crc32Update(share->states.crc, share->buffer, share->length);
        share->done.fetch_add(1);
    }
    return 0;
}

// Seconds of a pass over path where this thread reads each block and hands it to a thread
// that only runs routine (md5Update or crc32Update) on it, both waiting by spinning with the
// pause hint alone: the least that handing a block between two processors costs on this
// host. Negative when the file cannot be read; texts receives the upper-case digest.
double timeBareHandoff(const std::wstring& path, Routine routine, DigestTexts* texts) {
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    const ReadBuffer readBuffer = allocateReadBuffer();
    uint8_t* const buffer = readBuffer.bytes;
    BareShare share;
    share.routine = routine;
    share.buffer = buffer;
    HANDLE thread = buffer ? CreateThread(nullptr, 0, bareHasherMain, &share, 0, nullptr) : nullptr;
    if (!thread) {
        CloseHandle(file);
        return -1.0;
    }
    const LARGE_INTEGER start = now();
    DWORD read = 0;
    LONG handed = 0;
    while (ReadFile(file, buffer, kReadBlockSize, &read, nullptr) && read > 0) {
        share.length = read;
        share.sequence.fetch_add(1);
        ++handed;
        while (share.done.load() != handed) YieldProcessor();
    }
    share.end = true;
    share.sequence.fetch_add(1);
    WaitForSingleObject(thread, INFINITE);
    char text[33];
    if (routine == Routine::Md5) md5Finish(&share.states.md5, text, true);
    else formatCrc32Text(~share.states.crc, true, text);
    const double seconds = secondsSince(start);
    CloseHandle(thread);
    CloseHandle(file);
    (routine == Routine::Md5 ? texts->md5 : texts->crc32) = text;
    return seconds;
}

// ---------------------------------------------------------------------------------------
// The program's main dialog and its jobs

std::atomic<bool> g_quitSeen{false};

// Dispatches everything queued, as the program's loop does: Escape handling, the dialog
// manager, then translation and dispatch. Messages sent by other threads are handled too.
void pumpPending() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            g_quitSeen = true;
            continue;
        }
        handleEscapeKey(&g_app, message);
        if (g_app.mainWindow && IsDialogMessageW(g_app.mainWindow, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

bool setUpSeams() {
    wchar_t temp[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, temp)) return false;
    g_benchFolder = std::wstring(temp) + L"sorvik-job-bench-" + std::to_wstring(GetCurrentProcessId());
    if (!CreateDirectoryW(g_benchFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    g_fakeModulePath = g_benchFolder + L"\\sorvik.exe";
    g_commandLineSource = benchCommandLine;
    g_moduleFileNameSource = benchModuleFileName;
    return true;
}

bool openMainDialog() {
    g_app.instance = GetModuleHandleW(nullptr);
    HWND dialog = createMainDialog(&g_app);
    if (!dialog) return false;
    if (!g_app.mainWindow) g_app.mainWindow = dialog;
    pumpPending();
    if (SendMessageW(g_app.tabControl, TCM_GETCURSEL, 0, 0) != 0) {
        SendMessageW(g_app.tabControl, TCM_SETCURSEL, 0, 0);
        switchPage(&g_app);
        pumpPending();
    }
    return g_app.filePathEdit != nullptr;
}

void closeMainDialog() {
    if (!g_app.mainWindow) return;
    SendMessageW(g_app.mainWindow, WM_CLOSE, 0, 0);
    if (IsWindow(g_app.mainWindow)) DestroyWindow(g_app.mainWindow);
    const LARGE_INTEGER start = now();
    while (!g_quitSeen && secondsSince(start) < 2.0) {
        pumpPending();
        MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

std::string resultText(HWND field) {
    char text[64] = "";
    GetWindowTextA(field, text, int(sizeof(text)));
    return upper(text);
}

// The File page's status line, as UTF-8.
std::string statusText() {
    wchar_t text[256] = L"";
    if (g_app.fileStatusLabel) GetWindowTextW(g_app.fileStatusLabel, text, int(sizeof(text) / sizeof(text[0])));
    return narrow(text);
}

struct JobOutcome {
    bool finished = false;   // the worker ended within the time-out
    double seconds = 0;
    double workerCpuSeconds = -1;   // processor time of the worker thread, -1 when unknown
    double userSeconds = -1;        // processor time of the whole process during the job
    double systemSeconds = -1;
    HandoffStatistics handoff = {};  // the hand-off's figures of this job (digest threads only)
    DigestTexts texts;       // what the result fields show afterwards, upper case
};

// User and system processor time of this process so far, in seconds; false when unknown.
bool processCpuSeconds(double* user, double* system) {
    FILETIME created, exited, kernel, userTime;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &userTime)) return false;
    auto seconds = [](const FILETIME& time) {
        return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    *user = seconds(userTime);
    *system = seconds(kernel);
    return true;
}

// Processor time (kernel and user) of a thread so far, or -1 when the system gives none.
double threadCpuSeconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
    auto seconds = [](const FILETIME& time) {
        return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Runs one File page job over path with selection and waits for the end of its worker
// thread, pumping messages meanwhile. The clock runs from startHashJob to the moment the
// worker thread has ended.
JobOutcome runJob(const std::wstring& path, Selection selection) {
    JobOutcome outcome;
    SetWindowTextW(g_app.filePathEdit, path.c_str());
    CheckDlgButton(g_app.mainWindow, IDC_SHA1_CHECK, selection.sha1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(g_app.mainWindow, IDC_MD5_CHECK, selection.md5 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(g_app.mainWindow, IDC_CRC32_CHECK, selection.crc32 ? BST_CHECKED : BST_UNCHECKED);
    // The worker empties the result fields first; a text left here shows a job that never ran.
    SetWindowTextA(g_app.sha1ResultEdit, "not run");
    SetWindowTextA(g_app.md5ResultEdit, "not run");
    SetWindowTextA(g_app.crc32ResultEdit, "not run");
    pumpPending();

    double userBefore = 0, systemBefore = 0;
    const bool timesKnown = processCpuSeconds(&userBefore, &systemBefore);
    g_lastHandoffStatistics = HandoffStatistics();
    const LARGE_INTEGER start = now();
    startHashJob(&g_app);
    HANDLE worker = g_app.workerThread;
    if (!worker) return outcome;
    double lastCpu = -1;
    for (;;) {
        pumpPending();
        if (WaitForSingleObject(worker, 0) == WAIT_OBJECT_0 && !g_app.workerActive && !g_app.jobRunning) break;
        if (secondsSince(start) * 1000.0 > kJobTimeoutMs) return outcome;
        const double cpu = threadCpuSeconds(worker);
        if (cpu > 0) lastCpu = cpu;
        // Wakes for the worker's end and for every message, sent ones included, as
        // GetMessageW would.
        MsgWaitForMultipleObjectsEx(1, &worker, 20, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    outcome.seconds = secondsSince(start);
    double userAfter = 0, systemAfter = 0;
    if (timesKnown && processCpuSeconds(&userAfter, &systemAfter)) {
        outcome.userSeconds = userAfter - userBefore;
        outcome.systemSeconds = systemAfter - systemBefore;
    }
    outcome.handoff = g_lastHandoffStatistics;
    const double finalCpu = threadCpuSeconds(worker);
    // Wine reports no times for an ended thread; the last sample taken while it ran stands in.
    outcome.workerCpuSeconds = finalCpu > 0 ? finalCpu : lastCpu;
    pumpPending();
    outcome.finished = true;
    outcome.texts.sha1 = resultText(g_app.sha1ResultEdit);
    outcome.texts.md5 = resultText(g_app.md5ResultEdit);
    outcome.texts.crc32 = resultText(g_app.crc32ResultEdit);
    return outcome;
}

// True when the job's fields show exactly the reference texts of the selected digests and
// nothing in the others.
bool jobMatches(const JobOutcome& job, Selection selection, const DigestTexts& reference) {
    return job.finished && job.texts.sha1 == (selection.sha1 ? reference.sha1 : std::string()) &&
           job.texts.md5 == (selection.md5 ? reference.md5 : std::string()) &&
           job.texts.crc32 == (selection.crc32 ? reference.crc32 : std::string());
}

// ---------------------------------------------------------------------------------------
// Memory and responsiveness

using ProcessMemoryFunction = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    // Looked up by name: kernel32 has it from Windows 7 on, psapi.dll before.
    static ProcessMemoryFunction query = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto function = reinterpret_cast<ProcessMemoryFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "K32GetProcessMemoryInfo")));
        if (!function) {
            HMODULE psapi = LoadLibraryW(L"psapi.dll");
            if (psapi)
                function = reinterpret_cast<ProcessMemoryFunction>(
                    reinterpret_cast<void*>(GetProcAddress(psapi, "GetProcessMemoryInfo")));
        }
        return function;
    }();
    if (query) query(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

// Under Wine the peak working set is Linux's peak resident size, which writing "5" to
// /proc/self/clear_refs sets back to the current size; that makes the peak one of the
// job alone. On Windows the file does not exist and the peak is the process's so far.
bool resetPeakWorkingSet() {
    HANDLE file = CreateFileW(L"Z:\\proc\\self\\clear_refs", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const BOOL ok = WriteFile(file, "5", 1, &done, nullptr);
    CloseHandle(file);
    return ok && done == 1;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(fraction * double(values.size()) + 0.999999);
    rank = std::max<size_t>(1, std::min(rank, values.size()));
    return values[rank - 1];
}

struct PingState {
    HWND target = nullptr;
    UINT message = WM_NULL;   // PBM_SETPOS sends positions 1 to 1000 in turn
    std::atomic<bool> stop{false};
    std::vector<double> milliseconds;
    int timeouts = 0;
};

// Sends the message to the target over and over, about once a millisecond, and records
// each round trip.
DWORD WINAPI pingThreadMain(LPVOID argument) {
    auto* state = static_cast<PingState*>(argument);
    for (WPARAM round = 0; !state->stop; ++round) {
        const WPARAM wParam = state->message == PBM_SETPOS ? 1 + round % 1000 : 0;
        const LARGE_INTEGER start = now();
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(state->target, state->message, wParam, 0, SMTO_NORMAL, kPingTimeoutMs, &answer))
            ++state->timeouts;
        state->milliseconds.push_back(secondsSince(start) * 1000.0);
        Sleep(1);
    }
    return 0;
}

// Median round trip in microseconds of message sent from another thread to target for about
// a second, while this thread pumps with no job running.
double idleRoundTripMicros(HWND target, UINT message) {
    PingState idle;
    idle.target = target;
    idle.message = message;
    HANDLE pinger = CreateThread(nullptr, 0, pingThreadMain, &idle, 0, nullptr);
    if (!pinger) return 0;
    const LARGE_INTEGER start = now();
    while (secondsSince(start) < 1.0) {
        pumpPending();
        MsgWaitForMultipleObjectsEx(0, nullptr, 50, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    idle.stop = true;
    // The pinger's last message is answered by this thread, so pump while it ends.
    while (MsgWaitForMultipleObjectsEx(1, &pinger, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
        pumpPending();
    CloseHandle(pinger);
    return percentile(idle.milliseconds, 0.5) * 1000.0;
}

// A stand-in for a digest thread: waits on its event and reports each wake-up with an
// atomic increment, as the job's digest threads report a block.
struct WakeProbe {
    HANDLE wake = nullptr;
    volatile LONG doneCount = 0;
    std::atomic<bool> end{false};
};

DWORD WINAPI wakeProbeMain(LPVOID argument) {
    auto* probe = static_cast<WakeProbe*>(argument);
    while (WaitForSingleObject(probe->wake, INFINITE) == WAIT_OBJECT_0 && !probe->end) InterlockedIncrement(&probe->doneCount);
    InterlockedIncrement(&probe->doneCount);
    return 0;
}

// Microseconds of each of count block hand-offs without a block: SetEvent to a waiting
// thread, then a spin on the counter until that thread has incremented it.
std::vector<double> measureEventHandoffs(int count) {
    std::vector<double> micros;
    WakeProbe probe;
    probe.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = probe.wake ? CreateThread(nullptr, 0, wakeProbeMain, &probe, 0, nullptr) : nullptr;
    if (!thread) {
        if (probe.wake) CloseHandle(probe.wake);
        return micros;
    }
    for (int i = 0; i < count; ++i) {
        const LARGE_INTEGER start = now();
        SetEvent(probe.wake);
        while (InterlockedCompareExchange(&probe.doneCount, 0, 1) != 1) {
        }
        micros.push_back(secondsSince(start) * 1e6);
    }
    probe.end = true;
    SetEvent(probe.wake);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(probe.wake);
    return micros;
}

// ---------------------------------------------------------------------------------------
// Report

double megabytesPerSecond(uint64_t bytes, double seconds) { return seconds > 0 ? double(bytes) / 1e6 / seconds : 0; }

// One row of the table; workerCpu is the worker thread's processor time of a job, or
// negative for the passes on this thread.
void printRow(const char* key, const char* label, uint64_t bytes, double seconds, double workerCpu) {
    if (seconds <= 0) {
        std::printf("  %-44s %9s\n", label, "failed");
        std::printf("@%s -\n", key);
        return;
    }
    const double rate = megabytesPerSecond(bytes, seconds);
    if (workerCpu >= 0)
        std::printf("  %-44s %9.1f %9.3f %11.3f\n", label, rate, seconds, workerCpu);
    else
        std::printf("  %-44s %9.1f %9.3f\n", label, rate, seconds);
    std::printf("@%s %.1f\n", key, rate);
}

int processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return int(info.dwNumberOfProcessors);
}

int affinityCount() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
}

bool parseOptions(Options* options) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return false;
    bool ok = true;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--repeat" && i + 1 < count) {
            options->repeat = std::max(1, _wtoi(argv[++i]));
        } else if (argument == L"--no-memory") {
            options->memory = false;
        } else if (argument == L"--no-ping") {
            options->ping = false;
        } else if (!argument.empty() && argument[0] != L'-' && options->file.empty()) {
            options->file = argument;
        } else {
            ok = false;
        }
    }
    LocalFree(argv);
    return ok;
}

enum class Pass { Job, FileRoutines, InMemory, BareHandoff };

struct Measure {
    const char* key;
    const char* label;
    Pass pass;
    Selection selection;  // of a job or a pass over the file
    Routine routine;      // of a pass in memory
    double best = 0;        // seconds; 0 until a pass succeeded
    JobOutcome bestJob;     // the best job pass
};

// One side's waits per job and their mean cost, as a line of the hand-off table.
void printWaits(const char* key, const char* side, const HandoffWaitStatistics& waits, double tickMicros) {
    const double perWait = waits.waits ? double(waits.waitTicks) * tickMicros / waits.waits : 0;
    const double perTrip = waits.waits ? double(waits.tripTicks) * tickMicros / double(waits.waits) : 0;
    std::printf("    %-8s waits %7u (spin %7u, yield %6u, slept %6u)  sleeps %6u  yields %8u  signals %6u  "
                "mean wait %7.1f us  mean trip %5.2f us\n",
                side, waits.waits, waits.endedSpinning, waits.endedYielding, waits.endedSleeping, waits.sleeps,
                waits.yields, waits.signals, perWait, perTrip);
    std::printf("@%s_%s_waits %u\n@%s_%s_sleeps %u\n@%s_%s_yields %u\n@%s_%s_wait_us %.1f\n", key, side, waits.waits, key,
                side, waits.sleeps, key, side, waits.yields, key, side, perWait);
}

}  // namespace

int main() {
    Options options;
    if (!parseOptions(&options)) {
        std::fprintf(stderr, "usage: sorvik_job_bench.exe [--repeat N] [--no-memory] [--no-ping] [FILE]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!setUpSeams()) {
        std::fprintf(stderr, "job bench: no temporary folder\n");
        return 1;
    }
    int exitCode = 0;

    std::wstring path = options.file;
    if (path.empty()) {
        path = g_benchFolder + L"\\random-1g.bin";
        std::printf("making a %llu-byte file in the temporary folder...\n", (unsigned long long)kDefaultFileSize);
        if (!makePseudoRandomFile(path, kDefaultFileSize)) {
            std::fprintf(stderr, "job bench: cannot write %s\n", narrow(path).c_str());
            removeFolder(g_benchFolder);
            return 1;
        }
    }
    const uint64_t size = fileSize(path);
    if (size == 0) {
        std::fprintf(stderr, "job bench: cannot read %s or it is empty\n", narrow(path).c_str());
        removeFolder(g_benchFolder);
        return 1;
    }

    if (!openMainDialog()) {
        std::fprintf(stderr, "job bench: the main dialog cannot be created\n");
        removeFolder(g_benchFolder);
        return 1;
    }

    // One pass to put the file into the page cache, which also gives the reference texts.
    DigestTexts reference;
    if (timeRoutines(path, Selection{true, true, true}, &reference) < 0) {
        std::fprintf(stderr, "job bench: reading %s failed\n", narrow(path).c_str());
        closeMainDialog();
        removeFolder(g_benchFolder);
        return 1;
    }

    // First, while the process holds nothing but the dialog: the peak below is the process's
    // own so far where the peak cannot be set back.
    if (options.memory) {
        std::printf("\nPeak working set of a job (all three digests) over a sparse file\n");
        struct SparseCase {
            const char* key;
            const wchar_t* name;
            uint64_t size;
        } cases[] = {{"1g", L"sparse-1g.bin", kGiB}, {"4g", L"sparse-4g.bin", 4 * kGiB + 65536 + 1234}};
        for (const SparseCase& sparse : cases) {
            const std::wstring sparsePath = g_benchFolder + L"\\" + sparse.name;
            if (!makeSparseFile(sparsePath, sparse.size)) {
                std::printf("FAULT: cannot make the sparse file %s\n", narrow(sparsePath).c_str());
                exitCode = 1;
                continue;
            }
            DigestTexts expected;
            const double sequentialSeconds = timeRoutines(sparsePath, Selection{true, true, true}, &expected);
            const bool reset = resetPeakWorkingSet();
            const PROCESS_MEMORY_COUNTERS before = memoryCounters();
            const JobOutcome job = runJob(sparsePath, Selection{true, true, true});
            const PROCESS_MEMORY_COUNTERS after = memoryCounters();
            DeleteFileW(sparsePath.c_str());
            if (sequentialSeconds < 0 || !jobMatches(job, Selection{true, true, true}, expected)) {
                std::printf("FAULT: the job over %llu sparse bytes gave SHA-1 '%s' MD5 '%s' CRC32 '%s', expected %s %s %s\n",
                            (unsigned long long)sparse.size, job.texts.sha1.c_str(), job.texts.md5.c_str(),
                            job.texts.crc32.c_str(), expected.sha1.c_str(), expected.md5.c_str(), expected.crc32.c_str());
                exitCode = 1;
                continue;
            }
            const double peakMiB = double(after.PeakWorkingSetSize) / double(kMiB);
            const double growthMiB =
                (double(after.PeakWorkingSetSize) - double(before.WorkingSetSize)) / double(kMiB);
            std::printf("  %llu bytes: peak %.1f MiB (%s), %+.2f MiB over the working set before the job; "
                        "job %.1f MB/s, sequential %.1f MB/s\n",
                        (unsigned long long)sparse.size, peakMiB,
                        reset ? "peak reset before the job" : "peak of the process so far", growthMiB,
                        megabytesPerSecond(sparse.size, job.seconds), megabytesPerSecond(sparse.size, sequentialSeconds));
            std::printf("@peak_%s_mib %.1f\n@growth_%s_mib %.2f\n", sparse.key, peakMiB, sparse.key, growthMiB);
        }
    }

    const Selection none = {false, false, false};
    Measure measures[] = {
        {"job_all", "File job, SHA-1 + MD5 + CRC32", Pass::Job, {true, true, true}, Routine::Sha1},
        {"job_sha1", "File job, SHA-1 only", Pass::Job, {true, false, false}, Routine::Sha1},
        {"job_md5", "File job, MD5 only", Pass::Job, {false, true, false}, Routine::Sha1},
        {"job_crc32", "File job, CRC32 only", Pass::Job, {false, false, true}, Routine::Sha1},
        {"alone_sha1", "alone, SHA1::update", Pass::FileRoutines, {true, false, false}, Routine::Sha1},
        {"alone_md5", "alone, md5Update", Pass::FileRoutines, {false, true, false}, Routine::Sha1},
        {"alone_crc32", "alone, crc32Update", Pass::FileRoutines, {false, false, true}, Routine::Sha1},
        {"sequential", "sequential, all three on one thread", Pass::FileRoutines, {true, true, true}, Routine::Sha1},
        {"read_only", "ReadFile alone (64 KiB blocks)", Pass::FileRoutines, none, Routine::Sha1},
        {"mem_sha1", "in memory, SHA1::update", Pass::InMemory, none, Routine::Sha1},
        {"mem_md5", "in memory, md5Update", Pass::InMemory, none, Routine::Md5},
        {"mem_crc32", "in memory, crc32Update", Pass::InMemory, none, Routine::Crc32},
        {"mem_crc32_plain", "in memory, CRC-32 plain byte loop", Pass::InMemory, none, Routine::PlainCrc32},
        {"bare_handoff", "bare hand-off: ReadFile, md5Update on a spinning thread", Pass::BareHandoff, none, Routine::Md5},
        {"bare_handoff_crc32", "bare hand-off: ReadFile, crc32Update on a spinning thread", Pass::BareHandoff, none,
         Routine::Crc32},
    };
    InMemoryData inMemory = readStart(path, size_t(64 * kMiB));

    // The passes of one measurement alternate with those of the others, so that a slow
    // moment of the machine does not fall on one figure alone.
    for (int round = 0; round < options.repeat; ++round) {
        for (Measure& measure : measures) {
            double seconds = -1.0;
            if (measure.pass == Pass::Job) {
                const JobOutcome job = runJob(path, measure.selection);
                if (!jobMatches(job, measure.selection, reference)) {
                    std::printf("FAULT: %s gave SHA-1 '%s' MD5 '%s' CRC32 '%s'%s; status line '%s'\n", measure.label,
                                job.texts.sha1.c_str(), job.texts.md5.c_str(), job.texts.crc32.c_str(),
                                job.finished ? "" : " (did not end)", statusText().c_str());
                    exitCode = 1;
                    continue;
                }
                seconds = job.seconds;
                if (measure.best == 0 || seconds < measure.best) measure.bestJob = job;
            } else if (measure.pass == Pass::FileRoutines) {
                DigestTexts texts;
                seconds = timeRoutines(path, measure.selection, &texts);
            } else if (measure.pass == Pass::InMemory) {
                seconds = timeInMemory(inMemory, measure.routine);
            } else {
                DigestTexts texts;
                seconds = timeBareHandoff(path, measure.routine, &texts);
                if (seconds > 0 && texts.md5 + texts.crc32 != (measure.routine == Routine::Md5 ? reference.md5 : reference.crc32)) {
                    std::printf("FAULT: the bare hand-off gave '%s'\n", (texts.md5 + texts.crc32).c_str());
                    exitCode = 1;
                    continue;
                }
            }
            if (seconds > 0 && (measure.best == 0 || seconds < measure.best)) measure.best = seconds;
        }
    }

    std::printf("\nTarnwick Sorvik job benchmark, %s build\n", sizeof(void*) == 8 ? "x64" : "x86");
    std::printf("processors %d (%d in this process's affinity), file %llu bytes, best of %d, MB = 10^6 bytes\n",
                processorCount(), affinityCount(), (unsigned long long)size, options.repeat);
    std::printf("@processors %d\n@affinity %d\n@file_bytes %llu\n", processorCount(), affinityCount(),
                (unsigned long long)size);
    std::printf("  %-44s %9s %9s %11s\n", "", "MB/s", "seconds", "worker CPU");
    for (const Measure& measure : measures)
        printRow(measure.key, measure.label, measure.pass == Pass::InMemory ? uint64_t(inMemory.size) : size,
                 measure.best, measure.pass == Pass::Job ? measure.bestJob.workerCpuSeconds : -1.0);

    // Where a job's time goes: per block, beyond its slowest routine and the read one after
    // the other (what the design allows, as the next block is read when all are done), and
    // how each side of the hand-off waited, in the best pass of each job.
    auto bestOf = [&measures](const char* key) {
        for (const Measure& measure : measures)
            if (std::strcmp(measure.key, key) == 0) return measure.best;
        return 0.0;
    };
    const double blocks = double((size + kReadBlockSize - 1) / kReadBlockSize);
    const double memoryBlocks = double(inMemory.size / kReadBlockSize);
    const double readMicros = bestOf("read_only") * 1e6 / blocks;
    std::printf("\nPer block of 64 KiB (best passes): ReadFile %.1f us", readMicros);
    const struct {
        const char* job;
        const char* routine;
        const char* name;
    } slowest[] = {{"job_all", "mem_md5", "md5Update"}, {"job_sha1", "mem_sha1", "SHA1::update"},
                   {"job_md5", "mem_md5", "md5Update"}, {"job_crc32", "mem_crc32", "crc32Update"}};
    for (const auto& row : slowest) std::printf(", %s %.1f us", row.name, bestOf(row.routine) * 1e6 / memoryBlocks);
    std::printf("\n");
    for (const auto& row : slowest) {
        const double routineMicros = bestOf(row.routine) * 1e6 / memoryBlocks;
        const double jobMicros = bestOf(row.job) * 1e6 / blocks;
        const double ceiling = routineMicros + readMicros > 0 ? 65536.0 / (routineMicros + readMicros) : 0;
        std::printf("  %-10s %.1f us per block, %+.1f us beyond %s and the read (their ceiling %.1f MB/s)\n", row.job,
                    jobMicros, jobMicros - routineMicros - readMicros, row.name, ceiling);
        std::printf("@%s_block_us %.1f\n@%s_over_us %.1f\n@%s_ceiling %.1f\n", row.job, jobMicros, row.job,
                    jobMicros - routineMicros - readMicros, row.job, ceiling);
    }
    std::printf("\nProcessor time of the best job passes (whole process) and the hand-off's waits\n");
    for (const Measure& measure : measures) {
        if (measure.pass != Pass::Job || measure.best == 0) continue;
        const JobOutcome& job = measure.bestJob;
        const double cpu = job.userSeconds + job.systemSeconds;
        std::printf("  %-30s wall %.3f s, user %.3f s, system %.3f s (%.1f %% of its processor time)\n", measure.label,
                    job.seconds, job.userSeconds, job.systemSeconds, cpu > 0 ? 100.0 * job.systemSeconds / cpu : 0.0);
        std::printf("@%s_user_s %.3f\n@%s_system_s %.3f\n", measure.key, job.userSeconds, measure.key, job.systemSeconds);
        const HandoffStatistics& handoff = job.handoff;
        if (handoff.blocks == 0 || handoff.counterFrequency == 0) continue;
        const double tickMicros = 1e6 / double(handoff.counterFrequency);
        std::printf("    blocks %u, loop %.1f us per block, reads %.1f us per block\n", handoff.blocks,
                    double(handoff.loopTicks) * tickMicros / handoff.blocks, double(handoff.readTicks) * tickMicros / handoff.blocks);
        printWaits(measure.key, "worker", handoff.worker, tickMicros);
        if (measure.selection.md5) printWaits(measure.key, "md5", handoff.md5, tickMicros);
        if (measure.selection.crc32) printWaits(measure.key, "crc32", handoff.crc32, tickMicros);
    }
    {
        const double sequential = bestOf("sequential");
        std::printf("  the routines themselves: sequential pass %.3f s on one thread\n", sequential);
        const double bare = bestOf("bare_handoff"), one = bestOf("alone_md5");
        const double bareCrc = bestOf("bare_handoff_crc32"), oneCrc = bestOf("alone_crc32");
        if (bare > 0 && one > 0 && bareCrc > 0 && oneCrc > 0)
            std::printf("  bare hand-off against the same work on one thread: %.2f with md5Update, %.2f with crc32Update\n",
                        one / bare, oneCrc / bareCrc);
    }
    std::printf("  digests: SHA-1 %s  MD5 %s  CRC32 %s\n", reference.sha1.c_str(), reference.md5.c_str(),
                reference.crc32.c_str());
    std::printf("@sha1 %s\n@md5 %s\n@crc32 %s\n", reference.sha1.c_str(), reference.md5.c_str(), reference.crc32.c_str());

    {
        // What one block and one progress step cost beside the hashing itself.
        const std::vector<double> handoffs = measureEventHandoffs(5000);
        const double send = idleRoundTripMicros(g_app.mainWindow, WM_NULL);
        // The progress bar as a job shows it: visible in place of the status line.
        setBusyControls(&g_app, true);
        pumpPending();
        const double progress = idleRoundTripMicros(g_app.progressBar, PBM_SETPOS);
        setBusyControls(&g_app, false);
        SendMessageW(g_app.progressBar, PBM_SETPOS, 0, 0);
        pumpPending();
        const double handoff = percentile(handoffs, 0.5);
        const double blocks = double(size) / double(kReadBlockSize);
        std::printf("\nCosts of one hand-off (medians)\n");
        std::printf("  SetEvent to a waiting thread until its InterlockedIncrement: %.1f us "
                    "(x %.0f blocks = %.3f s per pass of this file)\n",
                    handoff, blocks, handoff * blocks / 1e6);
        std::printf("  WM_NULL by SendMessageW from another thread to the idle window thread: %.1f us\n", send);
        std::printf("  PBM_SETPOS the same way to the shown progress bar: %.1f us "
                    "(x 1000 progress steps = %.3f s per job)\n",
                    progress, progress * 1000.0 / 1e6);
        std::printf("@handoff_us %.1f\n@send_us %.1f\n@setpos_us %.1f\n", handoff, send, progress);
    }

    if (options.ping) {
        PingState ping;
        ping.target = g_app.mainWindow;
        HANDLE pinger = CreateThread(nullptr, 0, pingThreadMain, &ping, 0, nullptr);
        JobOutcome job;
        if (pinger) {
            job = runJob(path, Selection{true, true, true});
            ping.stop = true;
            // The pinger's last message is answered by this thread, so pump while it ends.
            while (MsgWaitForMultipleObjectsEx(1, &pinger, 1000, QS_ALLINPUT, MWMO_INPUTAVAILABLE) != WAIT_OBJECT_0)
                pumpPending();
            CloseHandle(pinger);
        }
        if (!jobMatches(job, Selection{true, true, true}, reference)) {
            std::printf("FAULT: the job with messages sent to it gave wrong results\n");
            exitCode = 1;
        }
        std::printf("\nResponsiveness during a job (all three digests): WM_NULL to the main dialog by SendMessageTimeout\n");
        std::printf("  round trips %zu, time-outs %d, median %.3f ms, 99th percentile %.3f ms, max %.3f ms\n",
                    ping.milliseconds.size(), ping.timeouts, percentile(ping.milliseconds, 0.5),
                    percentile(ping.milliseconds, 0.99), percentile(ping.milliseconds, 1.0));
        std::printf("@ping_p99_ms %.3f\n@ping_max_ms %.3f\n", percentile(ping.milliseconds, 0.99),
                    percentile(ping.milliseconds, 1.0));
    }

    inMemory.release();

    closeMainDialog();
    removeFolder(g_benchFolder);
    std::printf("@exit %d\n", exitCode);
    return exitCode;
}
