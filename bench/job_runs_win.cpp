// The job benchmark's real File page runs: the program's main dialog, created as the program
// creates it (with the command line and the module path redirected to a private temporary
// folder), one job timed from startHashJob to the end of its worker thread while this thread
// pumps messages the way the program's loop does, and the job's hand-off statistics.
#include "bench/job_bench.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "app/message_loop.h"
#include "engine/job_clock.h"
#include "resources/resource.h"
#include "shell/shell_seams.h"
#include "ui/ui.h"

namespace jobbench {

std::wstring g_benchFolder;

namespace {

constexpr DWORD kJobTimeoutMs = 30u * 60u * 1000u;

std::wstring g_fakeModulePath;
std::atomic<bool> g_quitSeen{false};

const wchar_t* benchCommandLine() { return L"sorvik.exe"; }

DWORD benchModuleFileName(wchar_t* buffer, DWORD size) {
    if (size == 0) return 0;
    const DWORD length = static_cast<DWORD>(g_fakeModulePath.size());
    const DWORD copied = std::min(length, size - 1);
    wmemcpy(buffer, g_fakeModulePath.c_str(), copied);
    buffer[copied] = L'\0';
    return copied;
}

std::string resultText(HWND field) {
    char text[64] = "";
    GetWindowTextA(field, text, int(sizeof(text)));
    return upper(text);
}

double fileTimeSeconds(const FILETIME& time) {
    return double((uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 1e7;
}

// User and system processor time of this process so far, in seconds; false when unknown.
bool processCpuSeconds(double* user, double* system) {
    FILETIME created, exited, kernel, userTime;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &userTime)) return false;
    *user = fileTimeSeconds(userTime);
    *system = fileTimeSeconds(kernel);
    return true;
}

// Processor time (kernel and user) of a thread so far, or -1 when the system gives none.
double threadCpuSeconds(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return -1;
    return fileTimeSeconds(kernel) + fileTimeSeconds(user);
}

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

// All sides' signals, sleeps and yields of a job together, per block.
void printHandoffPerBlock(const char* key, const HandoffStatistics& handoff) {
    if (handoff.blocks == 0) return;
    const HandoffWaitStatistics* sides[] = {&handoff.worker, &handoff.md5, &handoff.crc32};
    double signals = 0, sleeps = 0, yields = 0;
    for (const HandoffWaitStatistics* side : sides) {
        signals += side->signals;
        sleeps += side->sleeps;
        yields += side->yields;
    }
    const double blocks = handoff.blocks;
    std::printf("    all sides per block: signals %.2f, sleeps %.2f (each ends in a wake-up), yields %.2f\n",
                signals / blocks, sleeps / blocks, yields / blocks);
    std::printf("@%s_signals_per_block %.3f\n@%s_sleeps_per_block %.3f\n@%s_yields_per_block %.3f\n", key,
                signals / blocks, key, sleeps / blocks, key, yields / blocks);
    // What the run learnt a signal and a wake-up cost, which bound its spins.
    const double tickMicros = handoff.counterFrequency > 0 ? 1e6 / double(handoff.counterFrequency) : 0;
    std::printf("    learnt: a signal %.1f us to its sender, a wake-up %.1f us from the counter's move\n",
                double(handoff.signalCost) * tickMicros, double(handoff.wakeLatency) * tickMicros);
    std::printf("@%s_signal_us %.1f\n@%s_wake_us %.1f\n", key, double(handoff.signalCost) * tickMicros, key,
                double(handoff.wakeLatency) * tickMicros);
}

}  // namespace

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
    g_shellSeams.commandLineSource = benchCommandLine;
    g_shellSeams.moduleFileNameSource = benchModuleFileName;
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

std::string statusText() {
    wchar_t text[256] = L"";
    if (g_app.fileStatusLabel) GetWindowTextW(g_app.fileStatusLabel, text, int(sizeof(text) / sizeof(text[0])));
    return narrow(text);
}

JobOutcome runJob(const std::wstring& path, Selection selection) {
    JobOutcome outcome;
    SetWindowTextW(g_app.filePathEdit, path.c_str());
    CheckDlgButton(g_app.mainWindow, IDC_SHA1_CHECK, selection.sha1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(g_app.mainWindow, IDC_MD5_CHECK, selection.md5 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(g_app.mainWindow, IDC_CRC32_CHECK, selection.crc32 ? BST_CHECKED : BST_UNCHECKED);
    // The worker empties the result fields first; a text left here shows a job that never ran.
    SetWindowTextA(resultEdit(&g_app, HashAlgorithm::Sha1), "not run");
    SetWindowTextA(resultEdit(&g_app, HashAlgorithm::Md5), "not run");
    SetWindowTextA(resultEdit(&g_app, HashAlgorithm::Crc32), "not run");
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
        if (WaitForSingleObject(worker, 0) == WAIT_OBJECT_0 && !g_app.run.workerActive && !g_app.jobRunning) break;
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
    outcome.texts.sha1 = resultText(resultEdit(&g_app, HashAlgorithm::Sha1));
    outcome.texts.md5 = resultText(resultEdit(&g_app, HashAlgorithm::Md5));
    outcome.texts.crc32 = resultText(resultEdit(&g_app, HashAlgorithm::Crc32));
    return outcome;
}

bool jobMatches(const JobOutcome& job, Selection selection, const DigestTexts& reference) {
    return job.finished && job.texts.sha1 == (selection.sha1 ? reference.sha1 : std::string()) &&
           job.texts.md5 == (selection.md5 ? reference.md5 : std::string()) &&
           job.texts.crc32 == (selection.crc32 ? reference.crc32 : std::string());
}

void printJobStatistics(const char* key, const char* label, const JobOutcome& job, Selection selection) {
    const double cpu = job.userSeconds + job.systemSeconds;
    std::printf("  %-30s wall %.3f s, user %.3f s, system %.3f s (%.1f %% of its processor time)\n", label, job.seconds,
                job.userSeconds, job.systemSeconds, cpu > 0 ? 100.0 * job.systemSeconds / cpu : 0.0);
    std::printf("@%s_user_s %.3f\n@%s_system_s %.3f\n", key, job.userSeconds, key, job.systemSeconds);
    const HandoffStatistics& handoff = job.handoff;
    if (handoff.blocks == 0 || handoff.counterFrequency == 0) return;
    const double tickMicros = 1e6 / double(handoff.counterFrequency);
    std::printf("    blocks %u, loop %.1f us per block, reads %.1f us per block, digests %.1f us per block\n", handoff.blocks,
                double(handoff.loopTicks) * tickMicros / handoff.blocks, double(handoff.readTicks) * tickMicros / handoff.blocks,
                double(handoff.hashTicks) * tickMicros / handoff.blocks);
    std::printf("    processors %u: blocks hashed by the worker alone %u, by the threads %u, changes between the two %u\n",
                handoff.processors, handoff.soloBlocks, handoff.threadedBlocks, handoff.modeSwitches);
    std::printf("@%s_solo_blocks %u\n@%s_threaded_blocks %u\n@%s_mode_switches %u\n", key, handoff.soloBlocks, key,
                handoff.threadedBlocks, key, handoff.modeSwitches);
    printWaits(key, "worker", handoff.worker, tickMicros);
    if (selection.md5) printWaits(key, "md5", handoff.md5, tickMicros);
    if (selection.crc32) printWaits(key, "crc32", handoff.crc32, tickMicros);
    printHandoffPerBlock(key, handoff);
}

}  // namespace jobbench
