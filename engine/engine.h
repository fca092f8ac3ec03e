// The hash job on its worker thread, and its two digest threads.
#pragma once

#include "app/app_state.h"
#include "digest/md5.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);
// The worker thread's routine; works on g_app.
DWORD WINAPI workerThreadMain(LPVOID unused);
// One run on the worker thread, between the busy and the idle state.
void runHashJob(AppState* app);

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
// Waiting: a block takes a digest thread a fraction of a millisecond, and under Wine an
// event costs tens of microseconds to wake a thread, so each side first spins, then yields
// its processor, and only after a millisecond or so of that sleeps on its auto-reset event.
// A sleeper first sets its flag (md5Sleeping, crc32Sleeping, workerSleeping) to 1 and looks
// at the counter once more; whoever changes the counter then takes the flag back with an
// exchange and signals the event only when it found 1. A signal that comes after the
// sleeper has left on its own is harmless: every wake-up looks at the counter again.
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
    // Set before the digest threads start: fewer processors than busy threads (see waitUntil).
    bool fewProcessors;
};

DWORD WINAPI md5ThreadMain(LPVOID handoff);
DWORD WINAPI crc32ThreadMain(LPVOID handoff);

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
