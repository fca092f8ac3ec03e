// The hash job's test seams: the calls through which the tests reach its reads, its threads
// and its allocations, each set to the real call unless a test replaces it. Included by the
// engine's files that make these calls, and by the tests.
#pragma once

#include <windows.h>

#include <cstddef>

#include "engine/digest_threads.h"

using ReadBlockFunction = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
using CreateThreadFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                                             LPTHREAD_START_ROUTINE start, LPVOID argument, DWORD flags,
                                             LPDWORD threadId);
using CreateEventFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                                            BOOL initialState, LPCWSTR name);
using JoinThreadsFunction = bool (*)(const HANDLE* threads, DWORD count);
using AllocateTextFunction = void* (*)(size_t bytes);

// operator new without exceptions: null on failure. Freed with operator delete.
void* allocateWithoutThrow(size_t bytes);

struct EngineSeams {
    // The read of one block.
    ReadBlockFunction readBlock = ReadFile;
    // The creation of the worker thread, of the digest threads and of the events of the
    // hand-off (the digest threads' and the worker's own).
    CreateThreadFunction createWorkerThread = CreateThread;
    CreateThreadFunction createDigestThread = CreateThread;
    CreateEventFunction createHandoffEvent = CreateEventW;
    // The join of the digest threads at the end of a file run.
    JoinThreadsFunction joinDigestThreads = joinThreads;
    // The allocation of the Text page's text for a run, in bytes.
    AllocateTextFunction allocateTextBuffer = allocateWithoutThrow;
};
extern EngineSeams g_engineSeams;
