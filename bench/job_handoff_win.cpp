// The job benchmark's probes of the hand-off without the job: a reader and one hashing
// thread that wait for each other by spinning alone (the least a hand-off between two
// processors costs), and an event's signal to a sleeping thread (what one wake-up costs).
#include "bench/job_bench.h"

#include "digest/crc32.h"
#include "engine/digest_threads.h"

namespace jobbench {

namespace {

// What a reader and one hashing thread share in the bare hand-off.
struct BareShare {
    const uint8_t* buffer = nullptr;
    DWORD length = 0;
    std::atomic<LONG> sequence{0};
    std::atomic<LONG> done{0};
    std::atomic<bool> end{false};
    Routine routine = Routine::Md5;  // Md5 or Crc32
    RoutineStates states;
};

DWORD WINAPI bareHasherMain(LPVOID argument) {
    auto* share = static_cast<BareShare*>(argument);
    LONG seen = 0;
    for (;;) {
        while (share->sequence.load() == seen) YieldProcessor();
        ++seen;
        if (share->end) break;
        if (share->routine == Routine::Md5)
            md5Update(share->states.md5, share->buffer, share->length);
        else
            crc32Update(share->states.crc, share->buffer, share->length);
        share->done.fetch_add(1);
    }
    return 0;
}

// A stand-in for a digest thread: waits on its event and reports each wake-up with an
// atomic increment, as the job's digest threads report a block.
struct WakeProbe {
    HANDLE wake = nullptr;
    volatile LONG doneCount = 0;
    std::atomic<bool> end{false};
};

DWORD WINAPI wakeProbeMain(LPVOID argument) {
    auto* probe = static_cast<WakeProbe*>(argument);
    while (WaitForSingleObject(probe->wake, INFINITE) == WAIT_OBJECT_0 && !probe->end) InterlockedIncrement(&probe->doneCount);
    InterlockedIncrement(&probe->doneCount);
    return 0;
}

}  // namespace

double timeBareHandoff(const std::wstring& path, Routine routine, DigestTexts* texts) {
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    const ReadBuffer readBuffer = allocateReadBuffer();
    uint8_t* const buffer = readBuffer.bytes;
    BareShare share;
    share.routine = routine;
    share.buffer = buffer;
    HANDLE thread = buffer ? CreateThread(nullptr, 0, bareHasherMain, &share, 0, nullptr) : nullptr;
    if (!thread) {
        CloseHandle(file);
        return -1.0;
    }
    const LARGE_INTEGER start = now();
    DWORD read = 0;
    LONG handed = 0;
    while (ReadFile(file, buffer, readBlockSize, &read, nullptr) && read > 0) {
        share.length = read;
        share.sequence.fetch_add(1);
        ++handed;
        while (share.done.load() != handed) YieldProcessor();
    }
    share.end = true;
    share.sequence.fetch_add(1);
    WaitForSingleObject(thread, INFINITE);
    char text[33];
    if (routine == Routine::Md5) md5Finish(share.states.md5, text, true);
    else crc32Finish(share.states.crc, text, true);
    const double seconds = secondsSince(start);
    CloseHandle(thread);
    CloseHandle(file);
    (routine == Routine::Md5 ? texts->md5 : texts->crc32) = text;
    return seconds;
}

std::vector<double> measureEventHandoffs(int count) {
    std::vector<double> micros;
    WakeProbe probe;
    probe.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = probe.wake ? CreateThread(nullptr, 0, wakeProbeMain, &probe, 0, nullptr) : nullptr;
    if (!thread) {
        if (probe.wake) CloseHandle(probe.wake);
        return micros;
    }
    for (int i = 0; i < count; ++i) {
        const LARGE_INTEGER start = now();
        SetEvent(probe.wake);
        while (InterlockedCompareExchange(&probe.doneCount, 0, 1) != 1) {
        }
        micros.push_back(secondsSince(start) * 1e6);
    }
    probe.end = true;
    SetEvent(probe.wake);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(probe.wake);
    return micros;
}

}  // namespace jobbench
