// The transitions of a run's state; the rules and their table are in run_state.h.
#include "app/run_state.h"

bool RunState::busy() const { return jobRunning_ || followUpsUnderWay; }

bool RunState::pressStops() {
    // The run is marked as running (its worker may not have shown "停止" yet), or the button
    // still reads "停止" as the run ends.
    if (!jobRunning_ && !stopShown) return false;
    stopRequested_ = true;
    return true;
}

// The press is noted before workerActive is looked at again, and the worker clears
// workerActive before it takes the press (workerEnds), so exactly one of the two takes it.
bool RunState::leavePressToWorker(int16_t page) {
    if (!workerActive) return false;
    pendingPressPage = page;
    if (workerActive) return true;
    return pendingPressPage.exchange(-1) < 0;
}

void RunState::runStarting() {
    deferredPressPage = -1;
    stopRequested_ = false;
    workerActive = true;
    jobRunning_ = true;
}

void RunState::runNotStarted() {
    jobRunning_ = false;
    workerActive = false;
}

void RunState::setBusyControlsShown(bool shown) { stopShown = shown; }

bool RunState::busyControlsShown() const { return stopShown; }

void RunState::deferPress(int16_t page) { deferredPressPage = page; }

void RunState::dropDeferredPress() { deferredPressPage = -1; }

int16_t RunState::takeDeferredPress() {
    const int16_t page = deferredPressPage;
    deferredPressPage = -1;
    return page;
}

void RunState::windowClosing(bool runLeft) {
    // A worker past its run may still be saving or closing: it is left to end with the
    // process too.
    if (runLeft || workerActive) jobAbandoned = true;
    deferredPressPage = -1;
}

bool RunState::workerLeftBehind() const { return jobAbandoned; }

void RunState::workerStarts() { jobRunning_ = true; }

void RunState::watchWorkerStatus() { workerStatusShown = false; }

void RunState::noteWorkerStatus() { workerStatusShown = true; }

bool RunState::workerShowedStatus() const { return workerStatusShown; }

void RunState::runEnds(bool followUps) {
    followUpsUnderWay = followUps;
    jobRunning_ = false;
}

void RunState::followUpSaveWritten() { followUpsUnderWay = false; }

int16_t RunState::workerEnds() {
    workerActive = false;
    return pendingPressPage.exchange(-1);
}
