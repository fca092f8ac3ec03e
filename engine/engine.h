// The hash job as the window starts and stops it. The job's inner parts have headers of
// their own, for the engine, the tests and the benchmark only: engine/job_run.h (the worker's
// run), engine/digest_threads.h (the digest threads and their block), engine/job_clock.h (the
// clock), engine/job_statistics.h (the hand-off's figures of the last run) and
// engine/engine_seams.h (where the tests reach the job's reads, threads and allocations).
#pragma once

#include "app/app_state.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);

// A Calculate pressed during the follow-ups of a run, posted back by the worker at its end:
// wParam is the page it was pressed on.
constexpr UINT kPendingPressMessage = WM_APP + 4;
// kPendingPressMessage: starts the run on page unless a run or its follow-ups are under way;
// while a modal window of the program is up, the press waits for onMainWindowEnabled.
void runHandedBackPress(AppState* app, int16_t page);
// WM_ENABLE (enabled) of the main dialog: a press that waited for a modal window is posted again.
void onMainWindowEnabled(AppState* app);

constexpr DWORD readBlockSize = 65536;

// The progress position in thousandths for total bytes read of a file of size bytes:
// never above 1000, and 1000 once total reaches size (also for size 0, a file that grew).
uint32_t progressPosition(uint64_t total, uint64_t size);
