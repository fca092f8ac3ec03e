// Starting a run from the Calculate button, and the worker thread around it. When a press is
// a Stop, is remembered for the worker to hand back, or starts a run, and what the worker marks
// as it goes, is the run's state (app/run_state.h); this file makes the window calls.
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
        invalid[algorithmIndex(algorithm)] = app->*digestRow(algorithm).expectedInvalid;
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

// The command-line follow-ups: the save, then the exit; or back to ordinary runs. The input
// stays as it is until the save is written, and for good once the window is to close.
void runFollowUps(AppState* app) {
    if (app->saveAfterJob) saveSelectedHashes(app);
    if (!app->exitAfterJob) app->run.followUpSaveWritten();
    if (app->exitAfterJob) {
        PostMessageW(app->mainWindow, WM_CLOSE, 0, 0);
    } else if (app->autoCalculate) {
        app->autoCalculate = false;
        app->cmdLineDigests = false;
        app->saveAfterJob = false;
    }
}

// The worker's last step: a Calculate pressed during its follow-ups is posted back to window
// with the page it was pressed on (window is null when the window is closing, and the press
// is dropped). window is taken before, since nothing of the record is read once the worker
// is no longer active.
void endWorker(AppState* app, HWND window) {
    const int16_t page = app->run.workerEnds();
    if (page < 0 || !window) return;
    PostMessageW(window, kPendingPressMessage, static_cast<WPARAM>(page), 0);
}

}  // namespace

void startHashJob(AppState* app) {
    if (app->run.pressStops()) return;
    // The previous worker is still switching the page or carrying out its follow-ups.
    if (app->run.leavePressToWorker(app->currentPage)) return;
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
    app->run.runStarting();
    app->workerThread = g_engineSeams.createWorkerThread(nullptr, 0, workerThreadMain, nullptr, 0, nullptr);
    if (app->workerThread) return;
    app->run.runNotStarted();
    MessageBoxW(nullptr, kCannotCreateThread, kProductTitle, MB_TOPMOST | MB_ICONERROR);
    setTaskbarState(app, TBPF_NOPROGRESS);
}

DWORD WINAPI workerThreadMain(LPVOID) {
    AppState* app = &g_app;
    app->run.workerStarts();
    SendMessageW(app->progressBar, PBM_SETPOS, 0, 0);
    clearRunResults(app);
    setBusyControls(app, true);
    app->run.watchWorkerStatus();
    runHashJob(app);
    // A run that ends with no text of its own (a stopped one) shows the ready text, not an
    // earlier outcome nor what was shown or refused during the run; set while the progress
    // bar still covers the line.
    if (!app->run.workerShowedStatus()) setStatus(app, app->jobPage, kReadyText, kColorBlack, false);
    setTaskbarState(app, TBPF_NOPROGRESS);
    app->run.runEnds(app->saveAfterJob || app->exitAfterJob);
    setBusyControls(app, false);
    // The run's page comes forward when the user switched tabs during the run.
    bringPageForward(app, app->jobPage);
    runFollowUps(app);
    endWorker(app, app->exitAfterJob ? nullptr : app->mainWindow);
    return 0;
}

void runHandedBackPress(AppState* app, int16_t page) {
    // A run started meanwhile (a drop with automatic calculation): the press is void.
    if (app->run.busy() || !app->mainWindow) return;
    // A modal window of the program (the open dialog, the About box, a message box) has
    // disabled its owner, the main window, and its own loop dispatches this message: the
    // press waits until the owner is enabled again (DialogBox disables the owner and runs
    // its own message loop, learn.microsoft.com/windows/win32/api/winuser/nf-winuser-dialogboxw;
    // EnableWindow sends WM_ENABLE, learn.microsoft.com/windows/win32/winmsg/wm-enable).
    if (!IsWindowEnabled(app->mainWindow)) {
        app->run.deferPress(page);
        return;
    }
    app->run.dropDeferredPress();
    bringPageForward(app, page);
    startHashJob(app);
}

void onMainWindowEnabled(AppState* app) {
    const int16_t page = app->run.takeDeferredPress();
    if (page < 0) return;
    PostMessageW(app->mainWindow, kPendingPressMessage, static_cast<WPARAM>(page), 0);
}
