// The hash job: one run on the worker thread, and the MD5 and CRC32 digest threads.
#include "engine/engine.h"

#include <commctrl.h>

#include <memory>
#include <new>
#include <string>

#include "checksum/checksum_ui.h"
#include "checksum/verify_rules.h"
#include "digest/crc32.h"
#include "digest/sha1.h"
#include "resources/resource.h"
#include "ui/ui.h"

ReadBlockFunction g_readBlock = ReadFile;
CreateThreadFunction g_createDigestThread = CreateThread;
CreateEventFunction g_createHandoffEvent = CreateEventW;
HandoffStatistics g_lastHandoffStatistics;
AllocateTextFunction g_allocateTextBuffer = [](size_t bytes) { return ::operator new(bytes, std::nothrow); };

namespace {

constexpr uint32_t kProgressRange = 1000;
// Progress updates: each one is a paint on the window thread that the worker waits for
// (microseconds on Windows, milliseconds under Wine), so a thousand of them could cost a run
// seconds. An update follows the one before after kProgressIntervalMs at the earliest, and
// after kProgressCostShare times what that one cost, so progress takes at most about 1% of
// a run, but never later than kProgressLongestIntervalMs; the last position is always shown.
constexpr LONGLONG kProgressIntervalMs = 50;
constexpr LONGLONG kProgressLongestIntervalMs = 250;
constexpr LONGLONG kProgressCostShare = 100;
// A wait of the block hand-off spins with the pause hint for kSpinShare times what the last
// block took from hand-over to hand-over, within kShortestSpinMicroseconds and
// kLongestSpinMicroseconds, and looks at the clock every kSpinRoundsPerLook rounds; the
// first block, with no figure yet, counts as kFirstBlockMicroseconds. With fewer processors
// than busy threads a wait spins for kFewProcessorsSpinMicroseconds only, and the sides that
// yield do so for up to kYieldMicroseconds (see BlockHandoff).
constexpr LONGLONG kSpinShare = 2;
constexpr LONGLONG kShortestSpinMicroseconds = 20;
constexpr LONGLONG kLongestSpinMicroseconds = 2000;
constexpr LONGLONG kFirstBlockMicroseconds = 500;
constexpr int kSpinRoundsPerLook = 16;
constexpr LONGLONG kFewProcessorsSpinMicroseconds = 5;
constexpr LONGLONG kYieldMicroseconds = 1000;

// The digests a run computes, indexed by algorithmIndex.
struct Selection {
    bool chosen[kHashAlgorithmCount];
    bool sha1() const { return chosen[algorithmIndex(HashAlgorithm::Sha1)]; }
    bool md5() const { return chosen[algorithmIndex(HashAlgorithm::Md5)]; }
    bool crc32() const { return chosen[algorithmIndex(HashAlgorithm::Crc32)]; }
    bool any() const { return sha1() || md5() || crc32(); }
};

// Frees what g_allocateTextBuffer gave.
struct TextBufferRelease {
    void operator()(void* buffer) const { ::operator delete(buffer); }
};

// The run's digest states; each is prepared whether or not it is chosen.
struct DigestStates {
    SHA1 sha1;
    Md5Context md5;
    uint32_t crc32;
};

// How a file run ended, as far as the results are concerned.
enum class FileRunEnd { Completed, Stopped, ReadFailed, CannotOpen };

// The run's page as a setStatus argument: 0 File, 1 Text (never -1, the page shown).
int16_t runPage(const AppState* app) { return app->jobPage == 0 ? 0 : 1; }

void showRunError(AppState* app, const wchar_t* text) { setStatus(app, runPage(app), text, kColorRed, true); }

Selection readSelection(AppState* app) {
    Selection selection = {};
    for (HashAlgorithm algorithm : kAllHashAlgorithms)
        selection.chosen[algorithmIndex(algorithm)] = digestChosen(app, algorithm);
    return selection;
}

void prepareStates(DigestStates& states) {
    states.sha1.reset();
    md5Init(&states.md5);
    states.crc32 = kCrc32Start;
}

// Feeds one byte string to the chosen digests in the order SHA-1, MD5, CRC32.
void feedAll(const Selection& selection, DigestStates& states, const uint8_t* bytes, size_t length) {
    if (selection.sha1()) states.sha1.update(bytes, length);
    if (selection.md5()) {
        // md5Update takes 32-bit lengths; a text never comes near that, but stay exact.
        size_t left = length;
        const uint8_t* at = bytes;
        while (left > 0) {
            const uint32_t piece = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
            md5Update(&states.md5, at, piece);
            at += piece;
            left -= piece;
        }
    }
    if (selection.crc32()) crc32Update(states.crc32, bytes, length);
}

// The Text page's bytes: the ANSI text for the ASCII choice, else UTF-16LE. No terminator.
// Returns false (message shown) when the text box is empty or its buffer cannot be allocated.
bool hashText(AppState* app, const Selection& selection, DigestStates& states) {
    const int length = GetWindowTextLengthW(app->textEdit);
    if (length <= 0) {
        showRunError(app, kTextEmpty);
        return false;
    }
    const bool ascii = IsDlgButtonChecked(app->textPage, IDC_ASCII) == BST_CHECKED;
    // One UTF-16 unit becomes at most three bytes in any ANSI code page (UTF-8 included).
    const size_t capacity = ascii ? static_cast<size_t>(length) * 3 + 1 : static_cast<size_t>(length) + 1;
    const std::unique_ptr<void, TextBufferRelease> buffer(
        g_allocateTextBuffer(capacity * (ascii ? sizeof(char) : sizeof(wchar_t))));
    if (!buffer) {
        showRunError(app, kLowMemoryText);
        return false;
    }
    if (ascii) {
        char* text = static_cast<char*>(buffer.get());
        const int bytes = GetWindowTextA(app->textEdit, text, static_cast<int>(capacity));
        feedAll(selection, states, reinterpret_cast<const uint8_t*>(text), bytes > 0 ? bytes : 0);
    } else {
        wchar_t* text = static_cast<wchar_t*>(buffer.get());
        const int units = GetWindowTextW(app->textEdit, text, static_cast<int>(capacity));
        feedAll(selection, states, reinterpret_cast<const uint8_t*>(text),
                static_cast<size_t>(units > 0 ? units : 0) * sizeof(wchar_t));
    }
    return true;
}

// The performance counter's ticks per second, asked once, and its reading now.
LONGLONG counterFrequency() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

LONGLONG counterNow() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

LONGLONG ticksOfMicroseconds(LONGLONG microseconds) { return counterFrequency() * microseconds / 1000000; }

// How long one wait spins, and then yields, before it sleeps.
struct WaitPolicy {
    LONGLONG spinTicks;
    LONGLONG yieldTicks;
};

// The three sides of the hand-off.
enum class Side { Worker, Md5, Crc32 };

// The policy of a wait of side on handoff (see BlockHandoff). With processors to spare every
// side spins, and so does the MD5 thread on a processor of its own; otherwise a wait spins
// briefly and then yields.
WaitPolicy waitPolicy(const BlockHandoff& handoff, Side side) {
    static const LONGLONG fewSpin = ticksOfMicroseconds(kFewProcessorsSpinMicroseconds);
    static const LONGLONG yield = ticksOfMicroseconds(kYieldMicroseconds);
    static const LONGLONG shortest = ticksOfMicroseconds(kShortestSpinMicroseconds);
    static const LONGLONG longest = ticksOfMicroseconds(kLongestSpinMicroseconds);
    if (handoff.fewProcessors && !(side == Side::Md5 && handoff.md5OwnProcessor.load())) return {fewSpin, yield};
    const LONGLONG spin = handoff.blockTicks.load() * kSpinShare;
    return {spin < shortest ? shortest : spin > longest ? longest : spin, 0};
}

// Waits until ready() holds: spins, then yields, then sleeps on wake with sleeping as its
// flag (see BlockHandoff); without an event it yields until ready() holds. Returns the
// counter reading when it saw ready(), or 0 when ready() held at once. statistics counts
// how the wait went.
template <typename Ready>
LONGLONG waitUntil(Ready ready, std::atomic<LONG>* sleeping, HANDLE wake, const WaitPolicy& policy,
                   HandoffWaitStatistics& statistics) {
    if (ready()) return 0;
    ++statistics.waits;
    const LONGLONG start = counterNow();
    auto ended = [&statistics, start](uint32_t& how) {
        ++how;
        const LONGLONG seen = counterNow();
        statistics.waitTicks += seen - start;
        return seen;
    };
    LONGLONG now = start;
    do {
        for (int round = 0; round < kSpinRoundsPerLook; ++round) {
            YieldProcessor();
            if (ready()) return ended(statistics.endedSpinning);
        }
        now = counterNow();
    } while (now - start < policy.spinTicks);
    const LONGLONG yieldUntil = now + policy.yieldTicks;
    while (!wake || now < yieldUntil) {
        ++statistics.yields;
        if (!SwitchToThread()) Sleep(0);
        if (ready()) return ended(statistics.endedYielding);
        now = counterNow();
    }
    for (;;) {
        // The flag is set before the last look at the counter; the waker moves the counter
        // before it takes the flag. Both are sequentially consistent, so either this look sees
        // the move or the waker sees the flag and signals.
        sleeping->exchange(1);
        if (ready()) {
            sleeping->exchange(0);
            return ended(statistics.endedYielding);
        }
        ++statistics.sleeps;
        if (WaitForSingleObject(wake, INFINITE) != WAIT_OBJECT_0) {
            // The event is unusable: go on without sleeping.
            sleeping->exchange(0);
            while (!ready()) {
                ++statistics.yields;
                if (!SwitchToThread()) Sleep(0);
            }
            return ended(statistics.endedSleeping);
        }
        if (ready()) return ended(statistics.endedSleeping);
    }
}

// Ends a sleeper's wait after its counter changed: signals wake only when the flag was set.
// Called after the counter's increment, which already made the writes before it visible;
// the event only ends the sleep.
void wakeSleeper(std::atomic<LONG>& sleeping, HANDLE wake, HandoffWaitStatistics& statistics) {
    if (wake && sleeping.exchange(0) == 1) {
        ++statistics.signals;
        SetEvent(wake);
    }
}

// Waits until every digest thread has reported the current block, and sets the count back
// to 0 for the next one. With sleep false (the final wait) the worker never sleeps, since
// the threads' last count is the last thing they do with the record and wakes nobody.
void waitForDigestThreads(BlockHandoff& handoff, LONG digestThreads, bool sleep, HandoffWaitStatistics& statistics) {
    if (digestThreads == 0) return;
    // The worker's wait for doneCount: once it reads digestThreads, every digest thread's
    // update of its context (and its last read of buffer) is visible to the worker, which may
    // then read the next block into buffer, or at the end read md5Context and crcValue.
    const LONGLONG seen = waitUntil(
        [&handoff, digestThreads] {
            LONG expected = digestThreads;
            return handoff.doneCount.load() == digestThreads && handoff.doneCount.compare_exchange_strong(expected, 0);
        },
        &handoff.workerSleeping, sleep ? handoff.workerWake : nullptr, waitPolicy(handoff, Side::Worker), statistics);
    if (seen != 0) statistics.tripTicks += seen - handoff.doneAt.load();
}

// The processors this process may run on.
int processorsOfProcess() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
    SYSTEM_INFO information;
    GetSystemInfo(&information);
    return static_cast<int>(information.dwNumberOfProcessors);
}

// One digest thread of a file run: its event, and its thread handle (both null when it
// could not be started; the worker then computes that digest itself).
struct DigestThread {
    HANDLE wake;
    HANDLE thread;
    bool running() const { return thread != nullptr; }
};

// Creates the event and starts routine on handoff. Returns the pair, or nulls on failure.
DigestThread startDigestThread(LPTHREAD_START_ROUTINE routine, BlockHandoff& handoff, HANDLE& wakeField) {
    DigestThread started = {nullptr, nullptr};
    HANDLE wake = g_createHandoffEvent(nullptr, FALSE, FALSE, nullptr);
    if (!wake) return started;
    wakeField = wake;
    HANDLE thread = g_createDigestThread(nullptr, 0, routine, &handoff, 0, nullptr);
    if (!thread) {
        wakeField = nullptr;
        CloseHandle(wake);
        return started;
    }
    started.wake = wake;
    started.thread = thread;
    return started;
}

// With fewer processors than busy threads: gives the MD5 thread, which sets the pace, the
// second processor of the process, and the worker (the calling thread) and the CRC-32 thread
// the first, so that the scheduler never lets a digest wait behind a waiter. Returns the
// worker's earlier mask to put back, or 0 when nothing changed (no MD5 thread, one processor).
DWORD_PTR giveMd5AProcessor(BlockHandoff& handoff, const DigestThread& md5, const DigestThread& crc32) {
    DWORD_PTR process = 0, system = 0;
    if (!md5.running() || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    const DWORD_PTR first = process & (~process + 1);
    const DWORD_PTR rest = process & ~first;
    const DWORD_PTR second = rest & (~rest + 1);
    if (second == 0 || !SetThreadAffinityMask(md5.thread, second)) return 0;
    const DWORD_PTR workerMask = SetThreadAffinityMask(GetCurrentThread(), first);
    if (crc32.running()) SetThreadAffinityMask(crc32.thread, first);
    handoff.md5OwnProcessor = true;
    return workerMask;
}

// Hands the block in buffer (or the end) to the digest threads that run, and notes the time
// since the hand-over before, which bounds the spins of the next waits.
void handOver(BlockHandoff& handoff, HandoffWaitStatistics& statistics) {
    const LONGLONG now = counterNow();
    const LONGLONG before = handoff.handedOverAt.load();
    if (before != 0) handoff.blockTicks = now - before;
    handoff.handedOverAt = now;
    // Makes the worker's writes of buffer, blockLength and endOfInput visible to the digest
    // thread that sees sequence move.
    handoff.sequence.fetch_add(1);
    wakeSleeper(handoff.md5Sleeping, handoff.md5Wake, statistics);
    wakeSleeper(handoff.crc32Sleeping, handoff.crc32Wake, statistics);
}

void closeDigestThread(DigestThread& digest) {
    if (!digest.running()) return;
    CloseHandle(digest.wake);
    CloseHandle(digest.thread);
    digest.wake = nullptr;
    digest.thread = nullptr;
}

// The file's size in bytes, or false when it cannot be taken (size 0: progress then jumps to
// 1000 with the first block).
bool fileSizeOf(HANDLE file, uint64_t& size) {
    size = 0;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file, &information)) {
        size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
        return true;
    }
    LARGE_INTEGER measured;
    if (!GetFileSizeEx(file, &measured) || measured.QuadPart < 0) return false;
    size = static_cast<uint64_t>(measured.QuadPart);
    return true;
}

// The progress bar (SendMessageW: the worker waits until the window thread has taken it) and
// the taskbar button.
void showProgress(AppState* app, ITaskbarList3* taskbar, uint32_t position) {
    SendMessageW(app->progressBar, PBM_SETPOS, position, 0);
    if (taskbar) taskbar->SetProgressValue(app->mainWindow, position, kProgressRange);
}

// Reads the file block by block into the chosen digests, with the progress.
FileRunEnd hashFile(AppState* app, const Selection& selection, DigestStates& states) {
    const int length = GetWindowTextLengthW(app->filePathEdit);
    if (length <= 0) {
        showRunError(app, kNoFilePath);
        return FileRunEnd::CannotOpen;
    }
    std::wstring path(static_cast<size_t>(length) + 1, L'\0');
    const int units = GetWindowTextW(app->filePathEdit, &path[0], length + 1);
    path.resize(units > 0 ? units : 0);
    replaceInputPath(app, path.c_str(), path.size() + 1);

    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        showRunError(app, kCannotOpenFile);
        return FileRunEnd::CannotOpen;
    }
    ITaskbarList3* taskbar = app->taskbarList;
    if (taskbar) {
        taskbar->SetProgressValue(app->mainWindow, 0, kProgressRange);
        taskbar->SetProgressState(app->mainWindow, TBPF_NORMAL);
    }
    uint64_t size = 0;
    const bool sizeKnown = fileSizeOf(file, size);

    ReadBuffer readBuffer = allocateReadBuffer();
    uint8_t* const buffer = readBuffer.bytes;
    if (!buffer) {
        CloseHandle(file);
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }
    BlockHandoff handoff;
    handoff.buffer = buffer;
    handoff.blockLength = 0;
    handoff.endOfInput = false;
    handoff.doneCount = 0;
    handoff.md5Wake = nullptr;
    handoff.crc32Wake = nullptr;
    handoff.md5Context = &states.md5;
    handoff.crcValue = &states.crc32;
    handoff.sequence = 0;
    handoff.md5Sleeping = 0;
    handoff.crc32Sleeping = 0;
    handoff.workerWake = nullptr;
    handoff.workerSleeping = 0;
    handoff.fewProcessors = processorsOfProcess() < 1 + (selection.md5() ? 1 : 0) + (selection.crc32() ? 1 : 0);
    handoff.md5OwnProcessor = false;
    handoff.blockTicks = ticksOfMicroseconds(kFirstBlockMicroseconds);
    handoff.handedOverAt = 0;
    handoff.doneAt = 0;
    handoff.md5Waits = HandoffWaitStatistics();
    handoff.crc32Waits = HandoffWaitStatistics();
    HandoffWaitStatistics workerWaits = HandoffWaitStatistics();

    DigestThread md5 = {nullptr, nullptr};
    DigestThread crc32 = {nullptr, nullptr};
    if (selection.md5()) md5 = startDigestThread(md5ThreadMain, handoff, handoff.md5Wake);
    if (selection.crc32()) crc32 = startDigestThread(crc32ThreadMain, handoff, handoff.crc32Wake);
    const DWORD_PTR workerMask = handoff.fewProcessors ? giveMd5AProcessor(handoff, md5, crc32) : 0;
    const LONG digestThreads = (md5.running() ? 1 : 0) + (crc32.running() ? 1 : 0);
    // Without its own event the worker waits for the threads without sleeping.
    if (digestThreads > 0) handoff.workerWake = g_createHandoffEvent(nullptr, FALSE, FALSE, nullptr);
    // A digest whose thread could not be started is computed here, after SHA-1.
    const bool md5Here = selection.md5() && !md5.running();
    const bool crc32Here = selection.crc32() && !crc32.running();

    uint64_t total = 0;
    uint32_t lastPosition = 0;
    uint32_t position = 0;
    const LONGLONG shortestWait = counterFrequency() * kProgressIntervalMs / 1000;
    const LONGLONG longestWait = counterFrequency() * kProgressLongestIntervalMs / 1000;
    LONGLONG nextUpdate = 0;
    bool readFailed = false;
    uint32_t blocks = 0;
    LONGLONG readTicks = 0;
    const LONGLONG loopStart = counterNow();
    for (;;) {
        DWORD read = 0;
        const LONGLONG readStart = counterNow();
        const BOOL readOk = g_readBlock(file, buffer, kReadBlockSize, &read, nullptr);
        readTicks += counterNow() - readStart;
        if (!readOk) {
            readFailed = true;
            break;
        }
        if (read == 0) {
            // A file that ends before the size it had when opened was cut short while read:
            // digests of a part of it must not pass for the file's.
            readFailed = sizeKnown && total < size;
            break;
        }
        total += read;
        position = progressPosition(total, size);
        if (position != lastPosition) {
            const LONGLONG sent = counterNow();
            if (position == kProgressRange || sent >= nextUpdate) {
                lastPosition = position;
                showProgress(app, taskbar, position);
                const LONGLONG done = counterNow();
                const LONGLONG wait = (done - sent) * kProgressCostShare;
                nextUpdate = done + (wait < shortestWait ? shortestWait : wait > longestWait ? longestWait : wait);
            }
        }
        if (app->stopRequested) break;

        handoff.blockLength = read;
        handOver(handoff, workerWaits);
        if (selection.sha1()) states.sha1.update(buffer, read);
        if (md5Here) md5Update(&states.md5, buffer, read);
        if (crc32Here) crc32Update(states.crc32, buffer, read);
        waitForDigestThreads(handoff, digestThreads, true, workerWaits);
        ++blocks;
    }
    const LONGLONG loopTicks = counterNow() - loopStart;

    if (position != lastPosition) showProgress(app, taskbar, position);
    handoff.endOfInput = true;
    handOver(handoff, workerWaits);
    readBuffer.storage.reset();
    CloseHandle(file);
    waitForDigestThreads(handoff, digestThreads, false, workerWaits);
    if (digestThreads > 0) {
        HandoffStatistics& statistics = g_lastHandoffStatistics;
        statistics.blocks = blocks;
        statistics.counterFrequency = counterFrequency();
        statistics.loopTicks = loopTicks;
        statistics.readTicks = readTicks;
        statistics.worker = workerWaits;
        statistics.md5 = handoff.md5Waits;
        statistics.crc32 = handoff.crc32Waits;
    }
    if (workerMask) SetThreadAffinityMask(GetCurrentThread(), workerMask);
    closeDigestThread(md5);
    closeDigestThread(crc32);
    if (handoff.workerWake) CloseHandle(handoff.workerWake);

    if (app->stopRequested) return FileRunEnd::Stopped;
    if (readFailed) {
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }
    return FileRunEnd::Completed;
}

// Formats the chosen digests in the letter case chosen now and puts them into the result
// fields of the run's page. A SHA-1 in its error state gives an empty text.
JobDigests showResults(AppState* app, const Selection& selection, DigestStates& states) {
    JobDigests digests = {};
    const bool upperCase = menuItemChecked(app, IDM_UPPERCASE);
    if (selection.sha1()) states.sha1.formatText(upperCase, digests.text[algorithmIndex(HashAlgorithm::Sha1)]);
    if (selection.md5()) md5Finish(&states.md5, digests.text[algorithmIndex(HashAlgorithm::Md5)], upperCase);
    if (selection.crc32()) formatCrc32Text(~states.crc32, upperCase, digests.text[algorithmIndex(HashAlgorithm::Crc32)]);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        if (!selection.chosen[index]) continue;
        digests.computed[index] = true;
        HWND field = app->jobPage == 0 ? resultEdit(app, algorithm) : textResultEdit(app, algorithm);
        SetWindowTextA(field, digests.text[index]);
    }
    return digests;
}

// The loop of one digest thread: hash each handed block with hash, until the end.
template <typename Hash>
DWORD runDigestThread(BlockHandoff* handoff, HANDLE wake, std::atomic<LONG>* sleeping, Side side,
                      HandoffWaitStatistics* statistics, Hash hash) {
    LONG seen = 0;
    for (;;) {
        // The digest thread's wait for sequence: once it moves, the worker's writes of buffer,
        // blockLength and endOfInput before the move are visible to this thread.
        const LONGLONG sawAt = waitUntil([handoff, seen] { return handoff->sequence.load() != seen; }, sleeping, wake,
                                         waitPolicy(*handoff, side), *statistics);
        if (sawAt != 0) statistics->tripTicks += sawAt - handoff->handedOverAt.load();
        ++seen;
        if (handoff->endOfInput) break;
        hash(handoff->buffer, handoff->blockLength);
        handoff->doneAt = counterNow();
        // Makes this thread's update of its digest state visible to the worker, and hands the
        // buffer back.
        handoff->doneCount.fetch_add(1);
        wakeSleeper(handoff->workerSleeping, handoff->workerWake, *statistics);
    }
    // The final count: the last thing this thread does with the record.
    handoff->doneCount.fetch_add(1);
    return 0;
}

}  // namespace

ReadBuffer allocateReadBuffer() {
    constexpr size_t kAlignment = 4096;
    ReadBuffer buffer;
    buffer.storage.reset(new (std::nothrow) uint8_t[kReadBlockSize + kAlignment]);
    if (buffer.storage) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.storage.get());
        buffer.bytes = buffer.storage.get() + (kAlignment - at % kAlignment) % kAlignment;
    }
    return buffer;
}

uint32_t progressPosition(uint64_t total, uint64_t size) {
    if (total >= size) return kProgressRange;
    // total < size here. The product would overflow only for sizes beyond 18 PB; there a
    // divisor rounded up keeps the position below the range.
    const uint64_t position = size <= UINT64_MAX / kProgressRange ? total * kProgressRange / size
                                                                 : total / (size / kProgressRange + 1);
    return position > kProgressRange ? kProgressRange : static_cast<uint32_t>(position);
}

DWORD WINAPI md5ThreadMain(LPVOID argument) {
    BlockHandoff* handoff = static_cast<BlockHandoff*>(argument);
    // The event is read before the first wait: the record stays valid until the final count.
    return runDigestThread(handoff, handoff->md5Wake, &handoff->md5Sleeping, Side::Md5, &handoff->md5Waits,
                           [handoff](const uint8_t* bytes, uint32_t length) { md5Update(handoff->md5Context, bytes, length); });
}

DWORD WINAPI crc32ThreadMain(LPVOID argument) {
    BlockHandoff* handoff = static_cast<BlockHandoff*>(argument);
    return runDigestThread(handoff, handoff->crc32Wake, &handoff->crc32Sleeping, Side::Crc32,
                           &handoff->crc32Waits,
                           [handoff](const uint8_t* bytes, uint32_t length) { crc32Update(*handoff->crcValue, bytes, length); });
}

void runHashJob(AppState* app) {
    const Selection selection = readSelection(app);
    DigestStates states;
    prepareStates(states);
    if (!selection.any()) {
        showRunError(app, kNoDigestChosenText);
        return;
    }
    if (app->jobPage != 0) {
        if (!hashText(app, selection, states)) return;
        showResults(app, selection, states);
        setStatus(app, 1, wide(kDoneText), kColorBlue, false);
        return;
    }
    if (hashFile(app, selection, states) != FileRunEnd::Completed) return;
    verifyAfterJob(app, showResults(app, selection, states));
}
