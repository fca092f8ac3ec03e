// The bounds of a wait's spin, on one thread over a fake clock: for each side, with the
// processors of the process, the digest threads and how many of them are done, and what the
// waits have learnt of a wake-up, a wait spins not at all or for at most a millisecond before
// it sleeps. The fake platform's sleep ends the wait (it moves the counter the side waits
// for) and takes the row's wake-up time, which the wait learns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/block_handoff.h"

namespace {

// The longest spin of any wait: twice what a sleep and a wake-up are ever taken to cost
// (each learnt cost is held to at most 250 microseconds), for the worker; half of it for a
// digest thread.
constexpr int64_t kLongestSpinMicroseconds = 1000;
// The clock readings between the start of a wait and the fake clock's note of it.
constexpr int64_t kReadingsSlack = 8;

struct FakePlatform {
    BlockHandoff* handoff = nullptr;
    int64_t ticks = 1;      // microseconds; every reading moves the clock on by one
    int64_t wakeUp = 0;     // what each sleep takes, from the counter's move to the wake-up
    int64_t waitStart = 0;  // the clock when the wait being measured began
    std::vector<int64_t> spins;  // each wait's spin before its sleep
    int sleepsBeforeEnd = 0;     // digest side: the sleep that hands over the end
    HandoffSeam seam;

    FakePlatform() {
        seam.context = this;
        seam.ticksPerSecond = 1000000;
        seam.now = [](void* context) { return ++static_cast<FakePlatform*>(context)->ticks; };
        seam.sleep = [](void* context, HandoffSide side) { return static_cast<FakePlatform*>(context)->sleep(side); };
        seam.signal = [](void*, HandoffSide) {};
        seam.partnerEnded = [](void*, HandoffSide) { return false; };
        seam.nap = [](void*) {};
    }

    // Notes the spin, then moves the counter that side waits for, as the other side would,
    // and lets the wake-up take its time.
    HandoffSleepEnd sleep(HandoffSide side) {
        spins.push_back(ticks - waitStart);
        if (side == HandoffSide::Worker) {
            handoff->doneAt = ticks;
            handoff->doneCount = handoff->digestThreads.load();
        } else {
            if (static_cast<int>(spins.size()) >= sleepsBeforeEnd) handoff->endOfInput = true;
            handoff->handedOverAt = ticks;
            ++handoff->sequence;
        }
        ticks += wakeUp;
        return HandoffSleepEnd::Woken;
    }
};

struct Row {
    const char* what;
    HandoffSide side;
    uint32_t processors;  // 0: not known
    uint32_t threads;
    uint32_t done;           // the digest threads done with the block during the wait
    int64_t wakeUp;          // microseconds, learnt over the waits before the one measured
    int64_t recentWaits;     // the side's last two waits before the one measured
    bool spins;              // whether the measured wait spins before it sleeps
};

constexpr int kLearningWaits = 64;

FakePlatform* g_platform = nullptr;
const Row* g_row = nullptr;
int g_blocks = 0;

// The digest thread's block: leaves doneCount one short of the row's (the thread's own count
// follows), and before the last wait gives the side its row's recent waits.
bool fakeHash(BlockHandoff& handoff, HandoffSide side, const uint8_t*, uint32_t) {
    handoff.doneCount = g_row->done - 1;
    if (++g_blocks == kLearningWaits) {
        HandoffWaiter& waiter = handoff.waiters[sideIndex(side)];
        waiter.lastWait = waiter.waitBefore = g_row->recentWaits;
    }
    g_platform->waitStart = g_platform->ticks;
    return true;
}

// The spin of each wait of the row's side: kLearningWaits waits that learn the wake-up, then
// the one measured, last.
std::vector<int64_t> spinsOf(const Row& row) {
    FakePlatform platform;
    BlockHandoff handoff;
    uint8_t buffer[1] = {};
    Md5Context md5;
    uint32_t crc = 0;
    prepareHandoff(handoff, &platform.seam, HandoffPolicy::Adaptive, buffer, &md5, &crc);
    platform.handoff = &handoff;
    platform.wakeUp = row.wakeUp;
    handoff.processors = row.processors;
    handoff.digestThreads = row.threads;
    if (row.side == HandoffSide::Worker) {
        for (int wait = 0; wait <= kLearningWaits; ++wait) {
            if (wait == kLearningWaits) {
                HandoffWaiter& waiter = handoff.waiters[sideIndex(HandoffSide::Worker)];
                waiter.lastWait = waiter.waitBefore = row.recentWaits;
            }
            handoff.doneCount = row.done;
            platform.waitStart = platform.ticks;
            EXPECT_TRUE(awaitDigestThreads(handoff));
        }
    } else {
        g_platform = &platform;
        g_row = &row;
        g_blocks = 0;
        platform.sleepsBeforeEnd = kLearningWaits + 1;
        platform.waitStart = platform.ticks;
        runDigestThread(handoff, row.side, fakeHash);
    }
    return platform.spins;
}

TEST(SpinBounds, AWaitSpinsNotAtAllOrAtMostTheCapBeforeItSleeps) {
    using S = HandoffSide;
    const Row rows[] = {
        {"worker, a processor for each thread", S::Worker, 4, 2, 0, 30, 0, true},
        {"worker, two processors, both threads at work", S::Worker, 2, 2, 0, 30, 0, false},
        {"worker, two processors, one thread left", S::Worker, 2, 2, 1, 30, 0, true},
        {"worker, two processors, one thread", S::Worker, 2, 1, 0, 30, 0, true},
        {"worker, one processor", S::Worker, 1, 1, 0, 30, 0, false},
        {"worker, processors not known", S::Worker, 0, 2, 0, 30, 0, true},
        {"worker, long wake-ups learnt", S::Worker, 4, 2, 0, 7000, 0, true},
        {"worker, long wake-ups, processors not known", S::Worker, 0, 2, 1, 7000, 0, true},
        {"worker, waits longer than a wake-up", S::Worker, 4, 2, 0, 30, 5000, false},
        {"MD5, two processors, the only thread", S::Md5, 2, 1, 1, 30, 0, true},
        {"MD5, two processors, the other thread at work", S::Md5, 2, 2, 1, 30, 0, false},
        {"MD5, three processors, the other thread at work", S::Md5, 3, 2, 1, 30, 0, true},
        {"MD5, long wake-ups learnt", S::Md5, 4, 2, 2, 7000, 0, true},
        {"CRC-32, block taken back, two processors", S::Crc32, 2, 2, 0, 30, 0, true},
        {"CRC-32, one processor", S::Crc32, 1, 1, 1, 30, 0, false},
        {"CRC-32, long wake-ups, processors not known", S::Crc32, 0, 2, 1, 7000, 0, true},
        {"CRC-32, waits longer than a wake-up", S::Crc32, 4, 2, 1, 30, 5000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::vector<int64_t> spins = spinsOf(row);
        ASSERT_EQ(spins.size(), static_cast<size_t>(kLearningWaits + 1)) << "every wait should have slept";
        for (size_t wait = 0; wait < spins.size(); ++wait)
            ASSERT_LE(spins[wait], kLongestSpinMicroseconds + kReadingsSlack) << "wait " << wait << " spun too long";
        if (row.spins)
            EXPECT_GT(spins.back(), kReadingsSlack) << "the wait slept at once";
        else
            EXPECT_LE(spins.back(), kReadingsSlack) << "the wait spun";
    }
}

}  // namespace
