// The statistics of the last file run's hand-off (see job_statistics.h).
#include "engine/job_statistics.h"

#include "engine/job_clock.h"

HandoffStatistics g_lastHandoffStatistics;

void clearHandoffStatistics() { g_lastHandoffStatistics = HandoffStatistics(); }

void recordHandoffStatistics(const BlockStep& step, const BlockHandoff& handoff, const BlockLoopTicks& ticks) {
    HandoffStatistics& statistics = g_lastHandoffStatistics;
    statistics.blocks = step.blocks;
    statistics.counterFrequency = counterFrequency();
    statistics.loopTicks = ticks.loop;
    statistics.readTicks = ticks.read;
    statistics.processors = handoff.processors;
    statistics.soloBlocks = step.soloBlocks;
    statistics.threadedBlocks = step.blocks - step.soloBlocks;
    statistics.modeSwitches = step.choice.switches;
    statistics.modeTries = step.choice.tries;
    statistics.hashTicks = step.hashTicks;
    // A run without digest threads learnt no cost and waited for none: those figures stay 0.
    if (step.digestThreads == 0) return;
    statistics.signalCost = handoff.signalCost.load();
    statistics.wakeLatency = handoff.wakeLatency.load();
    statistics.worker = handoff.waiters[sideIndex(HandoffSide::Worker)].statistics;
    statistics.md5 = handoff.waiters[sideIndex(HandoffSide::Md5)].statistics;
    statistics.crc32 = handoff.waiters[sideIndex(HandoffSide::Crc32)].statistics;
}
