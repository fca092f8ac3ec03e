// Starting a run from the Calculate button, and the worker thread around it.
//
// A run is marked as running (jobRunning) and the worker as active (workerActive) before the
// worker thread is created, so a second Calculate that arrives before the thread's first
// step only asks for a stop. workerActive stays set until the worker's very last step, past
// the page switch and the follow-up save, so no run overlaps the save of the one before.
// jobRunning is cleared before the button reads "计算" again, and a press is a Stop only
// while the button reads "停止" (stopShown) or the run is marked as running: a press on the
// Calculate label always calculates. Pressed during the follow-ups, it is remembered with
// its page (pendingPressPage); the worker, once it is no longer active, posts it back to the
// main window (kPendingPressMessage), which starts the run on that page, once no modal
// window of the program is up, unless a run started meanwhile.
#include "engine/engine.h"

#include <commctrl.h>

#include <string>

#include "checksum/checksum_ui.h"
#include "checksum/verify_rules.h"
#include "engine/engine_seams.h"
#include "engine/job_run.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

void setTaskbarState(AppState* app, TBPFLAG state) {
    if (app->taskbarList) app->taskbarList->SetProgressState(app->mainWindow, state);
}

// Shows the refusal when an expected value is invalid. Returns true when a run may start.
bool expectedValuesValid(AppState* app) {
    bool invalid[kHashAlgorithmCount];
    for (HashAlgorithm algorithm : kAllHashAlgorithms)
        invalid[algorithmIndex(algorithm)] = app->digests[algorithm].expectedInvalid;
    const std::u16string message = invalidExpectedMessage(invalid);
    if (message.empty()) return true;
    setStatus(app, app->currentPage, wide(message.c_str()), kColorRed, true);
    return false;
}

// Empties the result fields of the run's page; a File run also clears the mismatch marks.
void clearRunResults(AppState* app) {
    if (app->jobPage == 0) clearFilePage(app, kClearFileResults);
    else clearTextResults(app);
}

// Brings the run's page forward when the user switched tabs during the run.
void showRunPage(AppState* app) {
    const LRESULT selected = SendMessageW(app->tabControl, TCM_GETCURSEL, 0, 0);
    if (selected == app->jobPage) return;
    SendMessageW(app->tabControl, TCM_SETCURSEL, static_cast<WPARAM>(app->jobPage), 0);
    switchPage(app);
}

// The command-line follow-ups: the save, then the exit; or back to ordinary runs. The input
// stays as it is until the save is written, and for good once the window is to close.
void runFollowUps(AppState* app) {
    if (app->saveAfterJob) saveSelectedHashes(app);
    if (!app->exitAfterJob) app->followUpsUnderWay = false;
    if (app->exitAfterJob) {
        PostMessageW(app->mainWindow, WM_CLOSE, 0, 0);
    } else if (app->autoCalculate) {
        app->autoCalculate = false;
        app->cmdLineDigests = DigestChoice();
        app->saveAfterJob = false;
    }
}

// Calculate while the previous worker is still active but past its run: the press is left
// to the worker. Returns false when the worker ended meanwhile and the press is this
// caller's to act on. The press is noted before workerActive is looked at again, and the
// worker clears workerActive before it takes the press, so exactly one of the two takes it.
bool leavePressToWorker(AppState* app) {
    app->pendingPressPage = app->currentPage;
    if (app->workerActive) return true;
    return app->pendingPressPage.exchange(-1) < 0;
}

// The worker's last step, after it cleared workerActive: a Calculate pressed during its
// follow-ups is posted back to window with the page it was pressed on (window is null when
// the window is closing, and the press is dropped). Nothing else of the record is read once
// workerActive is clear.
void handBackPendingPress(AppState* app, HWND window) {
    const int16_t page = app->pendingPressPage.exchange(-1);
    if (page < 0 || !window) return;
    PostMessageW(window, kPendingPressMessage, static_cast<WPARAM>(page), 0);
}

}  // namespace

void startHashJob(AppState* app) {
    // A run is marked as running (its worker may not have shown "停止" yet), or the button
    // still reads "停止" as the run ends: the press is a Stop, and never starts a run.
    if (app->jobRunning || app->stopShown) {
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
    // A press handed back and still waiting for a dialog to close is void once a run starts.
    app->deferredPressPage = -1;
    // Cleared here rather than by the worker, so that a Stop pressed before the worker's
    // first step is not lost.
    app->stopRequested = false;
    app->workerActive = true;
    app->jobRunning = true;
    app->workerThread = g_engineSeams.createWorkerThread(nullptr, 0, workerThreadMain, nullptr, 0, nullptr);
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
    app->workerStatusShown = false;
    runHashJob(app);
    // A run that ends with no text of its own (a stopped one) shows the ready text, not an
    // earlier outcome nor what was shown or refused during the run; set while the progress
    // bar still covers the line.
    if (!app->workerStatusShown) setStatus(app, app->jobPage, kReadyText, kColorBlack, false);
    setTaskbarState(app, TBPF_NOPROGRESS);
    app->followUpsUnderWay = app->saveAfterJob || app->exitAfterJob;
    app->jobRunning = false;
    setBusyControls(app, false);
    showRunPage(app);
    runFollowUps(app);
    HWND window = app->exitAfterJob ? nullptr : app->mainWindow;
    app->workerActive = false;
    handBackPendingPress(app, window);
    return 0;
}

void runHandedBackPress(AppState* app, int16_t page) {
    // A run started meanwhile (a drop with automatic calculation): the press is void.
    if (jobBusy(app) || !app->mainWindow) return;
    // A modal window of the program (the open dialog, the About box, a message box) has
    // disabled its owner, the main window, and its own loop dispatches this message: the
    // press waits until the owner is enabled again (DialogBox disables the owner and runs
    // its own message loop, learn.microsoft.com/windows/win32/api/winuser/nf-winuser-dialogboxw;
    // EnableWindow sends WM_ENABLE, learn.microsoft.com/windows/win32/winmsg/wm-enable).
    if (!IsWindowEnabled(app->mainWindow)) {
        app->deferredPressPage = page;
        return;
    }
    app->deferredPressPage = -1;
    if (SendMessageW(app->tabControl, TCM_GETCURSEL, 0, 0) != page) {
        SendMessageW(app->tabControl, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
        switchPage(app);
    }
    startHashJob(app);
}

void onMainWindowEnabled(AppState* app) {
    const int16_t page = app->deferredPressPage;
    if (page < 0) return;
    app->deferredPressPage = -1;
    PostMessageW(app->mainWindow, kPendingPressMessage, static_cast<WPARAM>(page), 0);
}
