// The hash job as the window starts and stops it, and the seams through which the tests
// reach its reads, its threads and its allocations. The job's inner parts have headers of
// their own, for the engine, the tests and the benchmark only: engine/job_run.h (the worker's
// run), engine/digest_threads.h (the digest threads and their block), engine/job_clock.h (the
// clock) and engine/job_statistics.h (the hand-off's figures of the last run).
#pragma once

#include "app/app_state.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);

// Test seam: the read of one block. ReadFile unless a test replaces it.
using ReadBlockFunction = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
extern ReadBlockFunction g_readBlock;

constexpr DWORD kReadBlockSize = 65536;

// Test seams for the creation of the worker thread, the digest threads and the events of the
// hand-off (the digest threads' and the worker's own). CreateThread and CreateEventW unless a
// test replaces them.
using CreateThreadFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                             LPTHREAD_START_ROUTINE start, LPVOID argument, DWORD flags,
                                             LPDWORD threadId);
using CreateEventFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                            BOOL initialState, LPCWSTR name);
extern CreateThreadFunction g_createWorkerThread;
extern CreateThreadFunction g_createDigestThread;
extern CreateEventFunction g_createHandoffEvent;

// Test seam: the allocation of the Text page's text for a run, in bytes; operator new without
// exceptions (null on failure) unless a test replaces it. Freed with operator delete.
using AllocateTextFunction = void* (*)(size_t bytes);
extern AllocateTextFunction g_allocateTextBuffer;

// The progress position in thousandths for total bytes read of a file of size bytes:
// never above 1000, and 1000 once total reaches size (also for size 0, a file that grew).
uint32_t progressPosition(uint64_t total, uint64_t size);
