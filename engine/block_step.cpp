// The worker's step on one read block (see block_step.h).
#include "engine/block_step.h"

namespace {

int64_t runSideWork(const BlockSideWork& sideWork) { return sideWork.run ? sideWork.run(sideWork.context) : 0; }

}  // namespace

void startBlockStep(BlockStep& step, BlockHandoff& handoff, const DigestFeed& chosen, ThreadedDigests threaded) {
    step = BlockStep();
    step.handoff = &handoff;
    step.alone = chosen;
    step.beside = chosen;
    if (threaded.md5) step.beside.md5 = nullptr;
    if (threaded.crc32) step.beside.crc32 = nullptr;
    step.digestThreads = handoff.digestThreads.load();
    startSoloChoice(step.choice, step.digestThreads == 0);
    step.solo = step.choice.solo;
}

bool hashBlock(BlockStep& step, uint32_t length, int64_t readEnd, int64_t readTicks, const BlockSideWork& sideWork) {
    BlockHandoff& handoff = *step.handoff;
    const uint8_t* const bytes = handoff.buffer;
    // The worker's time on the block runs from the end of its read, less the side work, which
    // waits for others (the window thread) whatever the mode: one slow paint must not make a
    // mode look slow.
    int64_t sideTook;
    int64_t hashTook;
    int64_t workEnd;
    if (step.solo) {
        sideTook = runSideWork(sideWork);
        feedDigests(step.alone, bytes, length);
        workEnd = handoffNow(handoff);
        hashTook = workEnd - readEnd - sideTook;
        ++step.soloBlocks;
    } else {
        handOverBlock(handoff, length);
        sideTook = runSideWork(sideWork);
        const int64_t hashStart = handoffNow(handoff);
        feedDigests(step.beside, bytes, length);
        hashTook = handoffNow(handoff) - hashStart;
        if (!awaitDigestThreads(handoff)) return false;
        hashTook += digestThreadsHashTicks(handoff);
        workEnd = handoffNow(handoff);
    }
    ++step.blocks;
    step.hashTicks += hashTook;
    if (step.digestThreads > 0)
        step.solo = noteBlockForSolo(step.choice, readTicks, hashTook, workEnd - readEnd - sideTook);
    return true;
}
