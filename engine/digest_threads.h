// The Win32 side of one file run's block hand-off (engine/digest_threads_win.cpp): the events
// and threads behind the portable protocol of BlockHandoff, and the read block they share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "digest/md5.h"
#include "engine/block_handoff.h"

// A file run's events and digest threads, and the seam that reaches them.
struct HandoffThreads {
    // Each side's auto-reset event (null: none).
    HANDLE wake[kHandoffSides];
    // The digest threads, and a real handle of the worker for the digest threads' sleeps
    // (null: none).
    HANDLE thread[kHandoffSides];
    HandoffSeam seam;
};

// Starts the digest threads of the digests asked for on handoff, prepared for a run over
// buffer with the states md5 and crc, and sets threaded to the digests whose thread runs;
// the worker computes the others. A digest whose event or thread cannot be had gets no
// thread, and without the worker's own event no digest thread runs. On one processor no
// thread starts and the worker hashes every block alone; on two only the MD5 thread starts.
// False when threads that started could not be seen to end (as endDigestThreads): the run
// must then fail and leave what they use as it is.
bool startDigestThreads(BlockHandoff& handoff, HandoffThreads& threads, const uint8_t* buffer, Md5Context* md5,
                        uint32_t* crc, ThreadedDigests asked, ThreadedDigests& threaded);
// Hands the end to the digest threads, joins them and closes what startDigestThreads made.
// After it, the digest states are the worker's alone. False when the threads could not be
// seen to end: then nothing is closed, and the record, the buffer and the states they use
// must be left as they are.
bool endDigestThreads(BlockHandoff& handoff, HandoffThreads& threads);

// The join of the digest threads: waits until every one of the count threads has ended.
// False when that cannot be seen. Called through EngineSeams::joinDigestThreads.
bool joinThreads(const HANDLE* threads, DWORD count);

// The digest threads' routines; each takes its BlockHandoff.
DWORD WINAPI md5ThreadMain(LPVOID handoff);
DWORD WINAPI crc32ThreadMain(LPVOID handoff);

// One read block of readBlockSize bytes that starts at a page boundary: ReadFile's copy into
// a buffer that is not aligned to a cache line ran five times slower here (40 against 7
// microseconds a block), and the heap gives no such alignment. bytes is null when the storage
// cannot be had; the block is freed with storage.
struct ReadBuffer {
    std::unique_ptr<uint8_t[]> storage;
    uint8_t* bytes = nullptr;
};
ReadBuffer allocateReadBuffer();
