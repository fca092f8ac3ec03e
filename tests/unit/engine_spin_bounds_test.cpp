// The bounds of a wait's spin, on one thread over a fake clock: for each side, with the
// processors of the process, the digest threads and how many of them are done, and what the
// waits have learnt of a signal and a wake-up, a wait spins not at all or for at most its
// side's cap before it sleeps: a millisecond for the worker, half of it for a digest thread.
// The fake platform's sleep ends the wait (it moves the counter the side waits for) and takes
// the row's wake-up time, and its signal the row's signal time, which the waits learn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/block_handoff.h"

namespace {

// The longest spin of a wait of each side: twice what a signal and a wake-up are ever taken
// to cost (each learnt cost is held to at most 250 microseconds) for the worker, whose wait is
// the run's critical path; the whole of it for a digest thread.
constexpr int64_t kLongestSpinMicroseconds[kHandoffSides] = {1000, 500, 500};
// The clock readings between the start of a wait and the fake clock's note of it.
constexpr int64_t kReadingsSlack = 8;
// The sleeps of one row's waits past which a wait is taken never to end: the row then fails
// at once instead of sleeping for ever.
constexpr size_t kMostSleeps = 1000;

struct FakePlatform {
    BlockHandoff* handoff = nullptr;
    int64_t ticks = 1;      // microseconds; every reading moves the clock on by one
    int64_t wakeUp = 0;     // what each sleep takes, from the counter's move to the wake-up
    int64_t signalTakes = 0;  // what each signal takes its sender
    int64_t waitStart = 0;  // the clock when the wait being measured began
    std::vector<int64_t> spins;  // each wait's spin before its sleep
    int sleepsBeforeEnd = 0;     // digest side: the sleep that hands over the end
    HandoffSeam seam;

    FakePlatform() {
        seam.context = this;
        seam.ticksPerSecond = 1000000;
        seam.now = [](void* context) { return ++static_cast<FakePlatform*>(context)->ticks; };
        seam.sleep = [](void* context, HandoffSide side) { return static_cast<FakePlatform*>(context)->sleep(side); };
        seam.signal = [](void* context, HandoffSide) {
            FakePlatform& platform = *static_cast<FakePlatform*>(context);
            platform.ticks += platform.signalTakes;
            platform.waitStart = platform.ticks;
        };
        seam.partnerEnded = [](void*, HandoffSide) { return false; };
        seam.nap = [](void*) {};
    }

    // Notes the spin, then moves the counter that side waits for, as the other side would,
    // and lets the wake-up take its time.
    HandoffSleepEnd sleep(HandoffSide side) {
        if (spins.size() >= kMostSleeps) {
            ADD_FAILURE() << "a wait did not end after " << kMostSleeps << " sleeps";
            return HandoffSleepEnd::PartnerEnded;
        }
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
    // What a signal and a wake-up take, in microseconds, learnt over the waits before the one
    // measured.
    int64_t eventCost;
    // The side's last two waits before the one measured, the later first.
    int64_t lastWait;
    int64_t waitBefore;
    // How the measured wait spins before it sleeps: not at all, for a while, or for nearly
    // its side's cap.
    enum { None, Some, Cap } spins;
};

constexpr int kLearningWaits = 64;

FakePlatform* g_platform = nullptr;
const Row* g_row = nullptr;
int g_blocks = 0;

void setRecentWaits(BlockHandoff& handoff, HandoffSide side, const Row& row) {
    HandoffWaiter& waiter = handoff.waiters[sideIndex(side)];
    waiter.lastWait = row.lastWait;
    waiter.waitBefore = row.waitBefore;
}

// The digest thread's block: leaves doneCount one short of the row's (the thread's own count
// follows, and signals the worker, asleep, where it completes the block), and before the last
// wait gives the side its row's recent waits.
bool fakeHash(BlockHandoff& handoff, HandoffSide side, const uint8_t*, uint32_t) {
    handoff.doneCount = g_row->done - 1;
    handoff.sleeping[sideIndex(HandoffSide::Worker)] = 1;
    if (++g_blocks == kLearningWaits) setRecentWaits(handoff, side, *g_row);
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
    platform.wakeUp = row.eventCost;
    platform.signalTakes = row.eventCost;
    handoff.processors = row.processors;
    handoff.digestThreads = row.threads;
    if (row.side == HandoffSide::Worker) {
        for (int wait = 0; wait <= kLearningWaits; ++wait) {
            if (wait == kLearningWaits) setRecentWaits(handoff, HandoffSide::Worker, row);
            // Each block is handed to digest threads asleep, which the worker signals.
            handoff.sleeping[sideIndex(HandoffSide::Md5)] = 1;
            handoff.sleeping[sideIndex(HandoffSide::Crc32)] = 1;
            handOverBlock(handoff, 1);
            handoff.doneCount = row.done;
            platform.waitStart = platform.ticks;
            if (!awaitDigestThreads(handoff)) break;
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

TEST(SpinBounds, AWaitSpinsNotAtAllOrAtMostItsCapBeforeItSleeps) {
    using S = HandoffSide;
    constexpr auto None = Row::None;
    constexpr auto Some = Row::Some;
    constexpr auto Cap = Row::Cap;
    const Row rows[] = {
        {"worker, a processor for each thread", S::Worker, 4, 2, 0, 30, 0, 0, Some},
        {"worker, two processors, both threads at work", S::Worker, 2, 2, 0, 30, 0, 0, None},
        {"worker, two processors, one thread left", S::Worker, 2, 2, 1, 30, 0, 0, Some},
        {"worker, two processors, one thread", S::Worker, 2, 1, 0, 30, 0, 0, Some},
        {"worker, one processor", S::Worker, 1, 1, 0, 30, 0, 0, None},
        {"worker, processors not known", S::Worker, 0, 2, 0, 30, 0, 0, Some},
        // Signals and wake-ups that take longer than their bound: the spin reaches its cap.
        {"worker, long signals and wake-ups learnt", S::Worker, 4, 2, 0, 7000, 0, 0, Cap},
        {"worker, long signals and wake-ups, processors not known", S::Worker, 0, 2, 1, 7000, 0, 0, Cap},
        {"worker, waits longer than a wake-up", S::Worker, 4, 2, 0, 30, 5000, 5000, None},
        // One long wait of the last two, either way round, does not turn the next into a sleep.
        {"worker, one long wait, then a short one", S::Worker, 4, 2, 0, 30, 0, 5000, Some},
        {"worker, one short wait, then a long one", S::Worker, 4, 2, 0, 30, 5000, 0, Some},
        {"MD5, two processors, the only thread", S::Md5, 2, 1, 1, 30, 0, 0, Some},
        {"MD5, two processors, the other thread at work", S::Md5, 2, 2, 1, 30, 0, 0, None},
        {"MD5, three processors, the other thread at work", S::Md5, 3, 2, 1, 30, 0, 0, Some},
        {"MD5, long signals and wake-ups learnt", S::Md5, 4, 2, 2, 7000, 0, 0, Cap},
        {"MD5, one short wait, then a long one", S::Md5, 4, 2, 2, 30, 5000, 0, Some},
        {"CRC-32, block taken back, two processors", S::Crc32, 2, 2, 0, 30, 0, 0, Some},
        {"CRC-32, one processor", S::Crc32, 1, 1, 1, 30, 0, 0, None},
        {"CRC-32, long signals and wake-ups, processors not known", S::Crc32, 0, 2, 2, 7000, 0, 0, Cap},
        {"CRC-32, waits longer than a wake-up", S::Crc32, 4, 2, 1, 30, 5000, 5000, None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t cap = kLongestSpinMicroseconds[sideIndex(row.side)];
        const std::vector<int64_t> spins = spinsOf(row);
        ASSERT_EQ(spins.size(), static_cast<size_t>(kLearningWaits + 1)) << "every wait should have slept";
        for (size_t wait = 0; wait < spins.size(); ++wait)
            ASSERT_LE(spins[wait], cap + kReadingsSlack) << "wait " << wait << " spun too long";
        switch (row.spins) {
        case Row::None:
            EXPECT_LE(spins.back(), kReadingsSlack) << "the wait spun";
            break;
        case Row::Some:
            EXPECT_GT(spins.back(), kReadingsSlack) << "the wait slept at once";
            break;
        case Row::Cap:
            EXPECT_GE(spins.back(), cap * 9 / 10) << "the wait spun well short of its cap";
            break;
        }
    }
}

}  // namespace
