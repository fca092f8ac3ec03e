// A Calculate pressed while the worker ends, on real threads: the window thread leaves the
// press to the worker at the very moment the worker takes its last step. In every round
// exactly one of the two takes the press: never lost, never started twice.
#include "app/run_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

void spin(unsigned count) {
    for (volatile unsigned i = 0; i < count; ++i) {
    }
}

// Spins a while before it yields, so that the two sides start a round close together.
// Returns the value once it differs from seen.
int waitPast(const std::atomic<int>& value, int seen) {
    int now;
    for (unsigned tries = 0; (now = value.load()) == seen; ++tries)
        if (tries > 100000) std::this_thread::yield();
    return now;
}

// Whether the two sides can run at the same moment: two processors for this process.
bool twoProcessors() {
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) >= 2;
#endif
    return std::thread::hardware_concurrency() >= 2;
}

TEST(RunStateThreads, APressAtTheWorkersLastStepIsTakenByExactlyOneOfThem) {
    if (!twoProcessors()) GTEST_SKIP() << "the two sides need a processor each";
    // Rounds go on until each side has come first often enough, within a bound.
    constexpr int kEachOrder = 2000;
    constexpr int kMaxRounds = 400000;
    constexpr int16_t kPage = 1;
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> stopRequested{false};
    RunState state(jobRunning, stopRequested);
    std::atomic<int> go{0};   // the round under way; -1 when the rounds are over
    std::atomic<int> done{0};
    std::atomic<int16_t> workerTook{-1};
    // Each side waits a random moment after the start, so that either comes first.
    std::thread worker([&] {
        std::minstd_rand delays(7);
        for (int round = 0; (round = waitPast(go, round)) > 0;) {
            spin(delays() % 512);
            workerTook = state.workerEnds();
            done = round;
        }
    });
    std::minstd_rand delays(11);
    int rounds = 0, lost = 0, twice = 0, wrongPage = 0, leftToWorker = 0;
    while (rounds < kMaxRounds && (leftToWorker < kEachOrder || rounds - leftToWorker < kEachOrder)) {
        const int round = ++rounds;
        state.runStarting();
        state.workerStarts();
        state.runEnds(false);
        go = round;
        spin(delays() % 1024);
        const bool left = state.leavePressToWorker(kPage);
        waitPast(done, round - 1);
        const int16_t took = workerTook;
        const int takers = (left ? 0 : 1) + (took >= 0 ? 1 : 0);
        lost += takers == 0;
        twice += takers == 2;
        wrongPage += took >= 0 && took != kPage;
        leftToWorker += left;
        // A press noted after the worker's last look stays behind: lost as well.
        lost += state.pendingPressPage.exchange(-1) >= 0;
    }
    go = -1;
    worker.join();
    EXPECT_EQ(lost, 0) << "presses lost in " << rounds << " rounds";
    EXPECT_EQ(twice, 0) << "presses taken by both in " << rounds << " rounds";
    EXPECT_EQ(wrongPage, 0);
    // Both orders came about, so the rounds tried the moment the test is about.
    EXPECT_GE(leftToWorker, kEachOrder) << "the worker never came second: " << rounds << " rounds";
    EXPECT_GE(rounds - leftToWorker, kEachOrder) << "the worker never came first: " << rounds << " rounds";
}

}  // namespace
