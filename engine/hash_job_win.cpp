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

// What the digest threads of a file run may use, together on the heap, with the run's MD5
// and CRC-32 states, which the worker or the threads update in place (SHA-1 is the worker's
// alone): a run whose threads cannot be seen to end leaves all of it behind rather than free
// what they may still touch.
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

// The run's page as a setStatus argument: 0 File, 1 Text (never -1, the page shown).
int16_t runPage(const AppState* app) { return app->jobPage == 0 ? 0 : 1; }

void showRunError(AppState* app, const wchar_t* text) { setStatus(app, runPage(app), text, kColorRed, true); }

Selection readSelection(AppState* app) {
    Selection selection = {};
    for (HashAlgorithm algorithm : kAllHashAlgorithms)
        selection.chosen[algorithmIndex(algorithm)] = digestChosen(app, algorithm);
    return selection;
}

// Prepares the run's states sha1, md5 and crc32; the chosen ones are the run's feed.
DigestFeed prepareChosen(const Selection& selection, SHA1& sha1, Md5Context& md5, uint32_t& crc32) {
    sha1.reset();
    md5Init(md5);
    crc32Init(crc32);
    return {selection.sha1() ? &sha1 : nullptr, selection.md5() ? &md5 : nullptr,
            selection.crc32() ? &crc32 : nullptr};
}

// Formats the digests that the run fed in the letter case chosen now and puts them into the
// result fields of the run's page. A SHA-1 in its error state gives an empty text.
JobDigests showResults(AppState* app, const DigestFeed& fed) {
    JobDigests digests = {};
    const bool upperCase = menuItemChecked(app, IDM_UPPERCASE);
    const int sha1 = algorithmIndex(HashAlgorithm::Sha1);
    const int md5 = algorithmIndex(HashAlgorithm::Md5);
    const int crc32 = algorithmIndex(HashAlgorithm::Crc32);
    digests.computed[sha1] = fed.sha1 != nullptr;
    digests.computed[md5] = fed.md5 != nullptr;
    digests.computed[crc32] = fed.crc32 != nullptr;
    if (fed.sha1) sha1ResultText(*fed.sha1, digests.text[sha1], upperCase);
    if (fed.md5) md5Finish(*fed.md5, digests.text[md5], upperCase);
    if (fed.crc32) crc32Finish(*fed.crc32, digests.text[crc32], upperCase);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        if (!digests.computed[index]) continue;
        HWND field = app->jobPage == 0 ? resultEdit(app, algorithm) : textResultEdit(app, algorithm);
        SetWindowTextA(field, digests.text[index]);
    }
    return digests;
}

// Hashes the Text page's bytes into the chosen digests and shows the results: the ANSI text
// for the ASCII choice, else UTF-16LE, without a terminator. Shows its message instead when
// the text box is empty or its buffer cannot be allocated.
void hashText(AppState* app, const Selection& selection) {
    const int length = GetWindowTextLengthW(app->textEdit);
    if (length <= 0) {
        showRunError(app, kTextEmpty);
        return;
    }
    const bool ascii = IsDlgButtonChecked(app->textPage, IDC_ASCII) == BST_CHECKED;
    // One UTF-16 unit becomes at most three bytes in any ANSI code page (UTF-8 included).
    const size_t capacity = ascii ? static_cast<size_t>(length) * 3 + 1 : static_cast<size_t>(length) + 1;
    const std::unique_ptr<void, TextBufferRelease> buffer(
        g_engineSeams.allocateTextBuffer(capacity * (ascii ? sizeof(char) : sizeof(wchar_t))));
    if (!buffer) {
        showRunError(app, kLowMemoryText);
        return;
    }
    SHA1 sha1;
    Md5Context md5;
    uint32_t crc32;
    const DigestFeed feed = prepareChosen(selection, sha1, md5, crc32);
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
    showResults(app, feed);
    setStatus(app, 1, wide(kDoneText), kColorBlue, false);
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
    BlockLoopTicks ticks;
    BlockStep step;
};

// Starts the digest threads on shared and reads file block by block into the chosen digests
// (MD5 and CRC-32 on shared's states), with the progress, until the file's end, a failed read, a stop or a
// digest thread that ended early; shows the last position. The digest threads are left for
// endDigestThreads.
BlockLoop hashBlocks(AppState* app, const DigestFeed& chosen, FileRunShared& shared, const RunFile& file) {
    ITaskbarList3* const taskbar = file.taskbar;
    uint8_t* const buffer = shared.readBuffer.bytes;
    BlockHandoff& handoff = shared.handoff;
    BlockLoop loop = {};
    // With one digest chosen the threads could only hand the block to and fro: the next read
    // waits for that digest anyway, so the worker computes it alone.
    const bool several = (chosen.sha1 != nullptr) + (chosen.md5 != nullptr) + (chosen.crc32 != nullptr) > 1;
    const ThreadedDigests asked = {several && chosen.md5, several && chosen.crc32};
    ThreadedDigests threaded;
    if (!startDigestThreads(handoff, shared.threads, buffer, &shared.md5, &shared.crc32, asked, threaded)) {
        loop.joinFailed = true;
        return loop;
    }
    BlockStep& step = loop.step;
    startBlockStep(step, handoff, chosen, threaded);

    uint64_t total = 0;
    RunProgress progress = {app, taskbar, 0, 0, 0};
    const BlockSideWork sideWork = {paintProgress, &progress};
    const LONGLONG loopStart = counterNow();
    for (;;) {
        DWORD read = 0;
        const LONGLONG readStart = counterNow();
        const BOOL readOk = g_engineSeams.readBlock(file.handle, buffer, readBlockSize, &read, nullptr);
        const LONGLONG readEnd = counterNow();
        loop.ticks.read += readEnd - readStart;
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
    loop.ticks.loop = counterNow() - loopStart;

    showLastProgress(progress);
    return loop;
}

// Whether the file run that loop counted on handoff (its digest threads ended) completed; a
// run that failed shows its message.
bool fileRunCompleted(AppState* app, const BlockLoop& loop, const BlockHandoff& handoff) {
    if (handoff.failed) {
        // A digest thread ended before its time: its digest covers only part of the file.
        showRunError(app, kReadError);
        return false;
    }
    if (app->stopRequested) return false;
    if (loop.readFailed) {
        showRunError(app, kReadError);
        return false;
    }
    return true;
}

// Hashes the file that the path field names into the chosen digests, with the progress:
// opens it, runs the block loop with the digest threads and ends them, and records the
// hand-off's statistics; a run that completed shows its results and judges them.
void hashFile(AppState* app, const Selection& selection) {
    RunFile file = {};
    if (!openRunFile(app, file)) return;
    std::unique_ptr<FileRunShared, FileRunSharedRelease> shared(newFileRunShared());
    if (shared) shared->readBuffer = allocateReadBuffer();
    if (!shared || !shared->readBuffer.bytes) {
        CloseHandle(file.handle);
        showRunError(app, kReadError);
        return;
    }
    clearHandoffStatistics();
    SHA1 sha1;
    const DigestFeed chosen = prepareChosen(selection, sha1, shared->md5, shared->crc32);
    const BlockLoop loop = hashBlocks(app, chosen, *shared, file);
    CloseHandle(file.handle);
    if (loop.joinFailed || !endDigestThreads(shared->handoff, shared->threads)) {
        // The threads could not be seen to end: what they may still use is left to them.
        shared.release();
        showRunError(app, kReadError);
        return;
    }
    shared->readBuffer.storage.reset();
    recordHandoffStatistics(loop.step, shared->handoff, loop.ticks);
    if (fileRunCompleted(app, loop, shared->handoff)) verifyAfterJob(app, showResults(app, chosen));
}

}  // namespace

void runHashJob(AppState* app) {
    const Selection selection = readSelection(app);
    if (!selection.any()) {
        showRunError(app, kNoDigestChosenText);
        return;
    }
    if (app->jobPage != 0)
        hashText(app, selection);
    else
        hashFile(app, selection);
}
