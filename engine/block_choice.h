// The choice, block by block, between the worker hashing alone and handing the block to the
// digest threads. Portable, and pure: it sees only the times that the block step gives it.
#pragma once

#include <cstdint>

// Whether the worker hashes the next block alone or hands it to the digest threads, chosen
// from the run's recent blocks, taken in windows of kSoloWindowBlocks. Two reasons make the
// threads useless:
// - The input is slower than the hashing: a block takes longer to arrive than its digests
//   take, so the worker alone keeps up with it, and every hand-over only adds signals,
//   wake-ups and spins. The input's pace is what the reads and the worker's own time on the
//   blocks took; less the blocks' digests, it is what the reads would wait with the worker
//   alone (alone, their very wait; the digests' time alone is taken from the last window
//   alone where there was one). A window points to hashing alone when that is more than
//   a quarter of the digests' time and the reads did wait (an eighth of it), and back to the
//   threads when it is less than an eighth. The quarter leaves the worker alone some time to
//   spare on an input that varies, and the eighth stays above what a read of a block that is
//   there already costs.
//   The pace is judged over the recent windows, each older one weighing 1/kSoloPaceDecay
//   less than the one after it, not over one window: a disk is read ahead in bursts, so a
//   file that comes at 100 MB/s gives one read that waits about 100 ms and then some 160
//   blocks at once. Judged window by window, that input looked fast in nine windows of ten
//   and kept the threads, which then spun through every wait.
// - The threads get no processor of their own (another busy program beside the job): the
//   worker then spends longer on a block handed over than on one hashed alone. With reads as
//   fast as the hashing, each mode's time on a block besides its read is known from its last
//   window, and is compared with the other's while it is at most kSoloFreshWindows old.
//   Where the other mode's figure is unknown, one window tries it; the mode whose time is
//   shorter by a fifth is kept. A try that gives way doubles the windows until the next try
//   of that mode (from kSoloFreshWindows up to kSoloLongestRetry), so that a mode plainly
//   slower, such as hashing alone from the page cache, is tried a few times in a run rather
//   than every kSoloFreshWindows; a figure past kSoloFreshWindows is tried at once where the
//   mode in use is no longer a fifth faster than it was.
//   The pace remembers one read that waited long for some twenty windows, so that a file
//   read in bursts stays slow from one burst to the next; the same memory would make one
//   stall on a fast input (another program's turn at the disk) send the run alone and back.
//   So the pace moves the run alone only where the reads of two windows at most
//   kSoloSlowSpan apart were slow: a disk's bursts come some ten to thirty windows apart (a
//   disk held to 300 MB/s by the kernel's throttle gives some 30 MiB at a time), one stall
//   comes once.
// The mode changes only when two windows in a row point the same way (a tried window stands
// for itself), so that a steady input near a bound does not make it flap.
struct SoloChoice {
    bool solo;
    bool trying;              // this window tries the other mode
    uint32_t blocks;          // blocks of the window so far
    int64_t readTicks;        // the worker's time in the reads of these blocks
    int64_t hashTicks;        // the chosen digests' time on the same blocks
    int64_t workTicks;        // the worker's time on them besides the reads
    uint32_t windowsAgainst;  // windows in a row that pointed away from the mode
    uint32_t windows;         // windows so far
    // Each mode's mean time on a block besides its read, from its last window with fast
    // reads (index: solo), and that window's number; 0 ticks: none yet.
    int64_t workPerBlock[2];
    uint32_t workWindow[2];
    // The window that last tried each mode (0: none yet); a try whose reads were too slow to
    // give a figure counts as one for the retry all the same.
    uint32_t triedWindow[2];
    // The windows, since each mode's figure or its last try, after which it is tried afresh.
    uint32_t retryWindows[2];
    // The chosen digests' mean time on a block hashed alone, from the last window alone (0:
    // none yet). With the threads the digests take longer (each thread fetches the block the
    // worker has just read into its own cache), so what the worker alone would need is taken
    // from here once known.
    int64_t aloneHashPerBlock;
    // The pace over the recent windows: the reads' time, what the reads would wait with the
    // worker alone, and the digests' time alone, each window's figure added to the sum of
    // those before it less a kSoloPaceDecay-th of that sum.
    int64_t paceRead;
    int64_t paceWait;
    int64_t paceHash;
    // The last two windows whose own reads were slow (each number + 1; 0: none).
    uint32_t slowWindow;
    uint32_t slowWindowBefore;
    uint32_t switches;        // changes of mode that lasted past their window
    uint32_t tries;           // windows that tried the other mode
};
constexpr uint32_t kSoloWindowBlocks = 16;
constexpr uint32_t kSoloWindowsToSwitch = 2;
constexpr int64_t kSoloEnterShare = 4;
constexpr int64_t kSoloLeaveShare = 8;
constexpr uint32_t kSoloFreshWindows = 64;
constexpr uint32_t kSoloLongestRetry = 256;
constexpr int64_t kSoloPaceDecay = 8;
constexpr uint32_t kSoloSlowSpan = 8 * kSoloPaceDecay;

void startSoloChoice(SoloChoice& choice, bool solo);
// Takes one block: the time the worker's read of it took, the time its chosen digests took
// (alone or on the threads), and the worker's own time on it besides the read. Returns
// whether the next block is hashed alone.
bool noteBlockForSolo(SoloChoice& choice, int64_t readTicks, int64_t hashTicks, int64_t workTicks);
