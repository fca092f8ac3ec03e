// The hash job on its worker thread, and its two digest threads.
#pragma once

#include "app/app_state.h"
#include "digest/md5.h"

// Calculate: starts a run, or asks the running one to stop. Window thread.
void startHashJob(AppState* app);
// The worker thread's routine; works on g_app.
DWORD WINAPI workerThreadMain(LPVOID unused);
// One run on the worker thread, between the busy and the idle state.
void runHashJob(AppState* app);

// What the worker shares with the digest threads during a file run.
struct BlockHandoff {
    const uint8_t* buffer;
    uint32_t blockLength;
    std::atomic<bool> endOfInput;
    volatile LONG doneCount;
    HANDLE md5Wake;
    HANDLE crc32Wake;
    Md5Context* md5Context;
    uint32_t* crcValue;
};

DWORD WINAPI md5ThreadMain(LPVOID handoff);
DWORD WINAPI crc32ThreadMain(LPVOID handoff);

// Test seam: the read of one block. ReadFile unless a test replaces it.
using ReadBlockFunction = BOOL(WINAPI*)(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped);
extern ReadBlockFunction g_readBlock;

constexpr DWORD kReadBlockSize = 65536;
