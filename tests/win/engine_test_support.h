// Shared pieces of the hash job tests: a fixture that counts the job's worker threads, a read seam
// that can hold a run at a chosen block, reference digests from the portable digest code,
// and small drivers for the pages.
#pragma once

#include <atomic>
#include <initializer_list>
#include <string>

#include "checksum/checksum_ui.h"
#include "engine/digest_threads.h"
#include "engine/engine.h"
#include "harness.h"
#include "resources/resource.h"
#include "tests/reference_digests.h"
#include "ui/ui.h"

#include <commctrl.h>

namespace engine_test {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
// A selection of digests, as the bits of summaryBit that chooseDigests takes.
constexpr int digests(std::initializer_list<HashAlgorithm> chosen) {
    int mask = 0;
    for (HashAlgorithm a : chosen) mask |= summaryBit(a);
    return mask;
}
constexpr int kAllDigests = digests({HashAlgorithm::Sha1, HashAlgorithm::Md5, HashAlgorithm::Crc32});

// The three digest texts of bytes, from the portable code over the whole buffer.
struct Reference {
    std::string text[kHashAlgorithmCount];
};

inline Reference referenceDigests(const std::string& bytes, bool upperCase) {
    const reference::DigestTexts texts = reference::digestTexts(bytes, upperCase);
    return {{texts.sha1, texts.md5, texts.crc32}};
}

// Deterministic bytes that are not all alike.
inline std::string randomBytes(size_t length, uint32_t seed) {
    std::string bytes(length, '\0');
    uint32_t state = seed;
    for (size_t i = 0; i < length; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += static_cast<char>(c);
    return out;
}

// The read seam's script: reads before holdAtRead pass at once; that read and the following
// ones wait until open is set. failAtRead (when not -1) fails instead of reading.
struct ReadScript {
    HANDLE open = nullptr;      // manual-reset
    HANDLE reached = nullptr;   // manual-reset; set when a read waits at the gate
    int holdAtRead = -1;
    int failAtRead = -1;
    int endAtRead = -1;   // from this read on, the file seems to end (0 bytes)
    std::atomic<int> reads{0};
};
inline ReadScript g_readScript;

inline BOOL WINAPI scriptedRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    const int index = g_readScript.reads++;
    if (g_readScript.holdAtRead >= 0 && index >= g_readScript.holdAtRead) {
        SetEvent(g_readScript.reached);
        WaitForSingleObject(g_readScript.open, 30000);
    }
    if (g_readScript.failAtRead >= 0 && index >= g_readScript.failAtRead) {
        if (read) *read = 0;
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    if (g_readScript.endAtRead >= 0 && index >= g_readScript.endAtRead) {
        if (read) *read = 0;
        return TRUE;
    }
    return ReadFile(file, buffer, size, read, overlapped);
}

// Counts the worker threads started through the seam, and keeps a handle of the latest,
// which the program closes when it starts the next one or on a confirmed close.
inline std::atomic<int> g_workerThreadsStarted{0};
inline HANDLE g_latestWorker = nullptr;
inline HANDLE WINAPI countingCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE start,
                                          LPVOID argument, DWORD flags, LPDWORD id) {
    ++g_workerThreadsStarted;
    HANDLE thread = CreateThread(attributes, stack, start, argument, flags, id);
    if (thread) {
        if (g_latestWorker) CloseHandle(g_latestWorker);
        g_latestWorker = nullptr;
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &g_latestWorker, 0, FALSE, DUPLICATE_SAME_ACCESS);
    }
    return thread;
}
inline bool latestWorkerEnded() { return !g_latestWorker || WaitForSingleObject(g_latestWorker, 0) == WAIT_OBJECT_0; }

// Counts the digest threads started through the seam, whatever their routine.
inline std::atomic<int> g_digestThreadsStarted{0};
inline HANDLE WINAPI countingDigestThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack,
                                          LPTHREAD_START_ROUTINE routine, LPVOID argument, DWORD flags, LPDWORD id) {
    HANDLE thread = CreateThread(attributes, stack, routine, argument, flags, id);
    if (thread) ++g_digestThreadsStarted;
    return thread;
}

// Holds the process to fewer processors and puts its mask back at destruction. The masks
// held are the lowest one and the lowest two processors of the process; a mask the process
// cannot have (a single processor) is 0.
class HeldProcessors {
public:
    HeldProcessors() {
        DWORD_PTR system = 0;
        if (!GetProcessAffinityMask(GetCurrentProcess(), &saved_, &system)) saved_ = 0;
        const DWORD_PTR first = saved_ & (~saved_ + 1);
        const DWORD_PTR rest = saved_ & ~first;
        masks[0] = first;
        masks[1] = (rest & (~rest + 1)) ? first | (rest & (~rest + 1)) : 0;
    }
    ~HeldProcessors() {
        if (saved_) SetProcessAffinityMask(GetCurrentProcess(), saved_);
    }
    HeldProcessors(const HeldProcessors&) = delete;
    HeldProcessors& operator=(const HeldProcessors&) = delete;
    // Holds the process to mask; true when the process then reports exactly that mask.
    static bool hold(DWORD_PTR mask) {
        DWORD_PTR now = 0, system = 0;
        return SetProcessAffinityMask(GetCurrentProcess(), mask) &&
               GetProcessAffinityMask(GetCurrentProcess(), &now, &system) && now == mask;
    }
    bool known() const { return saved_ != 0; }
    DWORD_PTR masks[2] = {0, 0};

private:
    DWORD_PTR saved_ = 0;
};

// Selects a tab as a click does: the selection changes, then TCN_SELCHANGE reaches the dialog.
inline void selectTab(int index) {
    SendMessageW(g_app.tabControl, TCM_SETCURSEL, index, 0);
    NMHDR header = {g_app.tabControl, IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(g_app.mainWindow, WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&header));
}

class EngineTest : public MainDialogTest {
protected:
    void SetUp() override {
        // A worker that outlived its test would go on beside this one, on the record that
        // every test resets and with the read script's events of its own test.
        if (!latestWorkerEnded()) GTEST_FAIL() << "the worker of an earlier test still runs";
        setUp_ = true;
        g_readScript.open = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_readScript.reached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        g_readScript.holdAtRead = -1;
        g_readScript.failAtRead = -1;
        g_readScript.endAtRead = -1;
        g_readScript.reads = 0;
        g_workerThreadsStarted = 0;
        MainDialogTest::SetUp();
        g_engineSeams.createWorkerThread = countingCreateThread;
    }
    void TearDown() override {
        if (!setUp_) return;   // SetUp failed before it changed anything
        SetEvent(g_readScript.open);   // a held run goes on and can end
        // The run is stopped and its worker waited for here, before the record is reset: a
        // worker that does not end fails this test, keeps its events, and fails the next
        // tests at their start instead of meeting them.
        if (g_app.jobRunning || g_app.run.workerActive) g_app.stopRequested = true;
        const bool ended =
            pumpUntil([] { return !g_app.jobRunning && !g_app.run.workerActive && latestWorkerEnded(); }, 60000);
        EXPECT_TRUE(ended) << "the worker did not end after a stop request";
        MainDialogTest::TearDown();
        if (!ended) return;
        CloseHandle(g_readScript.open);
        CloseHandle(g_readScript.reached);
    }

    // Checks the digests of the mask (summaryBit) and clears the others.
    void chooseDigests(int mask) {
        for (HashAlgorithm a : kAllHashAlgorithms)
            CheckDlgButton(dialog, checkBoxId(a), (mask & summaryBit(a)) ? BST_CHECKED : BST_UNCHECKED);
    }
    void setPath(const std::wstring& path) { setItemText(filePage(), IDC_FILE_PATH, path); }
    void setText(const std::wstring& text) { setItemText(textPage(), IDC_TEXT, text); }
    void calculate() { clickButton(dialog, IDC_CALCULATE); }
    bool runToEnd() {
        calculate();
        return waitForJobEnd();
    }
    // Writes size deterministic bytes (from seed) to name in dir and puts that path into the
    // File page; returns the bytes.
    std::string useRandomFile(const std::wstring& name, size_t size, uint32_t seed) {
        const std::string bytes = randomBytes(size, seed);
        writeFileBytes(dir.file(name), bytes);
        setPath(dir.file(name));
        return bytes;
    }
    // Starts a run of all three digests and holds it at its second read.
    bool startHeldRun() {
        chooseDigests(kAllDigests);
        holdAtRead(1);
        calculate();
        return waitUntilHeld();
    }
    // Holds the run at read index (0 = the first block) until release().
    void holdAtRead(int index) {
        g_readScript.holdAtRead = index;
        g_engineSeams.readBlock = scriptedRead;
    }
    bool waitUntilHeld() {
        return pumpUntil([] { return WaitForSingleObject(g_readScript.reached, 0) == WAIT_OBJECT_0; });
    }
    void release() { SetEvent(g_readScript.open); }

    std::wstring fileResult(HashAlgorithm a) const { return windowText(resultEdit(&g_app, a)); }
    std::wstring textResult(HashAlgorithm a) const { return windowText(textResultEdit(&g_app, a)); }
    int progress() const { return static_cast<int>(SendMessageW(g_app.progressBar, PBM_GETPOS, 0, 0)); }
    bool saveEnabled() const { return IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)) != FALSE; }
    HWND statusLabel(int page) const { return page == 0 ? g_app.fileStatusLabel : g_app.textStatusLabel; }
    COLORREF statusColor(int page) const { return controlTextColor(dialog, statusLabel(page), WM_CTLCOLORSTATIC); }
    bool statusTimed(int page) const { return (page == 0 ? g_app.fileStatusTimer : g_app.textStatusTimer) != 0; }

    TempDir dir;

private:
    bool setUp_ = false;
};

// Answers the first message box titled "Tarnwick Sorvik" of the process owner (this one
// unless told) from a thread of its own, with button.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int button, DWORD owner = GetCurrentProcessId()) : thread_([this, button, owner] {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 15000 && !quit_) {
            if (HWND box = visibleBoxOf(owner)) {
                wchar_t text[256] = {};
                HWND child = nullptr;
                while ((child = FindWindowExW(box, child, L"Static", nullptr)) != nullptr) {
                    GetWindowTextW(child, text, 256);
                    if (text[0]) {
                        boxText_ = text;
                        break;
                    }
                }
                PostMessageW(box, WM_COMMAND, button, 0);
                answered_ = true;
                return;
            }
            Sleep(5);
        }
    }) {}
    ~BoxAnswerer() {
        quit_ = true;
        thread_.join();
    }
    bool answered() const { return answered_; }
    std::wstring text() const { return boxText_; }

private:
    std::atomic<bool> quit_{false};
    std::atomic<bool> answered_{false};
    std::wstring boxText_;
    TestThread thread_;
};

}  // namespace engine_test
