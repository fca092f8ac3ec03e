// The progress of a file run: the progress bar and the taskbar button, paced so that the
// paints cost a run little (engine/job_progress_win.cpp).
#pragma once

#include "app/app_state.h"

// A run's progress: where it is, what was shown last, and when the next paint may come.
struct RunProgress {
    AppState* app;
    ITaskbarList3* taskbar;  // null: none
    uint32_t position;
    uint32_t lastPosition;
    LONGLONG nextUpdate;
};

// Shows the run's position where it differs from the one shown and its time has come (the
// last position at once). Takes a RunProgress; returns the clock ticks the paint took (0:
// none), as the block step's side work.
int64_t paintProgress(void* progress);
// Shows the run's position where it is not shown yet, whatever the time.
void showLastProgress(RunProgress& progress);
