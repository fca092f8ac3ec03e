// A run's state driven through its own operations, as the window thread and the worker call
// them: what a Calculate press, the busy predicate and a close make of each moment of a run.
#include "app/run_state.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Flags {
    std::atomic<bool> jobRunning{false};
    std::atomic<bool> stopRequested{false};
    RunState state{jobRunning, stopRequested};
};

// The moments of a run, each reached by the calls that lead to it.
enum class Moment {
    Idle, Started, Running, StopStillShown, Ending, FollowUps, AfterSave, WorkerEnded
};

void bring(Flags& run, Moment moment, bool followUps) {
    RunState& s = run.state;
    if (moment == Moment::Idle) return;
    s.runStarting();
    if (moment == Moment::Started) return;
    s.workerStarts();
    s.setBusyControlsShown(true);
    s.watchWorkerStatus();
    if (moment == Moment::Running) return;
    s.runEnds(followUps);
    if (moment == Moment::StopStillShown) return;
    s.setBusyControlsShown(false);
    if (moment == Moment::Ending || moment == Moment::FollowUps) return;
    s.followUpSaveWritten();
    if (moment == Moment::AfterSave) return;
    EXPECT_EQ(s.workerEnds(), -1);
}

enum class Press { Stop, LeftToWorker, Starts };

Press press(RunState& s, int16_t page) {
    if (s.pressStops()) return Press::Stop;
    if (s.leavePressToWorker(page)) return Press::LeftToWorker;
    return Press::Starts;
}

TEST(RunState, EachMomentOfARunTakesAPressRefusesInputAndLeavesTheWorkerAtACloseAsItShould) {
    const struct {
        const char* name;
        Moment moment;
        bool followUps;     // the command line asked for a save or a close
        Press press;
        bool busy;          // Browse, drops and Escape are refused
        bool leftAtClose;   // teardown leaves what the worker reads
    } cases[] = {
        {"idle", Moment::Idle, false, Press::Starts, false, false},
        {"marked before the thread's first step", Moment::Started, false, Press::Stop, true, true},
        {"running", Moment::Running, false, Press::Stop, true, true},
        {"ended, the button still reads Stop", Moment::StopStillShown, false, Press::Stop, false, true},
        {"worker still bringing the page forward", Moment::Ending, false, Press::LeftToWorker, false, true},
        {"follow-up save, or the close after it", Moment::FollowUps, true, Press::LeftToWorker, true, true},
        {"save written, no close", Moment::AfterSave, true, Press::LeftToWorker, false, true},
        {"worker ended", Moment::WorkerEnded, false, Press::Starts, false, false},
        {"worker ended after its follow-ups", Moment::WorkerEnded, true, Press::Starts, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Flags run;
        bring(run, c.moment, c.followUps);
        EXPECT_EQ(run.state.busy(), c.busy);
        run.stopRequested = false;
        EXPECT_EQ(press(run.state, 1), c.press);
        EXPECT_EQ(run.stopRequested.load(), c.press == Press::Stop);
        // A press the worker took comes back once, with its page, when the worker ends.
        if (c.press == Press::LeftToWorker) {
            EXPECT_EQ(run.state.workerEnds(), 1);
            EXPECT_EQ(run.state.workerEnds(), -1);
        }
        Flags closing;
        bring(closing, c.moment, c.followUps);
        closing.state.windowClosing(closing.jobRunning);
        EXPECT_EQ(closing.state.workerLeftBehind(), c.leftAtClose);
    }
}

TEST(RunState, APressWaitingForAModalWindowIsVoidOnceARunStartsOrTheWindowCloses) {
    for (bool close : {false, true}) {
        SCOPED_TRACE(close ? "close" : "run");
        Flags run;
        run.state.deferPress(1);
        if (close) run.state.windowClosing(false);
        else run.state.runStarting();
        EXPECT_EQ(run.state.takeDeferredPress(), -1);
    }
    Flags run;
    run.state.deferPress(1);
    EXPECT_EQ(run.state.takeDeferredPress(), 1);
    EXPECT_EQ(run.state.takeDeferredPress(), -1) << "a deferred press is handed back once";
}

// A Stop pressed before the worker's first step is not lost: the worker clears nothing.
TEST(RunState, AStopBeforeTheWorkersFirstStepIsKept) {
    Flags run;
    run.state.runStarting();
    EXPECT_TRUE(run.state.pressStops());
    run.state.workerStarts();
    run.state.watchWorkerStatus();
    EXPECT_TRUE(run.stopRequested);
}

}  // namespace
