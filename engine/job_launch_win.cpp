// Starting a run from the Calculate button, and the worker thread around it.
//
// A run is marked as running (jobRunning) and the worker as active (workerActive) before the
// worker thread is created, so a second Calculate that arrives before the thread's first
// step only asks for a stop. workerActive stays set until the worker's very last step, past
// the page switch and the follow-up save, so no run overlaps the save of the one before.
// The button already reads "计算" in that interval, though: a press then is remembered
// (calculatePending), and the worker, once it is no longer active, presses Calculate again
// by posting the button's own command to the main window, which starts the next run.
#include "engine/engine.h"

#include <commctrl.h>

#include <string>

#include "checksum/checksum_ui.h"
#include "checksum/verify_rules.h"
#include "engine/job_run.h"
#include "resources/resource.h"
#include "ui/ui.h"

CreateThreadFunction g_createWorkerThread = CreateThread;

namespace {

void setTaskbarState(AppState* app, TBPFLAG state) {
    if (app->taskbarList) app->taskbarList->SetProgressState(app->mainWindow, state);
}

// Shows the refusal when an expected value is invalid. Returns true when a run may start.
bool expectedValuesValid(AppState* app) {
    bool invalid[kHashAlgorithmCount];
    for (HashAlgorithm algorithm : kAllHashAlgorithms) invalid[algorithmIndex(algorithm)] = expectedInvalid(app, algorithm);
    const std::u16string message = invalidExpectedMessage(invalid);
    if (message.empty()) return true;
    setStatus(app, app->currentPage, wide(message.c_str()), kColorRed, true);
    return false;
}

// Empties the result fields of the run's page; a File run also clears the mismatch marks.
void clearRunResults(AppState* app) {
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (app->jobPage == 0) {
            SetWindowTextW(resultEdit(app, algorithm), L"");
            mismatchFlag(app, algorithm) = false;
        } else {
            SetWindowTextW(textResultEdit(app, algorithm), L"");
        }
    }
}

// Brings the run's page forward when the user switched tabs during the run.
void showRunPage(AppState* app) {
    const LRESULT selected = SendMessageW(app->tabControl, TCM_GETCURSEL, 0, 0);
    if (selected == app->jobPage) return;
    SendMessageW(app->tabControl, TCM_SETCURSEL, static_cast<WPARAM>(app->jobPage), 0);
    switchPage(app);
}

// The command-line follow-ups: the save, then the exit; or back to ordinary runs.
void runFollowUps(AppState* app) {
    if (app->saveAfterJob) saveSelectedHashes(app);
    if (app->exitAfterJob) {
        PostMessageW(app->mainWindow, WM_CLOSE, 0, 0);
    } else if (app->autoCalculate) {
        app->autoCalculate = false;
        app->cmdLineDigests = false;
        app->saveAfterJob = false;
    }
}

// Calculate while the previous worker is still active but past its run: the press is left
// to the worker. Returns false when the worker ended meanwhile and the press is this
// caller's to act on. The press is noted before workerActive is looked at again, and the
// worker clears workerActive before it takes the press, so exactly one of the two takes it.
bool leavePressToWorker(AppState* app) {
    app->calculatePending = true;
    if (app->workerActive) return true;
    return !app->calculatePending.exchange(false);
}

// The worker's last step, after it cleared workerActive: a Calculate pressed during its
// follow-ups is pressed again on window, as the button does it (window is null when the
// window is closing). Nothing else of the record is read once workerActive is clear.
void pressPendingCalculate(AppState* app, HWND window) {
    if (!app->calculatePending.exchange(false) || !window) return;
    HWND button = GetDlgItem(window, IDC_CALCULATE);
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_CALCULATE, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

}  // namespace

void startHashJob(AppState* app) {
    if (app->jobRunning) {
        app->stopRequested = true;
        return;
    }
    // The previous worker is still switching the page or carrying out its follow-ups.
    if (app->workerActive && leavePressToWorker(app)) return;
    setTaskbarState(app, TBPF_INDETERMINATE);
    if (app->workerThread) {
        CloseHandle(app->workerThread);
        app->workerThread = nullptr;
    }
    if (!expectedValuesValid(app)) {
        setTaskbarState(app, TBPF_NOPROGRESS);
        return;
    }
    app->jobPage = app->currentPage;
    // Cleared here rather than by the worker, so that a Stop pressed before the worker's
    // first step is not lost.
    app->stopRequested = false;
    app->workerActive = true;
    app->jobRunning = true;
    app->workerThread = g_createWorkerThread(nullptr, 0, workerThreadMain, nullptr, 0, nullptr);
    if (app->workerThread) return;
    app->jobRunning = false;
    app->workerActive = false;
    MessageBoxW(nullptr, kCannotCreateThread, kProductTitle, MB_TOPMOST | MB_ICONERROR);
    setTaskbarState(app, TBPF_NOPROGRESS);
}

DWORD WINAPI workerThreadMain(LPVOID) {
    AppState* app = &g_app;
    app->jobRunning = true;
    SendMessageW(app->progressBar, PBM_SETPOS, 0, 0);
    clearRunResults(app);
    setBusyControls(app, true);
    runHashJob(app);
    setTaskbarState(app, TBPF_NOPROGRESS);
    setBusyControls(app, false);
    app->jobRunning = false;
    showRunPage(app);
    runFollowUps(app);
    HWND window = app->exitAfterJob ? nullptr : app->mainWindow;
    app->workerActive = false;
    pressPendingCalculate(app, window);
    return 0;
}
