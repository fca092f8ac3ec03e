// The worker's step on one read block: it hashes the block alone or hands it to the digest
// threads, as the run's recent blocks chose, and times the block for the next choice.
// Portable: the file run and the hand-off's stress test run this same step.
#pragma once

#include <cstdint>

#include "engine/block_choice.h"
#include "engine/block_handoff.h"
#include "engine/digest_feed.h"

// What the worker does for a block besides its digests, such as the progress paint: run
// after a block is handed over and before the worker's own digests, so that the threads
// need not wait for it. Returns the clock ticks it took, which the choice leaves out of the
// worker's time on the block. run null: nothing.
struct BlockSideWork {
    int64_t (*run)(void* context);
    void* context;
};

struct BlockStep {
    BlockHandoff* handoff;
    DigestFeed alone;   // every chosen digest: a block hashed alone
    DigestFeed beside;  // SHA-1 and each chosen digest without a thread, while the threads hash
    uint32_t digestThreads;
    SoloChoice choice;
    bool solo;  // how the next block is hashed; the choice sets it after every block
    uint32_t blocks;
    uint32_t soloBlocks;
    int64_t hashTicks;  // the chosen digests' time on the blocks, alone or on the threads
};

// Prepares step for a run on handoff, once its digest threads have started: chosen are the
// run's digests (MD5 and CRC-32 on the states the threads update), threaded those whose
// thread started. Without a thread every block is hashed alone.
void startBlockStep(BlockStep& step, BlockHandoff& handoff, const DigestFeed& chosen, ThreadedDigests threaded);

// Hashes the block of length bytes in the hand-off's buffer, whose read ended at readEnd
// (the hand-off's clock) after readTicks, and runs sideWork for it. False when a digest
// thread ended before its time (handoff.failed is set); that block is not counted.
bool hashBlock(BlockStep& step, uint32_t length, int64_t readEnd, int64_t readTicks, const BlockSideWork& sideWork);
