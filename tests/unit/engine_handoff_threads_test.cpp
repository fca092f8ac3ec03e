// The block hand-off between the worker and the two digest threads, on real threads with a
// seam of the test's own: every block handed over reaches every digest thread once and in
// order, blocks hashed alone by the worker between them leave the digests those of all the
// blocks in sequence, every run ends, a side that ends before its time ends the run, a digest
// thread that cannot start leaves its digest to the worker, no sleeper misses its signal, and
// no side's flag outlives its wait. Each run has a watchdog that fails the test instead of
// hanging it, and a test stops at its first run that hangs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "engine/block_handoff.h"
#include "engine/block_step.h"
#include "tests/reference_digests.h"

namespace {

#if !defined(__has_feature)
#define __has_feature(feature) 0
#endif
#if defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr uint32_t kBlockSize = 65536;
constexpr auto kWatchdog = std::chrono::seconds(30);

using Clock = std::chrono::steady_clock;

// An auto-reset event.
struct TestEvent {
    std::mutex mutex;
    std::condition_variable changed;
    bool signalled = false;
    // The same for a platform whose sleeps spin on the event.
    std::atomic<bool> pending{false};
};

// How long a sleep that spins on its event waits for a signal before it takes it as lost.
constexpr auto kLostSignal = std::chrono::seconds(2);

// What a run's delays look like on each side, in microseconds: each step takes a random time
// up to its bound, and one in sleepOneIn steps puts the thread to sleep for a while instead.
struct Delays {
    int workerUpTo;
    int md5UpTo;
    int crc32UpTo;
    int sleepOneIn;
    // The least of the worker's delays: a steady slow input.
    int workerAtLeast = 0;
};

// The test's platform: events on a mutex and a condition variable, the steady clock, and naps
// of std::this_thread::sleep_for. Knows which threads have ended, so that a sleep ends with
// them. A sleep starts with a short random delay before it takes its lock, so that a signal
// often comes before the sleeper waits and the wake-up goes through the pending signal.
struct TestPlatform {
    TestEvent events[kHandoffSides];
    std::atomic<bool> running[kHandoffSides] = {};
    std::atomic<bool> ended[kHandoffSides] = {};
    // One in spuriousOneIn sleeps returns at once as if woken (0: never), as a signal left
    // pending from an earlier wait would make it.
    int spuriousOneIn = 0;
    // Every sleep fails, as where the platform cannot wait at all.
    bool sleepsFail = false;
    // Every sleep spins on its event: a wake-up then costs next to nothing, so that the
    // waits learn to spin only a few microseconds and go to sleep, block after block, just
    // as the other side moves the counter. A sleep whose signal does not come within
    // kLostSignal is counted in lostSignals and ends as if woken.
    bool busySleeps = false;
    std::atomic<uint32_t> lostSignals{0};
    std::atomic<uint32_t> sleepCalls{0};
    std::atomic<uint32_t> naps{0};
    std::atomic<uint32_t> signalsThatFoundOnePending{0};
    HandoffSeam seam;

    TestPlatform() {
        seam.context = this;
        seam.ticksPerSecond = 1000000000;
        seam.now = [](void*) -> int64_t {
            return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        };
        seam.sleep = [](void* context, HandoffSide side) { return static_cast<TestPlatform*>(context)->sleep(side); };
        seam.signal = [](void* context, HandoffSide side) { static_cast<TestPlatform*>(context)->signal(side); };
        seam.partnerEnded = [](void* context, HandoffSide side) {
            return static_cast<TestPlatform*>(context)->partnerEnded(side);
        };
        seam.nap = [](void* context) {
            ++static_cast<TestPlatform*>(context)->naps;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        };
    }

    bool partnerEnded(HandoffSide side) const {
        if (side != HandoffSide::Worker) return ended[sideIndex(HandoffSide::Worker)];
        for (HandoffSide digest : {HandoffSide::Md5, HandoffSide::Crc32})
            if (running[sideIndex(digest)] && ended[sideIndex(digest)]) return true;
        return false;
    }

    HandoffSleepEnd sleep(HandoffSide side) {
        const uint32_t call = ++sleepCalls;
        if (sleepsFail) return HandoffSleepEnd::Failed;
        if (busySleeps) return spinOnEvent(side);
        // A delay of up to a few microseconds, chosen by the call's number. (Not a yield: on a
        // busy machine one can last milliseconds, and the waits would learn it as the cost
        // of a wake-up.)
        const uint32_t mix = call * 2654435761u >> 24;
        volatile uint32_t rounds = 0;
        while (rounds < mix * 8) rounds = rounds + 1;
        if (spuriousOneIn > 0 && call % spuriousOneIn == 0) {
            // Long enough for the other side to move the counter meanwhile, now and then.
            std::this_thread::sleep_for(std::chrono::microseconds(call % 3 * 50));
            return HandoffSleepEnd::Woken;
        }
        TestEvent& event = events[sideIndex(side)];
        std::unique_lock<std::mutex> lock(event.mutex);
        event.changed.wait(lock, [&] { return event.signalled || partnerEnded(side); });
        if (event.signalled) {
            event.signalled = false;
            return HandoffSleepEnd::Woken;
        }
        return HandoffSleepEnd::PartnerEnded;
    }

    HandoffSleepEnd spinOnEvent(HandoffSide side) {
        TestEvent& event = events[sideIndex(side)];
        const auto until = Clock::now() + kLostSignal;
        for (uint32_t round = 0;; ++round) {
            if (event.pending.exchange(false)) return HandoffSleepEnd::Woken;
            if (partnerEnded(side)) return HandoffSleepEnd::PartnerEnded;
            if (round % 64 == 0 && Clock::now() > until) {
                ++lostSignals;
                return HandoffSleepEnd::Woken;
            }
        }
    }

    void signal(HandoffSide side) {
        TestEvent& event = events[sideIndex(side)];
        if (busySleeps) {
            event.pending = true;
            return;
        }
        std::lock_guard<std::mutex> lock(event.mutex);
        if (event.signalled) ++signalsThatFoundOnePending;
        event.signalled = true;
        event.changed.notify_all();
    }

    // Marks side's thread as ended and wakes every sleeper, as the end of a thread ends the
    // waits on its handle.
    void end(HandoffSide side) {
        ended[sideIndex(side)] = true;
        for (TestEvent& event : events) {
            std::lock_guard<std::mutex> lock(event.mutex);
            event.changed.notify_all();
        }
    }
};

// Busy for about micros microseconds, or asleep for a while once in a while.
void delay(std::mt19937& random, int upTo, int sleepOneIn, int atLeast = 0) {
    if (upTo <= 0) return;
    if (sleepOneIn > 0 && random() % sleepOneIn == 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 800));
        return;
    }
    const int spread = upTo > atLeast ? upTo - atLeast : 0;
    const auto until = Clock::now() + std::chrono::microseconds(atLeast + random() % (spread + 1));
    while (Clock::now() < until) {
    }
}

// What one run does and what it saw.
struct HandoffRun {
    HandoffPolicy policy = HandoffPolicy::Adaptive;
    bool md5 = true;
    bool crc32 = true;
    // The processors the hand-off is told it has (0: not known).
    uint32_t processors = 0;
    int blocks = 2000;
    Delays delays = {20, 20, 20, 0};
    int spuriousOneIn = 0;
    bool sleepsFail = false;
    bool busySleeps = false;
    // Where the worker hashes a block alone: in one of soloOneIn blocks at random (0: never),
    // in runs of a random length up to soloRunUpTo blocks.
    int soloOneIn = 0;
    int soloRunUpTo = 1;
    // The block step chooses between hashing alone and handing over, as in a file run, over
    // an input as fast as the reads go but for the blocks from inputStretch to twice that,
    // whose reads wait one and a half times the digests' time alone on a block (soloOneIn
    // unused).
    bool stepChooses = false;
    int inputStretch = 64;
    // A side that ends before its time at that block (-1: none).
    HandoffSide dies = HandoffSide::Md5;
    int diesAtBlock = -1;
    // A digest thread that cannot be started (Worker: none).
    HandoffSide cannotStart = HandoffSide::Worker;
    std::chrono::seconds watchdog = kWatchdog;
    uint32_t seed = 1;

    // Whether side's digest thread runs.
    bool threadRuns(HandoffSide side) const {
        return side != cannotStart && (side == HandoffSide::Md5 ? md5 : side == HandoffSide::Crc32 ? crc32 : true);
    }
};

struct Seen {
    bool ended = false;              // within the watchdog's time
    bool workerSawFailure = false;   // awaitDigestThreads returned false
    bool failed = false;             // handoff.failed at the end
    int blocksHandedOver = 0;
    int blocksAlone = 0;             // hashed by the worker alone
    std::vector<uint32_t> handedOver;  // the numbers of the blocks handed over
    std::vector<uint32_t> hashedBy[kHandoffSides];  // block numbers each digest thread hashed
    uint32_t flagsLeftSet = 0;       // a side's own flag found set outside its waits
    std::string md5Text;
    uint32_t crc32 = 0;
    std::string expectedMd5Text;
    uint32_t expectedCrc32 = 0;
    std::string sha1Text;  // the worker's SHA-1, and what it should be
    std::string expectedSha1Text;
    uint32_t signalsThatFoundOnePending = 0;
    uint32_t sleeps = 0;
    uint32_t naps = 0;
    uint32_t lostSignals = 0;  // sleeps whose signal never came
    uint32_t turnsAlone = 0;    // blocks hashed alone right after one handed over
    uint32_t turnsHandedOver = 0;  // blocks handed over right after one hashed alone
    HandoffWaitStatistics statistics[kHandoffSides] = {};
};

// Everything a run shares; kept on the heap and left there if the watchdog fires, since the
// threads that hang still use it.
struct Stage {
    HandoffRun run;
    Seen seen;
    TestPlatform platform;
    BlockHandoff handoff;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kBlockSize);
    Md5Context md5;
    uint32_t crc = kCrc32Start;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    // Started by the worker, joined by the supervisor once the worker has ended.
    std::vector<std::thread> digestThreads;
    // Counted by every side.
    std::atomic<uint32_t> flagsLeftSet{0};
};

thread_local Stage* t_stage = nullptr;

// The digest threads' work: notes the block's number (its first four bytes), checks the
// side's own flag, waits a while and hashes; false at the block where the run says this side
// dies.
bool testHash(BlockHandoff& handoff, HandoffSide side, const uint8_t* bytes, uint32_t length) {
    Stage& stage = *t_stage;
    uint32_t number;
    std::memcpy(&number, bytes, sizeof number);
    if (handoff.sleeping[sideIndex(side)].load() != 0) ++stage.flagsLeftSet;
    if (stage.run.diesAtBlock >= 0 && stage.run.dies == side && static_cast<int>(number) == stage.run.diesAtBlock)
        return false;
    stage.seen.hashedBy[sideIndex(side)].push_back(number);
    static thread_local std::mt19937 random;
    static thread_local Stage* seeded = nullptr;
    if (seeded != &stage) {
        random.seed(stage.run.seed * 7 + static_cast<uint32_t>(sideIndex(side)));
        seeded = &stage;
    }
    const Delays& delays = stage.run.delays;
    delay(random, side == HandoffSide::Md5 ? delays.md5UpTo : delays.crc32UpTo, delays.sleepOneIn);
    return hashForSide(handoff, side, bytes, length);
}

// Whether the blocks of this thread's run are all whole (the worker's, where the block step
// chooses: whole blocks give the digest threads their use).
thread_local bool t_fullBlocks = false;

// The bytes of block number, of a length that varies with it (mostly short, now and then a
// whole block): its number, then bytes that follow from it and the seed.
uint32_t fillBlock(std::vector<uint8_t>& buffer, uint32_t number, uint32_t seed) {
    uint64_t state = (uint64_t{seed} << 32 | number) * 0x9E3779B97F4A7C15u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const uint32_t length =
        t_fullBlocks || next() % 16 == 0 ? kBlockSize : 4 + static_cast<uint32_t>(next() % 4093);
    std::memcpy(buffer.data(), &number, sizeof number);
    for (uint32_t i = 4; i < length; i += 8) {
        const uint64_t word = next();
        std::memcpy(buffer.data() + i, &word, length - i < 8 ? length - i : 8);
    }
    return length;
}

void digestThread(Stage* stage, HandoffSide side) {
    t_stage = stage;
    runDigestThread(stage->handoff, side, testHash);
    stage->platform.end(side);
}

// Starts side's digest thread, as startDigestThreads does through startHandoffThreads.
bool startTestThread(void* context, HandoffSide side) {
    Stage* stage = static_cast<Stage*>(context);
    if (!stage->run.threadRuns(side)) return false;
    stage->digestThreads.emplace_back(digestThread, stage, side);
    return true;
}

// The worker's delay for a block, after it is handed over: what a file run's worker does
// besides the digests.
struct WorkerDelay {
    std::mt19937* random;
    const Delays* delays;
};

int64_t workerDelay(void* context) {
    const WorkerDelay& work = *static_cast<const WorkerDelay*>(context);
    delay(*work.random, work.delays->workerUpTo, work.delays->sleepOneIn, work.delays->workerAtLeast);
    return 0;
}

int64_t nanosecondsNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The digests' mean time alone on the run's blocks, in nanoseconds, over a few of them.
int64_t aloneHashTime(Stage& s) {
    SHA1 sha1;
    sha1.reset();
    Md5Context md5;
    md5Init(md5);
    uint32_t crc = kCrc32Start;
    constexpr uint32_t kBlocks = 32;
    const int64_t start = nanosecondsNow();
    for (uint32_t number = 0; number < kBlocks; ++number) {
        const uint32_t length = fillBlock(s.buffer, number, s.run.seed);
        feedDigests({&sha1, &md5, &crc}, s.buffer.data(), length);
    }
    return (nanosecondsNow() - start) / kBlocks;
}

// The worker's side of a run: starts the digest threads, then hashes run.blocks blocks with
// the file run's block step, unless it dies first, and computes the digests the run should
// reach one block after the other. All three digests are chosen whatever threads run: one
// without a thread is the worker's beside SHA-1.
void workerThread(Stage* stage) {
    Stage& s = *stage;
    const ThreadedDigests threaded = startHandoffThreads(s.handoff, {s.run.md5, s.run.crc32}, startTestThread, stage);
    t_fullBlocks = s.run.stepChooses;
    std::mt19937 random(s.run.seed);
    reference::ReferenceDigests expected;
    SHA1 sha1;
    sha1.reset();
    BlockStep step;
    startBlockStep(step, s.handoff, {&sha1, s.handoff.md5Context, s.handoff.crcValue}, threaded);
    WorkerDelay work = {&random, &s.run.delays};
    const BlockSideWork sideWork = {workerDelay, &work};
    const int64_t slowRead = s.run.stepChooses ? 3 * aloneHashTime(s) / 2 : 0;
    int aloneLeft = 0;
    bool wasAlone = false;
    for (int number = 0; number < s.run.blocks; ++number) {
        if (s.run.dies == HandoffSide::Worker && number == s.run.diesAtBlock) {
            s.platform.end(HandoffSide::Worker);
            return;
        }
        const uint32_t length = fillBlock(s.buffer, static_cast<uint32_t>(number), s.run.seed);
        expected.update(s.buffer.data(), length);
        const int64_t readStart = nanosecondsNow();
        if (s.run.stepChooses) {
            if (number / s.run.inputStretch == 1)
                while (nanosecondsNow() - readStart < slowRead) {
                }
        } else {
            if (aloneLeft == 0 && s.run.soloOneIn > 0 && random() % s.run.soloOneIn == 0)
                aloneLeft = 1 + static_cast<int>(random() % s.run.soloRunUpTo);
            step.solo = aloneLeft > 0;
            if (aloneLeft > 0) --aloneLeft;
        }
        const bool alone = step.solo;
        if (!alone) s.seen.handedOver.push_back(static_cast<uint32_t>(number));
        const int64_t readEnd = nanosecondsNow();
        const bool ok = hashBlock(step, length, readEnd, readEnd - readStart, sideWork);
        if (s.handoff.sleeping[sideIndex(HandoffSide::Worker)].load() != 0) ++s.flagsLeftSet;
        if (!ok) {
            s.seen.workerSawFailure = true;
            break;
        }
        if (alone && number > 0 && !wasAlone) ++s.seen.turnsAlone;
        if (!alone && wasAlone) ++s.seen.turnsHandedOver;
        wasAlone = alone;
        ++(alone ? s.seen.blocksAlone : s.seen.blocksHandedOver);
    }
    handOverEnd(s.handoff);
    s.seen.expectedMd5Text = expected.md5.text(false);
    s.seen.expectedCrc32 = expected.crc32.value();
    char sha1Text[41];
    sha1ResultText(sha1, sha1Text, false);
    s.seen.sha1Text = sha1Text;
    s.seen.expectedSha1Text = expected.sha1.text(false);
    s.platform.end(HandoffSide::Worker);
}

// Runs one hand-off on three threads under the watchdog. Returns what it saw; ended is
// false when the run did not end in time (its threads are then left behind).
Seen runHandoff(const HandoffRun& run) {
    auto* stage = new Stage();
    stage->run = run;
    stage->platform.spuriousOneIn = run.spuriousOneIn;
    stage->platform.sleepsFail = run.sleepsFail;
    stage->platform.busySleeps = run.busySleeps;
    md5Init(stage->md5);
    prepareHandoff(stage->handoff, &stage->platform.seam, run.policy, stage->buffer.data(), &stage->md5, &stage->crc);
    stage->handoff.processors = run.processors;
    stage->platform.running[sideIndex(HandoffSide::Worker)] = true;
    stage->platform.running[sideIndex(HandoffSide::Md5)] = run.threadRuns(HandoffSide::Md5);
    stage->platform.running[sideIndex(HandoffSide::Crc32)] = run.threadRuns(HandoffSide::Crc32);

    std::thread supervisor([stage] {
        std::thread worker(workerThread, stage);
        worker.join();
        for (std::thread& digest : stage->digestThreads) digest.join();
        std::lock_guard<std::mutex> lock(stage->doneMutex);
        stage->done = true;
        stage->doneChanged.notify_all();
    });
    bool ended;
    {
        std::unique_lock<std::mutex> lock(stage->doneMutex);
        ended = stage->doneChanged.wait_for(lock, run.watchdog, [stage] { return stage->done; });
    }
    if (!ended) {
        supervisor.detach();
        Seen hung;
        hung.ended = false;
        return hung;
    }
    supervisor.join();
    Seen seen = stage->seen;
    seen.ended = true;
    seen.failed = stage->handoff.failed;
    // Every side has left its last wait: no flag may be set any more.
    for (const std::atomic<uint32_t>& flag : stage->handoff.sleeping)
        if (flag.load() != 0) ++stage->flagsLeftSet;
    seen.flagsLeftSet = stage->flagsLeftSet;
    char text[33];
    md5Finish(stage->md5, text, false);
    seen.md5Text = text;
    seen.crc32 = stage->crc;
    seen.signalsThatFoundOnePending = stage->platform.signalsThatFoundOnePending;
    seen.sleeps = stage->platform.sleepCalls;
    seen.naps = stage->platform.naps;
    seen.lostSignals = stage->platform.lostSignals;
    for (int side = 0; side < kHandoffSides; ++side) seen.statistics[side] = stage->handoff.waiters[side].statistics;
    delete stage;
    return seen;
}

const char* policyName(HandoffPolicy policy) {
    switch (policy) {
    case HandoffPolicy::Adaptive: return "adaptive";
    case HandoffPolicy::Spinning: return "spinning";
    case HandoffPolicy::Sleeping: return "sleeping";
    }
    return "?";
}

// Fewer blocks where every step is slow: under the sanitizers, and where the sides
// that spin have fewer processors than threads (the run then picks the policy for fewer
// processors, but a test may still ask for spinning).
unsigned processorsOfProcess() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

int scaled(int blocks, HandoffPolicy policy = HandoffPolicy::Sleeping, int threads = 3) {
    if (kThreadSanitizer) blocks /= 8;
    if (kAddressSanitizer) blocks /= 4;
    const bool spins = policy == HandoffPolicy::Adaptive || policy == HandoffPolicy::Spinning;
    // One processor more than the run's threads, since the test command runs other tests
    // beside this one.
    if (spins && processorsOfProcess() < static_cast<unsigned>(threads) + 1) blocks /= 10;
    return blocks < 50 ? 50 : blocks;
}

// Every block handed over reached each digest thread exactly once and in order, and the
// digests, of the blocks handed over and those hashed alone, are those of all the blocks one
// after the other.
void expectEveryBlockOnce(const HandoffRun& run, const Seen& seen) {
    ASSERT_TRUE(seen.ended) << "the run did not end within the watchdog's time";
    EXPECT_FALSE(seen.failed);
    EXPECT_FALSE(seen.workerSawFailure);
    EXPECT_EQ(seen.blocksHandedOver + seen.blocksAlone, run.blocks);
    ASSERT_EQ(seen.handedOver.size(), static_cast<size_t>(seen.blocksHandedOver));
    for (HandoffSide side : {HandoffSide::Md5, HandoffSide::Crc32}) {
        const bool runs = run.threadRuns(side);
        const std::vector<uint32_t>& hashed = seen.hashedBy[sideIndex(side)];
        ASSERT_EQ(hashed.size(), runs ? seen.handedOver.size() : 0u) << "side " << sideIndex(side);
        for (size_t i = 0; i < hashed.size(); ++i)
            ASSERT_EQ(hashed[i], seen.handedOver[i]) << "side " << sideIndex(side) << ": a block lost or hashed twice";
    }
    EXPECT_EQ(seen.md5Text, seen.expectedMd5Text);
    EXPECT_EQ(seen.crc32, seen.expectedCrc32);
    EXPECT_EQ(seen.sha1Text, seen.expectedSha1Text);
    EXPECT_EQ(seen.flagsLeftSet, 0u) << "a side's flag was still set after its wait";
}

}  // namespace

// Many blocks under every policy, with random delays on every side: short ones that make
// the waits spin, long ones that make them sleep, and now and then a thread put to sleep in
// the middle of its work; told of as many processors as threads and fewer, where a side may
// spin only while the others keep a processor each; with blocks hashed alone by the worker
// between those handed over, one at a time and in runs, and with a platform that cannot
// sleep at all.
TEST(BlockHandoffThreads, EveryBlockReachesEveryDigestThreadOnceUnderEveryPolicy) {
    struct Row {
        HandoffPolicy policy;
        uint32_t processors;
        int soloOneIn;
        int soloRunUpTo;
        bool sleepsFail;
        Delays delays;
        int blocks;
    };
    const Row rows[] = {
        {HandoffPolicy::Adaptive, 0, 0, 1, false, {0, 0, 0, 0}, 20000},
        {HandoffPolicy::Adaptive, 0, 3, 1, false, {0, 0, 0, 0}, 20000},
        {HandoffPolicy::Adaptive, 0, 0, 1, false, {30, 60, 10, 0}, 6000},
        {HandoffPolicy::Adaptive, 0, 4, 40, false, {30, 60, 10, 0}, 6000},
        {HandoffPolicy::Adaptive, 0, 0, 1, false, {300, 20, 20, 50}, 1500},
        {HandoffPolicy::Adaptive, 0, 0, 1, false, {5, 400, 5, 40}, 1500},
        {HandoffPolicy::Adaptive, 2, 0, 1, false, {10, 30, 10, 0}, 6000},
        {HandoffPolicy::Adaptive, 2, 2, 8, false, {20, 20, 20, 40}, 3000},
        {HandoffPolicy::Adaptive, 1, 0, 1, false, {10, 30, 10, 0}, 3000},
        {HandoffPolicy::Spinning, 0, 0, 1, false, {20, 40, 40, 0}, 6000},
        {HandoffPolicy::Spinning, 0, 5, 3, false, {200, 10, 200, 30}, 1500},
        {HandoffPolicy::Sleeping, 0, 0, 1, false, {0, 0, 0, 0}, 8000},
        {HandoffPolicy::Sleeping, 0, 2, 1, false, {0, 0, 0, 0}, 8000},
        {HandoffPolicy::Sleeping, 0, 0, 1, false, {40, 80, 20, 60}, 3000},
        {HandoffPolicy::Sleeping, 0, 3, 20, true, {20, 20, 20, 0}, 500},
    };
    uint32_t seed = 1;
    for (const Row& row : rows) {
        for (int threads : {3, 1, 2}) {
            HandoffRun run;
            run.policy = row.policy;
            run.processors = row.processors;
            run.soloOneIn = row.soloOneIn;
            run.soloRunUpTo = row.soloRunUpTo;
            run.sleepsFail = row.sleepsFail;
            run.delays = row.delays;
            run.md5 = threads & 1;
            run.crc32 = threads & 2;
            run.blocks = scaled(row.blocks, row.policy, 1 + (run.md5 ? 1 : 0) + (run.crc32 ? 1 : 0));
            run.seed = seed++;
            SCOPED_TRACE(std::string(policyName(row.policy)) + ", processors " + std::to_string(row.processors) +
                         ", alone one in " + std::to_string(row.soloOneIn) + " up to " +
                         std::to_string(row.soloRunUpTo) + (row.sleepsFail ? ", sleeps fail" : "") +
                         ", delays up to " + std::to_string(row.delays.workerUpTo) + "/" +
                         std::to_string(row.delays.md5UpTo) + "/" + std::to_string(row.delays.crc32UpTo) +
                         " us, threads " + std::to_string(threads));
            const Seen seen = runHandoff(run);
            ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
            if (row.soloOneIn > 0) EXPECT_GT(seen.blocksAlone, 0);
            if (row.sleepsFail) EXPECT_GT(seen.naps, 0u);
        }
    }
}

// A sleep that returns as if woken while the counter has moved meanwhile, as a signal left
// pending by an earlier wait makes it: the sleeper's flag must not outlive its wait, or the
// next hand-over signals a sleeper that has gone and its signal ends the sleep after for
// nothing, block after block.
TEST(BlockHandoffThreads, NoFlagOutlivesItsWaitAndNoSignalIsLeftPendingBlockAfterBlock) {
    for (HandoffPolicy policy : {HandoffPolicy::Sleeping, HandoffPolicy::Adaptive}) {
        SCOPED_TRACE(policyName(policy));
        HandoffRun run;
        run.policy = policy;
        run.blocks = scaled(4000, policy);
        run.delays = {60, 60, 60, 0};
        run.spuriousOneIn = 7;
        run.seed = 99;
        const Seen seen = runHandoff(run);
        ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
        // A signal can still find one pending when a sleeper leaves on its own just as the
        // counter moves (more often where the platform's sleep starts late, as here, and
        // under the thread sanitizer's few blocks), but not as a rule.
        EXPECT_LT(seen.signalsThatFoundOnePending, static_cast<uint32_t>(run.blocks / 10));
    }
}

// The worker can go on only once every digest thread is done with the block: only the thread
// whose count completes it wakes the worker, so that sleeping waits wake it once a block.
TEST(BlockHandoffThreads, TheWorkerIsWokenOnceABlock) {
    HandoffRun run;
    run.policy = HandoffPolicy::Sleeping;
    run.blocks = scaled(4000);
    run.delays = {0, 20, 20, 0};
    run.seed = 41;
    const Seen seen = runHandoff(run);
    ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
    const uint32_t blocks = static_cast<uint32_t>(seen.blocksHandedOver);
    const uint32_t signals =
        seen.statistics[sideIndex(HandoffSide::Md5)].signals + seen.statistics[sideIndex(HandoffSide::Crc32)].signals;
    EXPECT_GT(signals, 0u);
    EXPECT_LE(signals, blocks) << "the worker was signalled more often than once a block";
    EXPECT_LE(seen.statistics[sideIndex(HandoffSide::Worker)].sleeps, blocks) << "the worker slept more than once a block";
}

// A side that ends before its time ends the run under every policy, and where the platform
// cannot sleep: a digest thread that dies fails the worker's wait, and a worker that dies
// ends the digest threads' waits; no side that was asleep then keeps its flag set.
TEST(BlockHandoffThreads, ASideThatEndsBeforeItsTimeEndsTheRun) {
    struct Row {
        HandoffSide dies;
        bool md5;
        bool crc32;
    };
    const Row rows[] = {
        {HandoffSide::Md5, true, true},
        {HandoffSide::Crc32, true, true},
        {HandoffSide::Md5, true, false},
        {HandoffSide::Worker, true, true},
        {HandoffSide::Worker, false, true},
    };
    const struct {
        HandoffPolicy policy;
        bool sleepsFail;
    } platforms[] = {{HandoffPolicy::Adaptive, false},
                     {HandoffPolicy::Spinning, false},
                     {HandoffPolicy::Sleeping, false},
                     {HandoffPolicy::Sleeping, true}};
    uint32_t seed = 500;
    for (const auto& platform : platforms) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(policyName(platform.policy)) + (platform.sleepsFail ? ", sleeps fail" : "") +
                         ", side " + std::to_string(sideIndex(row.dies)) + " dies");
            HandoffRun run;
            run.policy = platform.policy;
            run.sleepsFail = platform.sleepsFail;
            run.md5 = row.md5;
            run.crc32 = row.crc32;
            run.blocks = 400;
            run.dies = row.dies;
            run.diesAtBlock = 150;
            run.delays = {30, 30, 30, 20};
            run.seed = seed++;
            const Seen seen = runHandoff(run);
            ASSERT_TRUE(seen.ended) << "the run hung";
            EXPECT_EQ(seen.flagsLeftSet, 0u) << "a side's flag was still set after its wait";
            if (row.dies == HandoffSide::Worker) {
                EXPECT_EQ(seen.blocksHandedOver, 150);
                EXPECT_TRUE(seen.failed) << "the digest threads did not notice the worker had gone";
            } else {
                EXPECT_TRUE(seen.workerSawFailure);
                EXPECT_TRUE(seen.failed);
                EXPECT_LT(seen.blocksHandedOver, run.blocks) << "the run went on after a digest thread died";
            }
        }
    }
}

// The waits follow what they wait for: with a worker that takes long before each hand-over
// (a slow input), the digest threads sleep at once rather than spin through it.
TEST(BlockHandoffThreads, DigestThreadsSleepAtOnceOnASlowInput) {
    HandoffRun slow;
    slow.blocks = 300;
    // Every block comes at least a millisecond after the one before: longer than the most a
    // sleep and a wake-up are ever taken to cost, however loaded the machine.
    slow.delays = {1500, 0, 0, 0, 1000};
    slow.seed = 7;
    const Seen seen = runHandoff(slow);
    ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(slow, seen));
    // Under the thread sanitizer every step is slower, and so is what the waits learn of a
    // sleep's cost.
    if (kThreadSanitizer) return;
    for (HandoffSide side : {HandoffSide::Md5, HandoffSide::Crc32}) {
        const HandoffWaitStatistics& waits = seen.statistics[sideIndex(side)];
        EXPECT_GT(waits.sleptAtOnce, waits.waits * 7 / 10) << "side " << sideIndex(side) << " spun through a slow input";
    }
}

// The block step's own choice, as in a file run, over an input that is fast for 20 windows,
// slow for 20 and fast again for 40 (the slow stretch fades from the pace in some 20): the run goes alone in a slow stretch and hands blocks over again
// in a fast one, by a change of mode or a try of the threads (which of the two depends on the
// machine's timing: a digest thread kept from its processor makes hashing alone the faster
// way), and every block still reaches every digest once.
TEST(BlockHandoffThreads, TheStepGoesAloneOnASlowInputAndHandsOverAgainOnAFastOne) {
    const struct {
        HandoffPolicy policy;
        uint32_t processors;
    } rows[] = {{HandoffPolicy::Adaptive, 0}, {HandoffPolicy::Adaptive, 2}, {HandoffPolicy::Sleeping, 0}};
    uint32_t seed = 800;
    for (const auto& row : rows) {
        for (int threads : {3, 1, 2}) {
            SCOPED_TRACE(std::string(policyName(row.policy)) + ", processors " + std::to_string(row.processors) +
                         ", threads " + std::to_string(threads));
            HandoffRun run;
            run.policy = row.policy;
            run.processors = row.processors;
            run.delays = {0, 0, 0, 0};
            run.stepChooses = true;
            run.inputStretch = 20 * static_cast<int>(kSoloWindowBlocks);
            run.blocks = 4 * run.inputStretch;
            run.md5 = threads & 1;
            run.crc32 = threads & 2;
            run.seed = seed++;
            const Seen seen = runHandoff(run);
            ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
            EXPECT_GE(seen.turnsAlone, 1u) << "the step never went from the threads to hashing alone";
            EXPECT_GE(seen.turnsHandedOver, 1u) << "the step never handed a block over again after hashing alone";
        }
    }
}

// A digest thread that cannot be started leaves its digest to the worker: the hand-off counts
// only the threads that started, and the run ends with every digest right, under every policy
// and with the step's own choice. (Counted as asked for, the worker would wait for ever for a
// thread that never came.)
TEST(BlockHandoffThreads, ADigestThreadThatCannotStartLeavesItsDigestToTheWorker) {
    const struct {
        HandoffPolicy policy;
        bool stepChooses;
    } platforms[] = {{HandoffPolicy::Adaptive, false},
                     {HandoffPolicy::Spinning, false},
                     {HandoffPolicy::Sleeping, false},
                     {HandoffPolicy::Adaptive, true}};
    uint32_t seed = 900;
    for (const auto& platform : platforms) {
        for (HandoffSide side : {HandoffSide::Md5, HandoffSide::Crc32}) {
            for (bool both : {true, false}) {
                SCOPED_TRACE(std::string(policyName(platform.policy)) + (platform.stepChooses ? ", the step chooses" : "") +
                             ", side " + std::to_string(sideIndex(side)) + " cannot start" +
                             (both ? ", both chosen" : ", the only thread"));
                HandoffRun run;
                run.policy = platform.policy;
                run.stepChooses = platform.stepChooses;
                run.md5 = both || side == HandoffSide::Md5;
                run.crc32 = both || side == HandoffSide::Crc32;
                run.cannotStart = side;
                run.blocks = 300;
                run.delays = {10, 10, 10, 0};
                run.watchdog = std::chrono::seconds(10);
                run.seed = seed++;
                const Seen seen = runHandoff(run);
                ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
            }
        }
    }
}


// The handshake of a side that goes to sleep: its flag is set before its last look at the
// counter, and the side that moves the counter takes the flag back after the move, so that
// either the look sees the move or the mover sees the flag and signals. With sleeps that spin
// on their event, and so cost next to nothing, the waits learn to spin a few microseconds
// only, and thousands of sleeps begin just as the other side moves its counter: a flag set
// with a plain store (which the processor may hold back until after the look) then loses
// signals within a second, and the sleeper waits for a signal that never comes. (Not under
// the thread sanitizer: its runtime handles every atomic operation with locked instructions of
// its own, which keep the store from being held back, and a weaker order of atomic operations
// is no data race to it.)
TEST(BlockHandoffThreads, ASleeperIsWokenHoweverCloseItsSleepComesToTheMove) {
    uint32_t seed = 1000;
    for (HandoffPolicy policy : {HandoffPolicy::Sleeping, HandoffPolicy::Adaptive}) {
        for (int threads : {3, 1}) {
            SCOPED_TRACE(std::string(policyName(policy)) + ", threads " + std::to_string(threads));
            HandoffRun run;
            run.policy = policy;
            run.busySleeps = true;
            run.delays = {0, 0, 0, 0};
            run.md5 = threads & 1;
            run.crc32 = threads & 2;
            run.blocks = scaled(20000);
            run.watchdog = std::chrono::seconds(10);
            run.seed = seed++;
            const Seen seen = runHandoff(run);
            ASSERT_NO_FATAL_FAILURE(expectEveryBlockOnce(run, seen));
            EXPECT_GT(seen.sleeps, static_cast<uint32_t>(run.blocks / 2)) << "too few sleeps to test the handshake";
            ASSERT_EQ(seen.lostSignals, 0u) << "a sleeper was not signalled after the counter it waited for moved";
        }
    }
}
