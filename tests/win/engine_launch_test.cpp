// Starting a run and what follows its end: one run per press, the follow-up save kept apart
// from the next run, a worker that cannot start, the command-line follow-ups, and the real
// program run from a command line.
#include "engine_test_support.h"
#include "shell_test_support.h"

#include <commdlg.h>

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

namespace {

using namespace engine_test;

constexpr COLORREF kBlack = RGB(0, 0, 0);

using LaunchTest = EngineTest;
using JobLaunch = LaunchTest;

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
class FollowUps : public LaunchTest {
protected:
    void startHeldSave(const std::wstring& path, const std::string& bytes, WriteFileFunction write = heldWrite) {
        writeFileBytes(path, bytes);
        setPath(path);
        chooseDigests(kAllDigests);
        g_app.autoCalculate = true;
        g_app.saveAfterJob = true;
        g_checksumSeams.writeChecksumFile = write;
        g_writeAfterNextRun = false;
        calculate();
        ASSERT_TRUE(waitUntilHeld());
        ASSERT_FALSE(g_app.jobRunning);
        ASSERT_TRUE(g_app.run.workerActive);
    }
};

// The button reads "计算" again while the worker still switches the page and saves: a press
// then starts no run beside the save, but is not lost either; the next run follows the save.
TEST_F(FollowUps, CalculateDuringTheFollowUpSaveStartsTheNextRunAfterIt) {
    const std::wstring path = dir.file(L"saved.bin");
    startHeldSave(path, "abc");   // a command-line run: the next one is an ordinary run, no save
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
    EXPECT_EQ(g_app.run.pendingPressPage.load(), -1);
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


// An Escape during the save would empty the result fields the save reads: it is ignored,
// without a message.
TEST_F(FollowUps, EscapeDuringTheSaveChangesNothingAndTheFilesHoldTheRunsDigests) {
    const std::wstring path = dir.file(L"kept.bin");
    startHeldSave(path, "abc");
    const std::wstring outcome = windowText(g_app.fileStatusLabel);
    const COLORREF outcomeColor = statusColor(0);
    SetFocus(g_app.filePathEdit);
    PostMessageW(g_app.filePathEdit, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageW(g_app.filePathEdit, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    pumpFor(200);
    EXPECT_EQ(windowText(g_app.filePathEdit), path) << "Escape emptied the page during the save";
    EXPECT_EQ(windowText(g_app.fileStatusLabel), outcome) << "Escape showed a message";
    EXPECT_EQ(statusColor(0), outcomeColor);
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

// Browse during the follow-ups opens no dialog, while the "..." buttons open theirs; a
// Calculate pressed then waits for the About box, opened during the follow-ups, to close,
// and starts its run after it.
TEST_F(FollowUps, BrowseIsRefusedAndAPressStartsNoRunInsideADialog) {
    const std::wstring path = dir.file(L"browse.bin");
    startHeldSave(path, "abc");
    g_checksumSeams.openFileDialog = countingOpenDialog;
    g_openDialogsShown = 0;
    clickButton(filePage(), IDC_BROWSE);
    EXPECT_EQ(g_openDialogsShown, 0) << "the input file's dialog was shown during the follow-ups";
    EXPECT_EQ(windowText(g_app.fileStatusLabel), kBusyText);
    EXPECT_EQ(statusColor(0), kRed);
    for (int button : {IDC_SHA1_BROWSE, IDC_MD5_BROWSE, IDC_CRC32_BROWSE}) clickButton(filePage(), button);
    EXPECT_EQ(g_openDialogsShown, 3) << "a \"...\" button was refused during the follow-ups";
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
        EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
    }
}

// Alt+C calculates while the button reads "计算(&C)", before the first run; after it the
// button reads "计算", and Enter in the path field calculates: the dialog manager presses the
// default push button, which the dialog names (learn.microsoft.com/windows/win32/dlgbox/dm-getdefid).
TEST_F(JobLaunch, AltCStartsTheFirstRunAndEnterTheNext) {
    const std::wstring path = dir.file(L"alt.bin");
    writeFileBytes(path, "abc");
    setPath(path);
    chooseDigests(kAllDigests);
    ASSERT_EQ(itemText(dialog, IDC_CALCULATE), L"计算(&C)");
    SetFocus(g_app.filePathEdit);
    // Alt+C as the dialog manager takes it (the character with the context bit of Alt).
    PostMessageW(g_app.filePathEdit, WM_SYSCHAR, 'c', 0x20000001);
    ASSERT_TRUE(pumpUntil([] { return g_workerThreadsStarted == 1; })) << "Alt+C started no run";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
    writeFileBytes(path, "abcd");
    SetFocus(g_app.filePathEdit);
    PostMessageW(g_app.filePathEdit, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    PostMessageW(g_app.filePathEdit, WM_KEYUP, VK_RETURN, 0xC01C0001);
    ASSERT_TRUE(pumpUntil([] { return g_workerThreadsStarted == 2; })) << "Enter started no second run";
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(narrow(fileResult(HashAlgorithm::Md5)), referenceDigests("abcd", menuChecked(IDM_UPPERCASE)).text[1]);
}

// Notes each text that the File page's status label takes while a run is under way and the
// label is in view, as the user would see it flash before the progress bar covers it.
struct LabelWatch {
    WNDPROC original = nullptr;
    int shownDuringRun = 0;
};
LabelWatch g_labelWatch;
LRESULT CALLBACK watchLabel(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTEXT && g_app.jobRunning && IsWindowVisible(label)) ++g_labelWatch.shownDuringRun;
    return CallWindowProcW(g_labelWatch.original, label, message, wParam, lParam);
}

// A run stopped after an earlier one verified all its digests shows the black, lasting ready
// text: not that success, nor a refusal given during the run that expired before the Stop;
// and the label never shows a text during the run.
TEST_F(JobLaunch, AStoppedRunShowsTheReadyText) {
    enum Press { None, Browse, Drop };
    const struct {
        const char* name;
        bool held;   // stopped at its second read; else pressed twice at once, as a double click
        Press refused;   // pressed during the run, refused, and expired before the Stop
    } cases[] = {{"stopped during the run", true, None},
                 {"double click", false, None},
                 {"Browse refused, expired, then a Stop", true, Browse},
                 {"drop refused, expired, then a Stop", true, Drop}};
    const Reference digests = referenceDigests("abc", menuChecked(IDM_UPPERCASE));
    const std::wstring verified = dir.file(L"good.bin");
    writeFileBytes(verified, "abc");
    for (HashAlgorithm a : kAllHashAlgorithms)
        writeFileBytes(dir.file(std::wstring(L"good") + kSavedExtensions[algorithmIndex(a)]),
                       savedLine(digests, a, "good.bin") + "\r\n");
    const std::wstring large = dir.file(L"large.bin");
    writeFileBytes(large, randomBytes(2000000, 5));
    g_checksumSeams.openFileDialog = countingOpenDialog;
    g_labelWatch.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_app.fileStatusLabel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchLabel)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_engineSeams.readBlock = ReadFile;
        g_readScript.holdAtRead = -1;
        ResetEvent(g_readScript.reached);
        ResetEvent(g_readScript.open);
        g_readScript.reads = 0;
        discoverChecksumFiles(&g_app, verified.c_str());
        chooseDigests(kAllDigests);
        ASSERT_TRUE(runToEnd());
        ASSERT_EQ(statusColor(0), kBlue) << "the first run did not verify";
        setPath(large);
        g_labelWatch.shownDuringRun = 0;
        if (c.held) {
            holdAtRead(1);
            calculate();
            ASSERT_TRUE(waitUntilHeld());
            if (c.refused == Browse) clickButton(filePage(), IDC_BROWSE);
            if (c.refused == Drop)
                SendMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(shelltest::makeDrop({verified})), 0);
            if (c.refused != None) {
                EXPECT_EQ(windowText(g_app.fileStatusLabel), kBusyText);
                ASSERT_TRUE(pumpUntil([] { return g_app.fileStatusTimer == 0; })) << "the refusal did not expire";
            }
            calculate();
            release();
        } else {
            calculate();
            calculate();
        }
        ASSERT_TRUE(waitForJobEnd());
        EXPECT_EQ(windowText(g_app.fileStatusLabel), expected::kReadyText);
        EXPECT_EQ(statusColor(0), kBlack);
        EXPECT_FALSE(statusTimed(0));
        EXPECT_EQ(g_labelWatch.shownDuringRun, 0) << "the label showed a text during the run";
        EXPECT_EQ(fileResult(HashAlgorithm::Sha1), L"");
        EXPECT_EQ(windowText(g_app.filePathEdit), large);
    }
    SetWindowLongPtrW(g_app.fileStatusLabel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_labelWatch.original));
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
    g_engineSeams.readBlock = scriptedRead;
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
    g_engineSeams.createWorkerThread = failingCreateThread;
    {
        BoxAnswerer answerer(IDOK);
        calculate();   // the box is modal: it returns once the answerer has closed it
        EXPECT_TRUE(answerer.answered());
        EXPECT_EQ(answerer.text(), L"无法创建线程 :(");
    }
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_FALSE(g_app.run.workerActive);
    EXPECT_EQ(g_app.workerThread, nullptr);
    g_engineSeams.createWorkerThread = countingCreateThread;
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
    g_engineSeams.readBlock = scriptedRead;
    g_app.autoCalculate = true;
    g_app.saveAfterJob = true;
    g_app.exitAfterJob = true;
    calculate();
    EXPECT_TRUE(pumpUntil([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(waitForJobEnd());
    EXPECT_FALSE(fileExists(dir.file(L"unreadable.sha"))) << "a failed read was saved as a result";
}

// The checksum write seam: the worker's writes wait at the gate of the read script, the
// window thread's pass at once.
BOOL WINAPI workerHeldWrite(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (GetCurrentThreadId() != GetWindowThreadProcessId(g_app.mainWindow, nullptr)) {
        SetEvent(g_readScript.reached);
        WaitForSingleObject(g_readScript.open, 30000);
    }
    return WriteFile(file, buffer, size, written, overlapped);
}

// A Save pressed while the follow-up save writes its first file: the two never share a
// file on the way, so both are written whole, and nothing but the three checksum files is
// left beside the input.
TEST_F(FollowUps, SaveDuringTheFollowUpSaveLeavesEveryFileWhole) {
    const std::wstring path = dir.file(L"both.bin");
    startHeldSave(path, "abc", workerHeldWrite);
    clickButton(dialog, IDC_SAVE);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"完成。选择的哈希值已保存。");
    const Reference digests = referenceDigests("abc", menuChecked(IDM_UPPERCASE));
    std::string saved[kHashAlgorithmCount];
    for (HashAlgorithm a : kAllHashAlgorithms) {
        saved[algorithmIndex(a)] = readFileBytes(dir.file(std::wstring(L"both") + kSavedExtensions[algorithmIndex(a)]));
        EXPECT_NE(saved[algorithmIndex(a)].find(savedLine(digests, a, "both.bin")), std::string::npos);
    }
    release();
    ASSERT_TRUE(waitForJobEnd());
    for (HashAlgorithm a : kAllHashAlgorithms)
        EXPECT_EQ(readFileBytes(dir.file(std::wstring(L"both") + kSavedExtensions[algorithmIndex(a)])),
                  saved[algorithmIndex(a)]);
    std::vector<std::wstring> left = filesIn(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::wstring>{L"both.bin", L"both.md5", L"both.sfv", L"both.sha"}));
}

// Presses the moment a run's outcome shows: a subclass of the File page's status label posts
// the press as soon as the label comes back into view at the end of a run, as a user who
// acts on the outcome at once. ShowWindow sends WM_SHOWWINDOW to the label it shows
// (learn.microsoft.com/windows/win32/winmsg/wm-showwindow).
struct OutcomePress {
    WNDPROC original = nullptr;
    std::function<void()> press;
    bool armed = false;
    std::wstring shown;   // the label's text at the press
};
OutcomePress g_outcome;
LRESULT CALLBACK pressAtOutcome(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_outcome.original, label, message, wParam, lParam);
    if (message == WM_SHOWWINDOW && wParam && g_outcome.armed) {
        g_outcome.armed = false;
        g_outcome.shown = windowText(label);
        g_outcome.press();
    }
    return result;
}

// Save, Browse and a drop pressed the moment the outcome of a run without follow-ups shows
// are taken as after any idle time, in every round.
TEST_F(JobLaunch, SaveBrowseAndDropAtTheMomentTheOutcomeShowsAreTaken) {
    const std::wstring path = dir.file(L"moment.bin");
    const std::wstring other = dir.file(L"other.bin");
    writeFileBytes(other, "abcd");
    const std::string bytes = randomBytes(1 << 20, 4);
    writeFileBytes(path, bytes);
    const Reference digests = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    g_checksumSeams.openFileDialog = countingOpenDialog;
    const struct {
        const char* name;
        std::function<void()> press;
        std::function<bool()> taken;
    } cases[] = {
        {"Save",
         [&] { PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SAVE, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_SAVE))); },
         [&] { return readFileBytes(dir.file(L"moment.sha")).find(digests.text[0]) != std::string::npos; }},
        {"Browse",
         [&] { PostMessageW(filePage(), WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(filePage(), IDC_BROWSE))); },
         [&] { return g_openDialogsShown == 1; }},
        {"drop",
         [&] { PostMessageW(dialog, WM_DROPFILES, reinterpret_cast<WPARAM>(shelltest::makeDrop({other})), 0); },
         [&] { return windowText(g_app.filePathEdit) == other; }},
    };
    constexpr int kRounds = 15;
    chooseDigests(kAllDigests);
    g_outcome.original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_app.fileStatusLabel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pressAtOutcome)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int taken = 0;
        for (int round = 0; round < kRounds; ++round) {
            DeleteFileW(dir.file(L"moment.sha").c_str());
            g_openDialogsShown = 0;
            setPath(path);
            g_outcome.press = c.press;
            g_outcome.armed = true;
            calculate();
            ASSERT_TRUE(waitForJobEnd());
            ASSERT_FALSE(g_outcome.armed) << "the label did not come back";
            EXPECT_EQ(g_outcome.shown, L"完成！");
            if (pumpUntil(c.taken, 5000)) ++taken;
        }
        EXPECT_EQ(taken, kRounds) << "a press at the moment the outcome showed was refused";
    }
    SetWindowLongPtrW(g_app.fileStatusLabel, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_outcome.original));
}

// The Text run's allocation seam, held at the gate of the read script.
void* heldTextAllocation(size_t bytes) {
    SetEvent(g_readScript.reached);
    WaitForSingleObject(g_readScript.open, 30000);
    return ::operator new(bytes, std::nothrow);
}

// Save during a run: a Text run leaves the File results, which Save writes; a File run has
// emptied them, and Save writes nothing.
TEST_F(JobLaunch, SaveDuringARunWritesTheFileResultsThatAreThere) {
    const struct {
        const char* name;
        int page;
        bool written;
        const wchar_t* status;
    } cases[] = {{"Text run", 1, true, L"完成。选择的哈希值已保存。"},
                 {"File run", 0, false, L"请至少选择一种哈希值算法！"}};
    const std::string bytes = useRandomFile(L"during.bin", 200000, 6);
    const Reference digests = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    setText(L"abc");
    chooseDigests(kAllDigests);
    const AllocateTextFunction plainAllocation = g_engineSeams.allocateTextBuffer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const wchar_t* extension : kSavedExtensions) DeleteFileW((dir.file(L"during") + extension).c_str());
        selectTab(0);   // the Text run brought its page forward at its end
        ASSERT_TRUE(runToEnd());
        ResetEvent(g_readScript.reached);
        ResetEvent(g_readScript.open);
        g_readScript.reads = 0;
        if (c.page == 1) {
            selectTab(1);
            g_engineSeams.allocateTextBuffer = heldTextAllocation;
            calculate();
            ASSERT_TRUE(waitUntilHeld());
            selectTab(0);
            EXPECT_TRUE(saveEnabled());
        } else {
            holdAtRead(1);
            calculate();
            ASSERT_TRUE(waitUntilHeld());
        }
        clickButton(dialog, IDC_SAVE);
        EXPECT_EQ(windowText(g_app.fileStatusLabel), c.status);
        for (HashAlgorithm a : kAllHashAlgorithms) {
            const std::string saved = readFileBytes(dir.file(std::wstring(L"during") + kSavedExtensions[algorithmIndex(a)]));
            EXPECT_EQ(saved.find(savedLine(digests, a, "during.bin")) != std::string::npos, c.written) << saved;
        }
        release();
        ASSERT_TRUE(waitForJobEnd());
        g_engineSeams.allocateTextBuffer = plainAllocation;
        g_engineSeams.readBlock = ReadFile;
        g_readScript.holdAtRead = -1;
    }
}

// The chosen checksum file for a "..." button.
std::wstring g_chosenChecksumFile;
BOOL WINAPI chooseChecksumFile(tagOFNW* dialog) {
    lstrcpynW(dialog->lpstrFile, g_chosenChecksumFile.c_str(), static_cast<int>(dialog->nMaxFile));
    return TRUE;
}

// A "..." button during a File run opens its dialog, and the value it chooses is loaded.
TEST_F(JobLaunch, BrowseForAChecksumFileDuringAFileRunLoadsItsValue) {
    const std::string bytes = useRandomFile(L"run.bin", 200000, 8);
    const Reference digests = referenceDigests(bytes, false);
    g_chosenChecksumFile = dir.file(L"elsewhere.md5");
    writeFileBytes(g_chosenChecksumFile, savedLine(digests, HashAlgorithm::Md5, "run.bin") + "\r\n");
    g_checksumSeams.openFileDialog = chooseChecksumFile;
    ASSERT_TRUE(startHeldRun());
    clickButton(filePage(), IDC_MD5_BROWSE);
    EXPECT_EQ(narrow(windowText(g_app.md5ExpectedEdit)), digests.text[1]);
    EXPECT_EQ(windowText(g_app.md5VerifyLabel), L"elsewhere.md5");
    release();
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_FALSE(g_app.md5Mismatch);
    EXPECT_EQ(statusColor(0), kBlue) << "the loaded value was not verified";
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
