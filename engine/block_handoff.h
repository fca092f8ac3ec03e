// The block hand-off of a file run: how the worker and the two digest threads pass the one
// read block between them, and how each of them waits. Portable; the platform comes in
// through HandoffSeam (engine/block_handoff_win.cpp on Windows, a test's own in the tests).
#pragma once

#include <atomic>
#include <cstdint>

#include "digest/md5.h"

// The three sides of the hand-off. The worker reads each block and computes SHA-1; the MD5
// and CRC-32 threads compute their digests on the same block.
enum class HandoffSide : int { Worker = 0, Md5 = 1, Crc32 = 2 };
constexpr int kHandoffSides = 3;
constexpr int sideIndex(HandoffSide side) { return static_cast<int>(side); }

// How a sleep of one side ended.
enum class HandoffSleepEnd {
    Woken,         // its event was signalled
    PartnerEnded,  // a thread that this side waits for has ended
    Failed,        // the platform could not wait
};

// What the hand-off needs of the platform. Every function gets context first.
struct HandoffSeam {
    void* context;
    // The clock: its ticks per second and its reading now.
    int64_t ticksPerSecond;
    int64_t (*now)(void* context);
    // Sleeps side on its own auto-reset event until the event is signalled or a thread that
    // side waits for has ended (for the worker either digest thread, for a digest thread the
    // worker).
    HandoffSleepEnd (*sleep)(void* context, HandoffSide side);
    // Signals side's event; a signal that finds no sleeper stays pending for its next sleep.
    void (*signal)(void* context, HandoffSide side);
    // Offers the processor to another thread that is ready to run.
    void (*yield)(void* context);
};

// How the sides wait.
enum class HandoffPolicy : uint8_t {
    // Processors to spare: a wait spins only while it is likely to end sooner than a sleep
    // and a wake-up cost; otherwise it sleeps at once.
    Adaptive,
    // Fewer processors than busy threads: a side without a processor of its own spins only
    // briefly, then yields the processor to the others before it sleeps.
    FewProcessors,
    // For tests: every wait spins for its whole bound, or every wait sleeps at once.
    Spinning,
    Sleeping,
};

// What one side of the hand-off spent waiting in a file run.
struct HandoffWaitStatistics {
    uint32_t waits;        // waits that found the counter unchanged
    uint32_t endedSpinning;
    uint32_t endedYielding;
    uint32_t endedSleeping;
    uint32_t sleeps;       // sleeps on the event
    uint32_t yields;       // offers of the processor
    uint32_t signals;      // signals of the other side's event
    uint32_t sleptAtOnce;  // waits that slept without spinning first
    int64_t waitTicks;     // clock ticks spent in waits
    int64_t tripTicks;     // from the other side's move of the counter to this side seeing it
    int64_t signalTicks;   // ticks spent in signals
};

// The run's fixed bounds in clock ticks, turned from microseconds once per run rather than at
// every wait.
struct HandoffTicks {
    int64_t leastCost;
    int64_t mostCost;
    int64_t fewProcessorsSpin;
    int64_t yield;
    int64_t testSpin;
};

// One side's own recent waits, from which it guesses how long its next wait will be.
// Each side's record has a cache line of its own, so that one side's counting does not slow
// the others' reads of the shared counters.
struct alignas(64) HandoffWaiter {
    int64_t lastWait;
    int64_t waitBefore;
    HandoffWaitStatistics statistics;
};

// What the worker shares with the digest threads during a file run.
//
// How it works: the worker alone writes buffer and blockLength, and only while every digest
// thread waits for the next block. Handing a block over is one increment of sequence; each
// digest thread hashes the block and increments doneCount. The worker hashes SHA-1
// meanwhile, then waits until doneCount equals digestThreads and sets it back to 0 in one
// compare-exchange before it reads the next block. At the end the worker sets endOfInput and
// hands over once more; each thread then leaves without touching buffer, increments
// doneCount a last time and ends, and the worker joins the threads before it reads
// md5Context and crcValue.
//
// Every counter and flag is a std::atomic used with the default sequentially consistent
// order: each increment, exchange and compare-exchange is a full barrier, and a thread that
// sees a counter move also sees every write its mover made before moving it. The plain fields
// (buffer, blockLength, the digest states) are published that way: written by one side only,
// before the counter that hands them over moves.
//
// Waiting: a side guesses its next wait from its own last two (the shorter of them). Where
// that guess is shorter than what a sleep and a wake-up cost (sleepCost), it spins with the
// processor's pause hint for up to that cost (twice it for the worker, whose wait for MD5 is
// the run's critical path), then sleeps; otherwise it sleeps at once. The cost is learnt as
// the run goes: every signal is timed by the side that sends it and every wake-up by the side
// that wakes. A sleeper first sets its flag in sleeping to 1 and looks at its counter once
// more; whoever moves the counter then takes the flag back with an exchange and signals only
// when it found 1. The sleeper clears its flag on every way out of the wait, so no signal is
// sent for a sleeper that has left; a signal that still comes late stays pending and only
// costs the next sleep one more look at the counter. A sleep also ends when a thread that the
// side waits for has ended: a digest thread that ends before its time fails the run instead
// of hanging it.
//
// With fewer processors than busy threads a spinning side would keep a digest from a
// processor. There the MD5 thread, the slowest digest on a thread of its own, may be given a
// processor of its own (md5OwnProcessor) and waits as with processors to spare,
// while the others spin only briefly and then yield the processor before they sleep.
struct BlockHandoff {
    const uint8_t* buffer;
    uint32_t blockLength;
    std::atomic<bool> endOfInput;
    std::atomic<uint32_t> doneCount;
    Md5Context* md5Context;
    uint32_t* crcValue;

    const HandoffSeam* seam;
    HandoffTicks ticks;
    // Set by the worker, also after the digest threads have started: a thread's first wait
    // may still see the policy before.
    std::atomic<HandoffPolicy> policy;
    // Fewer processors only: the MD5 thread has a processor to itself.
    std::atomic<bool> md5OwnProcessor;
    // The digest threads that started (0, 1 or 2), set before the first hand-over.
    uint32_t digestThreads;
    // The number of hand-overs (the end included); a digest thread waits for it to move.
    std::atomic<uint32_t> sequence;
    // Each side's flag: 1 while it may be asleep on its event.
    std::atomic<uint32_t> sleeping[kHandoffSides];
    // Set when a thread ended before its time; the run's digests are then not to be trusted.
    std::atomic<bool> failed;
    // When the worker last moved sequence, and when a digest thread last moved doneCount
    // (0: not yet).
    std::atomic<int64_t> handedOverAt;
    std::atomic<int64_t> doneAt;
    // What a signal costs its sender and a sleeper from the move of its counter to its
    // wake-up, learnt as the run goes.
    std::atomic<int64_t> signalCost;
    std::atomic<int64_t> wakeLatency;
    // Written by each side alone; the worker reads the digest threads' after joining them.
    HandoffWaiter waiters[kHandoffSides];
};

// Makes handoff ready for a run over buffer with seam and policy, before any digest thread
// starts. The states md5 and crc are the run's; digestThreads is set later, once the threads
// that could be started are known.
void prepareHandoff(BlockHandoff& handoff, const HandoffSeam* seam, HandoffPolicy policy, const uint8_t* buffer,
                    Md5Context* md5, uint32_t* crc);

// The worker: hands the block of length bytes in buffer to the digest threads.
void handOverBlock(BlockHandoff& handoff, uint32_t length);
// The worker: waits until every digest thread is done with the block handed over, and takes
// the buffer back. False when a digest thread has ended before its time (failed is set).
bool awaitDigestThreads(BlockHandoff& handoff);
// The worker: tells the digest threads that no block follows. They then end.
void handOverEnd(BlockHandoff& handoff);

// One digest's work on one block, for a digest thread; false ends the thread at once
// (without its final count), as a thread that dies would.
using HandoffHash = bool (*)(BlockHandoff& handoff, HandoffSide side, const uint8_t* bytes, uint32_t length);
// md5Update on md5Context for the MD5 side, crc32Update on crcValue for the CRC-32 side.
bool hashForSide(BlockHandoff& handoff, HandoffSide side, const uint8_t* bytes, uint32_t length);
// The loop of a digest thread of side: hashes each block handed over, until the end or until
// the worker has gone.
void runDigestThread(BlockHandoff& handoff, HandoffSide side, HandoffHash hash = hashForSide);
