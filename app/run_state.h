// What the program keeps about a run beyond jobRunning, stopRequested and jobPage, and every
// rule that reads or changes it. AppState holds one RunState (run) over its own jobRunning and
// stopRequested; the window thread, the worker and teardown call the operations below, and
// nothing else writes these members (tests read and poke them by name).
//
// The states, and the flags that tell them apart:
//   run         jobRunning: from the press that starts the run, before its thread exists, until
//               the worker has the outcome on screen. The button reads "停止" from the worker's
//               busy controls to its idle ones (stopShown), a moment longer than jobRunning.
//   follow-ups  followUpsUnderWay: the command line's save, until it is written, and its close,
//               for good. Set by the worker before it clears jobRunning.
//   after       neither. While the worker is still active (workerActive: it restores the idle
//               controls, brings the run's page forward and ends), only Calculate differs.
// A run that showed no text of its own (a stopped one) ends with the black ready text, set
// while the progress bar still covers the line (workerStatusShown).
//
// | Action         | run                       | follow-ups                 | after                          |
// |----------------|---------------------------|----------------------------|--------------------------------|
// | Calculate/Stop | a Stop (1)                | remembered (2)             | starts a run (3); remembered   |
// |                |                           |                            | (2) while the worker is active |
// | Save           | writes the File results   | writes beside the save     | writes                         |
// |                | there are (4)             | that follows the run (4)   |                                |
// | Copy           | usable                    | usable                     | usable                         |
// | Browse (浏览)  | refused (5)               | refused (5)                | opens the dialog               |
// | the "..."      | open and load             | open and load              | open and load                  |
// | a drop         | refused (5)               | refused (5)                | the first item (6)             |
// | Escape         | ignored, no message (7)   | ignored, no message (7)    | resets the page shown, then    |
// |                |                           |                            | the black ready text           |
// | tab switch     | allowed; the bar stays,   | allowed                    | allowed                        |
// |                | no status label           |                            |                                |
// | menu, About    | usable                    | usable (8)                 | usable                         |
// | close          | asks first; "是" closes   | closes without asking (9)  | closes; (9) while the worker   |
// |                | without waiting (9)       |                            | is still active                |
//
// (1) pressStops: stopRequested is set, also while the button still reads "停止" after the run;
//     such a press never starts a run, and a press on "计算" is never taken as a Stop.
// (2) leavePressToWorker notes the page (pendingPressPage); the worker hands it back at its very
//     end (workerEnds, then kPendingPressMessage). While a modal window of the program is up it
//     waits (deferredPressPage). It is dropped when a run starts or the window closes.
// (3) runStarting: the run and the worker are marked before the thread is created. The button
//     reads "计算(&C)" until the first run, "计算" after it.
// (4) Save asks nothing here: every writer of a checksum file writes a temporary file of its
//     own and moves it over the target. During a File run its results are empty.
// (5) busy(): "计算哈希值操作已经在进行", red, timed, on the page shown.
// (6) A file is loaded; a folder or a missing item loads nothing; the File page comes forward;
//     with item 40007 a run starts.
// (7) busy(): nothing changes.
// (8) A remembered press waits for the About box to close.
// (9) windowClosing: the worker is left to end with the process, and teardown leaves what it
//     still reads (workerLeftBehind).
//
// Threads: the atomics are shared by the window thread and the worker with sequentially
// consistent order; deferredPressPage and stopShown belong to the window thread.
#pragma once

#include <atomic>
#include <cstdint>

struct RunState {
    RunState(std::atomic<bool>& jobRunning, std::atomic<bool>& stopRequested)
        : jobRunning_(jobRunning), stopRequested_(stopRequested) {}
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    // Window thread.
    // A run or its follow-ups are under way: Browse, drops, Escape and a handed-back press ask this.
    bool busy() const;
    // A press of Calculate while the run is marked as running or the button reads "停止": sets
    // stopRequested and returns true.
    bool pressStops();
    // A press of Calculate on page while the worker is past its run: true when the worker takes
    // it; false when no worker is active or it ended meanwhile, and the press is the caller's.
    bool leavePressToWorker(int16_t page);
    // A run starts: a press waiting for a modal window is void, stopRequested is cleared here (a
    // Stop pressed before the worker's first step is kept), then the worker and the run are marked.
    void runStarting();
    // The worker thread could not be created.
    void runNotStarted();
    // The busy controls were shown (true) or the idle ones (false): the button's label.
    void setBusyControlsShown(bool shown);
    // The progress bar covers the run's status line and the button reads "停止".
    bool busyControlsShown() const;
    // A handed-back press waits for the main window to be enabled again, or no longer.
    void deferPress(int16_t page);
    void dropDeferredPress();
    // The page of the press that waited for a modal window, -1 for none; it waits no more.
    int16_t takeDeferredPress();
    // The window closes; runLeft: the user confirmed a close during the run.
    void windowClosing(bool runLeft);
    // Teardown: the worker was left running and still reads inputPath, the taskbar object, COM.
    bool workerLeftBehind() const;

    // Worker thread.
    void workerStarts();
    // Just before the run: no text of the worker's shown yet.
    void watchWorkerStatus();
    // setStatus called away from the window thread.
    void noteWorkerStatus();
    bool workerShowedStatus() const;
    // The outcome is on screen; followUps: the command line asked for a save or a close.
    void runEnds(bool followUps);
    // The follow-up save is written and no close follows.
    void followUpSaveWritten();
    // The worker's last step: it is no longer active. Returns the page of a Calculate pressed
    // meanwhile, -1 for none; nothing of the record may be read after this call.
    int16_t workerEnds();

    // Set before the worker thread is created and cleared by the worker past its follow-ups,
    // so neither a second Calculate nor a follow-up save can overlap a run.
    std::atomic<bool> workerActive{false};
    // The page of a Calculate pressed while workerActive was set and jobRunning was not, -1
    // for none: the worker hands it back to the window thread at its very end.
    std::atomic<int16_t> pendingPressPage{-1};
    // Window thread only: the page of a handed-back press that waits for a modal window of
    // the program (an open dialog, the About box, a message box) to close, -1 for none.
    int16_t deferredPressPage = -1;
    // Window thread only: the Calculate button reads "停止", so a press on it is a Stop.
    bool stopShown = false;
    // Set by the worker before it clears jobRunning when the command line asked for a save or
    // a close after the run, and cleared once the save is written (never before the close):
    // the input may not change then.
    std::atomic<bool> followUpsUnderWay{false};
    // Set when the worker shows a text on a status line; cleared before its run.
    std::atomic<bool> workerStatusShown{false};
    // Set when the window was closed during a job or its follow-ups.
    std::atomic<bool> jobAbandoned{false};

private:
    std::atomic<bool>& jobRunning_;
    std::atomic<bool>& stopRequested_;
};
