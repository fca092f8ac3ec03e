// What the parts of the job benchmark (sorvik_job_bench.exe, bench/job_*_win.cpp) share: the
// digest selection and texts, the clock, the files, and each part's entry points. Each part
// measures one thing:
//   job_routines_win.cpp  the digest routines alone, over the file and over blocks in memory
//   job_handoff_win.cpp   the bare hand-off probe and the cost of one event hand-off
//   job_runs_win.cpp      the program's main dialog, its File jobs and their statistics
//   job_memory_win.cpp    the peak working set of a job
//   job_messages_win.cpp  the round trip of a message to the window, idle and during a job
//   job_bench_win.cpp     main: the options, the table of passes and the report
#pragma once

#include "app/app_state.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "digest/md5.h"
#include "digest/sha1.h"
#include "engine/engine.h"
#include "engine/job_statistics.h"

namespace jobbench {

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;

// The digests a job or a routine pass computes, in the order SHA-1, MD5, CRC32.
struct Selection {
    bool sha1;
    bool md5;
    bool crc32;
};
constexpr Selection kAllDigests = {true, true, true};

// Upper-case digest texts of one pass over a file; a digest not computed stays empty.
struct DigestTexts {
    std::string sha1;
    std::string md5;
    std::string crc32;
};

// ---------------------------------------------------------------------------------------
// The clock, texts, files and the machine (job_bench_win.cpp)

LARGE_INTEGER now();
double secondsSince(const LARGE_INTEGER& start);
double megabytesPerSecond(uint64_t bytes, double seconds);
// UTF-8 of a UTF-16 text.
std::string narrow(const std::wstring& text);
std::string upper(std::string text);
// Sorted copy's value at fraction (0.5 the median, 1.0 the largest); 0 for no values.
double percentile(std::vector<double> values, double fraction);
// The size of the file at path, 0 when it cannot be taken.
uint64_t fileSize(const std::wstring& path);
// Opens path for reading as the job does, or gives INVALID_HANDLE_VALUE.
HANDLE openForReading(const std::wstring& path);
// Deletes every file in folder, then the folder (one level; the benchmark makes no more).
void removeFolder(const std::wstring& folder);

// ---------------------------------------------------------------------------------------
// The routines alone (job_routines_win.cpp)

enum class Routine { Sha1, Md5, Crc32, PlainCrc32 };

// The three digest states, prepared as a job prepares them.
struct RoutineStates {
    SHA1 sha1;
    Md5Context md5;
    uint32_t crc;
    RoutineStates();
};

// Reads path in blocks of readBlockSize and hands each block to the digests of selection
// one after another, on this thread. Returns the seconds of the whole pass (reads
// included, as in a job) or a negative value when the file cannot be read; texts receives
// the upper-case results.
double timeRoutines(const std::wstring& path, Selection selection, DigestTexts* texts);

// Pages of their own, so that releasing them takes them out of the working set measured later.
struct InMemoryData {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    void release();
};

// The first bytes of path, up to size (whole blocks), for the passes in memory.
InMemoryData readStart(const std::wstring& path, size_t size);
// Seconds of one pass of routine over data in blocks of readBlockSize.
double timeInMemory(const InMemoryData& data, Routine routine);

// ---------------------------------------------------------------------------------------
// The hand-off without the job (job_handoff_win.cpp)

// Seconds of a pass over path where this thread reads each block and hands it to a thread
// that only runs routine (md5Update or crc32Update) on it, both waiting by spinning with the
// pause hint alone: the least that handing a block between two processors costs on this
// host. Negative when the file cannot be read; texts receives the upper-case digest.
double timeBareHandoff(const std::wstring& path, Routine routine, DigestTexts* texts);
// Microseconds of each of count block hand-offs without a block: SetEvent to a waiting
// thread, then a spin on the counter until that thread has incremented it.
std::vector<double> measureEventHandoffs(int count);

// ---------------------------------------------------------------------------------------
// The main dialog and its File jobs (job_runs_win.cpp)

// The folder that stands in for the executable's folder; see setUpSeams.
extern std::wstring g_benchFolder;

// Makes the private folder and points the command line and the module path of the program
// at it, so that no settings file of a real copy is read or written. False without one.
bool setUpSeams();
bool openMainDialog();
void closeMainDialog();
// Dispatches everything queued, as the program's loop does.
void pumpPending();
// The File page's status line, as UTF-8.
std::string statusText();

struct JobOutcome {
    bool finished = false;   // the worker ended within the time-out
    double seconds = 0;
    double workerCpuSeconds = -1;   // processor time of the worker thread, -1 when unknown
    double userSeconds = -1;        // processor time of the whole process during the job
    double systemSeconds = -1;
    HandoffStatistics handoff = {};  // the hand-off's figures of this job (digest threads only)
    DigestTexts texts;       // what the result fields show afterwards, upper case
};

// Runs one File page job over path with selection and waits for the end of its worker
// thread, pumping messages meanwhile. The clock runs from startHashJob to the moment the
// worker thread has ended.
JobOutcome runJob(const std::wstring& path, Selection selection);
// True when the job's fields show exactly the reference texts of the selected digests and
// nothing in the others.
bool jobMatches(const JobOutcome& job, Selection selection, const DigestTexts& reference);
// The processor time of a job and, when it had digest threads, how each side of the
// hand-off waited, also per block; key prefixes the "@" lines.
void printJobStatistics(const char* key, const char* label, const JobOutcome& job, Selection selection);

// ---------------------------------------------------------------------------------------
// Memory (job_memory_win.cpp)

// Prints the peak working set of a job over a 1 GiB and a 4 GiB sparse file; run first,
// while the process holds nothing but the dialog. Returns false after a wrong result.
bool measureSparsePeaks();

// ---------------------------------------------------------------------------------------
// Messages (job_messages_win.cpp)

// Prints what one block's hand-off and one progress step cost beside the hashing itself,
// for a file of size bytes.
void printHandoffCosts(uint64_t size);
// Prints the round trips of messages sent to the main dialog during a job over path with
// all three digests. Returns false when that job's results differ from reference.
bool measureResponsiveness(const std::wstring& path, const DigestTexts& reference);

}  // namespace jobbench
