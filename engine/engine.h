// The hash job on its worker thread, and its two digest threads.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "digest/md5.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);
// The worker thread's routine; works on g_app.
DWORD WINAPI workerThreadMain(LPVOID unused);
// One run on the worker thread, between the busy and the idle state.
void runHashJob(AppState* app);

// What one side of the block hand-off spent waiting in a file run (see BlockHandoff).
struct HandoffWaitStatistics {
    uint32_t waits;        // waits that found the counter unchanged
    uint32_t endedSpinning;
    uint32_t endedYielding;
    uint32_t endedSleeping;
    uint32_t sleeps;       // waits on the event
    uint32_t yields;       // calls of SwitchToThread
    uint32_t signals;      // SetEvent calls to wake the other side
    LONGLONG waitTicks;    // performance-counter ticks spent in waits
    LONGLONG tripTicks;    // from the other side's move of the counter to this side seeing it
};

// What the worker shares with the digest threads during a file run.
//
// How it works: the worker alone writes buffer and blockLength, and only while every digest
// thread waits for the next block. Handing a block over is one increment of sequence; the
// thread hashes it and increments doneCount. The worker hashes SHA-1 meanwhile, then waits
// until doneCount equals the number of digest threads and sets it back to 0 in one
// compare-exchange before it reads the next block. At the end the worker sets endOfInput
// and hands over once more; each thread then leaves without touching buffer and increments
// doneCount a last time, so after that final count the worker may read md5Context and
// crcValue, and nothing of the record is used by the threads any more.
//
// Every counter and flag of the hand-off is a std::atomic, used with the default sequentially
// consistent order: each increment, exchange and compare-exchange is a full barrier, and a
// thread that sees a counter move also sees every write its mover made before moving it. The
// plain fields (buffer, blockLength, the digest states) are published that way: written by
// one side only, before the counter that hands them over moves.
//
// Waiting: a waiter first spins on its counter with the processor's pause hint, which costs
// no system call, for about twice what the last block took from one hand-over to the next
// (blockTicks), so that whoever must act next is awake when the slowest digest finishes;
// only a longer wait, such as a slow read, ends in a sleep on its auto-reset event. A sleeper
// first sets its flag (md5Sleeping, crc32Sleeping, workerSleeping) to 1 and looks at the
// counter once more; whoever changes the counter then takes the flag back with an exchange
// and signals the event only when it found 1. A signal that comes after the sleeper has left
// on its own is harmless: every wake-up looks at the counter again.
//
// With fewer processors than busy threads a spinning thread would keep a digest from a
// processor. There the MD5 thread, the slowest digest on a thread of its own, is given a
// processor of its own and spins as usual, while the worker and the CRC-32 thread share
// another and, after a short spin, yield it to each other. On a single processor every side
// yields after the short spin.
struct BlockHandoff {
    const uint8_t* buffer;
    uint32_t blockLength;
    std::atomic<bool> endOfInput;
    std::atomic<LONG> doneCount;
    HANDLE md5Wake;
    HANDLE crc32Wake;
    Md5Context* md5Context;
    uint32_t* crcValue;
    // The number of blocks handed over (the end included); a digest thread waits for it to move.
    std::atomic<LONG> sequence;
    std::atomic<LONG> md5Sleeping;
    std::atomic<LONG> crc32Sleeping;
    // The worker's own event and flag for its wait on doneCount (no event: it never sleeps).
    HANDLE workerWake;
    std::atomic<LONG> workerSleeping;
    // Set before the digest threads start: fewer processors than busy threads.
    bool fewProcessors;
    // Set once the MD5 thread has a processor of its own (fewer processors only).
    std::atomic<bool> md5OwnProcessor;
    // Performance-counter ticks of the last block from hand-over to hand-over, which bound
    // every spin; written by the worker only.
    std::atomic<LONGLONG> blockTicks;
    // When the worker last moved sequence, and when a digest thread last moved doneCount.
    std::atomic<LONGLONG> handedOverAt;
    std::atomic<LONGLONG> doneAt;
    // Each digest thread's own waits, written by that thread alone and read by the worker
    // after the final count.
    HandoffWaitStatistics md5Waits;
    HandoffWaitStatistics crc32Waits;
};

// What the hand-off of the last file run cost, for the job benchmark; written by the worker
// at the end of each file run with digest threads.
struct HandoffStatistics {
    uint32_t blocks;
    LONGLONG counterFrequency;
    LONGLONG loopTicks;    // the whole block loop
    LONGLONG readTicks;    // in the reads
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
