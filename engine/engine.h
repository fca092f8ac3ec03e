// The hash job on its worker thread, and its two digest threads.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "digest/md5.h"
#include "engine/block_handoff.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);
// The worker thread's routine; works on g_app.
DWORD WINAPI workerThreadMain(LPVOID unused);
// One run on the worker thread, between the busy and the idle state.
void runHashJob(AppState* app);

// The Win32 side of one file run's block hand-off (engine/block_handoff_win.cpp): the events
// and threads behind the portable protocol of BlockHandoff, and the seam that reaches them.
struct HandoffThreads {
    // Each side's auto-reset event (null: none).
    HANDLE wake[kHandoffSides];
    // The digest threads, and a real handle of the worker for the digest threads' sleeps
    // (null: none).
    HANDLE thread[kHandoffSides];
    HandoffSeam seam;
};

// Starts the digest threads of the digests chosen (md5, crc32) on handoff, prepared for a
// run over buffer. A digest whose event or thread cannot be had gets no thread, and without
// the worker's own event no digest thread runs: the worker then computes those digests
// itself. On one processor no thread starts and the worker hashes every block alone; on two
// only the MD5 thread starts.
void startDigestThreads(BlockHandoff& handoff, HandoffThreads& threads, const uint8_t* buffer, Md5Context* md5,
                        uint32_t* crc, bool md5Chosen, bool crc32Chosen);
// Hands the end to the digest threads, joins them and closes what startDigestThreads made.
// After it, the digest states are the worker's alone. False when the threads could not be
// seen to end: then nothing is closed, and the record, the buffer and the states they use
// must be left as they are.
bool endDigestThreads(BlockHandoff& handoff, HandoffThreads& threads);
bool digestThreadRuns(const HandoffThreads& threads, HandoffSide side);
// The performance counter's ticks per second (asked once) and its reading now: the clock of
// the hand-off and of the job's own figures.
LONGLONG counterFrequency();
LONGLONG counterNow();

// What the hand-off of the last file run cost, for the job benchmark; set back at the start
// of every file run and written at its end.
struct HandoffStatistics {
    uint32_t blocks;
    LONGLONG counterFrequency;
    LONGLONG loopTicks;    // the whole block loop
    LONGLONG readTicks;    // in the reads
    LONGLONG signalCost;   // learnt: what a signal cost its sender
    LONGLONG wakeLatency;  // learnt: from a counter's move to the sleeper's wake-up
    uint32_t processors;      // of the process when the run started
    uint32_t soloBlocks;      // blocks the worker hashed alone
    uint32_t threadedBlocks;  // blocks handed to the digest threads
    uint32_t modeSwitches;    // changes between the two that lasted
    uint32_t modeTries;       // windows of blocks that tried the other way
    LONGLONG hashTicks;       // the chosen digests' time on all blocks, alone or on the threads
    HandoffWaitStatistics worker;
    HandoffWaitStatistics md5;
    HandoffWaitStatistics crc32;
};
extern HandoffStatistics g_lastHandoffStatistics;

DWORD WINAPI md5ThreadMain(LPVOID handoff);
DWORD WINAPI crc32ThreadMain(LPVOID handoff);

// Test seam: the read of one block. ReadFile unless a test replaces it.
using ReadBlockFunction = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
extern ReadBlockFunction g_readBlock;

constexpr DWORD kReadBlockSize = 65536;

// One read block of kReadBlockSize bytes that starts at a page boundary: ReadFile's copy into
// a buffer that is not aligned to a cache line ran five times slower here (40 against 7
// microseconds a block), and the heap gives no such alignment. bytes is null when the storage
// cannot be had; the block is freed with storage.
struct ReadBuffer {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* bytes = nullptr;
};
ReadBuffer allocateReadBuffer();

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
