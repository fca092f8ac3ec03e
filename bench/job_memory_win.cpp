// The job benchmark's memory figures: the peak working set of a job with all three digests
// over a 1 GiB and a 4 GiB sparse file, beside the working set before it.
#include "bench/job_bench.h"

#include <psapi.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>

namespace jobbench {

namespace {

using ProcessMemoryFunction = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);

PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    // Looked up by name: kernel32 has it from Windows 7 on, psapi.dll before.
    static ProcessMemoryFunction query = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        auto function = reinterpret_cast<ProcessMemoryFunction>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "K32GetProcessMemoryInfo")));
        if (!function) {
            HMODULE psapi = LoadLibraryW(L"psapi.dll");
            if (psapi)
                function = reinterpret_cast<ProcessMemoryFunction>(
                    reinterpret_cast<void*>(GetProcAddress(psapi, "GetProcessMemoryInfo")));
        }
        return function;
    }();
    if (query) query(GetCurrentProcess(), &counters, sizeof(counters));
    return counters;
}

// Under Wine the peak working set is Linux's peak resident size, which writing "5" to
// /proc/self/clear_refs sets back to the current size; that makes the peak one of the
// job alone. On Windows the file does not exist and the peak is the process's so far.
bool resetPeakWorkingSet() {
    HANDLE file = CreateFileW(L"Z:\\proc\\self\\clear_refs", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const BOOL ok = WriteFile(file, "5", 1, &done, nullptr);
    CloseHandle(file);
    return ok && done == 1;
}

bool writeAt(HANDLE file, uint64_t offset, const char* bytes) {
    LARGE_INTEGER position;
    position.QuadPart = LONGLONG(offset);
    DWORD done = 0;
    const DWORD length = DWORD(strlen(bytes));
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && WriteFile(file, bytes, length, &done, nullptr) &&
           done == length;
}

// A file of size bytes that takes (almost) no disk space: zeros with a few marker texts, one
// of them past 4 GiB when the file reaches that far, so that a 32-bit offset would show.
bool makeSparseFile(const std::wstring& path, uint64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD unused = 0;
    // Not every file system knows sparse files; extending the file is sparse on Linux anyway.
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    ok = ok && writeAt(file, 0, "sorvik sparse start");
    ok = ok && writeAt(file, size / 2 + 3, "middle");
    if (size > 4 * kGiB + 100) ok = ok && writeAt(file, 4 * kGiB + 17, "past four GiB");
    ok = ok && writeAt(file, size - 4, "end!");
    CloseHandle(file);
    return ok;
}

}  // namespace

bool measureSparsePeaks() {
    bool ok = true;
    std::printf("\nPeak working set of a job (all three digests) over a sparse file\n");
    struct SparseCase {
        const char* key;
        const wchar_t* name;
        uint64_t size;
    } cases[] = {{"1g", L"sparse-1g.bin", kGiB}, {"4g", L"sparse-4g.bin", 4 * kGiB + 65536 + 1234}};
    for (const SparseCase& sparse : cases) {
        const std::wstring sparsePath = g_benchFolder + L"\\" + sparse.name;
        if (!makeSparseFile(sparsePath, sparse.size)) {
            std::printf("FAULT: cannot make the sparse file %s\n", narrow(sparsePath).c_str());
            ok = false;
            continue;
        }
        DigestTexts expected;
        const double sequentialSeconds = timeRoutines(sparsePath, kAllDigests, &expected);
        const bool reset = resetPeakWorkingSet();
        const PROCESS_MEMORY_COUNTERS before = memoryCounters();
        const JobOutcome job = runJob(sparsePath, kAllDigests);
        const PROCESS_MEMORY_COUNTERS after = memoryCounters();
        DeleteFileW(sparsePath.c_str());
        if (sequentialSeconds < 0 || !jobMatches(job, kAllDigests, expected)) {
            std::printf("FAULT: the job over %llu sparse bytes gave SHA-1 '%s' MD5 '%s' CRC32 '%s', expected %s %s %s\n",
                        (unsigned long long)sparse.size, job.texts.sha1.c_str(), job.texts.md5.c_str(),
                        job.texts.crc32.c_str(), expected.sha1.c_str(), expected.md5.c_str(), expected.crc32.c_str());
            ok = false;
            continue;
        }
        const double peakMiB = double(after.PeakWorkingSetSize) / double(kMiB);
        const double growthMiB = (double(after.PeakWorkingSetSize) - double(before.WorkingSetSize)) / double(kMiB);
        std::printf("  %llu bytes: peak %.1f MiB (%s), %+.2f MiB over the working set before the job; "
                    "job %.1f MB/s, sequential %.1f MB/s\n",
                    (unsigned long long)sparse.size, peakMiB,
                    reset ? "peak reset before the job" : "peak of the process so far", growthMiB,
                    megabytesPerSecond(sparse.size, job.seconds), megabytesPerSecond(sparse.size, sequentialSeconds));
        std::printf("@peak_%s_mib %.1f\n@growth_%s_mib %.2f\n", sparse.key, peakMiB, sparse.key, growthMiB);
    }
    return ok;
}

}  // namespace jobbench
