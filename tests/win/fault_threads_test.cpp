// Load on the job's threads: hundreds of start/stop cycles, every user action during a run,
// and the real program closed during a run or ending a -x run while the user types.
#include "fault_support.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "shell_test_support.h"

namespace {

using namespace faults;

constexpr uint64_t kMiB = 1ull << 20;

using ThreadLoad = FaultTest;

TEST_F(ThreadLoad, FiveHundredStartStopCyclesLeaveNoResultHandleOrThread) {
    const std::wstring path = dir.file(L"large.bin");
    ASSERT_TRUE(makeSparseFile(path, 1024 * kMiB, {{0, "x"}}));
    setPath(path);
    chooseDigests(kAllDigests);
    setStatus(&g_app, 0, L"before the cycles", 0, false);
    // One cycle first, so that what the first run creates for good is counted before.
    calculate();
    calculate();
    ASSERT_TRUE(waitForJobEnd());
    pumpFor(100);
    const DWORD handlesBefore = handleCount();
    const int threadsBefore = threadCount();
    ASSERT_GT(handlesBefore, 0u) << "the process's handles cannot be counted";
    ASSERT_GE(threadsBefore, 0) << "the process's threads cannot be counted";

    constexpr int kCycles = 500;
    int withResults = 0, withMessage = 0, hung = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        calculate();
        calculate();   // Stop
        if (!waitForJobEnd(20000)) {
            ++hung;
            break;
        }
        for (HashAlgorithm a : kAllHashAlgorithms)
            if (!fileResult(a).empty()) ++withResults;
        // A stopped run shows the ready text: no message of its own, nor one from before.
        if (fileStatus() != expected::kReadyText) ++withMessage;
    }
    // Digest threads end a moment after their last count.
    pumpUntil([&] { return threadCount() <= threadsBefore; }, 5000);
    pumpUntil([&] { return handleCount() <= handlesBefore + 4; }, 5000);
    const DWORD handlesAfter = handleCount();
    const int threadsAfter = threadCount();
    std::printf("[ faults ] %d start/stop cycles: handles %lu -> %lu, threads %d -> %d, runs started %d\n", kCycles,
                static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handlesAfter), threadsBefore,
                threadsAfter, g_workerThreadsStarted.load());
    RecordProperty("handlesBefore", static_cast<int>(handlesBefore));
    RecordProperty("handlesAfter", static_cast<int>(handlesAfter));
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(withResults, 0) << "a stopped run showed results";
    EXPECT_EQ(withMessage, 0) << "a stopped run showed a message, or kept the one from before";
    EXPECT_EQ(g_workerThreadsStarted.load(), kCycles + 1) << "a cycle started more or fewer than one run";
    EXPECT_LE(handlesAfter, handlesBefore + 4) << "handles leak";
    EXPECT_LE(threadsAfter, threadsBefore) << "threads are left running";
    EXPECT_FALSE(IsWindowVisible(g_app.progressBar));
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
}

// Counts the reads and passes them on.
BOOL WINAPI countedRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    ++g_readScript.reads;
    return ReadFile(file, buffer, size, read, overlapped);
}

// A Stop at any point of the block hand-off ends the run: posted at once, so that it comes
// with the worker's first messages, or pressed after a few blocks, when the worker and the
// digest threads may each be spinning or sleeping; with every selection that starts digest
// threads, on all processors and held to one, where the worker hashes alone, and to two.
TEST_F(ThreadLoad, StopAtAnyPointOfTheHandOffEndsTheRun) {
    const std::wstring path = dir.file(L"endless.bin");
    ASSERT_TRUE(makeSparseFile(path, 1024 * kMiB, {{0, "x"}}));
    setPath(path);
    g_engineSeams.readBlock = countedRead;
    HeldProcessors processors;
    ASSERT_TRUE(processors.known());
    const DWORD_PTR all = 0;
    constexpr int kCyclesEach = 60;
    using A = HashAlgorithm;
    const int selections[] = {kAllDigests,
                              digests({A::Md5}),
                              digests({A::Crc32}),
                              digests({A::Md5, A::Crc32}),
                              digests({A::Sha1, A::Md5}),
                              digests({A::Sha1, A::Crc32})};
    const size_t kSelections = std::size(selections);
    int cycles = 0, hung = 0, withResults = 0;
    for (DWORD_PTR mask : {all, processors.masks[0], processors.masks[1]}) {
        if (mask != all && !HeldProcessors::hold(mask)) continue;
        for (int cycle = 0; cycle < kCyclesEach && hung == 0; ++cycle, ++cycles) {
            chooseDigests(selections[cycle % kSelections]);
            const int stopAfter = cycle % 5;   // reads before the Stop; 0: posted at once
            g_readScript.reads = 0;
            calculate();
            if (stopAfter == 0) {
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CALCULATE, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_CALCULATE)));
            } else {
                pumpUntil([&] { return g_readScript.reads >= stopAfter; }, 5000);
                ASSERT_TRUE(g_app.jobRunning) << "the run ended by itself";
                calculate();   // Stop
            }
            if (!waitForJobEnd(20000)) {
                ADD_FAILURE() << "the run stopped after " << g_readScript.reads.load() << " reads did not end, cycle "
                              << cycle << ", processors " << mask << ", selection " << selections[cycle % kSelections];
                ++hung;
            }
            for (HashAlgorithm a : kAllHashAlgorithms)
                if (!fileResult(a).empty()) ++withResults;
        }
    }
    std::printf("[ faults ] %d runs stopped at any point of the hand-off, %d did not end\n", cycles, hung);
    EXPECT_EQ(withResults, 0) << "a stopped run showed results";
    EXPECT_EQ(g_workerThreadsStarted.load(), cycles) << "a Stop started a run";
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
}

// Slows every read a little, so that a run lasts long enough for the user's actions, and
// holds the last read until release(), so that every action is handled while the run lasts.
BOOL WINAPI slowHeldRead(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_readScript.reads++ >= g_readScript.holdAtRead) {
        SetEvent(g_readScript.reached);
        WaitForSingleObject(g_readScript.open, 30000);
    } else {
        Sleep(2);
    }
    return ReadFile(file, buffer, size, read, overlapped);
}

TEST_F(ThreadLoad, EveryUserActionDuringARunLeavesItsResultsRight) {
    const std::string bytes = randomBytes(16 * kMiB + 5, 77);
    const std::wstring path = dir.file(L"storm.bin");
    writeFileBytes(path, bytes);
    const std::wstring other = dir.file(L"dropped.bin");
    writeFileBytes(other, "dropped");
    setPath(path);
    chooseDigests(kAllDigests);
    g_readScript.holdAtRead = static_cast<int>(bytes.size() / readBlockSize) + 1;   // the read that finds the end
    g_engineSeams.readBlock = slowHeldRead;

    const DWORD handlesBefore = handleCount();
    ASSERT_GT(handlesBefore, 0u) << "the process's handles cannot be counted";
    const int threadsBefore = threadCount();
    ASSERT_GE(threadsBefore, 0) << "the process's threads cannot be counted";
    g_engineSeams.createDigestThread = countingDigestThread;
    g_digestThreadsStarted = 0;
    calculate();
    int rounds = 0, roundsHeld = 0, peakThreads = 0;
    while (roundsHeld < 3) {
        ++rounds;
        if (WaitForSingleObject(g_readScript.reached, 0) == WAIT_OBJECT_0) ++roundsHeld;
        peakThreads = std::max(peakThreads, threadCount());
        selectTab(rounds % 2);
        PostMessageW(g_app.filePathEdit, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(g_app.filePathEdit, WM_KEYUP, VK_ESCAPE, 0);
        SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(shelltest::makeDrop({other})), 0);
        clickButton(dialog, IDC_COPY);
        clickButton(dialog, IDC_SAVE);
        clickMenu(IDM_UPPERCASE);
        pumpFor(5);
        ASSERT_TRUE(g_app.jobRunning) << "the run ended while held";
    }
    pumpFor(50);
    release();
    ASSERT_TRUE(waitForJobEnd());
    pumpUntil([&] { return handleCount() <= handlesBefore + 4; }, 5000);
    std::printf("[ faults ] %d rounds of tab, Escape, drop, Copy, Save and case during one run; threads %d, %d at "
                "the peak with %d digest threads started; handles %lu -> %lu\n",
                rounds, threadsBefore, peakThreads, g_digestThreadsStarted.load(),
                static_cast<unsigned long>(handlesBefore), static_cast<unsigned long>(handleCount()));
    // The counter sees the worker and every digest thread the run started (all of them last
    // until the held read is let go), so a leak would show.
    EXPECT_GE(peakThreads, threadsBefore + 1 + g_digestThreadsStarted.load());
    EXPECT_LE(handleCount(), handlesBefore + 4) << "handles leak";
    EXPECT_GT(rounds, 3) << "the run ended before the actions could meet it";
    EXPECT_EQ(g_workerThreadsStarted.load(), 1);
    EXPECT_EQ(windowText(g_app.filePathEdit), path) << "a drop or Escape changed the input during the run";
    EXPECT_EQ(g_app.currentPage, 0);
    expectFileResults(bytes);
    EXPECT_EQ(fileStatus(), L"完成！");
    // Every Save met the emptied result fields of the run: nothing was written.
    for (const wchar_t* extension : {L".sha", L".md5", L".sfv"})
        EXPECT_FALSE(fileExists(dir.file(std::wstring(L"storm") + extension))) << "Save wrote during the run";
}

// The real program, copied into a folder of its own, hashing a large file from its command line.
class ProgramUnderLoad : public ::testing::Test {
protected:
    TempDir folder_;
};

TEST_F(ProgramUnderLoad, ClosingDuringARunWithYesEndsTheProcessAtOnce) {
    const std::wstring path = folder_.file(L"large.bin");
    ASSERT_TRUE(makeSparseFile(path, 4096 * kMiB, {{4096 * kMiB - 1, "x"}}));
    shelltest::RunningProgram program(folder_);
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"-c \"" + path + L"\""));
    HWND window = program.waitForWindow();
    ASSERT_NE(window, nullptr);
    HWND calculateButton = shelltest::findDescendant(window, IDC_CALCULATE);
    ASSERT_TRUE(pumpUntil([&] { return shelltest::remoteText(calculateButton) == L"停止"; }))
        << "the run did not start";
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    const DWORD start = GetTickCount();
    int exitCode = -1;
    {
        BoxAnswerer answerer(IDYES, owner);
        PostMessageW(window, WM_CLOSE, 0, 0);
        exitCode = program.waitForExit(15000);
        EXPECT_TRUE(answerer.answered()) << "no question was asked";
        EXPECT_EQ(answerer.text(), L"正在计算哈希值，您真的想退出(不推荐)？");
    }
    const DWORD elapsed = GetTickCount() - start;
    std::printf("[ faults ] closed during a run in %lu ms\n", static_cast<unsigned long>(elapsed));
    EXPECT_EQ(exitCode, 0);
    EXPECT_LT(elapsed, 10000u) << "the close waited for the run";
    EXPECT_EQ(readFileBytes(folder_.file(L"sorvik")).size(), 12u) << "the settings were not written at the close";
}

TEST_F(ProgramUnderLoad, ExitAfterARunWhileTheUserTypes) {
    const std::wstring path = folder_.file(L"medium.bin");
    ASSERT_TRUE(makeSparseFile(path, 512 * kMiB, {{12345, "y"}}));
    shelltest::RunningProgram program(folder_);
    ASSERT_TRUE(program.copied());
    ASSERT_TRUE(program.start(L"-[sm]sx \"" + path + L"\""));
    HWND window = program.waitForWindow();
    int typed = 0;
    if (window) {
        HWND text = shelltest::findDescendant(window, IDC_TEXT);
        HWND expected = shelltest::findDescendant(window, IDC_SHA1_EXPECTED);
        pumpUntil(
            [&] {
                if (program.ended()) return true;
                PostMessageW(text, WM_CHAR, L'a' + typed % 26, 0);
                // Typed into an expected value too: cut short it is invalid, but the run has
                // already started and its end must still save and close.
                PostMessageW(expected, WM_CHAR, L'0', 0);
                ++typed;
                return false;
            },
            60000);
    }
    std::printf("[ faults ] %d characters typed while the -x run went on\n", typed);
    EXPECT_EQ(program.waitForExit(60000), 0) << "the program did not close after its run";
    EXPECT_TRUE(fileExists(folder_.file(L"medium.sha")));
    EXPECT_TRUE(fileExists(folder_.file(L"medium.md5")));
    EXPECT_FALSE(fileExists(folder_.file(L"medium.sfv")));
}

}  // namespace
