// Job throughput benchmark of the program, run in-process under Windows or Wine.
//
//   sorvik_job_bench.exe [--repeat N] [--no-memory] [--no-ping] [--held] [--peer D:TOOL=MBPS]... [FILE]
//   sorvik_job_bench.exe --one-job FILE
//
// It creates the main dialog as the program does (with the command line and the module
// path redirected to a private temporary folder, so that no settings file of a real copy is
// read or written), then times real File page runs: from startHashJob to the end of the
// worker thread, while this thread pumps messages the way the program's loop does. On the
// same file, and the same 64 KiB blocks, it times each digest routine alone on one thread,
// the three one after another on one thread ("sequential"), and ReadFile alone. Every job's
// result texts are compared with those of the routines; a mismatch or a failed job ends
// the program with exit code 1.
//
// Further figures: the peak working set of a job over a 1 GiB and a 4 GiB sparse file, and
// the round trip of a message sent to the main dialog from another thread during a job.
//
// Each --peer gives the MB/s another tool reached on the same file for the digests D (all,
// sha1, md5 or crc32), measured by the caller: the report then sets the jobs beside the
// fastest peer of each. --held says that the caller holds the process to a few processors:
// then only the job with all three against the routines one after another has a target.
//
// FILE should sit in the page cache (the program reads it once more before timing). Without
// FILE a 1 GiB file of pseudo-random bytes is made in the temporary folder and removed
// afterwards. Figures are in MB/s with MB = 10^6 bytes. Lines starting with "@" carry the
// same figures as "key value" for scripts.
//
// With --one-job, FILE is read once, by one job with all three digests and nothing else, so
// that it may be a named pipe fed at a steady rate: the job's processor time, its hand-off
// statistics and its digests are printed, and the caller checks the digests. Exit code 1
// when the job did not end or gave no digest.
//
// The parts of the benchmark are listed in bench/job_bench.h.
#include "bench/job_bench.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace jobbench {

LARGE_INTEGER now() {
    LARGE_INTEGER value;
    QueryPerformanceCounter(&value);
    return value;
}

double secondsSince(const LARGE_INTEGER& start) {
    LARGE_INTEGER current, frequency;
    QueryPerformanceCounter(&current);
    QueryPerformanceFrequency(&frequency);
    return double(current.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

double megabytesPerSecond(uint64_t bytes, double seconds) { return seconds > 0 ? double(bytes) / 1e6 / seconds : 0; }

std::string narrow(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), int(text.size()), &result[0], size, nullptr, nullptr);
    return result;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = size_t(fraction * double(values.size()) + 0.999999);
    rank = std::max<size_t>(1, std::min(rank, values.size()));
    return values[rank - 1];
}

uint64_t fileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

HANDLE openForReading(const std::wstring& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

void removeFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

namespace {

constexpr uint64_t kDefaultFileSize = kGiB;

struct Options {
    int repeat = 3;
    bool memory = true;
    bool ping = true;
    bool oneJob = false;
    bool held = false;
    std::vector<std::pair<std::string, double>> peers;  // "digests:tool", MB/s
    std::wstring file;
};

// Writes size bytes of a xorshift stream to path. False when any write fails.
bool makePseudoRandomFile(const std::wstring& path, uint64_t size) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<uint64_t> chunk(kMiB / sizeof(uint64_t));
    uint64_t state = 0x9E3779B97F4A7C15ull;
    bool ok = true;
    for (uint64_t written = 0; ok && written < size;) {
        for (uint64_t& word : chunk) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        const DWORD want = DWORD(std::min<uint64_t>(kMiB, size - written));
        DWORD done = 0;
        ok = WriteFile(file, chunk.data(), want, &done, nullptr) && done == want;
        written += done;
    }
    CloseHandle(file);
    return ok;
}

int processorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return int(info.dwNumberOfProcessors);
}

int affinityCount() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int count = 0;
    for (; process; process &= process - 1) ++count;
    return count;
}

bool parseOptions(Options* options) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv) return false;
    bool ok = true;
    for (int i = 1; i < count; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--repeat" && i + 1 < count) {
            options->repeat = std::max(1, _wtoi(argv[++i]));
        } else if (argument == L"--no-memory") {
            options->memory = false;
        } else if (argument == L"--no-ping") {
            options->ping = false;
        } else if (argument == L"--one-job") {
            options->oneJob = true;
        } else if (argument == L"--held") {
            options->held = true;
        } else if (argument == L"--peer" && i + 1 < count) {
            const std::string peer = narrow(argv[++i]);
            const size_t equals = peer.find('=');
            if (equals == std::string::npos || peer.find(':') > equals) ok = false;
            else options->peers.emplace_back(peer.substr(0, equals), std::atof(peer.c_str() + equals + 1));
        } else if (!argument.empty() && argument[0] != L'-' && options->file.empty()) {
            options->file = argument;
        } else {
            ok = false;
        }
    }
    LocalFree(argv);
    return ok && !(options->oneJob && options->file.empty());
}

enum class Pass { Job, FileRoutines, InMemory, BareHandoff };

struct Measure {
    const char* key;
    const char* label;
    Pass pass;
    Selection selection;  // of a job or a pass over the file
    Routine routine;      // of a pass in memory
    double best = 0;        // seconds; 0 until a pass succeeded
    JobOutcome bestJob;     // the best job pass
};

// One row of the table; workerCpu is the worker thread's processor time of a job, or
// negative for the passes on this thread.
void printRow(const char* key, const char* label, uint64_t bytes, double seconds, double workerCpu) {
    if (seconds <= 0) {
        std::printf("  %-44s %9s\n", label, "failed");
        std::printf("@%s -\n", key);
        return;
    }
    const double rate = megabytesPerSecond(bytes, seconds);
    if (workerCpu >= 0)
        std::printf("  %-44s %9.1f %9.3f %11.3f\n", label, rate, seconds, workerCpu);
    else
        std::printf("  %-44s %9.1f %9.3f\n", label, rate, seconds);
    std::printf("@%s %.1f\n", key, rate);
}

// One pass of measure over path (or, in memory, over inMemory); the best seconds and the
// best job are kept in measure. False when a result was wrong.
bool runPass(Measure& measure, const std::wstring& path, const InMemoryData& inMemory, const DigestTexts& reference) {
    double seconds = -1.0;
    if (measure.pass == Pass::Job) {
        const JobOutcome job = runJob(path, measure.selection);
        if (!jobMatches(job, measure.selection, reference)) {
            std::printf("FAULT: %s gave SHA-1 '%s' MD5 '%s' CRC32 '%s'%s; status line '%s'\n", measure.label,
                        job.texts.sha1.c_str(), job.texts.md5.c_str(), job.texts.crc32.c_str(),
                        job.finished ? "" : " (did not end)", statusText().c_str());
            return false;
        }
        seconds = job.seconds;
        if (measure.best == 0 || seconds < measure.best) measure.bestJob = job;
    } else if (measure.pass == Pass::FileRoutines) {
        DigestTexts texts;
        seconds = timeRoutines(path, measure.selection, &texts);
    } else if (measure.pass == Pass::InMemory) {
        seconds = timeInMemory(inMemory, measure.routine);
    } else {
        DigestTexts texts;
        seconds = timeBareHandoff(path, measure.routine, &texts);
        if (seconds > 0 && texts.md5 + texts.crc32 != (measure.routine == Routine::Md5 ? reference.md5 : reference.crc32)) {
            std::printf("FAULT: the bare hand-off gave '%s'\n", (texts.md5 + texts.crc32).c_str());
            return false;
        }
    }
    if (seconds > 0 && (measure.best == 0 || seconds < measure.best)) measure.best = seconds;
    return true;
}

double bestOf(const Measure* measures, size_t count, const char* key) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(measures[i].key, key) == 0) return measures[i].best;
    return 0.0;
}

// Where a job's time goes: per block, beyond its slowest routine and the read one after the
// other (what the design allows, as the next block is read when all are done), and how each
// side of the hand-off waited, in the best pass of each job.
void printBlockCosts(const Measure* measures, size_t count, uint64_t size, const InMemoryData& inMemory,
                     const DigestTexts& reference) {
    auto best = [measures, count](const char* key) { return bestOf(measures, count, key); };
    const double blocks = double((size + readBlockSize - 1) / readBlockSize);
    const double memoryBlocks = double(inMemory.size / readBlockSize);
    const double readMicros = best("read_only") * 1e6 / blocks;
    std::printf("\nPer block of 64 KiB (best passes): ReadFile %.1f us", readMicros);
    const struct {
        const char* job;
        const char* routine;
        const char* name;
    } slowest[] = {{"job_all", "mem_md5", "md5Update"}, {"job_sha1", "mem_sha1", "SHA1::update"},
                   {"job_md5", "mem_md5", "md5Update"}, {"job_crc32", "mem_crc32", "crc32Update"}};
    for (const auto& row : slowest) std::printf(", %s %.1f us", row.name, best(row.routine) * 1e6 / memoryBlocks);
    std::printf("\n");
    for (const auto& row : slowest) {
        const double routineMicros = best(row.routine) * 1e6 / memoryBlocks;
        const double jobMicros = best(row.job) * 1e6 / blocks;
        const double ceiling = routineMicros + readMicros > 0 ? 65536.0 / (routineMicros + readMicros) : 0;
        std::printf("  %-10s %.1f us per block, %+.1f us beyond %s and the read (their ceiling %.1f MB/s)\n", row.job,
                    jobMicros, jobMicros - routineMicros - readMicros, row.name, ceiling);
        std::printf("@%s_block_us %.1f\n@%s_over_us %.1f\n@%s_ceiling %.1f\n", row.job, jobMicros, row.job,
                    jobMicros - routineMicros - readMicros, row.job, ceiling);
    }
    std::printf("\nProcessor time of the best job passes (whole process) and the hand-off's waits\n");
    for (size_t i = 0; i < count; ++i) {
        const Measure& measure = measures[i];
        if (measure.pass != Pass::Job || measure.best == 0) continue;
        printJobStatistics(measure.key, measure.label, measure.bestJob, measure.selection);
    }
    const double sequential = best("sequential");
    std::printf("  the routines themselves: sequential pass %.3f s on one thread\n", sequential);
    const double bare = best("bare_handoff"), one = best("alone_md5");
    const double bareCrc = best("bare_handoff_crc32"), oneCrc = best("alone_crc32");
    if (bare > 0 && one > 0 && bareCrc > 0 && oneCrc > 0)
        std::printf("  bare hand-off against the same work on one thread: %.2f with md5Update, %.2f with crc32Update\n",
                    one / bare, oneCrc / bareCrc);
    std::printf("  digests: SHA-1 %s  MD5 %s  CRC32 %s\n", reference.sha1.c_str(), reference.md5.c_str(),
                reference.crc32.c_str());
    std::printf("@sha1 %s\n@md5 %s\n@crc32 %s\n", reference.sha1.c_str(), reference.md5.c_str(), reference.crc32.c_str());
}

// The other tools' figures, then each ratio with its target ("ok" when met, "MISS" when not),
// from the best passes. A figure that is missing shows as "-".
void printRatios(const Measure* measures, size_t count, uint64_t size, uint64_t inMemorySize, const Options& options) {
    auto rate = [=](const char* key) {
        for (size_t i = 0; i < count; ++i)
            if (std::strcmp(measures[i].key, key) == 0 && measures[i].best > 0)
                return megabytesPerSecond(measures[i].pass == Pass::InMemory ? inMemorySize : size, measures[i].best);
        return 0.0;
    };
    static const char* const kDigests[] = {"all", "sha1", "md5", "crc32"};
    double fastestPeer[4] = {0, 0, 0, 0};
    if (!options.peers.empty()) std::printf("\nOther tools on the same file, MB/s\n");
    for (int d = 0; d < 4; ++d) {
        const std::string prefix = std::string(kDigests[d]) + ":";
        std::string line;
        for (const auto& peer : options.peers) {
            if (peer.first.compare(0, prefix.size(), prefix) != 0) continue;
            char cell[64];
            std::snprintf(cell, sizeof cell, "  %s %.1f", peer.first.c_str() + prefix.size(), peer.second);
            line += cell;
            fastestPeer[d] = std::max(fastestPeer[d], peer.second);
        }
        if (!line.empty()) std::printf("  %-6s%s\n", kDigests[d], line.c_str());
    }
    // The most a job can reach: its slowest routine and the read one after the other. Where
    // even the bare hand-off between two processors stays below 0.95 of the same work on one
    // thread, the host cannot hand a block over for less, and 0.95 of the probe counts.
    const double md5 = rate("mem_md5"), read = rate("read_only");
    const double ceiling = md5 > 0 && read > 0 ? 1.0 / (1.0 / md5 + 1.0 / read) : 0;
    const double probe = rate("alone_md5") > 0 ? rate("bare_handoff") / rate("alone_md5") : 0;
    const double ceilingTarget = probe > 0 && probe < 0.95 ? 0.95 * probe : 0.95;
    const bool x64 = sizeof(void*) == 8;
    const bool all = !options.held;
    const struct {
        const char* key;
        const char* label;
        double numerator, denominator, target;  // target 0: none
    } rows[] = {
        {"crc32_vs_plain", "crc32Update / plain byte loop, in memory", rate("mem_crc32"), rate("mem_crc32_plain"),
         all ? (x64 ? 3.0 : 2.0) : 0},
        {"all_vs_ceiling", "all three / ceiling (md5Update, then ReadFile)", rate("job_all"), ceiling,
         all ? ceilingTarget : 0},
        {"all_vs_tools", "all three / fastest other tool", rate("job_all"), fastestPeer[0], all ? 1.4 : 0},
        {"sha1_vs_alone", "SHA-1 only / SHA1::update alone", rate("job_sha1"), rate("alone_sha1"), all ? 0.9 : 0},
        {"md5_vs_alone", "MD5 only / md5Update alone", rate("job_md5"), rate("alone_md5"), all ? 0.9 : 0},
        {"crc32_vs_alone", "CRC32 only / crc32Update alone", rate("job_crc32"), rate("alone_crc32"), all ? 0.9 : 0},
        {"sha1_vs_tools", "SHA-1 only / fastest other tool", rate("job_sha1"), fastestPeer[1], 0},
        {"md5_vs_tools", "MD5 only / fastest other tool", rate("job_md5"), fastestPeer[2], 0},
        {"crc32_vs_tools", "CRC32 only / fastest other tool", rate("job_crc32"), fastestPeer[3], 0},
        {"all_vs_sequential", "all three / sequential", rate("job_all"), rate("sequential"), all ? 0 : 1.4},
    };
    std::printf("\n  %-50s %9s %7s\n", "ratio", "target", x64 ? "x64" : "x86");
    for (const auto& row : rows) {
        char target[16] = "", value[16] = "-";
        const char* verdict = "";
        if (row.target > 0) std::snprintf(target, sizeof target, ">= %.2f", row.target);
        if (row.numerator > 0 && row.denominator > 0) {
            const double ratio = row.numerator / row.denominator;
            std::snprintf(value, sizeof value, "%.2f", ratio);
            if (row.target > 0) verdict = ratio >= row.target ? " ok" : " MISS";
            std::printf("@ratio_%s %.3f\n", row.key, ratio);
        }
        std::printf("  %-50s %9s %7s%s\n", row.label, target, value, verdict);
    }
}

// The whole benchmark over path, of size bytes in the page cache. Returns the exit code.
int runBenchmark(const Options& options, const std::wstring& path, uint64_t size) {
    int exitCode = 0;
    // One pass to put the file into the page cache, which also gives the reference texts.
    DigestTexts reference;
    if (timeRoutines(path, kAllDigests, &reference) < 0) {
        std::fprintf(stderr, "job bench: reading %s failed\n", narrow(path).c_str());
        return 1;
    }

    // First, while the process holds nothing but the dialog: the peak below is the process's
    // own so far where the peak cannot be set back.
    if (options.memory && !measureSparsePeaks()) exitCode = 1;

    const Selection none = {false, false, false};
    Measure measures[] = {
        {"job_all", "File job, SHA-1 + MD5 + CRC32", Pass::Job, {true, true, true}, Routine::Sha1},
        {"job_sha1", "File job, SHA-1 only", Pass::Job, {true, false, false}, Routine::Sha1},
        {"job_md5", "File job, MD5 only", Pass::Job, {false, true, false}, Routine::Sha1},
        {"job_crc32", "File job, CRC32 only", Pass::Job, {false, false, true}, Routine::Sha1},
        {"alone_sha1", "alone, SHA1::update", Pass::FileRoutines, {true, false, false}, Routine::Sha1},
        {"alone_md5", "alone, md5Update", Pass::FileRoutines, {false, true, false}, Routine::Sha1},
        {"alone_crc32", "alone, crc32Update", Pass::FileRoutines, {false, false, true}, Routine::Sha1},
        {"sequential", "sequential, all three on one thread", Pass::FileRoutines, {true, true, true}, Routine::Sha1},
        {"read_only", "ReadFile alone (64 KiB blocks)", Pass::FileRoutines, none, Routine::Sha1},
        {"mem_sha1", "in memory, SHA1::update", Pass::InMemory, none, Routine::Sha1},
        {"mem_md5", "in memory, md5Update", Pass::InMemory, none, Routine::Md5},
        {"mem_crc32", "in memory, crc32Update", Pass::InMemory, none, Routine::Crc32},
        {"mem_crc32_plain", "in memory, CRC-32 plain byte loop", Pass::InMemory, none, Routine::PlainCrc32},
        {"bare_handoff", "bare hand-off: ReadFile, md5Update on a spinning thread", Pass::BareHandoff, none, Routine::Md5},
        {"bare_handoff_crc32", "bare hand-off: ReadFile, crc32Update on a spinning thread", Pass::BareHandoff, none,
         Routine::Crc32},
    };
    const size_t count = sizeof(measures) / sizeof(measures[0]);
    InMemoryData inMemory = readStart(path, size_t(64 * kMiB));

    // The passes of one measurement alternate with those of the others, so that a slow
    // moment of the machine does not fall on one figure alone.
    for (int round = 0; round < options.repeat; ++round) {
        for (Measure& measure : measures) {
            if (!runPass(measure, path, inMemory, reference)) exitCode = 1;
        }
    }

    std::printf("\nTarnwick Sorvik job benchmark, %s build\n", sizeof(void*) == 8 ? "x64" : "x86");
    std::printf("processors %d (%d in this process's affinity), file %llu bytes, best of %d, MB = 10^6 bytes\n",
                processorCount(), affinityCount(), (unsigned long long)size, options.repeat);
    std::printf("@processors %d\n@affinity %d\n@file_bytes %llu\n", processorCount(), affinityCount(),
                (unsigned long long)size);
    std::printf("  %-44s %9s %9s %11s\n", "", "MB/s", "seconds", "worker CPU");
    for (const Measure& measure : measures)
        printRow(measure.key, measure.label, measure.pass == Pass::InMemory ? uint64_t(inMemory.size) : size,
                 measure.best, measure.pass == Pass::Job ? measure.bestJob.workerCpuSeconds : -1.0);

    printBlockCosts(measures, count, size, inMemory, reference);
    printRatios(measures, count, size, inMemory.size, options);
    printHandoffCosts(size);
    if (options.ping && !measureResponsiveness(path, reference)) exitCode = 1;

    inMemory.release();
    return exitCode;
}

// One job with all three digests over path, read once (a named pipe, say). Returns the exit
// code: 1 when the job did not end or a digest is missing.
int runOneJob(const std::wstring& path) {
    const JobOutcome job = runJob(path, kAllDigests);
    std::printf("\nOne File job over %s, %s build\n", narrow(path).c_str(), sizeof(void*) == 8 ? "x64" : "x86");
    printJobStatistics("one_job", "File job, SHA-1 + MD5 + CRC32", job, kAllDigests);
    std::printf("  digests: SHA-1 %s  MD5 %s  CRC32 %s\n", job.texts.sha1.c_str(), job.texts.md5.c_str(),
                job.texts.crc32.c_str());
    std::printf("@one_job_seconds %.3f\n@one_job_blocks %u\n", job.seconds, job.handoff.blocks);
    std::printf("@sha1 %s\n@md5 %s\n@crc32 %s\n", job.texts.sha1.c_str(), job.texts.md5.c_str(), job.texts.crc32.c_str());
    const bool ok = job.finished && job.texts.sha1.size() == 40 && job.texts.md5.size() == 32 && job.texts.crc32.size() == 8;
    if (!ok) std::printf("FAULT: the job %s; status line '%s'\n", job.finished ? "gave no digests" : "did not end",
                         statusText().c_str());
    return ok ? 0 : 1;
}

}  // namespace

}  // namespace jobbench

int main() {
    using namespace jobbench;
    Options options;
    if (!parseOptions(&options)) {
        std::fprintf(stderr, "usage: sorvik_job_bench.exe [--repeat N] [--no-memory] [--no-ping] [--held]\n"
                             "                            [--peer DIGESTS:TOOL=MBPS]... [FILE]\n"
                             "       sorvik_job_bench.exe --one-job FILE\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (!setUpSeams()) {
        std::fprintf(stderr, "job bench: no temporary folder\n");
        return 1;
    }

    std::wstring path = options.file;
    if (path.empty()) {
        path = g_benchFolder + L"\\random-1g.bin";
        std::printf("making a %llu-byte file in the temporary folder...\n", (unsigned long long)kDefaultFileSize);
        if (!makePseudoRandomFile(path, kDefaultFileSize)) {
            std::fprintf(stderr, "job bench: cannot write %s\n", narrow(path).c_str());
            removeFolder(g_benchFolder);
            return 1;
        }
    }
    // A pipe's size reads as 0; the single job does not need one.
    const uint64_t size = options.oneJob ? 0 : fileSize(path);
    if (size == 0 && !options.oneJob) {
        std::fprintf(stderr, "job bench: cannot read %s or it is empty\n", narrow(path).c_str());
        removeFolder(g_benchFolder);
        return 1;
    }

    if (!openMainDialog()) {
        std::fprintf(stderr, "job bench: the main dialog cannot be created\n");
        removeFolder(g_benchFolder);
        return 1;
    }
    const int exitCode = options.oneJob ? runOneJob(path) : runBenchmark(options, path, size);
    closeMainDialog();
    removeFolder(g_benchFolder);
    std::printf("@exit %d\n", exitCode);
    return exitCode;
}
