// The choice between hashing each block alone and handing it to the digest threads, over
// simulated inputs: a source that gives a block every period microseconds, read by a worker
// whose own time on a block is the digests' whole time when alone and the threads' time when
// they hash it (longer where another program keeps their processor busy). The wait in a read
// is what the period leaves of the worker's own time (at least the read's copy), so hashing
// alone shortens the very wait that chose it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/block_choice.h"

namespace {

// The digests' time on a block alone, the worker's time on it with the threads, and a read
// of a block that is there already, in microseconds (the figures of a 64 KiB block).
constexpr int64_t kHashAlone = 200;
constexpr int64_t kOnThreads = 120;
constexpr int64_t kReadCopy = 7;

// A stretch of input: blocks every period microseconds, each up to jitter earlier or later
// (0: as fast as the reads go); a block of stallAt (-1: none) waits stall more; the worker's
// time on a block handed to the threads; burst blocks at a time (0: one by one), as a disk
// read ahead gives them: the first read of a burst waits for the whole of it, the others find
// their block there.
struct Stretch {
    int blocks;
    int64_t period;
    int64_t jitter;
    int stallAt = -1;
    int64_t stall = 0;
    int64_t onThreads = kOnThreads;
    // The digests' time on a block handed to the threads (each thread fetches the block into
    // its own cache), against kHashAlone on the worker.
    int64_t threadsHash = kHashAlone;
    int burst = 0;
};

struct Outcome {
    uint32_t switches = 0;
    uint32_t tries = 0;
    bool endedSolo = false;
    int blocksAlone = 0;
    std::vector<int> switchedAt;  // block numbers after which the mode changed
};

Outcome simulate(bool startSolo, const std::vector<Stretch>& stretches, uint32_t seed) {
    std::mt19937 random(seed);
    SoloChoice choice;
    startSoloChoice(choice, startSolo);
    Outcome outcome;
    bool solo = startSolo;
    int number = 0;
    for (const Stretch& stretch : stretches) {
        for (int i = 0; i < stretch.blocks; ++i, ++number) {
            const int64_t busy = solo ? kHashAlone : stretch.onThreads;
            int64_t period = stretch.period;
            if (stretch.jitter > 0)
                period += static_cast<int64_t>(random() % (2 * stretch.jitter + 1)) - stretch.jitter;
            int64_t wait = period - busy > kReadCopy ? period - busy : kReadCopy;
            if (stretch.burst > 0) {
                const int64_t burstWait = stretch.burst * (period - busy);
                wait = i % stretch.burst == 0 && burstWait > kReadCopy ? burstWait : kReadCopy;
            }
            if (i == stretch.stallAt) wait += stretch.stall;
            // The digests' own time varies a little from block to block as well.
            const int64_t hash = (solo ? kHashAlone : stretch.threadsHash) - 10 + static_cast<int64_t>(random() % 21);
            const uint32_t switches = choice.switches;
            outcome.blocksAlone += solo;
            solo = noteBlockForSolo(choice, wait, hash, solo ? hash : busy);
            if (choice.switches != switches) outcome.switchedAt.push_back(number);
        }
    }
    outcome.switches = choice.switches;
    outcome.tries = choice.tries;
    // The mode it settled in, not the one a window may be trying.
    outcome.endedSolo = choice.trying ? !solo : solo;
    return outcome;
}

// 64 KiB blocks at a rate in MB/s, as a period in microseconds.
constexpr int64_t periodAt(int64_t megabytesPerSecond) { return 65536 / megabytesPerSecond; }

}  // namespace

// Steady inputs: slow ones go to hashing alone within two windows and stay there, fast ones
// to the threads; one read that waits long in a fast input changes nothing, however long it
// waits; a file read ahead in bursts goes alone at its second burst, also where the bursts
// are 30 MiB apart; near either bound, with
// every block's time jittering, the mode changes at most once and never back.
TEST(SoloChoice, FollowsASteadyInputWithoutFlapping) {
    constexpr int kSettle = 2 * static_cast<int>(kSoloWindowBlocks);
    // The first read of the second burst of 160 blocks, and two windows more.
    constexpr int kSecondBurst = 160 + kSettle;
    const struct {
        const char* what;
        bool startSolo;
        Stretch input;
        bool endsSolo;
        uint32_t mostSwitches;  // exactly that many where settles is set
        bool settles;
        int settlesBy = kSettle;  // the block by which the changes are made
        int leastAlonePercent = 0;  // of the blocks, hashed alone
    } rows[] = {
        {"page cache, threads", false, {20000, 0, 0}, false, 0, true},
        {"page cache, alone first", true, {20000, 0, 0}, false, 1, true},
        {"30 MB/s", false, {20000, periodAt(30), 200}, true, 1, true},
        {"100 MB/s", false, {20000, periodAt(100), 100}, true, 1, true},
        {"100 MB/s, alone first", true, {20000, periodAt(100), 100}, true, 0, true},
        // Blocks that come a third slower than the worker alone hashes them: it keeps up
        // alone, though with the threads its reads wait less than the digests take.
        {"a third slower than the hashing", false, {20000, kHashAlone * 4 / 3, 30}, true, 1, true},
        {"a tenth slower than the hashing", false, {20000, kHashAlone * 11 / 10, 20}, false, 0, true},
        // The same where the digests take the threads longer than the worker alone: the
        // choice weighs the input against the worker's own time.
        {"a third slower, the threads' digests slower", false, {20000, kHashAlone * 4 / 3, 30, -1, 0, kOnThreads,
                                                                   kHashAlone * 6 / 5}, true, 1, false},
        // The bound into hashing alone: the worker alone would wait a quarter of the digests'
        // time in its reads.
        {"near the bound into solo", false, {20000, kHashAlone * 5 / 4, 60}, true, 1, false},
        {"near the bound into solo, alone first", true, {20000, kHashAlone * 5 / 4, 60}, true, 0, true},
        // The bound back: alone, the reads wait about an eighth of what the digests take.
        {"near the bound back", true, {20000, kHashAlone * 9 / 8, 40}, false, 1, false},
        {"near the bound back, threads first", false, {20000, kHashAlone * 9 / 8, 40}, false, 0, true},
        // One read that waits in a fast input is no slow input, however long it waits.
        {"one stall of 5 ms", false, {20000, 0, 0, 1000, 5000}, false, 0, true},
        {"one stall of 20 ms", false, {20000, 0, 0, 1000, 20000}, false, 0, true},
        {"one stall of 50 ms", false, {20000, 0, 0, 1000, 50000}, false, 0, true},
        {"one stall of 300 ms", false, {20000, 0, 0, 1000, 300000}, false, 0, true},
        // Another program keeps the threads' processor busy: a block takes the worker longer
        // handed over than alone.
        {"threads without a processor", false, {20000, 0, 0, -1, 0, 500}, true, 1, true},
        {"threads a little slower than alone", false, {20000, 0, 0, -1, 0, 190}, false, 0, true},
        // A file read ahead in bursts of 10 MiB: at 100 and 30 MB/s the first read of each
        // burst waits 100 ms or more, and the blocks of the rest come at once.
        // Begun on the threads, the first burst looks like one stall.
        {"100 MB/s in bursts", false, {20000, periodAt(100), 0, -1, 0, kOnThreads, kHashAlone, 160}, true, 1, true,
         kSecondBurst},
        {"30 MB/s in bursts", false, {20000, periodAt(30), 0, -1, 0, kOnThreads, kHashAlone, 160}, true, 1, true,
         kSecondBurst},
        // A disk held to a speed by the kernel's throttle gives what a slice of time allows at
        // once: at 300 MB/s some 30 MiB between two waits. Between them the pace fades, and the
        // run may try the threads again, but it hashes alone most of the time.
        {"300 MB/s in bursts of 30 MiB", false, {20000, periodAt(300), 0, -1, 0, kOnThreads, kHashAlone, 480}, true,
         100, false, kSettle, 60},
        {"100 MB/s in bursts, alone first", true, {20000, periodAt(100), 0, -1, 0, kOnThreads, kHashAlone, 160}, true,
         0, true},
        // In bursts as fast as the threads hash them, the threads stay.
        {"as fast as the threads, in bursts", false,
         {20000, kOnThreads, 0, -1, 0, kOnThreads, kHashAlone, 160}, false, 0, true},
    };
    uint32_t seed = 1;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = simulate(row.startSolo, {row.input}, seed++);
        EXPECT_EQ(outcome.endedSolo, row.endsSolo);
        EXPECT_GE(outcome.blocksAlone * 100, row.leastAlonePercent * row.input.blocks) << outcome.blocksAlone;
        if (row.settles) {
            EXPECT_EQ(outcome.switches, row.mostSwitches);
            for (int at : outcome.switchedAt) EXPECT_LT(at, row.settlesBy) << "changed late";
        } else {
            EXPECT_LE(outcome.switches, row.mostSwitches);
        }
    }
}

// An input that speeds up in the middle, as a paced pipe whose feeder falls back to the page
// cache: hashing alone while it is slow, back to the threads once, when the waits of the slow
// stretch have faded from the pace, and no change after; the other way round, within two
// windows, for an input that slows down; and back to the threads once a busy program beside
// the job has ended, at the next window that tries them.
TEST(SoloChoice, AnInputThatChangesSpeedChangesTheModeOnceAtTheChange) {
    constexpr int kBlocks = 4000;
    constexpr int kSettle = 2 * static_cast<int>(kSoloWindowBlocks);
    const struct {
        const char* what;
        Stretch before;
        Stretch after;
        bool endsSolo;
        uint32_t withinWindows;  // of the change
    } rows[] = {
        // The pace forgets an eighth a window: 30 MB/s waits some forty times what fades below
        // an eighth of the digests' time in about 35 windows.
        {"30 MB/s, then the page cache", {kBlocks, periodAt(30), 200}, {kBlocks, 0, 0}, false, 48},
        {"100 MB/s, then 1000 MB/s", {kBlocks, periodAt(100), 100}, {kBlocks, periodAt(1000), 10}, false, 48},
        {"the page cache, then 30 MB/s", {kBlocks, 0, 0}, {kBlocks, periodAt(30), 200}, true, 2},
        {"threads without a processor, then with", {kBlocks, 0, 0, -1, 0, 500}, {kBlocks, 0, 0}, false,
         kSoloLongestRetry + 2},
    };
    uint32_t seed = 100;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Begun with the threads, as a run is.
        const Outcome outcome = simulate(false, {row.before, row.after}, seed++);
        int atTheChange = 0;
        for (int at : outcome.switchedAt) {
            if (at < kBlocks) {
                EXPECT_LT(at, kSettle) << "the first stretch changed the mode after its start";
                continue;
            }
            ++atTheChange;
            EXPECT_LT(at, kBlocks + static_cast<int>(row.withinWindows * kSoloWindowBlocks));
        }
        EXPECT_EQ(atTheChange, 1);
        EXPECT_EQ(outcome.endedSolo, row.endsSolo);
    }
}

// A mode plainly slower than the one in use is tried less and less often: from the page cache
// with the threads, or alone beside a busy program, a run of 20000 blocks tries the other mode
// a handful of times, not every 64 windows; where the two modes cost about the same, it keeps
// trying them every 64 windows or so (a change of mode would pay, once the input allows it).
TEST(SoloChoice, ASlowerModeIsTriedLessAndLessOften) {
    constexpr int kBlocks = 20000;
    const struct {
        const char* what;
        Stretch input;
        bool endsSolo;
        uint32_t leastTries;
        uint32_t mostTries;
    } rows[] = {
        {"page cache, threads", {kBlocks, 0, 0}, false, 4, 8},
        {"threads without a processor", {kBlocks, 0, 0, -1, 0, 500}, true, 4, 9},
        {"threads a little slower than alone", {kBlocks, 0, 0, -1, 0, 190}, false, 15, 20},
    };
    uint32_t seed = 200;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Outcome outcome = simulate(false, {row.input}, seed++);
        EXPECT_EQ(outcome.endedSolo, row.endsSolo);
        EXPECT_GE(outcome.tries, row.leastTries);
        EXPECT_LE(outcome.tries, row.mostTries);
    }
}


// An input between the two bounds, whose blocks come 1.16 to 1.24 times as slowly as the worker
// alone hashes them: alone the reads wait more than the eighth that takes the threads back,
// with the threads less than the quarter that sends the worker alone. The run keeps the mode it
// is in, changes it at most once, and tries the other mode a few times in 20000 blocks: a try
// alone whose reads wait tells nothing of what hashing alone costs, and is not repeated at once.
TEST(SoloChoice, AnInputBetweenTheBoundsSettles) {
    constexpr int kBlocks = 20000;
    constexpr uint32_t kMostTries = 8;
    uint32_t seed = 300;
    for (int64_t permille : {1160, 1200, 1240}) {
        for (bool startSolo : {false, true}) {
            SCOPED_TRACE(std::to_string(permille) + " per mille of the digests' time, " +
                         (startSolo ? "alone first" : "threads first"));
            const Outcome outcome = simulate(startSolo, {{kBlocks, kHashAlone * permille / 1000, 20}}, seed++);
            EXPECT_LE(outcome.tries, kMostTries);
            EXPECT_LE(outcome.switches, 1u);
            if (permille < 1240) EXPECT_EQ(outcome.endedSolo, startSolo) << "the mode changed inside the band";
        }
    }
}
