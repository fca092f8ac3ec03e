// Starting a run and what follows its end: one run per press, the follow-up save kept apart
// from the next run, a worker that cannot start, the command-line follow-ups, and the real
// program run from a command line.
#include "engine_test_support.h"

namespace {

using namespace engine_test;

using JobLaunch = EngineTest;

TEST_F(JobLaunch, SecondCalculateBeforeTheWorkersFirstStepStartsNoSecondRun) {
    const std::wstring path = dir.file(L"twice.bin");
    writeFileBytes(path, randomBytes(300000, 1));
    setPath(path);
    chooseDigests(kAllDigests);
    calculate();
    calculate();   // before any message was pumped: the worker may not have run a step yet
    EXPECT_TRUE(g_app.stopRequested) << "the second press is a Stop";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(g_workerThreadsStarted.load(), 1);
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(fileResult(a), L"") << "the stopped run showed results";
    // The next press is an ordinary run again.
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(g_workerThreadsStarted.load(), 2);
    EXPECT_NE(fileResult(HashAlgorithm::Sha1), L"");
}

// The checksum write seam of the follow-up save: waits at the gate of the read script, and
// notes a write made after a second run had started.
std::atomic<bool> g_writeAfterNextRun{false};
BOOL WINAPI heldWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    SetEvent(g_readScript.reached);
    WaitForSingleObject(g_readScript.open, 30000);
    if (g_workerThreadsStarted > 1) g_writeAfterNextRun = true;
    return WriteFile(file, buffer, size, written, overlapped);
}

// The button reads "计算" again while the worker still switches the page and saves: a press
// then starts no run beside the save, but is not lost either; the next run follows the save.
TEST_F(JobLaunch, CalculateDuringTheFollowUpSaveStartsTheNextRunAfterIt) {
    const std::wstring path = dir.file(L"saved.bin");
    writeFileBytes(path, "abc");
    setPath(path);
    chooseDigests(kAllDigests);
    g_app.autoCalculate = true;   // a command-line run: the next one is an ordinary run, no save
    g_app.saveAfterJob = true;
    g_writeChecksumFile = heldWrite;
    g_writeAfterNextRun = false;
    calculate();
    ASSERT_TRUE(waitUntilHeld());
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_TRUE(g_app.workerActive);
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
    calculate();
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_FALSE(g_app.stopRequested);
    pumpFor(100);
    EXPECT_EQ(g_workerThreadsStarted.load(), 1) << "a run started beside the save";
    writeFileBytes(path, "abcd");   // what the next run hashes
    release();
    ASSERT_TRUE(pumpUntil([] { return g_workerThreadsStarted == 2; })) << "the press during the save was lost";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(g_writeAfterNextRun) << "the next run overlapped the save";
    EXPECT_EQ(readFileBytes(dir.file(L"saved.sha")).substr(0, 40), "a9993e364706816aba3e25717850c26c9cd0d89d");
    const Reference next = referenceDigests("abcd", menuChecked(IDM_UPPERCASE));
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(fileResult(a)), next.text[algorithmIndex(a)]);
    EXPECT_FALSE(g_app.calculatePending);
    // One press, one run: nothing else is pending.
    pumpFor(100);
    EXPECT_EQ(g_workerThreadsStarted.load(), 2);
}

HANDLE WINAPI failingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(JobLaunch, WorkerThatCannotStartShowsTheBoxAndLeavesNoRun) {
    selectTab(1);
    setText(L"abc");
    chooseDigests(kAllDigests);
    g_createWorkerThread = failingCreateThread;
    {
        BoxAnswerer answerer(IDOK);
        calculate();   // the box is modal: it returns once the answerer has closed it
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.text(), L"无法创建线程 :(");
    }
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_FALSE(g_app.workerActive);
    EXPECT_EQ(g_app.workerThread, nullptr);
    g_createWorkerThread = countingCreateThread;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(textResult(HashAlgorithm::Crc32), menuChecked(IDM_UPPERCASE) ? L"352441C2" : L"352441c2");
}

TEST_F(JobLaunch, AfterAnAutomaticRunTheCheckBoxesCountAgain) {
    const std::wstring path = dir.file(L"auto.bin");
    writeFileBytes(path, "abc");
    setPath(path);
    chooseDigests(kAllDigests);
    g_app.autoCalculate = true;
    g_app.cmdLineDigests = true;
    g_app.cmdLineMd5 = 1;
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(fileResult(HashAlgorithm::Sha1), L"");
    EXPECT_FALSE(g_app.autoCalculate);
    EXPECT_FALSE(g_app.cmdLineDigests);
    EXPECT_FALSE(g_app.saveAfterJob);
    ASSERT_TRUE(runToEnd());
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_NE(fileResult(a), L"");
}

TEST_F(JobLaunch, ExitAfterJobClosesTheWindowAlsoAfterAFailedRun) {
    setPath(dir.file(L"missing.bin"));
    chooseDigests(kAllDigests);
    g_app.autoCalculate = true;
    g_app.saveAfterJob = true;
    g_app.exitAfterJob = true;
    calculate();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(dialog); })) << "the window stayed open";
    EXPECT_TRUE(waitForJobEnd());
    EXPECT_FALSE(fileExists(dir.file(L"missing.sha")));
    EXPECT_TRUE(g_app.exitAfterJob) << "nothing is cleared on the exit path";
}

TEST_F(JobLaunch, ReadErrorStillRunsTheFollowUps) {
    const std::wstring path = dir.file(L"unreadable.bin");
    writeFileBytes(path, randomBytes(200000, 3));
    setPath(path);
    chooseDigests(kAllDigests);
    g_readScript.failAtRead = 1;
    g_readBlock = scriptedRead;
    g_app.autoCalculate = true;
    g_app.saveAfterJob = true;
    g_app.exitAfterJob = true;
    calculate();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(waitForJobEnd());
    EXPECT_FALSE(fileExists(dir.file(L"unreadable.sha"))) << "a failed read was saved as a result";
}

TEST(JobProgram, CommandLineCalculatesSavesAndExits) {
    TempDir dir;
    const std::wstring program = dir.file(L"sorvik.exe");
    ASSERT_TRUE(CopyFileW(programPath().c_str(), program.c_str(), FALSE)) << "sorvik.exe is not beside the tests";
    const std::string bytes = randomBytes(200000, 12);
    const std::wstring input = dir.file(L"batch input.bin");
    writeFileBytes(input, bytes);
    ASSERT_EQ(runProcess(L"\"" + program + L"\" -[sc]sx \"" + input + L"\"", 60000, dir.path()), 0);
    const Reference lower = referenceDigests(bytes, false);
    const Reference upper = referenceDigests(bytes, true);
    const std::string sha = readFileBytes(dir.file(L"batch input.sha"));
    const std::string sfv = readFileBytes(dir.file(L"batch input.sfv"));
    EXPECT_TRUE(sha.find(lower.text[0]) != std::string::npos || sha.find(upper.text[0]) != std::string::npos) << sha;
    EXPECT_TRUE(sfv.find(lower.text[2]) != std::string::npos || sfv.find(upper.text[2]) != std::string::npos) << sfv;
    EXPECT_FALSE(fileExists(dir.file(L"batch input.md5"))) << "MD5 was not chosen";
}

}  // namespace
