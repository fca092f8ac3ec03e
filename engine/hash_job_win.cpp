// The hash job: one run on the worker thread, over the File page's file (the block step is in
// engine/block_step.cpp, the digest threads in engine/digest_threads_win.cpp) or the Text
// page's text.
#include "engine/engine.h"

#include <commctrl.h>

#include <memory>
#include <new>
#include <string>

#include "checksum/checksum_ui.h"
#include "checksum/verify_rules.h"
#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"
#include "engine/block_step.h"
#include "engine/digest_feed.h"
#include "engine/digest_threads.h"
#include "engine/engine_seams.h"
#include "engine/job_clock.h"
#include "engine/job_progress.h"
#include "engine/job_run.h"
#include "engine/job_statistics.h"
#include "resources/resource.h"
#include "ui/ui.h"

EngineSeams g_engineSeams;
HandoffStatistics g_lastHandoffStatistics;

void* allocateWithoutThrow(size_t bytes) { return ::operator new(bytes, std::nothrow); }

namespace {

// The digests a run computes, indexed by algorithmIndex.
struct Selection {
    bool chosen[kHashAlgorithmCount];
    bool sha1() const { return chosen[algorithmIndex(HashAlgorithm::Sha1)]; }
    bool md5() const { return chosen[algorithmIndex(HashAlgorithm::Md5)]; }
    bool crc32() const { return chosen[algorithmIndex(HashAlgorithm::Crc32)]; }
    bool any() const { return sha1() || md5() || crc32(); }
};

// Frees what g_engineSeams.allocateTextBuffer gave.
struct TextBufferRelease {
    void operator()(void* buffer) const { ::operator delete(buffer); }
};

// The run's digest states; each is prepared whether or not it is chosen.
struct DigestStates {
    SHA1 sha1;
    Md5Context md5;
    uint32_t crc32;
};

// What the digest threads of a file run may use, together on the heap: a run whose threads
// cannot be seen to end leaves all of it behind rather than free what they may still touch.
//
// Each digest state has a cache line of its own: the MD5 thread writes its chaining words after
// every 64 bytes, and a line it shared with the seam or the flags that the other sides read
// in each wait would move between the processors all the time.
struct FileRunShared {
    BlockHandoff handoff;
    HandoffThreads threads;
    ReadBuffer readBuffer;
    void* storage;  // what was allocated, before the alignment
    alignas(kCacheLine) Md5Context md5;
    alignas(kCacheLine) uint32_t crc32;
};

// The record is aligned by hand: the aligned operator new would bind _aligned_malloc, which
// the msvcrt.dll of Windows XP does not export.
FileRunShared* newFileRunShared() {
    constexpr size_t kAlignment = alignof(FileRunShared);
    void* storage = ::operator new(sizeof(FileRunShared) + kAlignment, std::nothrow);
    if (!storage) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(storage);
    FileRunShared* shared =
        new (reinterpret_cast<void*>((at + kAlignment - 1) / kAlignment * kAlignment)) FileRunShared();
    shared->storage = storage;
    return shared;
}

struct FileRunSharedRelease {
    void operator()(FileRunShared* shared) const {
        void* storage = shared->storage;
        shared->~FileRunShared();
        ::operator delete(storage);
    }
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
    md5Init(states.md5);
    crc32Init(states.crc32);
}

// The chosen digests of states, with MD5 and CRC-32 on md5 and crc32.
DigestFeed chosenFeed(const Selection& selection, DigestStates& states, Md5Context& md5, uint32_t& crc32) {
    return {selection.sha1() ? &states.sha1 : nullptr, selection.md5() ? &md5 : nullptr,
            selection.crc32() ? &crc32 : nullptr};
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
        g_engineSeams.allocateTextBuffer(capacity * (ascii ? sizeof(char) : sizeof(wchar_t))));
    if (!buffer) {
        showRunError(app, kLowMemoryText);
        return false;
    }
    const DigestFeed feed = chosenFeed(selection, states, states.md5, states.crc32);
    if (ascii) {
        char* text = static_cast<char*>(buffer.get());
        const int bytes = GetWindowTextA(app->textEdit, text, static_cast<int>(capacity));
        feedDigests(feed, reinterpret_cast<const uint8_t*>(text), bytes > 0 ? bytes : 0);
    } else {
        wchar_t* text = static_cast<wchar_t*>(buffer.get());
        const int units = GetWindowTextW(app->textEdit, text, static_cast<int>(capacity));
        feedDigests(feed, reinterpret_cast<const uint8_t*>(text),
                    static_cast<size_t>(units > 0 ? units : 0) * sizeof(wchar_t));
    }
    return true;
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

// The input file of a file run, open for reading, and the taskbar object that shows the
// run's progress (null: none), as the run found it when it opened the file.
struct RunFile {
    HANDLE handle;
    uint64_t size;  // when it was opened; 0 when it could not be taken
    bool sizeKnown;
    ITaskbarList3* taskbar;
};

// Opens the file that the path field names: the field's text becomes the input path, the
// taskbar button's progress starts at 0, and the file's size is taken. False (message shown,
// nothing left open) when the field is empty or the file cannot be opened; the caller closes
// file.handle otherwise.
bool openRunFile(AppState* app, RunFile& file) {
    const std::wstring path = controlText(app->filePathEdit);
    if (path.empty()) {
        showRunError(app, kNoFilePath);
        return false;
    }
    replaceInputPath(app, path.c_str(), path.size() + 1);

    file.handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        showRunError(app, kCannotOpenFile);
        return false;
    }
    ITaskbarList3* taskbar = app->taskbarList;
    file.taskbar = taskbar;
    if (taskbar) {
        taskbar->SetProgressValue(app->mainWindow, 0, kProgressRange);
        taskbar->SetProgressState(app->mainWindow, TBPF_NORMAL);
    }
    file.sizeKnown = fileSizeOf(file.handle, file.size);
    return true;
}

// What the block loop of a file run counted, for its statistics and its end.
struct BlockLoop {
    bool readFailed;  // a read failed, or the file ended short of its size when opened
    bool joinFailed;  // digest threads could not be seen to end: what they use is left to them
    uint32_t digestThreads;  // started for the run
    LONGLONG loopTicks;
    LONGLONG readTicks;
    BlockStep step;
};

// Starts the digest threads on shared and reads file block by block into the chosen digests,
// SHA-1 into states and MD5 and CRC-32 into shared's, with the progress, until the file's
// end, a failed read, a stop or a digest thread that ended early; shows the last position.
// The digest threads are left for endDigestThreads.
BlockLoop hashBlocks(AppState* app, const Selection& selection, DigestStates& states, FileRunShared& shared,
                     const RunFile& file) {
    ITaskbarList3* const taskbar = file.taskbar;
    uint8_t* const buffer = shared.readBuffer.bytes;
    BlockHandoff& handoff = shared.handoff;
    BlockLoop loop = {};
    // With one digest chosen the threads could only hand the block to and fro: the next read
    // waits for that digest anyway, so the worker computes it alone.
    const bool several = selection.sha1() + selection.md5() + selection.crc32() > 1;
    if (!startDigestThreads(handoff, shared.threads, buffer, &shared.md5, &shared.crc32, several && selection.md5(),
                            several && selection.crc32())) {
        loop.joinFailed = true;
        return loop;
    }
    loop.digestThreads = handoff.digestThreads;
    BlockStep& step = loop.step;
    startBlockStep(step, handoff, chosenFeed(selection, states, shared.md5, shared.crc32),
                   digestThreadRuns(shared.threads, HandoffSide::Md5),
                   digestThreadRuns(shared.threads, HandoffSide::Crc32));

    uint64_t total = 0;
    RunProgress progress = {app, taskbar, 0, 0, 0};
    const BlockSideWork sideWork = {paintProgress, &progress};
    const LONGLONG loopStart = counterNow();
    for (;;) {
        DWORD read = 0;
        const LONGLONG readStart = counterNow();
        const BOOL readOk = g_engineSeams.readBlock(file.handle, buffer, kReadBlockSize, &read, nullptr);
        const LONGLONG readEnd = counterNow();
        loop.readTicks += readEnd - readStart;
        if (!readOk) {
            loop.readFailed = true;
            break;
        }
        if (read == 0) {
            // A file that ends before the size it had when opened was cut short while read:
            // digests of a part of it must not pass for the file's.
            loop.readFailed = file.sizeKnown && total < file.size;
            break;
        }
        total += read;
        progress.position = progressPosition(total, file.size);
        if (app->stopRequested) break;
        if (!hashBlock(step, read, readEnd, readEnd - readStart, sideWork)) break;
    }
    loop.loopTicks = counterNow() - loopStart;

    showLastProgress(progress);
    return loop;
}

// Writes the hand-off's statistics of the run that loop counted on handoff (its digest
// threads ended), and tells how the run ended, with its message where it failed.
FileRunEnd recordFileRun(AppState* app, const BlockLoop& loop, const BlockHandoff& handoff) {
    HandoffStatistics& statistics = g_lastHandoffStatistics;
    const BlockStep& step = loop.step;
    statistics.blocks = step.blocks;
    statistics.counterFrequency = counterFrequency();
    statistics.loopTicks = loop.loopTicks;
    statistics.readTicks = loop.readTicks;
    statistics.processors = handoff.processors;
    statistics.soloBlocks = step.soloBlocks;
    statistics.threadedBlocks = step.blocks - step.soloBlocks;
    statistics.modeSwitches = step.choice.switches;
    statistics.modeTries = step.choice.tries;
    statistics.hashTicks = step.hashTicks;
    if (loop.digestThreads > 0) {
        statistics.signalCost = handoff.signalCost.load();
        statistics.wakeLatency = handoff.wakeLatency.load();
        statistics.worker = handoff.waiters[sideIndex(HandoffSide::Worker)].statistics;
        statistics.md5 = handoff.waiters[sideIndex(HandoffSide::Md5)].statistics;
        statistics.crc32 = handoff.waiters[sideIndex(HandoffSide::Crc32)].statistics;
    }
    if (handoff.failed) {
        // A digest thread ended before its time: its digest covers only part of the file.
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }

    if (app->stopRequested) return FileRunEnd::Stopped;
    if (loop.readFailed) {
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }
    return FileRunEnd::Completed;
}

// Hashes the file that the path field names into the chosen digests, with the progress:
// opens it, runs the block loop with the digest threads, ends them and records the run.
FileRunEnd hashFile(AppState* app, const Selection& selection, DigestStates& states) {
    RunFile file = {};
    if (!openRunFile(app, file)) return FileRunEnd::CannotOpen;
    std::unique_ptr<FileRunShared, FileRunSharedRelease> shared(newFileRunShared());
    if (shared) shared->readBuffer = allocateReadBuffer();
    if (!shared || !shared->readBuffer.bytes) {
        CloseHandle(file.handle);
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }
    g_lastHandoffStatistics = HandoffStatistics();
    shared->md5 = states.md5;
    shared->crc32 = states.crc32;
    const BlockLoop loop = hashBlocks(app, selection, states, *shared, file);
    CloseHandle(file.handle);
    if (loop.joinFailed || !endDigestThreads(shared->handoff, shared->threads)) {
        // The threads could not be seen to end: what they may still use is left to them.
        shared.release();
        showRunError(app, kReadError);
        return FileRunEnd::ReadFailed;
    }
    shared->readBuffer.storage.reset();
    states.md5 = shared->md5;
    states.crc32 = shared->crc32;
    return recordFileRun(app, loop, shared->handoff);
}

// Formats the chosen digests in the letter case chosen now and puts them into the result
// fields of the run's page. A SHA-1 in its error state gives an empty text.
JobDigests showResults(AppState* app, const Selection& selection, DigestStates& states) {
    JobDigests digests = {};
    const bool upperCase = menuItemChecked(app, IDM_UPPERCASE);
    if (selection.sha1()) sha1ResultText(states.sha1, digests.text[algorithmIndex(HashAlgorithm::Sha1)], upperCase);
    if (selection.md5()) md5Finish(states.md5, digests.text[algorithmIndex(HashAlgorithm::Md5)], upperCase);
    if (selection.crc32()) crc32Finish(states.crc32, digests.text[algorithmIndex(HashAlgorithm::Crc32)], upperCase);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        if (!selection.chosen[index]) continue;
        digests.computed[index] = true;
        HWND field = app->jobPage == 0 ? resultEdit(app, algorithm) : textResultEdit(app, algorithm);
        SetWindowTextA(field, digests.text[index]);
    }
    return digests;
}

}  // namespace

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
