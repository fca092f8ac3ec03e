// The choice between hashing alone and handing over (see block_choice.h).
#include "engine/block_choice.h"

void startSoloChoice(SoloChoice& choice, bool solo) {
    choice = SoloChoice();
    choice.solo = solo;
    choice.retryWindows[0] = choice.retryWindows[1] = kSoloFreshWindows;
}

namespace {

// The mean of ticks over blocks, at least 1 (0 stands for "not known").
int64_t perBlock(int64_t ticks, uint32_t blocks) { return ticks / blocks > 0 ? ticks / blocks : 1; }

// Whether the mode's time on a block is known from a recent window.
bool freshWork(const SoloChoice& choice, bool solo) {
    return choice.workPerBlock[solo] > 0 && choice.windows - choice.workWindow[solo] <= kSoloFreshWindows;
}

// Whether the mode solo takes a fifth less of the worker's time on a block than the other.
bool fasterByAFifth(const SoloChoice& choice, bool solo) {
    return choice.workPerBlock[solo] * 5 < choice.workPerBlock[!solo] * 4;
}

// Whether the mode other is to be tried: never yet, or its figure or its last try (which may
// have given none, its reads too slow to tell what it costs) is older than its retry, or no
// longer fresh while the mode in use has lost its lead of a fifth over it.
bool tryDue(const SoloChoice& choice, bool other) {
    const bool known = choice.workPerBlock[other] > 0;
    if (!known && choice.triedWindow[other] == 0) return true;
    const uint32_t last = known && choice.workWindow[other] > choice.triedWindow[other] ? choice.workWindow[other]
                                                                                         : choice.triedWindow[other];
    const uint32_t age = choice.windows - last;
    return age > choice.retryWindows[other] || (known && age > kSoloFreshWindows && !fasterByAFifth(choice, !other));
}

// A change of mode that lasts: both modes are tried again at the shortest retry.
void modeChanged(SoloChoice& choice) {
    ++choice.switches;
    choice.retryWindows[0] = choice.retryWindows[1] = kSoloFreshWindows;
}

// What reads that took read, and would have waited wait with the worker hashing alone, say
// of the input against digests that take hash alone: slower than them (the reads did wait,
// an eighth of hash, and the wait is over a quarter of it), or keeping up (the wait is under
// an eighth).
struct InputPace {
    bool slow;
    bool fast;
};
InputPace judgePace(int64_t read, int64_t wait, int64_t hash) {
    const bool readsWait = read * kSoloLeaveShare > hash;
    return {readsWait && wait * kSoloEnterShare > hash, wait * kSoloLeaveShare < hash};
}

}  // namespace

bool noteBlockForSolo(SoloChoice& choice, int64_t readTicks, int64_t hashTicks, int64_t workTicks) {
    choice.readTicks += readTicks;
    choice.hashTicks += hashTicks;
    choice.workTicks += workTicks;
    if (++choice.blocks < kSoloWindowBlocks) return choice.solo;
    const bool solo = choice.solo;
    // What the reads of the window would have waited with the worker hashing every block
    // alone: the input's pace (the reads and the worker's own time on the blocks) less the
    // digests' time. Alone, that is the wait in the reads itself. It counts for the input only
    // where the reads did wait: with the threads, a worker slowed by a busy program beside the
    // job spends longer on each block, but that tells nothing of the input.
    if (solo) choice.aloneHashPerBlock = perBlock(choice.hashTicks, choice.blocks);
    const int64_t aloneHash =
        !solo && choice.aloneHashPerBlock > 0 ? choice.aloneHashPerBlock * choice.blocks : choice.hashTicks;
    const int64_t aloneWait = choice.readTicks + choice.workTicks - aloneHash;
    // Only a window whose own reads kept up with the hashing tells what a mode costs; the
    // mode itself follows the pace of the recent windows.
    const InputPace window = judgePace(choice.readTicks, aloneWait, aloneHash);
    choice.paceRead += choice.readTicks - choice.paceRead / kSoloPaceDecay;
    choice.paceWait += aloneWait - choice.paceWait / kSoloPaceDecay;
    choice.paceHash += aloneHash - choice.paceHash / kSoloPaceDecay;
    const InputPace pace = judgePace(choice.paceRead, choice.paceWait, choice.paceHash);
    const bool slowReads = pace.slow;
    const bool fastReads = pace.fast;
    if (window.slow) {
        choice.slowWindowBefore = choice.slowWindow;
        choice.slowWindow = choice.windows + 1;
    }
    const bool slowAgain = choice.slowWindowBefore != 0 && choice.windows + 1 - choice.slowWindowBefore <= kSoloSlowSpan;
    if (solo ? window.fast : !window.slow) {
        choice.workPerBlock[solo] = perBlock(choice.workTicks, choice.blocks);
        choice.workWindow[solo] = choice.windows;
    }
    ++choice.windows;
    bool next = solo;
    if (choice.trying) {
        // A tried mode stays where it was faster (the threads only where the reads kept up
        // with the hashing); else back.
        choice.trying = false;
        const bool allowed = solo || !slowReads;
        if (allowed && freshWork(choice, solo) && fasterByAFifth(choice, solo)) {
            modeChanged(choice);
        } else {
            next = !solo;
            uint32_t& retry = choice.retryWindows[solo];
            retry = retry * 2 < kSoloLongestRetry ? retry * 2 : kSoloLongestRetry;
        }
        choice.windowsAgainst = 0;
    } else {
        // Alone with fast reads, the threads are taken back unless they were seen slower
        // lately; a figure of theirs that has aged is tried afresh instead.
        // With the threads, slow reads move the run alone only once the reads of a second
        // window were slow (see block_choice.h); until then the pace holds the mode as it is.
        const bool threadsKnown = choice.workPerBlock[0] > 0;
        bool against;
        bool ready = true;
        if (solo) {
            against = fastReads && (!threadsKnown || (freshWork(choice, false) && !fasterByAFifth(choice, true)));
        } else {
            const bool aloneFaster = freshWork(choice, true) && fasterByAFifth(choice, true);
            against = slowReads || aloneFaster;
            ready = aloneFaster || slowAgain;
        }
        choice.windowsAgainst = against ? choice.windowsAgainst + 1 : 0;
        if (choice.windowsAgainst >= kSoloWindowsToSwitch && ready) {
            next = !solo;
            choice.windowsAgainst = 0;
            modeChanged(choice);
        } else if (!against && (solo ? fastReads : !slowReads) && tryDue(choice, !solo)) {
            next = !solo;
            choice.trying = true;
            choice.triedWindow[next] = choice.windows;
            ++choice.tries;
        }
    }
    choice.solo = next;
    choice.blocks = 0;
    choice.readTicks = 0;
    choice.hashTicks = 0;
    choice.workTicks = 0;
    return next;
}
