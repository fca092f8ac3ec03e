// The block hand-off of a file run: how the worker and the two digest threads pass the one
// read block between them, and how each of them waits. Portable; the platform comes in
// through HandoffSeam (engine/digest_threads_win.cpp on Windows, a test's own in the tests).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "digest/md5.h"

// The three sides of the hand-off. The worker reads each block and computes SHA-1; the MD5
// and CRC-32 threads compute their digests on the same block.
enum class HandoffSide : int { Worker = 0, Md5 = 1, Crc32 = 2 };
constexpr int kHandoffSides = 3;
constexpr int sideIndex(HandoffSide side) { return static_cast<int>(side); }

// The size of a cache line: what one side writes often gets a line of its own.
constexpr std::size_t kCacheLine = 64;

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
    // True when a thread that side waits for has ended, or cannot be asked.
    bool (*partnerEnded)(void* context, HandoffSide side);
    // Sleeps about a millisecond without an event: the pace of a wait whose sleep failed.
    void (*nap)(void* context);
};

// How the sides wait.
enum class HandoffPolicy : uint8_t {
    // A wait spins only while it is likely to end sooner than a sleep and a wake-up cost, and
    // only while a processor is left for every side still at work; otherwise it sleeps at
    // once.
    Adaptive,
    // For tests: every wait spins for its whole bound, or every wait sleeps at once.
    Spinning,
    Sleeping,
};

// What one side of the hand-off spent waiting in a file run.
struct HandoffWaitStatistics {
    uint32_t waits;        // waits that found the counter unchanged
    uint32_t endedSpinning;
    uint32_t endedYielding;  // ended between naps, after a sleep that failed
    uint32_t endedSleeping;
    uint32_t sleeps;       // sleeps on the event
    uint32_t yields;       // naps where a sleep failed: the only time a wait gives its processor away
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
    int64_t testSpin;
};

// One side's own recent waits, from which it guesses how long its next wait will be.
// Each side's record has a cache line of its own, so that one side's counting does not slow
// the others' reads of the shared counters.
struct alignas(kCacheLine) HandoffWaiter {
    int64_t lastWait;
    int64_t waitBefore;
    HandoffWaitStatistics statistics;
};

// What the worker shares with the digest threads during a file run. The rules:
// - Ownership. The worker alone writes buffer and blockLength, and only while no digest
//   thread is at work on the block: it hands a block over with one increment of sequence and
//   takes it back once doneCount reaches digestThreads, setting it to 0 in one
//   compare-exchange. md5Context and crcValue belong to whoever hashes the block: the threads
//   between a hand-over and the worker taking it back, the worker otherwise (a block hashed
//   alone, and after the join).
// - Publication. Every counter and flag is a std::atomic in the default sequentially
//   consistent order; the plain fields are written by one side before it moves the counter
//   that hands them over, so whoever sees the counter move sees them.
// - The end. The worker sets endOfInput and hands over once more; each thread leaves without
//   touching buffer, counts a last time and ends. Only the join ends the threads' use of the
//   record: nothing of it is freed before every thread is seen to end.
// - Waking. A sleeper sets its flag in sleeping, then looks at its counter once more, and
//   clears the flag on every way out; whoever moves the counter takes the flag back with an
//   exchange and signals only where it found it set. So no move is missed, and no signal goes
//   to a sleeper that has left (one that comes late stays pending and costs one more look).
// - Spinning. A wait spins only while its guess of the wait is shorter than a sleep and a
//   wake-up cost, for at most that cost (twice it for the worker, whose wait is the run's
//   critical path), and only while the process has a processor for every other side still at
//   work: a spin that kept a digest from its processor would lengthen the very wait. The
//   learnt costs are held within bounds, so a spin lasts at most about a millisecond. No wait
//   yields or pins a thread: beside a busy program either would hand it the processor or
//   keep a thread from the one left idle.
// - Failure. A sleep also ends when a thread that the side waits for has ended, and the run
//   then fails rather than hangs. Where the platform cannot sleep, the side looks at its
//   counter and at those threads between naps.
struct BlockHandoff {
    const uint8_t* buffer;
    uint32_t blockLength;
    std::atomic<bool> endOfInput;
    std::atomic<uint32_t> doneCount;
    Md5Context* md5Context;
    uint32_t* crcValue;

    const HandoffSeam* seam;
    HandoffTicks ticks;
    // Set by the worker before the digest threads start (tests may change it between runs).
    std::atomic<HandoffPolicy> policy;
    // The processors the process may run on (0: not known, taken as many), set before the
    // digest threads start.
    uint32_t processors;
    // The digest threads (0, 1 or 2): set to those asked for before any of them starts (a
    // thread's first wait reads it), and to those that started before the first hand-over.
    std::atomic<uint32_t> digestThreads;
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
    // What each digest thread's digest took on the last block it hashed, in clock ticks;
    // written before its move of doneCount.
    std::atomic<int64_t> hashTicks[kHandoffSides];
    // Written by each side alone; the worker reads the digest threads' after joining them.
    HandoffWaiter waiters[kHandoffSides];
};

// Makes handoff ready for a run over buffer with seam and policy, before any digest thread
// starts. The states md5 and crc are the run's; digestThreads is set later, once the threads
// that could be started are known.
void prepareHandoff(BlockHandoff& handoff, const HandoffSeam* seam, HandoffPolicy policy, const uint8_t* buffer,
                    Md5Context* md5, uint32_t* crc);

// The digests that have a thread of their own in a run; SHA-1 is always the worker's.
struct ThreadedDigests {
    bool md5;
    bool crc32;
};

// The worker: starts the digest threads of the digests asked for, MD5 first, through start,
// which returns whether that side's thread started; digestThreads is set before the first
// start. Returns the digests whose thread started.
using HandoffStartThread = bool (*)(void* context, HandoffSide side);
ThreadedDigests startHandoffThreads(BlockHandoff& handoff, ThreadedDigests asked, HandoffStartThread start,
                                    void* context);

// The hand-off's clock now.
int64_t handoffNow(const BlockHandoff& handoff);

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

// The worker, after awaitDigestThreads: what the digest threads' digests took on the block.
int64_t digestThreadsHashTicks(const BlockHandoff& handoff);
