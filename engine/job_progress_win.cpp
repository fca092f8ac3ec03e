// The progress of a file run (see job_progress.h).
#include "engine/job_progress.h"

#include <commctrl.h>

#include "engine/engine.h"
#include "engine/job_clock.h"
#include "ui/ui.h"

namespace {

// Progress updates: each one is a paint on the window thread that the worker waits for
// (microseconds on Windows; under Wine a themed bar takes about 2 ms in the x64 build and
// 20 ms in the x86 one), so a thousand of them could cost a run seconds. An update follows
// the one finished before after kProgressIntervalMs at the earliest, and after
// kProgressCostShare times what that one cost, so that progress takes about 1% of a run where
// a paint is cheap. But a bar that stands still looks stalled, so an update is due at the
// latest kProgressLongestIntervalMs after the one before was sent, whatever its paint cost:
// with the block that comes next the bar moves at least four times a second. A paint that
// takes 20 ms so costs a tenth of the run's time. The last position is always shown.
constexpr LONGLONG kProgressIntervalMs = 50;
constexpr LONGLONG kProgressLongestIntervalMs = 200;
constexpr LONGLONG kProgressCostShare = 100;

// The progress bar (SendMessageW: the worker waits until the window thread has taken it) and
// the taskbar button.
void showProgress(AppState* app, ITaskbarList3* taskbar, uint32_t position) {
    SendMessageW(app->progressBar, PBM_SETPOS, position, 0);
    if (taskbar) taskbar->SetProgressValue(app->mainWindow, position, kProgressRange);
}

// Shows position when it differs from the last one shown and its time has come (the last
// position at once), and sets the time of the next update by what this one cost. Returns
// the clock ticks the update took (0: none was shown).
LONGLONG paceProgress(AppState* app, ITaskbarList3* taskbar, RunProgress& pacing, uint32_t position) {
    if (position == pacing.lastPosition) return 0;
    const LONGLONG sent = counterNow();
    if (position != kProgressRange && sent < pacing.nextUpdate) return 0;
    static const LONGLONG shortestWait = counterFrequency() * kProgressIntervalMs / 1000;
    static const LONGLONG longestWait = counterFrequency() * kProgressLongestIntervalMs / 1000;
    pacing.lastPosition = position;
    showProgress(app, taskbar, position);
    const LONGLONG done = counterNow();
    const LONGLONG byCost = done + (done - sent) * kProgressCostShare;
    const LONGLONG latest = sent + longestWait;
    const LONGLONG earliest = done + shortestWait;
    const LONGLONG next = byCost < latest ? byCost : latest;
    pacing.nextUpdate = next > earliest ? next : earliest;
    return done - sent;
}

}  // namespace

int64_t paintProgress(void* context) {
    RunProgress& progress = *static_cast<RunProgress*>(context);
    return paceProgress(progress.app, progress.taskbar, progress, progress.position);
}

void showLastProgress(RunProgress& progress) {
    if (progress.position != progress.lastPosition) showProgress(progress.app, progress.taskbar, progress.position);
}

uint32_t progressPosition(uint64_t total, uint64_t size) {
    if (total >= size) return kProgressRange;
    // total < size here. The product would overflow only for sizes beyond 18 PB; there a
    // divisor rounded up keeps the position below the range.
    const uint64_t position = size <= UINT64_MAX / kProgressRange ? total * kProgressRange / size
                                                                 : total / (size / kProgressRange + 1);
    return position > kProgressRange ? kProgressRange : static_cast<uint32_t>(position);
}

