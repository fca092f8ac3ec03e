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

// A command-line run that saves, held at its first write: the worker is past its run and in
// its follow-ups.
class FollowUps : public EngineTest {
protected:
    void TearDown() override {
        EngineTest::TearDown();
        g_openFileDialog = savedOpen_;
    }
    void startHeldSave(const std::wstring& path, const std::string& bytes) {
        writeFileBytes(path, bytes);
        setPath(path);
        chooseDigests(kAllDigests);
        g_app.autoCalculate = true;
        g_app.saveAfterJob = true;
        g_writeChecksumFile = heldWrite;
        g_writeAfterNextRun = false;
        calculate();
        ASSERT_TRUE(waitUntilHeld());
        ASSERT_FALSE(g_app.jobRunning);
        ASSERT_TRUE(g_app.workerActive);
    }

private:
    OpenFileDialogFunction savedOpen_ = g_openFileDialog;
};

// The button reads "计算(&C)" again while the worker still switches the page and saves: a press
// then starts no run beside the save, but is not lost either; the next run follows the save.
TEST_F(FollowUps, CalculateDuringTheFollowUpSaveStartsTheNextRunAfterIt) {
    const std::wstring path = dir.file(L"saved.bin");
    startHeldSave(path, "abc");   // a command-line run: the next one is an ordinary run, no save
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算(&C)");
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
    EXPECT_EQ(g_app.pendingPressPage.load(), -1);
    // One press, one run: nothing else is pending.
    pumpFor(100);
    EXPECT_EQ(g_workerThreadsStarted.load(), 2);
}

constexpr const wchar_t* kBusyText = L"计算哈希值操作已经在进行";

// The three checksum files a save of bytes' digests writes for name, as the save lays them out.
std::string savedLine(const Reference& digests, HashAlgorithm a, const std::string& name) {
    const std::string& digest = digests.text[algorithmIndex(a)];
    return a == HashAlgorithm::Crc32 ? name + " " + digest : digest + " *" + name;
}
const wchar_t* kSavedExtensions[] = {L".sha", L".md5", L".sfv"};


// An Escape during the save would empty the result fields the save reads.
TEST_F(FollowUps, EscapeDuringTheSaveIsRefusedAndTheFilesHoldTheRunsDigests) {
    const std::wstring path = dir.file(L"kept.bin");
    startHeldSave(path, "abc");
    SetFocus(g_app.filePathEdit);
    PostMessageW(g_app.filePathEdit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(g_app.filePathEdit, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    pumpFor(200);
    EXPECT_EQ(windowText(g_app.filePathEdit), path) << "Escape emptied the page during the save";
    EXPECT_EQ(windowText(g_app.fileStatusLabel), kBusyText);
    release();
    ASSERT_TRUE(waitForJobEnd());
    const Reference digests = referenceDigests("abc", menuChecked(IDM_UPPERCASE));
    for (HashAlgorithm a : kAllHashAlgorithms) {
        const std::string saved = readFileBytes(dir.file(std::wstring(L"kept") + kSavedExtensions[algorithmIndex(a)]));
        EXPECT_NE(saved.find(savedLine(digests, a, "kept.bin")), std::string::npos) << saved;
    }
}

int g_openDialogsShown = 0;
BOOL WINAPI countingOpenDialog(tagOFNW*) {
    ++g_openDialogsShown;
    return FALSE;
}

// Browse during the follow-ups opens no dialog; a Calculate pressed then waits for the About
// box, opened during the follow-ups, to close, and starts its run after it.
TEST_F(FollowUps, BrowseIsRefusedAndAPressStartsNoRunInsideADialog) {
    const std::wstring path = dir.file(L"browse.bin");
    startHeldSave(path, "abc");
    g_openFileDialog = countingOpenDialog;
    g_openDialogsShown = 0;
    for (int button : {IDC_BROWSE, IDC_SHA1_BROWSE, IDC_MD5_BROWSE, IDC_CRC32_BROWSE}) clickButton(filePage(), button);
    EXPECT_EQ(g_openDialogsShown, 0) << "an open dialog was shown during the follow-ups";
    EXPECT_EQ(windowText(g_app.fileStatusLabel), kBusyText);
    calculate();
    std::atomic<bool> startedInside{false}, boxFound{false};
    TestThread closer([&] {
        HWND about = nullptr;
        const DWORD start = GetTickCount();
        while (!about && GetTickCount() - start < 10000) {
            about = FindWindowW(L"#32770", L"关于 Tarnwick Sorvik 汉化版");
            if (!about || !IsWindowVisible(about)) about = nullptr, Sleep(5);
        }
        boxFound = about != nullptr;
        release();
        while (!latestWorkerEnded() && GetTickCount() - start < 20000) Sleep(5);
        // Time for the press handed back to be taken inside the box, were it taken there.
        for (int i = 0; i < 100 && g_workerThreadsStarted < 2; ++i) Sleep(5);
        startedInside = g_workerThreadsStarted >= 2;
        if (about) PostMessageW(about, WM_COMMAND, IDCANCEL, 0);
    });
    clickMenu(IDM_ABOUT);   // modal: returns once the closer has closed the box
    closer.join();
    ASSERT_TRUE(boxFound);
    EXPECT_FALSE(startedInside) << "a run started inside the About box";
    ASSERT_TRUE(pumpUntil([] { return g_workerThreadsStarted == 2; })) << "the press during the follow-ups was lost";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(g_writeAfterNextRun);
}

// A press at the moment the button takes its Calculate label again: a subclass of the button
// presses it, on the page given, as soon as the label is no longer "停止".
struct FlipPress {
    WNDPROC original = nullptr;
    bool armed = false;
    int page = 0;
};
FlipPress g_flip;
LRESULT CALLBACK pressAtFlip(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_flip.original, button, message, wParam, lParam);
    if (message == WM_SETTEXT && g_flip.armed && lstrcmpW(reinterpret_cast<const wchar_t*>(lParam), L"停止") != 0) {
        g_flip.armed = false;
        if (g_flip.page != g_app.currentPage) selectTab(g_flip.page);
        SendMessageW(GetParent(button), WM_COMMAND, MAKEWPARAM(IDC_CALCULATE, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    }
    return result;
}

TEST_F(JobLaunch, PressAtTheFlipStartsTheRunOfThePageItWasMadeOn) {
    const struct {
        const char* name;
        int page;
    } cases[] = {{"File page", 0}, {"Text tab", 1}};
    const bool upper = menuChecked(IDM_UPPERCASE);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_workerThreadsStarted = 0;
        selectTab(0);
        const std::string bytes = useRandomFile(L"flip.bin", 100000, 7 + c.page);
        setText(L"abc");
        chooseDigests(kAllDigests);
        HWND button = GetDlgItem(dialog, IDC_CALCULATE);
        g_flip.original = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pressAtFlip)));
        g_flip.armed = true;
        g_flip.page = c.page;
        calculate();
        const bool second = pumpUntil([] { return g_workerThreadsStarted == 2; });
        EXPECT_TRUE(waitForJobEnd());
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_flip.original));
        ASSERT_TRUE(second) << "the press at the flip was lost";
        EXPECT_EQ(g_app.jobPage, c.page);
        EXPECT_EQ(g_app.currentPage, c.page);
        if (c.page == 1) {
            EXPECT_EQ(narrow(textResult(HashAlgorithm::Crc32)), referenceDigests("abc", upper).text[2]);
        } else {
            EXPECT_EQ(narrow(fileResult(HashAlgorithm::Sha1)), referenceDigests(bytes, upper).text[0]);
        }
        EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算(&C)");
    }
}

// The button keeps its mnemonic: Alt+C calculates from the second run on too.
TEST_F(JobLaunch, AltCStartsTheSecondRun) {
    const std::wstring path = dir.file(L"alt.bin");
    writeFileBytes(path, "abc");
    setPath(path);
    chooseDigests(kAllDigests);
    ASSERT_TRUE(runToEnd());
    writeFileBytes(path, "abcd");
    SetFocus(g_app.filePathEdit);
    // Alt+C as the dialog manager takes it (the character with the context bit of Alt).
    PostMessageW(g_app.filePathEdit, WM_SYSCHAR, 'c', 0x20000001);
    ASSERT_TRUE(pumpUntil([] { return g_workerThreadsStarted == 2; })) << "Alt+C started no second run";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(narrow(fileResult(HashAlgorithm::Md5)), referenceDigests("abcd", menuChecked(IDM_UPPERCASE)).text[1]);
}

// A run stopped after an earlier one verified all its digests shows no success of that one.
TEST_F(JobLaunch, AStoppedRunLeavesNoEarlierSuccessOnTheStatusLine) {
    const struct {
        const char* name;
        bool held;   // stopped at its second read; else pressed twice at once, as a double click
    } cases[] = {{"stopped during the run", true}, {"double click", false}};
    const Reference digests = referenceDigests("abc", menuChecked(IDM_UPPERCASE));
    const std::wstring verified = dir.file(L"good.bin");
    writeFileBytes(verified, "abc");
    for (HashAlgorithm a : kAllHashAlgorithms)
        writeFileBytes(dir.file(std::wstring(L"good") + kSavedExtensions[algorithmIndex(a)]),
                       savedLine(digests, a, "good.bin") + "\r\n");
    const std::wstring large = dir.file(L"large.bin");
    writeFileBytes(large, randomBytes(2000000, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_readBlock = ReadFile;
        g_readScript.holdAtRead = -1;
        ResetEvent(g_readScript.reached);
        ResetEvent(g_readScript.open);
        g_readScript.reads = 0;
        discoverChecksumFiles(&g_app, verified.c_str());
        chooseDigests(kAllDigests);
        ASSERT_TRUE(runToEnd());
        ASSERT_EQ(statusColor(0), kBlue) << "the first run did not verify";
        const std::wstring success = windowText(g_app.fileStatusLabel);
        setPath(large);
        if (c.held) {
            holdAtRead(1);
            calculate();
            ASSERT_TRUE(waitUntilHeld());
            calculate();
            release();
        } else {
            calculate();
            calculate();
        }
        ASSERT_TRUE(waitForJobEnd());
        EXPECT_NE(windowText(g_app.fileStatusLabel), success);
        EXPECT_NE(statusColor(0), kBlue);
        EXPECT_EQ(fileResult(HashAlgorithm::Sha1), L"");
    }
}

// A run that fails (a read error) with a save asked for finds no results: the good checksum
// files beside the file stay as they were.
TEST_F(JobLaunch, FailedRunWithSaveLeavesTheChecksumFilesAsTheyWere) {
    const std::wstring path = dir.file(L"failing.bin");
    writeFileBytes(path, randomBytes(200000, 9));
    const Reference digests = referenceDigests(randomBytes(200000, 9), false);
    std::string before[kHashAlgorithmCount];
    for (HashAlgorithm a : kAllHashAlgorithms) {
        before[algorithmIndex(a)] = savedLine(digests, a, "failing.bin") + "\r\n";
        writeFileBytes(dir.file(std::wstring(L"failing") + kSavedExtensions[algorithmIndex(a)]), before[algorithmIndex(a)]);
    }
    discoverChecksumFiles(&g_app, path.c_str());
    chooseDigests(kAllDigests);
    g_readScript.failAtRead = 1;
    g_readBlock = scriptedRead;
    g_app.autoCalculate = true;
    g_app.saveAfterJob = true;
    ASSERT_TRUE(runToEnd());
    for (HashAlgorithm a : kAllHashAlgorithms)
        EXPECT_EQ(readFileBytes(dir.file(std::wstring(L"failing") + kSavedExtensions[algorithmIndex(a)])),
                  before[algorithmIndex(a)]);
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
