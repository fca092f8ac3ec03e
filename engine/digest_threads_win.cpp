// The Win32 side of the digest threads: the events and threads behind a file run's block
// hand-off, the join, how many processors the process has, and the read block.
#include "engine/digest_threads.h"

#include <new>

#include "engine/engine.h"
#include "engine/engine_seams.h"
#include "engine/job_clock.h"

namespace {

int64_t seamNow(void*) { return counterNow(); }

// Sleeps on side's event and on the threads that side waits for: the worker on the digest
// threads, a digest thread on the worker.
HandoffSleepEnd sleepOnEvent(void* context, HandoffSide side) {
    const HandoffThreads& threads = *static_cast<const HandoffThreads*>(context);
    HANDLE handles[kHandoffSides];
    DWORD count = 0;
    handles[count++] = threads.wake[sideIndex(side)];
    if (side == HandoffSide::Worker) {
        for (HandoffSide digest : {HandoffSide::Md5, HandoffSide::Crc32})
            if (threads.thread[sideIndex(digest)]) handles[count++] = threads.thread[sideIndex(digest)];
    } else if (threads.thread[sideIndex(HandoffSide::Worker)]) {
        handles[count++] = threads.thread[sideIndex(HandoffSide::Worker)];
    }
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) return HandoffSleepEnd::Woken;
    if (result > WAIT_OBJECT_0 && result < WAIT_OBJECT_0 + count) return HandoffSleepEnd::PartnerEnded;
    return HandoffSleepEnd::Failed;
}

void signalEvent(void* context, HandoffSide side) {
    SetEvent(static_cast<const HandoffThreads*>(context)->wake[sideIndex(side)]);
}

// Whether thread has ended; a handle that cannot be asked counts as ended, since nothing
// could ever be learnt of it by waiting.
bool threadEnded(HANDLE thread) {
    DWORD code = 0;
    return !GetExitCodeThread(thread, &code) || code != STILL_ACTIVE;
}

bool partnerHasEnded(void* context, HandoffSide side) {
    const HandoffThreads& threads = *static_cast<const HandoffThreads*>(context);
    if (side != HandoffSide::Worker) {
        HANDLE worker = threads.thread[sideIndex(HandoffSide::Worker)];
        return worker && threadEnded(worker);
    }
    for (HandoffSide digest : {HandoffSide::Md5, HandoffSide::Crc32}) {
        HANDLE thread = threads.thread[sideIndex(digest)];
        if (thread && threadEnded(thread)) return true;
    }
    return false;
}

void napBriefly(void*) { Sleep(1); }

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

// Creates side's event and starts routine on handoff. False (nothing left behind) when
// either cannot be had.
bool startDigestThread(HandoffThreads& threads, HandoffSide side, LPTHREAD_START_ROUTINE routine,
                       BlockHandoff& handoff) {
    HANDLE wake = g_engineSeams.createHandoffEvent(nullptr, FALSE, FALSE, nullptr);
    if (!wake) return false;
    // The event is in place before the thread starts: its first sleep needs it.
    threads.wake[sideIndex(side)] = wake;
    HANDLE thread = g_engineSeams.createDigestThread(nullptr, 0, routine, &handoff, 0, nullptr);
    if (!thread) {
        threads.wake[sideIndex(side)] = nullptr;
        CloseHandle(wake);
        return false;
    }
    threads.thread[sideIndex(side)] = thread;
    return true;
}

// What startHandoffThreads' start needs of a file run.
struct ThreadStart {
    HandoffThreads* threads;
    BlockHandoff* handoff;
};

bool startSide(void* context, HandoffSide side) {
    const ThreadStart& start = *static_cast<const ThreadStart*>(context);
    return startDigestThread(*start.threads, side, side == HandoffSide::Md5 ? md5ThreadMain : crc32ThreadMain,
                             *start.handoff);
}

void closeHandle(HANDLE& handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

bool startDigestThreads(BlockHandoff& handoff, HandoffThreads& threads, const uint8_t* buffer, Md5Context* md5,
                        uint32_t* crc, ThreadedDigests asked, ThreadedDigests& threaded) {
    threaded = {};
    threads = HandoffThreads();
    threads.seam = {&threads, counterFrequency(), seamNow, sleepOnEvent, signalEvent, partnerHasEnded, napBriefly};
    prepareHandoff(handoff, &threads.seam, HandoffPolicy::Adaptive, buffer, md5, crc);
    const int processors = processorsOfProcess();
    handoff.processors = processors > 0 ? static_cast<uint32_t>(processors) : 0;
    // On one processor the threads could only take turns with the worker: it hashes alone.
    if (processors == 1) return true;
    // A real handle of the worker, so that a digest thread's sleep ends if the worker has
    // gone, and its exit code can be asked where a sleep fails; without it a digest thread
    // sleeps on its event alone.
    HANDLE self = GetCurrentProcess();
    HANDLE worker = nullptr;
    if ((asked.md5 || asked.crc32) &&
        DuplicateHandle(self, GetCurrentThread(), self, &worker, SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0))
        threads.thread[sideIndex(HandoffSide::Worker)] = worker;
    // On two processors the worker computes CRC-32 after SHA-1 and MD5 has the other processor:
    // a third busy thread would only take turns with one of them.
    if (asked.md5 && processors == 2) asked.crc32 = false;
    ThreadStart start = {&threads, &handoff};
    const ThreadedDigests started = startHandoffThreads(handoff, asked, startSide, &start);
    if (!started.md5 && !started.crc32) return true;
    threads.wake[sideIndex(HandoffSide::Worker)] = g_engineSeams.createHandoffEvent(nullptr, FALSE, FALSE, nullptr);
    // The worker could not sleep while the threads hash: let them go, and hash here.
    if (!threads.wake[sideIndex(HandoffSide::Worker)]) return endDigestThreads(handoff, threads);
    threaded = started;
    return true;
}

bool joinThreads(const HANDLE* threads, DWORD count) {
    // Every thread, not any one: after the join nothing of the record is used any more.
    // Where the wait itself fails, each thread's exit code is looked at between naps instead.
    // https://learn.microsoft.com/en-us/windows/win32/api/synchapi/nf-synchapi-waitformultipleobjects
    const DWORD joined = WaitForMultipleObjects(count, threads, TRUE, INFINITE);
    if (joined < WAIT_OBJECT_0 + count) return true;
    for (DWORD i = 0; i < count; ++i) {
        for (;;) {
            DWORD code = 0;
            // Nothing is known of a thread that cannot be asked.
            if (!GetExitCodeThread(threads[i], &code)) return false;
            if (code != STILL_ACTIVE) break;
            Sleep(1);
        }
    }
    return true;
}

bool endDigestThreads(BlockHandoff& handoff, HandoffThreads& threads) {
    HANDLE running[2];
    DWORD count = 0;
    for (HandoffSide side : {HandoffSide::Md5, HandoffSide::Crc32})
        if (threads.thread[sideIndex(side)]) running[count++] = threads.thread[sideIndex(side)];
    if (count > 0) {
        handOverEnd(handoff);
        // What a thread that cannot be seen to end may still use stays as it is.
        if (!g_engineSeams.joinDigestThreads(running, count)) return false;
    }
    for (HandoffSide side : {HandoffSide::Worker, HandoffSide::Md5, HandoffSide::Crc32}) {
        closeHandle(threads.thread[sideIndex(side)]);
        closeHandle(threads.wake[sideIndex(side)]);
    }
    handoff.digestThreads = 0;
    return true;
}

DWORD WINAPI md5ThreadMain(LPVOID handoff) {
    runDigestThread(*static_cast<BlockHandoff*>(handoff), HandoffSide::Md5);
    return 0;
}

DWORD WINAPI crc32ThreadMain(LPVOID handoff) {
    runDigestThread(*static_cast<BlockHandoff*>(handoff), HandoffSide::Crc32);
    return 0;
}

ReadBuffer allocateReadBuffer() {
    constexpr size_t kAlignment = 4096;
    ReadBuffer buffer;
    buffer.storage.reset(new (std::nothrow) uint8_t[readBlockSize + kAlignment]);
    if (buffer.storage) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(buffer.storage.get());
        buffer.bytes = buffer.storage.get() + (kAlignment - at % kAlignment) % kAlignment;
    }
    return buffer;
}
