// The block hand-off of a file run: how the worker and the two digest threads pass the one
// read block between them, and how each of them waits. Portable; the platform comes in
// through HandoffSeam (engine/block_handoff_win.cpp on Windows, a test's own in the tests).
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
// Blocks hashed alone: where the threads cannot help, the worker hands nothing over and
// computes every chosen digest of the block itself, in the order SHA-1, MD5, CRC-32, on the
// same md5Context and crcValue. The digest threads meanwhile sleep on their events, since
// sequence does not move. The states pass between the sides through the same counters: the
// worker saw doneCount move after the threads' last update, and the threads see sequence move
// after the worker's. The worker hashes alone on one processor and where only one digest is
// chosen (the threads are then not started), where it alone keeps up with the input, and
// where a block takes it longer handed over than alone, as when another busy program keeps
// the threads from a processor (SoloChoice). On two processors only the MD5 thread starts, and the
// worker computes CRC-32 after SHA-1: a third busy thread would take turns with one of them.
//
// Waiting: a side guesses its next wait from its own last two (the shorter of them). Where
// that guess is shorter than what a sleep and a wake-up cost (signalCost and wakeLatency), it
// spins with the processor's pause hint for up to that cost (twice it for the worker, whose
// wait for MD5 is the run's critical path), then sleeps on its event; otherwise it sleeps at
// once. It spins only while the process has a processor for every side still at work besides
// itself (processors): a spin that kept a digest from its processor would lengthen the very
// wait it spins through. No wait yields its time slice or pins a thread to a processor:
// beside another busy program either would hand that program the processor or keep a thread
// from the one left idle. The costs are learnt as the run goes: every signal is timed by the
// side that sends it and every wake-up by the side that wakes. A sleeper first sets its flag
// in sleeping to 1 and looks at its counter once more; whoever moves the counter then takes
// the flag back with an exchange and signals only when it found 1. The sleeper clears its
// flag on every way out of the wait, so no signal is sent for a sleeper that has left; a
// signal that still comes late stays pending and only costs the next sleep one more look at
// the counter. A sleep also ends when a thread that the side waits for has ended: a digest
// thread that ends before its time fails the run instead of hanging it. Where the platform
// cannot sleep at all, the side looks at its counter and at the threads it waits for between
// naps of about a millisecond.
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

// The worker: starts the digest threads of the digests asked for (md5, crc32), in that order,
// through start, which returns whether that side's thread started; digestThreads is set before
// the first start. Returns the threads that started.
using HandoffStartThread = bool (*)(void* context, HandoffSide side);
uint32_t startHandoffThreads(BlockHandoff& handoff, bool md5, bool crc32, HandoffStartThread start, void* context);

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

// Whether the worker hashes the next block alone or hands it to the digest threads, chosen
// from the run's recent blocks, taken in windows of kSoloWindowBlocks. Two reasons make the
// threads useless:
// - The input is slower than the hashing: a block takes longer to arrive than its digests
//   take, so the worker alone keeps up with it, and every hand-over only adds signals,
//   wake-ups and spins. The input's pace is what the reads and the worker's own time on the
//   blocks took; less the blocks' digests, it is what the reads would wait with the worker
//   alone (alone, their very wait; the digests' time alone is taken from the last window
//   alone where there was one). A window points to hashing alone when that is more than
//   a quarter of the digests' time and the reads did wait (an eighth of it), and back to the
//   threads when it is less than an eighth. The quarter leaves the worker alone some time to
//   spare on an input that varies, and the eighth stays above what a read of a block that is
//   there already costs.
// - The threads get no processor of their own (another busy program beside the job): the
//   worker then spends longer on a block handed over than on one hashed alone. With reads as
//   fast as the hashing, each mode's time on a block besides its read is known from its last
//   window, and is compared with the other's while it is at most kSoloFreshWindows old.
//   Where the other mode's figure is unknown, one window tries it; the mode whose time is
//   shorter by a fifth is kept. A try that gives way doubles the windows until the next try
//   of that mode (from kSoloFreshWindows up to kSoloLongestRetry), so that a mode plainly
//   slower, such as hashing alone from the page cache, is tried a few times in a run rather
//   than every kSoloFreshWindows; a figure past kSoloFreshWindows is tried at once where the
//   mode in use is no longer a fifth faster than it was.
// The mode changes only when two windows in a row point the same way (a tried window stands
// for itself), so that one slow read or a steady input near a bound does not make it flap.
struct SoloChoice {
    bool solo;
    bool trying;              // this window tries the other mode
    uint32_t blocks;          // blocks of the window so far
    int64_t readTicks;        // the worker's time in the reads of these blocks
    int64_t hashTicks;        // the chosen digests' time on the same blocks
    int64_t workTicks;        // the worker's time on them besides the reads
    uint32_t windowsAgainst;  // windows in a row that pointed away from the mode
    uint32_t windows;         // windows so far
    // Each mode's mean time on a block besides its read, from its last window with fast
    // reads (index: solo), and that window's number; 0 ticks: none yet.
    int64_t workPerBlock[2];
    uint32_t workWindow[2];
    // The age in windows at which each mode's figure is tried afresh.
    uint32_t retryWindows[2];
    // The chosen digests' mean time on a block hashed alone, from the last window alone (0:
    // none yet). With the threads the digests take longer (each thread fetches the block the
    // worker has just read into its own cache), so what the worker alone would need is taken
    // from here once known.
    int64_t aloneHashPerBlock;
    uint32_t switches;        // changes of mode that lasted past their window
    uint32_t tries;           // windows that tried the other mode
};
constexpr uint32_t kSoloWindowBlocks = 16;
constexpr uint32_t kSoloWindowsToSwitch = 2;
constexpr int64_t kSoloEnterShare = 4;
constexpr int64_t kSoloLeaveShare = 8;
constexpr uint32_t kSoloFreshWindows = 64;
constexpr uint32_t kSoloLongestRetry = 256;

void startSoloChoice(SoloChoice& choice, bool solo);
// Takes one block: the time the worker's read of it took, the time its chosen digests took
// (alone or on the threads), and the worker's own time on it besides the read. Returns
// whether the next block is hashed alone.
bool noteBlockForSolo(SoloChoice& choice, int64_t readTicks, int64_t hashTicks, int64_t workTicks);
