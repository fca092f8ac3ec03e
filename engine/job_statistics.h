// What the hand-off of the last file run cost, for the job benchmark and the tests
// (engine/job_statistics_win.cpp; the file run of engine/hash_job_win.cpp clears and records it).
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/block_handoff.h"
#include "engine/block_step.h"

// Set back at the start of every file run and written at its end.
struct HandoffStatistics {
    uint32_t blocks;
    LONGLONG counterFrequency;
    LONGLONG loopTicks;    // the whole block loop
    LONGLONG readTicks;    // in the reads
    LONGLONG signalCost;   // learnt: what a signal cost its sender
    LONGLONG wakeLatency;  // learnt: from a counter's move to the sleeper's wake-up
    uint32_t processors;      // of the process when the run started
    uint32_t soloBlocks;      // blocks the worker hashed alone
    uint32_t threadedBlocks;  // blocks handed to the digest threads
    uint32_t modeSwitches;    // changes between the two that lasted
    uint32_t modeTries;       // windows of blocks that tried the other way
    LONGLONG hashTicks;       // the chosen digests' time on all blocks, alone or on the threads
    HandoffWaitStatistics worker;
    HandoffWaitStatistics md5;
    HandoffWaitStatistics crc32;
};
extern HandoffStatistics g_lastHandoffStatistics;

// What the block loop of a file run took in all and in its reads, in counter ticks.
struct BlockLoopTicks {
    LONGLONG loop;
    LONGLONG read;
};

// Sets g_lastHandoffStatistics back, as a file run starts.
void clearHandoffStatistics();
// Writes g_lastHandoffStatistics for the file run that hashed its blocks with step on handoff
// in ticks, once its digest threads have ended.
void recordHandoffStatistics(const BlockStep& step, const BlockHandoff& handoff, const BlockLoopTicks& ticks);
