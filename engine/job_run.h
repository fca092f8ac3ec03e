// The worker thread that startHashJob starts (engine/job_launch_win.cpp) and the one run it
// carries (engine/hash_job_win.cpp).
#pragma once

#include "app/app_state.h"

// The worker thread's routine; works on g_app.
DWORD WINAPI workerThreadMain(LPVOID unused);
// One run on the worker thread, between the busy and the idle state.
void runHashJob(AppState* app);
