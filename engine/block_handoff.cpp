// The block hand-off: counters, flags and waits (see BlockHandoff).
#include "engine/block_handoff.h"

#include "engine/digest_feed.h"

namespace {

// What a signal and a wake-up are taken to cost before the run has timed one of each. Under
// Wine each is a round trip to the wine server (tens of microseconds; see the figures of the
// job benchmark), on Windows a few microseconds. What the run learns replaces them at once.
constexpr int64_t kAssumedSignalMicroseconds = 20;
constexpr int64_t kAssumedWakeMicroseconds = 30;
// What is learnt is kept within these bounds, so that one wild figure (the thread put off
// the processor between two readings of the clock) cannot turn every wait into a spin.
constexpr int64_t kLeastCostMicroseconds = 1;
constexpr int64_t kMostCostMicroseconds = 250;
// Each new figure moves the learnt cost by 1/kCostWeight of its distance.
constexpr int64_t kCostWeight = 8;
// A side spins for up to its share of what a sleep and a wake-up cost, in quarters: the
// worker's wait for MD5 is the run's critical path, where every wake-up delays the next read
// and so the whole run; the digest threads wait for the input, which comes when it comes.
constexpr int64_t kSpinQuarters[kHandoffSides] = {8, 4, 4};
// The bound of every spin under the Spinning policy of the tests.
constexpr int64_t kTestSpinMicroseconds = 2000;
// A spin looks at the clock every kSpinRoundsPerLook rounds.
constexpr int kSpinRoundsPerLook = 16;

inline void pauseHint() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

int64_t ticksOf(const BlockHandoff& handoff, int64_t microseconds) {
    return handoff.seam->ticksPerSecond * microseconds / 1000000;
}

int64_t now(const BlockHandoff& handoff) { return handoff.seam->now(handoff.seam->context); }

// Moves a learnt cost towards sample, within its bounds.
void learn(const BlockHandoff& handoff, std::atomic<int64_t>& cost, int64_t sample) {
    if (sample < handoff.ticks.leastCost) sample = handoff.ticks.leastCost;
    if (sample > handoff.ticks.mostCost) sample = handoff.ticks.mostCost;
    // Only the sides that sleep or signal write it; a lost update of a racing writer only
    // drops one figure.
    const int64_t old = cost.load(std::memory_order_relaxed);
    cost.store(old + (sample - old) / kCostWeight, std::memory_order_relaxed);
}

// The shorter of the side's last two waits: one long wait, such as a block that waited for a
// paint, does not turn the next wait into a sleep, and one short one does not end a run of
// sleeps on a slow input.
int64_t expectedWait(const HandoffWaiter& waiter) {
    return waiter.lastWait < waiter.waitBefore ? waiter.lastWait : waiter.waitBefore;
}

void noteWait(HandoffWaiter& waiter, int64_t ticks) {
    waiter.waitBefore = waiter.lastWait;
    waiter.lastWait = ticks;
}

// Takes side's flag back after its counter moved and signals its event when the side may be
// asleep; statistics are the signalling side's.
void wakeSleeper(BlockHandoff& handoff, HandoffSide side, HandoffWaitStatistics& statistics) {
    if (handoff.sleeping[sideIndex(side)].exchange(0) != 1) return;
    const HandoffSeam& seam = *handoff.seam;
    const int64_t start = seam.now(seam.context);
    seam.signal(seam.context, side);
    const int64_t took = seam.now(seam.context) - start;
    ++statistics.signals;
    statistics.signalTicks += took;
    learn(handoff, handoff.signalCost, took);
}

// Whether the process has a processor for side's spin beside one for every other side still
// at work: the digest threads that have not yet counted the block (doneCount) and, for a
// digest thread, the worker, which reads, hashes SHA-1 or waits for the block back.
bool processorToSpare(const BlockHandoff& handoff, HandoffSide side) {
    if (handoff.processors == 0) return true;
    const uint32_t threads = handoff.digestThreads;
    const uint32_t done = handoff.doneCount.load();
    // The worker sets doneCount back to 0 once every thread has counted: none is at work then.
    const uint32_t hashing = done == 0 && side != HandoffSide::Worker ? 0 : threads > done ? threads - done : 0;
    const uint32_t others = hashing + (side == HandoffSide::Worker ? 0 : 1);
    return 1 + others <= handoff.processors;
}

// How long a wait of side spins before it sleeps, in clock ticks.
int64_t handoffSpinTicks(const BlockHandoff& handoff, HandoffSide side) {
    const HandoffWaiter& waiter = handoff.waiters[sideIndex(side)];
    switch (handoff.policy.load()) {
    case HandoffPolicy::Spinning:
        return handoff.ticks.testSpin;
    case HandoffPolicy::Sleeping:
        return 0;
    case HandoffPolicy::Adaptive:
        break;
    }
    if (!processorToSpare(handoff, side)) return 0;
    const int64_t cost = handoff.signalCost.load(std::memory_order_relaxed) +
                         handoff.wakeLatency.load(std::memory_order_relaxed);
    const int64_t spin = cost * kSpinQuarters[sideIndex(side)] / 4;
    if (expectedWait(waiter) >= spin) return 0;
    return spin;
}

enum class WaitEnd { Ready, PartnerEnded };

// Waits side until ready() holds (see BlockHandoff): spins within the bound of the side's
// policy, then sleeps. movedAt is when the other side last moved the
// counter that ready() looks at (0: not yet). Returns PartnerEnded when a thread that side
// waits for has ended before ready() held.
template <typename Ready>
WaitEnd waitUntil(BlockHandoff& handoff, HandoffSide side, Ready ready, const std::atomic<int64_t>& movedAt) {
    HandoffWaiter& waiter = handoff.waiters[sideIndex(side)];
    HandoffWaitStatistics& statistics = waiter.statistics;
    if (ready()) {
        noteWait(waiter, 0);
        return WaitEnd::Ready;
    }
    const HandoffSeam& seam = *handoff.seam;
    std::atomic<uint32_t>& sleeping = handoff.sleeping[sideIndex(side)];
    ++statistics.waits;
    const int64_t start = seam.now(seam.context);
    WaitEnd end = WaitEnd::Ready;
    auto ended = [&](uint32_t& how) {
        ++how;
        const int64_t seen = seam.now(seam.context);
        statistics.waitTicks += seen - start;
        const int64_t moved = movedAt.load();
        if (moved != 0 && seen > moved) statistics.tripTicks += seen - moved;
        noteWait(waiter, seen - start);
        return end;
    };

    const int64_t spinTicks = handoffSpinTicks(handoff, side);
    if (spinTicks == 0) ++statistics.sleptAtOnce;
    for (int64_t at = start; at - start < spinTicks; at = seam.now(seam.context)) {
        for (int round = 0; round < kSpinRoundsPerLook; ++round) {
            pauseHint();
            if (ready()) return ended(statistics.endedSpinning);
        }
    }
    for (;;) {
        // The flag is set before the last look at the counter, and the waker moves the
        // counter before it takes the flag. Both are sequentially consistent, so either this
        // look sees the move or the waker sees the flag and signals.
        sleeping.exchange(1);
        if (ready()) {
            sleeping.exchange(0);
            return ended(statistics.endedSleeping);
        }
        ++statistics.sleeps;
        const HandoffSleepEnd slept = seam.sleep(seam.context, side);
        // Cleared on every way out: a waker that finds the flag still set would signal for a
        // sleeper that has gone, and its signal would end the next sleep for nothing.
        sleeping.exchange(0);
        if (ready()) {
            if (slept == HandoffSleepEnd::Woken) {
                const int64_t moved = movedAt.load();
                const int64_t woke = seam.now(seam.context);
                if (moved != 0 && woke > moved) learn(handoff, handoff.wakeLatency, woke - moved);
            }
            return ended(statistics.endedSleeping);
        }
        if (slept == HandoffSleepEnd::PartnerEnded) {
            end = WaitEnd::PartnerEnded;
            return ended(statistics.endedSleeping);
        }
        if (slept == HandoffSleepEnd::Failed) {
            // The event cannot be waited on: go on looking, napping between looks, until the
            // counter moves or a thread waited for has ended (then it never would).
            for (;;) {
                if (ready()) return ended(statistics.endedYielding);
                if (seam.partnerEnded(seam.context, side)) {
                    end = WaitEnd::PartnerEnded;
                    return ended(statistics.endedYielding);
                }
                ++statistics.yields;
                seam.nap(seam.context);
            }
        }
    }
}

void handOver(BlockHandoff& handoff) {
    HandoffWaitStatistics& statistics = handoff.waiters[sideIndex(HandoffSide::Worker)].statistics;
    handoff.handedOverAt = now(handoff);
    // Makes the worker's writes of buffer, blockLength and endOfInput visible to the digest
    // thread that sees sequence move.
    handoff.sequence.fetch_add(1);
    wakeSleeper(handoff, HandoffSide::Md5, statistics);
    wakeSleeper(handoff, HandoffSide::Crc32, statistics);
}

}  // namespace

void prepareHandoff(BlockHandoff& handoff, const HandoffSeam* seam, HandoffPolicy policy, const uint8_t* buffer,
                    Md5Context* md5, uint32_t* crc) {
    handoff.buffer = buffer;
    handoff.blockLength = 0;
    handoff.endOfInput = false;
    handoff.doneCount = 0;
    handoff.md5Context = md5;
    handoff.crcValue = crc;
    handoff.seam = seam;
    handoff.ticks = {ticksOf(handoff, kLeastCostMicroseconds), ticksOf(handoff, kMostCostMicroseconds),
                     ticksOf(handoff, kTestSpinMicroseconds)};
    handoff.policy = policy;
    handoff.processors = 0;
    handoff.digestThreads = 0;
    handoff.sequence = 0;
    for (std::atomic<uint32_t>& flag : handoff.sleeping) flag = 0;
    handoff.failed = false;
    handoff.handedOverAt = 0;
    handoff.doneAt = 0;
    handoff.signalCost = ticksOf(handoff, kAssumedSignalMicroseconds);
    handoff.wakeLatency = ticksOf(handoff, kAssumedWakeMicroseconds);
    for (std::atomic<int64_t>& ticks : handoff.hashTicks) ticks = 0;
    for (HandoffWaiter& waiter : handoff.waiters) waiter = HandoffWaiter();
}

ThreadedDigests startHandoffThreads(BlockHandoff& handoff, ThreadedDigests asked, HandoffStartThread start,
                                    void* context) {
    handoff.digestThreads = (asked.md5 ? 1 : 0) + (asked.crc32 ? 1 : 0);
    ThreadedDigests started = {};
    started.md5 = asked.md5 && start(context, HandoffSide::Md5);
    started.crc32 = asked.crc32 && start(context, HandoffSide::Crc32);
    handoff.digestThreads = (started.md5 ? 1 : 0) + (started.crc32 ? 1 : 0);
    return started;
}

int64_t handoffNow(const BlockHandoff& handoff) { return now(handoff); }

void handOverBlock(BlockHandoff& handoff, uint32_t length) {
    handoff.blockLength = length;
    handOver(handoff);
}

void handOverEnd(BlockHandoff& handoff) {
    handoff.endOfInput = true;
    handOver(handoff);
}

bool awaitDigestThreads(BlockHandoff& handoff) {
    const uint32_t threads = handoff.digestThreads;
    if (threads == 0) return true;
    // Once doneCount reads digestThreads, every digest thread's update of its state (and its
    // last read of buffer) is visible here, and the worker may read the next block.
    const WaitEnd end = waitUntil(
        handoff, HandoffSide::Worker,
        [&handoff, threads] {
            uint32_t expected = threads;
            return handoff.doneCount.load() == threads && handoff.doneCount.compare_exchange_strong(expected, 0);
        },
        handoff.doneAt);
    if (end == WaitEnd::Ready) return true;
    handoff.failed = true;
    return false;
}

bool hashForSide(BlockHandoff& handoff, HandoffSide side, const uint8_t* bytes, uint32_t length) {
    const bool md5 = side == HandoffSide::Md5;
    feedDigests({nullptr, md5 ? handoff.md5Context : nullptr, md5 ? nullptr : handoff.crcValue}, bytes, length);
    return true;
}

void runDigestThread(BlockHandoff& handoff, HandoffSide side, HandoffHash hash) {
    HandoffWaitStatistics& statistics = handoff.waiters[sideIndex(side)].statistics;
    uint32_t seen = 0;
    for (;;) {
        // Once sequence moves, the worker's writes of buffer, blockLength and endOfInput
        // before the move are visible to this thread.
        const WaitEnd end =
            waitUntil(handoff, side, [&handoff, seen] { return handoff.sequence.load() != seen; }, handoff.handedOverAt);
        if (end == WaitEnd::PartnerEnded) {
            handoff.failed = true;
            break;
        }
        ++seen;
        if (handoff.endOfInput) break;
        const int64_t start = now(handoff);
        if (!hash(handoff, side, handoff.buffer, handoff.blockLength)) return;
        const int64_t done = now(handoff);
        handoff.hashTicks[sideIndex(side)].store(done - start, std::memory_order_relaxed);
        handoff.doneAt = done;
        // Makes this thread's update of its digest state visible to the worker, and hands
        // the buffer back. Only the count that completes the block wakes the worker: it can
        // go on no sooner, and under Wine every needless wake-up is a round trip to the
        // wine server.
        const uint32_t counted = handoff.doneCount.fetch_add(1) + 1;
        if (counted == handoff.digestThreads.load(std::memory_order_relaxed))
            wakeSleeper(handoff, HandoffSide::Worker, statistics);
    }
    handoff.doneCount.fetch_add(1);
}

int64_t digestThreadsHashTicks(const BlockHandoff& handoff) {
    return handoff.hashTicks[sideIndex(HandoffSide::Md5)].load(std::memory_order_relaxed) +
           handoff.hashTicks[sideIndex(HandoffSide::Crc32)].load(std::memory_order_relaxed);
}
