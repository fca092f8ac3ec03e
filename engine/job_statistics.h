// What the hand-off of the last file run cost, for the job benchmark and the tests
// (written by engine/hash_job_win.cpp).
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/block_handoff.h"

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
