// The status lines of the two pages, the page switch, the busy state, the Escape key, and
// the check marks of the menu, which the options are read from.
//
// How it works across threads: the job thread calls setStatus, switchPage and
// setBusyControls as the window thread does. Each of them first checks whether it runs on
// the thread that owns the main dialog; if not, it packs its arguments into a record on its
// own stack and hands the call over with SendMessageW (kCarry*Message), which the main
// dialog procedure passes to runCarriedCall. The status members, the timers and the page
// state are therefore only ever changed on the window thread, so onStatusTimer never
// interleaves with a status change. The window thread never waits for the job thread (a
// Stop request is a flag, the close question does not wait), so the sending thread cannot
// deadlock; when the dialog is gone, SendMessageW fails at once and the call is dropped.
#include "ui/ui.h"

#include <commctrl.h>

#include "engine/engine.h"
#include "resources/resource.h"
#include "ui/carried_calls.h"

namespace {

// The messages that carry a call over to the window thread; lParam points to the caller's
// arguments, which live until SendMessageW returns.
constexpr UINT kCarrySetStatusMessage = WM_APP + 1;
constexpr UINT kCarrySwitchPageMessage = WM_APP + 2;
constexpr UINT kCarryBusyControlsMessage = WM_APP + 3;
static_assert(kPendingPressMessage > kCarryBusyControlsMessage, "the main dialog's messages are distinct");

constexpr UINT_PTR kFileStatusTimerId = 1;
constexpr UINT_PTR kTextStatusTimerId = 2;
constexpr UINT kStatusTimerPeriodMs = 500;
constexpr int16_t statusTicks = 5;

struct SetStatusCall {
    int16_t page;
    const wchar_t* text;
    COLORREF color;
    bool timed;
};

// The members of one page's status line.
struct StatusLine {
    HWND& label;
    COLORREF& color;
    UINT_PTR& timer;
    int16_t& ticks;
    UINT_PTR timerId;
};

StatusLine statusLineOf(AppState* app, int16_t page) {
    if (page == 0)
        return {app->fileStatusLabel, app->fileStatusColor, app->fileStatusTimer, app->fileStatusTicks,
                kFileStatusTimerId};
    return {app->textStatusLabel, app->textStatusColor, app->textStatusTimer, app->textStatusTicks,
            kTextStatusTimerId};
}

// True when the caller must hand the call over to the thread of the main dialog.
bool onOtherThread(AppState* app) {
    if (!app->mainWindow) return false;
    return GetWindowThreadProcessId(app->mainWindow, nullptr) != GetCurrentThreadId();
}

void applySetStatus(AppState* app, const SetStatusCall& call) {
    const int16_t page = call.page == -1 ? app->currentPage : call.page;
    StatusLine line = statusLineOf(app, page);
    if (call.timed) {
        line.ticks = statusTicks;
    } else {
        KillTimer(app->mainWindow, line.timerId);
        line.timer = 0;
    }
    line.color = call.color;
    SetWindowTextW(line.label, call.text);
    if (call.timed && line.timer == 0) line.timer = SetTimer(app->mainWindow, line.timerId, kStatusTimerPeriodMs, nullptr);
}

void applySwitchPage(AppState* app) {
    const int16_t selected = static_cast<int16_t>(SendMessageW(app->tabControl, TCM_GETCURSEL, 0, 0));
    if (selected == -1) return;
    ShowWindow(pageWindow(app, app->currentPage), SW_HIDE);
    ShowWindow(pageWindow(app, selected), SW_SHOW);
    app->currentPage = selected;

    const bool filePage = selected == 0;
    // The progress bar covers the run's status line as long as the busy controls show.
    const bool busy = app->run.busyControlsShown();
    for (HashAlgorithm a : kAllHashAlgorithms) ShowWindow(resultEdit(app, a), filePage ? SW_SHOW : SW_HIDE);
    if (!busy) ShowWindow(app->fileStatusLabel, filePage ? SW_SHOW : SW_HIDE);
    enableSave(app, filePage && hasInputPath(app));
    for (HashAlgorithm a : kAllHashAlgorithms) ShowWindow(textResultEdit(app, a), filePage ? SW_HIDE : SW_SHOW);
    if (!busy) ShowWindow(app->textStatusLabel, filePage ? SW_HIDE : SW_SHOW);
}

void applyBusyControls(AppState* app, bool busy) {
    HWND window = app->mainWindow;
    HWND jobLabel = app->jobPage == 0 ? app->fileStatusLabel : app->textStatusLabel;
    ShowWindow(app->progressBar, busy ? SW_SHOWNORMAL : SW_HIDE);
    // Noted before the label changes: a press handled from here on is what the button reads.
    app->run.setBusyControlsShown(busy);
    SetDlgItemTextW(window, IDC_CALCULATE, busy ? kStopText : kCalculateText);
    for (HashAlgorithm a : kAllHashAlgorithms) EnableWindow(GetDlgItem(window, checkBoxId(a)), !busy);
    ShowWindow(jobLabel, busy ? SW_HIDE : SW_SHOW);
}

// The path and the last hashed path go first, so that emptying the expected values compares
// nothing (no summary shows before the ready text), and Save is disabled last.
void resetFilePage(AppState* app) {
    SetWindowTextW(app->filePathEdit, L"");
    replaceInputPath(app, nullptr, 0);
    clearFilePage(app, kClearFileResults | kClearFileExpected);
    enableSave(app, false);
}

void resetTextPage(AppState* app) {
    SetWindowTextW(app->textEdit, L"");
    SetWindowTextW(app->textLengthEdit, kEmptyTextLength);
    clearTextResults(app);
}

}  // namespace

bool menuItemChecked(AppState* app, UINT command) {
    // GetMenuState gives -1, every bit set, for an item it does not find.
    const UINT state = GetMenuState(app->mainMenu, command, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

void setMenuCheck(AppState* app, UINT command, bool checked) {
    CheckMenuItem(app->mainMenu, command, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool flipMenuCheck(AppState* app, UINT command) {
    const bool checked = !menuItemChecked(app, command);
    setMenuCheck(app, command, checked);
    return checked;
}

void setStatus(AppState* app, int16_t page, const wchar_t* text, COLORREF color, bool timed) {
    SetStatusCall call = {page, text, color, timed};
    if (onOtherThread(app)) {
        app->run.noteWorkerStatus();
        SendMessageW(app->mainWindow, kCarrySetStatusMessage, 0, reinterpret_cast<LPARAM>(&call));
        return;
    }
    applySetStatus(app, call);
}

void onStatusTimer(AppState* app, UINT_PTR timerId) {
    if (timerId != kFileStatusTimerId && timerId != kTextStatusTimerId) return;
    StatusLine line = statusLineOf(app, timerId == kFileStatusTimerId ? 0 : 1);
    // A tick already queued when a lasting text stopped the countdown is ignored.
    if (line.timer == 0) return;
    if (--line.ticks > 0) return;
    KillTimer(app->mainWindow, line.timerId);
    line.timer = 0;
    line.ticks = 0;
    // The colour first: setting a window's text also displays it
    // (learn.microsoft.com/windows/win32/winmsg/wm-settext), so the label may repaint at once.
    line.color = kColorBlack;
    if (!app->jobRunning) SetWindowTextW(line.label, kReadyText);
}

void switchPage(AppState* app) {
    if (onOtherThread(app)) {
        SendMessageW(app->mainWindow, kCarrySwitchPageMessage, 0, 0);
        return;
    }
    applySwitchPage(app);
}

void bringPageForward(AppState* app, int16_t page) {
    if (SendMessageW(app->tabControl, TCM_GETCURSEL, 0, 0) == page) return;
    // Selecting a tab this way sends no TCN_SELCHANGE:
    // https://learn.microsoft.com/en-us/windows/win32/controls/tcm-setcursel
    SendMessageW(app->tabControl, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    switchPage(app);
}

void enableSave(AppState* app, bool enabled) {
    EnableWindow(GetDlgItem(app->mainWindow, IDC_SAVE), enabled ? TRUE : FALSE);
}

void setBusyControls(AppState* app, bool busy) {
    if (onOtherThread(app)) {
        SendMessageW(app->mainWindow, kCarryBusyControlsMessage, 0, reinterpret_cast<LPARAM>(&busy));
        return;
    }
    applyBusyControls(app, busy);
}

bool runCarriedCall(AppState* app, UINT message, LPARAM lParam) {
    switch (message) {
    case kCarrySetStatusMessage: applySetStatus(app, *reinterpret_cast<const SetStatusCall*>(lParam)); return true;
    case kCarrySwitchPageMessage: applySwitchPage(app); return true;
    case kCarryBusyControlsMessage: applyBusyControls(app, *reinterpret_cast<const bool*>(lParam)); return true;
    default: return false;
    }
}

void clearFilePage(AppState* app, unsigned scope) {
    for (const DigestRow& row : kDigestRows) {
        if (scope & kClearFileResults) SetWindowTextW(app->*row.resultEdit, L"");
        if (scope & kClearFileExpected) {
            SetWindowTextW(app->*row.expectedEdit, L"");
            SetWindowTextW(app->*row.verifyLabel, kNoFileFound);
        }
    }
    if (scope & kClearFileInput) {
        enableSave(app, false);
        replaceInputPath(app, nullptr, 0);
    }
    if (!(scope & kClearFileResults)) return;
    // Emptying the expected values judged the results again, which clears the mismatch
    // flags; they must not outlive the results they judged in any case.
    for (const DigestRow& row : kDigestRows) app->*row.mismatch = false;
    // The result fields were emptied before the flags cleared; repaint them in plain colours.
    for (HashAlgorithm algorithm : kAllHashAlgorithms) InvalidateRect(resultEdit(app, algorithm), nullptr, TRUE);
}

void clearTextResults(AppState* app) {
    for (HashAlgorithm algorithm : kAllHashAlgorithms) SetWindowTextW(textResultEdit(app, algorithm), L"");
}

void refuseWhileBusy(AppState* app) {
    setStatus(app, -1, kJobInProgress, kColorRed, true);
}

// Only the key-down of Escape resets the page: other messages whose wParam happens to be
// 27 (a timer, a command, the key-up) leave it alone.
void handleEscapeKey(AppState* app, const MSG& message) {
    if (!isEscapeKeyDown(message)) return;
    // Ignored without a message during a run and the command line's save or close after it.
    if (app->run.busy()) return;
    if (app->currentPage == 0) resetFilePage(app);
    else resetTextPage(app);
    setStatus(app, app->currentPage, kReadyText, kColorBlack, false);
}
