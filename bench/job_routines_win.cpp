// The job benchmark's passes of the digest routines alone, on this thread: over the file in
// the job's 64 KiB blocks (reads included), and over blocks in memory (no reads).
#include "bench/job_bench.h"

#include <algorithm>

#include "digest/crc32.h"
#include "engine/digest_threads.h"

namespace jobbench {

RoutineStates::RoutineStates() : crc(kCrc32Start) {
    sha1.reset();
    md5Init(md5);
}

double timeRoutines(const std::wstring& path, Selection selection, DigestTexts* texts) {
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) return -1.0;
    // The job's own kind of buffer: the read's speed depends on its alignment.
    const ReadBuffer readBuffer = allocateReadBuffer();
    uint8_t* const buffer = readBuffer.bytes;
    if (!buffer) {
        CloseHandle(file);
        return -1.0;
    }
    RoutineStates states;
    SHA1& sha1 = states.sha1;
    Md5Context& md5 = states.md5;
    uint32_t& crc = states.crc;

    const LARGE_INTEGER start = now();
    DWORD read = 0;
    bool failed = false;
    for (;;) {
        if (!ReadFile(file, buffer, readBlockSize, &read, nullptr)) {
            failed = true;
            break;
        }
        if (read == 0) break;
        if (selection.sha1) sha1.update(buffer, read);
        if (selection.md5) md5Update(md5, buffer, read);
        if (selection.crc32) crc32Update(crc, buffer, read);
    }
    char sha1Text[41] = "";
    char md5Text[33] = "";
    char crcText[9] = "";
    if (selection.sha1 && !sha1ResultText(sha1, sha1Text, true)) failed = true;
    if (selection.md5) md5Finish(md5, md5Text, true);
    if (selection.crc32) crc32Finish(crc, crcText, true);
    const double seconds = secondsSince(start);
    CloseHandle(file);
    if (failed) return -1.0;
    if (texts) {
        if (selection.sha1) texts->sha1 = sha1Text;
        if (selection.md5) texts->md5 = md5Text;
        if (selection.crc32) texts->crc32 = crcText;
    }
    return seconds;
}

void InMemoryData::release() {
    if (bytes) VirtualFree(bytes, 0, MEM_RELEASE);
    bytes = nullptr;
    size = 0;
}

InMemoryData readStart(const std::wstring& path, size_t size) {
    InMemoryData data;
    data.bytes = static_cast<uint8_t*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!data.bytes) return data;
    HANDLE file = openForReading(path);
    size_t filled = 0;
    if (file != INVALID_HANDLE_VALUE) {
        DWORD read = 0;
        while (filled < size && ReadFile(file, data.bytes + filled, DWORD(std::min<size_t>(kMiB, size - filled)), &read, nullptr) &&
               read > 0)
            filled += read;
        CloseHandle(file);
    }
    data.size = filled / readBlockSize * readBlockSize;
    return data;
}

double timeInMemory(const InMemoryData& data, Routine routine) {
    RoutineStates states;
    SHA1& sha1 = states.sha1;
    Md5Context& md5 = states.md5;
    uint32_t& crc = states.crc;
    const LARGE_INTEGER start = now();
    for (size_t offset = 0; offset + readBlockSize <= data.size; offset += readBlockSize) {
        const uint8_t* block = data.bytes + offset;
        switch (routine) {
        case Routine::Sha1: sha1.update(block, readBlockSize); break;
        case Routine::Md5: md5Update(md5, block, readBlockSize); break;
        case Routine::Crc32: crc32Update(crc, block, readBlockSize); break;
        case Routine::PlainCrc32: crc32UpdatePlain(crc, block, readBlockSize); break;
        }
    }
    const double seconds = secondsSince(start);
    char text[41];
    // Keeps the results alive, so that no pass is optimised away.
    sha1ResultText(sha1, text, false);
    md5Finish(md5, text, false);
    static volatile uint32_t sink;
    sink = crc ^ uint32_t(text[0]);
    return seconds;
}

}  // namespace jobbench
