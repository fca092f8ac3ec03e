// The hash job on the real dialog: file and text runs against reference digests, the
// failures with their messages, stop, tabs and Escape during a run (closing during a run: in
// ui_main_dialog_test.cpp).
#include "engine_test_support.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "checksum/verify_rules.h"
#include "engine/block_choice.h"
#include "engine/digest_threads.h"
#include "engine/job_statistics.h"
#include "shell/shell_ui.h"

namespace {

using namespace engine_test;

constexpr const wchar_t* kReadError = L"读取文件时出错！";

using HashJob = EngineTest;

TEST_F(HashJob, FileRunsMatchTheReferenceForEverySizeAndSelection) {
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 3 * 1048576 + 4099};
    const bool upper = menuChecked(IDM_UPPERCASE);
    for (size_t size : sizes) {
        const std::string bytes = randomBytes(size, static_cast<uint32_t>(size) + 7);
        const std::wstring path = dir.file(L"data-" + std::to_wstring(size) + L".bin");
        writeFileBytes(path, bytes);
        const Reference reference = referenceDigests(bytes, upper);
        setPath(path);
        for (int mask = 1; mask <= kAllDigests; ++mask) {
            SCOPED_TRACE("size " + std::to_string(size) + ", selection " + std::to_string(mask));
            chooseDigests(mask);
            ASSERT_TRUE(runToEnd());
            for (HashAlgorithm a : kAllHashAlgorithms) {
                const std::string expected = (mask & summaryBit(a)) ? reference.text[algorithmIndex(a)] : "";
                EXPECT_EQ(narrow(fileResult(a)), expected);
            }
            EXPECT_EQ(progress(), size == 0 ? 0 : 1000);
            EXPECT_EQ(copyInputPath(&g_app), path);
            EXPECT_TRUE(saveEnabled());
        }
    }
}

// The progress bar and the status line carry a run by themselves, with or without the taskbar
// object (none before Windows 7, and none before the shell's message in any case).
TEST_F(HashJob, ProgressAndStatusWorkWhateverTheTaskbar) {
    SendMessageW(dialog, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    const std::string bytes = useRandomFile(L"progress.bin", 8 * 65536, 11);
    chooseDigests(kAllDigests);
    holdAtRead(4);
    calculate();
    ASSERT_TRUE(waitUntilHeld());
    // Four blocks of eight are read; updates are spaced in time, so the bar shows one of them.
    EXPECT_TRUE(pumpUntil([&] { return progress() >= 125 && progress() <= 500; }, 5000)) << "progress " << progress();
    EXPECT_TRUE(IsWindowVisible(g_app.progressBar));
    release();
    ASSERT_TRUE(waitForJobEnd());
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
    EXPECT_EQ(progress(), 1000);
    EXPECT_FALSE(IsWindowVisible(g_app.progressBar));
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"完成！");
    EXPECT_EQ(statusColor(0), kBlue);
}

struct TextCase {
    const char* name;
    std::wstring text;
    bool ascii;
    std::string bytes;   // empty: the ANSI conversion of text
};

// A progress bar whose paint takes 20 ms, as a themed bar's does in Wine's x86 build, the
// paints it was asked for and when its position changed.
WNDPROC g_progressBarProc = nullptr;
int g_progressPaints = 0;
std::vector<DWORD> g_progressMoves;
LRESULT CALLBACK slowPaintingBar(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        ++g_progressPaints;
        Sleep(20);
    }
    if (message == PBM_SETPOS && wParam != 0 &&
        static_cast<WPARAM>(CallWindowProcW(g_progressBarProc, window, PBM_GETPOS, 0, 0)) != wParam)
        g_progressMoves.push_back(GetTickCount());
    return CallWindowProcW(g_progressBarProc, window, message, wParam, lParam);
}

BOOL WINAPI tenMillisecondReads(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    Sleep(10);
    return ReadFile(file, buffer, size, read, overlapped);
}

// The bar moves at least four times a second however long its paint takes, and no more often
// than the pacing allows: a run of some three seconds over a bar that takes 20 ms to paint
// moves it about five times a second (a paint of 20 ms then takes a tenth of the run), not
// with every block, and not only once every two seconds.
TEST_F(HashJob, ProgressMovesFourTimesASecondHoweverLongAPaintTakes) {
    useRandomFile(L"paints.bin", 300 * 65536, 13);
    chooseDigests(kAllDigests);
    g_engineSeams.readBlock = tenMillisecondReads;
    g_progressBarProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_app.progressBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(slowPaintingBar)));
    g_progressPaints = 0;
    g_progressMoves.clear();
    const DWORD start = GetTickCount();
    const bool ended = runToEnd();
    const DWORD took = GetTickCount() - start;
    SetWindowLongPtrW(g_app.progressBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_progressBarProc));
    ASSERT_TRUE(ended);
    EXPECT_EQ(progress(), 1000);
    ASSERT_GE(g_progressMoves.size(), 2u);
    DWORD longestStill = 0;
    for (size_t i = 1; i < g_progressMoves.size(); ++i)
        longestStill = std::max(longestStill, g_progressMoves[i] - g_progressMoves[i - 1]);
    const std::string run = "a run of " + std::to_string(took) + " ms, " + std::to_string(g_progressMoves.size()) +
                            " moves, standing still for up to " + std::to_string(longestStill) + " ms";
    std::printf("[ progress ] %s, %d paints\n", run.c_str(), g_progressPaints);
    EXPECT_GE(g_progressMoves.size() * 1000, 4 * static_cast<size_t>(took)) << run;
    EXPECT_LE(g_progressPaints, 4 + static_cast<int>(took / 200)) << run;
}

TEST_F(HashJob, TextRunsHashTheBytesOfTheChosenEncoding) {
    const TextCase cases[] = {
        {"abc ascii", L"abc", true, "abc"},
        {"abc unicode", L"abc", false, std::string("a\0b\0c\0", 6)},
        {"two lines ascii", L"a\r\nb", true, "a\r\nb"},
        {"two lines unicode", L"a\r\nb", false, std::string("a\0\r\0\n\0b\0", 8)},
        {"non-ascii unicode", L"\u00e9\u4e2d", false, std::string("\xe9\x00\x2d\x4e", 4)},
        {"non-ascii ansi", L"x\u00e9\u4e2d", true, ""},
    };
    selectTab(1);
    SetWindowTextW(resultEdit(&g_app, HashAlgorithm::Sha1), L"untouched");
    const bool upper = menuChecked(IDM_UPPERCASE);
    for (const TextCase& row : cases) {
        SCOPED_TRACE(row.name);
        CheckRadioButton(textPage(), IDC_ASCII, IDC_UNICODE, row.ascii ? IDC_ASCII : IDC_UNICODE);
        setText(row.text);
        std::string bytes = row.bytes;
        if (bytes.empty()) {
            char ansi[64] = {};
            const int n = WideCharToMultiByte(CP_ACP, 0, row.text.c_str(), -1, ansi, sizeof(ansi), nullptr, nullptr);
            bytes.assign(ansi, n > 0 ? n - 1 : 0);
        }
        const Reference reference = referenceDigests(bytes, upper);
        chooseDigests(kAllDigests);
        ASSERT_TRUE(runToEnd());
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(textResult(a)), reference.text[algorithmIndex(a)]);
        EXPECT_EQ(windowText(g_app.textStatusLabel), L"完成！");
        EXPECT_EQ(statusColor(1), kBlue);
        EXPECT_FALSE(statusTimed(1));
    }
    EXPECT_EQ(fileResult(HashAlgorithm::Sha1), L"untouched");
    EXPECT_EQ(g_app.currentPage, 1);
}

TEST_F(HashJob, AbcInAsciiGivesThePublishedUpperCaseCrc) {
    if (!menuChecked(IDM_UPPERCASE)) clickMenu(IDM_UPPERCASE);
    selectTab(1);
    CheckRadioButton(textPage(), IDC_ASCII, IDC_UNICODE, IDC_ASCII);
    setText(L"abc");
    chooseDigests(kAllDigests);
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(textResult(HashAlgorithm::Crc32), L"352441C2");
    EXPECT_EQ(textResult(HashAlgorithm::Sha1), L"A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST_F(HashJob, LetterCaseIsReadWhenTheResultsAreFormatted) {
    const std::string bytes = useRandomFile(L"case.bin", 100000, 3);
    ASSERT_TRUE(startHeldRun());
    clickMenu(IDM_UPPERCASE);
    const bool upper = menuChecked(IDM_UPPERCASE);
    release();
    ASSERT_TRUE(waitForJobEnd());
    const Reference reference = referenceDigests(bytes, upper);
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
}

TEST_F(HashJob, CommandLineSelectionOverridesTheCheckBoxes) {
    const std::string bytes = randomBytes(70000, 9);
    const std::wstring path = dir.file(L"cmd.bin");
    writeFileBytes(path, bytes);
    setPath(path);
    chooseDigests(kAllDigests);
    g_app.cmdLineDigests = true;
    g_app.cmdLineCrc32 = 1;
    ASSERT_TRUE(runToEnd());
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    EXPECT_EQ(fileResult(HashAlgorithm::Sha1), L"");
    EXPECT_EQ(fileResult(HashAlgorithm::Md5), L"");
    EXPECT_EQ(narrow(fileResult(HashAlgorithm::Crc32)), reference.text[algorithmIndex(HashAlgorithm::Crc32)]);
}

// What a run covers: the digests that the command line's brackets chose, against check boxes
// set the other way, else those of the check boxes; seen in the results that the run fills in.
// The command line also names the file, which loads it as a start with it does.
TEST_F(HashJob, RunCoversTheCommandLineChoiceOrElseTheCheckBoxes) {
    const std::string bytes = useRandomFile(L"chosen.bin", 70000, 9);
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    const wchar_t letters[kHashAlgorithmCount] = {L's', L'm', L'c'};
    for (bool brackets : {true, false}) {
        for (int mask = 1; mask <= kAllDigests; ++mask) {
            std::wstring line = L"sorvik.exe";
            if (brackets) {
                line += L" -[";
                for (HashAlgorithm a : kAllHashAlgorithms)
                    if (mask & summaryBit(a)) line += letters[algorithmIndex(a)];
                line += L"]";
            }
            line += L" \"" + dir.file(L"chosen.bin") + L"\"";
            SCOPED_TRACE(narrow(line));
            g_app.cmdLineDigests = false;
            g_app.cmdLineSha1 = g_app.cmdLineMd5 = g_app.cmdLineCrc32 = 0xFF;
            setTestCommandLine(line);
            handleCommandLine(&g_app);
            chooseDigests(brackets ? kAllDigests & ~mask : mask);
            ASSERT_TRUE(runToEnd());
            for (HashAlgorithm a : kAllHashAlgorithms) {
                const std::string expected = (mask & summaryBit(a)) ? reference.text[algorithmIndex(a)] : "";
                EXPECT_EQ(narrow(fileResult(a)), expected) << "digest " << algorithmIndex(a);
            }
        }
    }
}

// A digest thread that cannot be started.
HANDLE WINAPI failingCreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Only the thread of the digest whose routine is g_failingRoutine cannot be started.
LPTHREAD_START_ROUTINE g_failingRoutine = nullptr;
HANDLE WINAPI failingThreadOfOneDigest(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                       LPVOID argument, DWORD flags, LPDWORD id) {
    if (routine == g_failingRoutine) return failingCreateThread(attributes, stack, routine, argument, flags, id);
    return CreateThread(attributes, stack, routine, argument, flags, id);
}

// The processors this process may run on.
int processorsOfThisProcess() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
    int count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
}

// What a run asks of the seams of the hand-off, in the order asked: each event, the digest
// threads' and the worker's own, and each digest thread with its routine; granted or not.
// Only the worker asks, while it starts its threads; the test reads the record once the run
// has ended.
struct SeamCall {
    bool event;   // else a digest thread
    bool granted;
    LPTHREAD_START_ROUTINE routine;
};
SeamCall g_seamCalls[16];
std::atomic<int> g_seamCallCount{0};
void recordSeamCall(const SeamCall& call) {
    const int at = g_seamCallCount.load();
    if (at < static_cast<int>(std::size(g_seamCalls))) g_seamCalls[at] = call;
    g_seamCallCount = at + 1;
}

// Events are refused from the g_refuseEventFrom-th request on, or once a digest thread has
// started (g_refuseAfterThread); digest threads are started by g_startDigestThread.
int g_refuseEventFrom = 0;
bool g_refuseAfterThread = false;
CreateThreadFunction g_startDigestThread = CreateThread;
HANDLE WINAPI recordedCreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manual, BOOL initial, LPCWSTR name) {
    int events = 1;
    bool threadStarted = false;
    for (int i = 0; i < std::min<int>(g_seamCallCount, static_cast<int>(std::size(g_seamCalls))); ++i) {
        events += g_seamCalls[i].event;
        threadStarted |= !g_seamCalls[i].event && g_seamCalls[i].granted;
    }
    HANDLE event = nullptr;
    if (events < g_refuseEventFrom && !(g_refuseAfterThread && threadStarted))
        event = CreateEventW(attributes, manual, initial, name);
    else
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    recordSeamCall({true, event != nullptr, nullptr});
    return event;
}
HANDLE WINAPI recordedCreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                   LPVOID argument, DWORD flags, LPDWORD id) {
    HANDLE thread = g_startDigestThread(attributes, stack, routine, argument, flags, id);
    recordSeamCall({false, thread != nullptr, routine});
    return thread;
}
void recordSeamCalls(CreateThreadFunction startThread, int refuseEventFrom, bool refuseAfterThread) {
    g_startDigestThread = startThread;
    g_refuseEventFrom = refuseEventFrom;
    g_refuseAfterThread = refuseAfterThread;
    g_seamCallCount = 0;
    g_engineSeams.createDigestThread = recordedCreateThread;
    g_engineSeams.createHandoffEvent = recordedCreateEvent;
}

// Each event the run asked for is one its threads use: a digest thread's event comes just
// before that thread's start, and no thread is started for an event refused; the worker asks
// for its own last, once, and only when a digest thread has started, to sleep while they hash.
// Each digest thread is that of a chosen MD5 or CRC32, started once.
void expectEventsOfItsThreads(int chosen) {
    const int count = g_seamCallCount;
    ASSERT_LE(count, static_cast<int>(std::size(g_seamCalls))) << "the run asked the seams " << count << " times";
    std::string calls;
    bool threadStarted = false;
    for (int i = 0; i < count; ++i) {
        const SeamCall& call = g_seamCalls[i];
        if (call.event) calls += call.granted ? " event" : " event(refused)";
        else calls += call.granted ? " thread" : " thread(failed)";
        threadStarted |= !call.event && call.granted;
    }
    SCOPED_TRACE("asked of the seams:" + calls);
    const int digestCalls = threadStarted ? count - 1 : count;
    if (threadStarted) ASSERT_TRUE(g_seamCalls[count - 1].event) << "the worker did not ask for its own event last";
    int sides = 0;
    int routines[2] = {0, 0};
    for (int i = 0; i < digestCalls; ++i, ++sides) {
        const SeamCall& call = g_seamCalls[i];
        ASSERT_TRUE(call.event) << "a digest thread was started without an event of its own";
        if (!call.granted) continue;
        ASSERT_LT(i + 1, digestCalls) << "an event was asked for that no thread uses";
        const SeamCall& thread = g_seamCalls[++i];
        ASSERT_FALSE(thread.event) << "an event was asked for that no thread uses";
        const bool md5 = thread.routine == md5ThreadMain;
        ASSERT_TRUE(md5 || thread.routine == crc32ThreadMain) << "a digest thread of no digest";
        EXPECT_TRUE(chosen & summaryBit(md5 ? HashAlgorithm::Md5 : HashAlgorithm::Crc32))
            << "a thread of a digest not chosen";
        EXPECT_EQ(++routines[md5 ? 0 : 1], 1) << "a digest thread started twice";
    }
    const int threadDigests =
        ((chosen & summaryBit(HashAlgorithm::Md5)) != 0) + ((chosen & summaryBit(HashAlgorithm::Crc32)) != 0);
    EXPECT_LE(sides, threadDigests) << "more digest threads asked for than the chosen digests have";
}

// Whatever cannot be had, every chosen digest is computed: a digest thread that cannot start,
// or whose event is refused, leaves its digest to the worker beside the thread that did start
// (on more than two processors, where both are asked for), and a worker refused its own
// event hashes alone. Whichever threads the run starts, it asks for the events that they and
// the worker use, and for no other.
TEST_F(HashJob, DigestsAreComputedWhenAThreadOrAnEventCannotBeHad) {
    const std::string bytes = randomBytes(200000, 11);
    const std::wstring path = dir.file(L"fallback.bin");
    writeFileBytes(path, bytes);
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    setPath(path);
    constexpr int kNever = 1000;
    using A = HashAlgorithm;
    const struct {
        const char* what;
        int digests;
        LPTHREAD_START_ROUTINE failing;  // the routine whose digest thread cannot start
        bool everyThreadFails;
        int refuseFrom;
        bool refuseAfterThread;
    } cases[] = {
        {"all granted", kAllDigests, nullptr, false, kNever, false},
        {"MD5 and CRC32, all granted", digests({A::Md5, A::Crc32}), nullptr, false, kNever, false},
        {"no digest thread starts", kAllDigests, nullptr, true, kNever, false},
        {"the MD5 thread cannot start", kAllDigests, md5ThreadMain, false, kNever, false},
        {"the CRC32 thread cannot start", kAllDigests, crc32ThreadMain, false, kNever, false},
        {"every event refused", kAllDigests, nullptr, false, 1, false},
        {"the first event granted, the others refused", kAllDigests, nullptr, false, 2, false},
        {"the first two events granted, the others refused", kAllDigests, nullptr, false, 3, false},
        {"every event refused once a digest thread has started", kAllDigests, nullptr, false, kNever, true},
        {"SHA-1 and MD5, the second event refused", digests({A::Sha1, A::Md5}), nullptr, false, 2, false},
        {"SHA-1 and CRC32, the second event refused", digests({A::Sha1, A::Crc32}), nullptr, false, 2, false},
        {"SHA-1 alone", digests({A::Sha1}), nullptr, false, kNever, false},
        {"MD5 alone", digests({A::Md5}), nullptr, false, kNever, false},
        {"CRC32 alone", digests({A::Crc32}), nullptr, false, kNever, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chooseDigests(c.digests);
        g_failingRoutine = c.failing;
        recordSeamCalls(c.everyThreadFails ? failingCreateThread : c.failing ? failingThreadOfOneDigest : CreateThread,
                        c.refuseFrom, c.refuseAfterThread);
        ASSERT_TRUE(runToEnd()) << "the run hung";
        expectEventsOfItsThreads(c.digests);
        for (HashAlgorithm a : kAllHashAlgorithms) {
            const std::string expected = (c.digests & summaryBit(a)) ? reference.text[algorithmIndex(a)] : "";
            EXPECT_EQ(narrow(fileResult(a)), expected);
        }
    }
}

// A digest thread that ends after its first block without a word, as a thread that dies.
std::atomic<int> g_dyingBlocks{0};
DWORD WINAPI dyingDigestThread(LPVOID handoff) {
    runDigestThread(*static_cast<BlockHandoff*>(handoff), HandoffSide::Md5,
                    [](BlockHandoff&, HandoffSide, const uint8_t*, uint32_t) { return ++g_dyingBlocks < 2; });
    return 0;
}
HANDLE WINAPI createDyingMd5Thread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                   LPVOID argument, DWORD flags, LPDWORD id) {
    if (routine == md5ThreadMain) routine = dyingDigestThread;
    return CreateThread(attributes, stack, routine, argument, flags, id);
}

// A digest thread that dies in the middle of a file ends the run instead of hanging it, and
// no digest of the part read passes for the file's: the read error, red and timed, and no
// results. On one processor no digest thread starts, so none can die.
TEST_F(HashJob, ADigestThreadThatDiesEndsTheRunWithAnErrorAndNoResults) {
    if (processorsOfThisProcess() == 1) GTEST_SKIP() << "one processor: the worker hashes alone";
    useRandomFile(L"dying.bin", 5 * 65536 + 99, 17);
    chooseDigests(kAllDigests);
    g_dyingBlocks = 0;
    g_engineSeams.createDigestThread = createDyingMd5Thread;
    ASSERT_TRUE(runToEnd()) << "the run hung";
    EXPECT_EQ(windowText(statusLabel(0)), kReadError);
    EXPECT_EQ(statusColor(0), kRed);
    EXPECT_TRUE(statusTimed(0));
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(fileResult(a), L"");
}

// A digest thread that stays a while after its last count, as one slow to leave: the run
// must not end, nor free what the thread uses, before the thread has gone. g_slowSide names
// the side whose routine is swapped for it.
std::atomic<bool> g_slowThreadLeft{false};
HandoffSide g_slowSide = HandoffSide::Crc32;
LPTHREAD_START_ROUTINE routineOf(HandoffSide side) { return side == HandoffSide::Md5 ? md5ThreadMain : crc32ThreadMain; }
DWORD WINAPI slowLeavingThread(LPVOID handoff) {
    routineOf(g_slowSide)(handoff);
    Sleep(300);
    g_slowThreadLeft = true;
    return 0;
}
HANDLE WINAPI createSlowLeavingThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack, LPTHREAD_START_ROUTINE routine,
                                      LPVOID argument, DWORD flags, LPDWORD id) {
    if (routine == routineOf(g_slowSide)) routine = slowLeavingThread;
    return CreateThread(attributes, stack, routine, argument, flags, id);
}

// The join waits for every digest thread, not the first to end: each of the two in turn is
// slow to leave, and the run ends after it has left, with the file's digests.
TEST_F(HashJob, TheRunEndsOnlyOnceEveryDigestThreadHasLeft) {
    if (processorsOfThisProcess() < 3) GTEST_SKIP() << "fewer than three processors: one digest thread at most";
    const std::string bytes = useRandomFile(L"leaving.bin", 3 * 65536 + 5, 29);
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    chooseDigests(kAllDigests);
    g_engineSeams.createDigestThread = createSlowLeavingThread;
    for (HandoffSide side : {HandoffSide::Md5, HandoffSide::Crc32}) {
        SCOPED_TRACE(side == HandoffSide::Md5 ? "MD5 slow to leave" : "CRC-32 slow to leave");
        g_slowSide = side;
        g_slowThreadLeft = false;
        ASSERT_TRUE(runToEnd()) << "the run hung";
        EXPECT_TRUE(g_slowThreadLeft) << "the run ended while a digest thread was still there";
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
        // A run that went on without it must not meet the thread in the next one.
        pumpUntil([] { return g_slowThreadLeft.load(); }, 5000);
    }
}

// The first join of a run cannot see the digest threads end (they have ended here: it joins
// them before it says so); a later one can.
std::atomic<int> g_joins{0};
bool failingFirstJoin(const HANDLE* threads, DWORD count) {
    const bool joined = joinThreads(threads, count);
    return ++g_joins > 1 && joined;
}

// A join that fails fails the run wherever it comes: at the run's end, and at its start,
// where the worker's own event is refused and the threads just started are let go. The read
// error, red and timed, and no results, for a one-block file whose digests would otherwise be
// those of the states the threads left.
TEST_F(HashJob, AFailedJoinFailsTheRunWithAnErrorAndNoResults) {
    if (processorsOfThisProcess() == 1) GTEST_SKIP() << "one processor: no digest thread starts, none is joined";
    useRandomFile(L"joined.bin", 1000, 23);
    chooseDigests(kAllDigests);
    g_engineSeams.joinDigestThreads = failingFirstJoin;
    for (bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "the join at the start" : "the join at the end");
        // At the start: once a digest thread has started, the events asked for after it are
        // refused, the worker's own among them.
        recordSeamCalls(CreateThread, 1000, atStart);
        g_joins = 0;
        ASSERT_TRUE(runToEnd()) << "the run hung";
        EXPECT_EQ(windowText(statusLabel(0)), kReadError);
        EXPECT_EQ(statusColor(0), kRed);
        EXPECT_TRUE(statusTimed(0));
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(fileResult(a), L"");
    }
}

// Held to fewer processors than busy threads, a side spins only while the others keep a
// processor each; on one processor the worker hashes every block alone.
TEST_F(HashJob, BlocksAreHandedOverRightOnOneAndTwoProcessors) {
    HeldProcessors processors;
    ASSERT_TRUE(processors.known());
    const std::string bytes = randomBytes(2 * 1048576 + 777, 13);
    const std::wstring path = dir.file(L"held.bin");
    writeFileBytes(path, bytes);
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    setPath(path);
    for (DWORD_PTR mask : processors.masks) {
        if (mask == 0) continue;
        ASSERT_TRUE(HeldProcessors::hold(mask)) << "the run would not see the held processors";
        using A = HashAlgorithm;
        for (int chosen : {digests({A::Sha1, A::Md5}), digests({A::Sha1, A::Crc32}), digests({A::Md5, A::Crc32}),
                           kAllDigests}) {
            SCOPED_TRACE("affinity " + std::to_string(mask) + ", selection " + std::to_string(chosen));
            chooseDigests(chosen);
            ASSERT_TRUE(runToEnd()) << "the run hung";
            for (HashAlgorithm a : kAllHashAlgorithms) {
                const std::string expected = (chosen & summaryBit(a)) ? reference.text[algorithmIndex(a)] : "";
                EXPECT_EQ(narrow(fileResult(a)), expected);
            }
        }
    }
}

// The first g_slowReads reads each wait 3 ms, as a slow disk or pipe would; the rest come at
// the page cache's speed.
std::atomic<int> g_slowReads{0};
BOOL WINAPI slowFirstReads(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_readScript.reads++ < g_slowReads) Sleep(3);
    return ReadFile(file, buffer, size, read, overlapped);
}

// Where the threads cannot help, the worker hashes the blocks alone and the digests stay the
// file's: behind reads that wait longer than a block's digests take, until the reads become
// fast and the blocks go back to the threads; and on one processor, where no digest thread
// starts at all.
TEST_F(HashJob, TheWorkerHashesAloneBehindSlowReadsAndOnOneProcessor) {
    HeldProcessors processors;
    ASSERT_TRUE(processors.known());
    // After the slow reads the pace takes some forty windows to forget them: the fast reads
    // go on long enough for the threads to come back and keep two windows.
    constexpr uint32_t kBlocks = 1024;
    const std::string bytes = useRandomFile(L"alone.bin", kBlocks * 65536 + 99, 29);
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    g_engineSeams.createDigestThread = countingDigestThread;
    g_engineSeams.readBlock = slowFirstReads;
    const struct {
        const char* what;
        bool oneProcessor;
        int slowReads;
        int digests;
    } rows[] = {
        {"slow reads, then fast", false, 96, kAllDigests},
        {"slow reads, then fast, MD5 and CRC32", false, 96, digests({HashAlgorithm::Md5, HashAlgorithm::Crc32})},
        {"one processor", true, 0, kAllDigests},
        {"one processor, slow reads", true, 40, digests({HashAlgorithm::Md5, HashAlgorithm::Crc32})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.oneProcessor && (processors.masks[0] == 0 || !HeldProcessors::hold(processors.masks[0]))) continue;
        chooseDigests(row.digests);
        g_slowReads = row.slowReads;
        g_readScript.reads = 0;
        g_digestThreadsStarted = 0;
        ASSERT_TRUE(runToEnd()) << "the run hung";
        for (HashAlgorithm a : kAllHashAlgorithms) {
            const std::string expected = (row.digests & summaryBit(a)) ? reference.text[algorithmIndex(a)] : "";
            EXPECT_EQ(narrow(fileResult(a)), expected);
        }
        const HandoffStatistics& statistics = g_lastHandoffStatistics;
        EXPECT_EQ(statistics.blocks, kBlocks + 1);
        if (row.oneProcessor) {
            EXPECT_EQ(g_digestThreadsStarted.load(), 0);
            EXPECT_EQ(statistics.soloBlocks, kBlocks + 1);
            EXPECT_EQ(statistics.modeSwitches, 0u);
        } else if (processorsOfThisProcess() > 1) {
            // (Held to one processor, the run has no digest thread to hand blocks to.)
            // Into hashing alone within the slow reads, and back once they are fast (a machine
            // busy with other work may make a window that tries hashing alone keep it).
            EXPECT_GE(statistics.modeSwitches, 2u);
            EXPECT_GE(statistics.soloBlocks, 2 * kSoloWindowBlocks);
            EXPECT_GE(statistics.threadedBlocks, 2 * kSoloWindowBlocks);
        }
    }
}

// Each failure: its message on the run's page, red and timed, and no results.
struct FailureCase {
    const char* name;
    int page;
    int digests;
    const wchar_t* message;
    int setup;   // 0 none, 1 missing file, 2 empty path, 3 file held for writing, 4 read error,
                 // 5 file ends before the size it had when opened, 6 no memory for the text
};

TEST_F(HashJob, FailuresShowTheirTimedRedMessageAndNoResults) {
    const FailureCase cases[] = {
        {"no digest, file page", 0, 0, L"请至少选择一种哈希值算法！", 0},
        {"no digest, text page", 1, 0, L"请至少选择一种哈希值算法！", 0},
        {"empty text", 1, kAllDigests, L"文本框是空的！", 0},
        {"empty path", 0, kAllDigests, L"未指定文件路径！", 2},
        {"missing file", 0, kAllDigests, L"无法打开文件！", 1},
        {"file held for writing", 0, kAllDigests, L"无法打开文件！", 3},
        {"read error", 0, kAllDigests, kReadError, 4},
        {"file cut short while read", 0, kAllDigests, kReadError, 5},
        {"text buffer not allocated", 1, kAllDigests, L"低内存？", 6},
    };
    const std::wstring present = dir.file(L"present.bin");
    writeFileBytes(present, randomBytes(300000, 5));
    const AllocateTextFunction savedAllocateText = g_engineSeams.allocateTextBuffer;
    for (const FailureCase& row : cases) {
        SCOPED_TRACE(row.name);
        selectTab(row.page);
        chooseDigests(row.digests);
        setText((row.setup == 0 && row.page == 1 && row.digests == 0) || row.setup == 6 ? L"abc" : L"");
        g_engineSeams.allocateTextBuffer = row.setup == 6 ? +[](size_t) -> void* { return nullptr; } : savedAllocateText;
        std::wstring path = present;
        if (row.setup == 1) path = dir.file(L"missing.bin");
        if (row.setup == 2) path.clear();
        setPath(path);
        HANDLE held = INVALID_HANDLE_VALUE;
        if (row.setup == 3)
            held = CreateFileW(present.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        g_readScript.reads = 0;
        g_readScript.failAtRead = row.setup == 4 ? 2 : -1;
        g_readScript.endAtRead = row.setup == 5 ? 2 : -1;
        g_engineSeams.readBlock = row.setup >= 4 ? scriptedRead : ReadFile;
        const bool saveBefore = saveEnabled();

        ASSERT_TRUE(runToEnd());
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
        EXPECT_EQ(windowText(statusLabel(row.page)), row.message);
        EXPECT_EQ(statusColor(row.page), kRed);
        EXPECT_TRUE(statusTimed(row.page));
        for (HashAlgorithm a : kAllHashAlgorithms) {
            EXPECT_EQ(fileResult(a), L"");
            EXPECT_EQ(textResult(a), L"");
        }
        EXPECT_EQ(saveEnabled(), saveBefore);
        if (row.setup == 1 || row.setup == 3) EXPECT_EQ(copyInputPath(&g_app), path) << "the tried path is kept";
        if (row.setup == 4) EXPECT_EQ(g_readScript.reads.load(), 3) << "the run went on after the failed read";
    }
}

TEST_F(HashJob, InvalidExpectedValuesRefuseTheRunOnThePageShown) {
    const struct {
        const char* name;
        int page;
        bool invalid[kHashAlgorithmCount];
        const wchar_t* message;
    } cases[] = {
        {"sha1 invalid, text page shown", 1, {true, false, false}, L"SHA1 验证哈希值不正确！"},
        {"md5 and crc32 invalid", 0, {false, true, true}, L"验证哈希值不正确"},
        {"all invalid", 0, {true, true, true}, L"验证哈希值不正确"},
    };
    setText(L"abc");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        selectTab(0);
        for (HashAlgorithm a : kAllHashAlgorithms)
            setItemText(filePage(), IDC_SHA1_EXPECTED + algorithmIndex(a), row.invalid[algorithmIndex(a)] ? L"xyz" : L"");
        for (HashAlgorithm a : kAllHashAlgorithms) ASSERT_EQ(g_app.*digestRow(a).expectedInvalid, row.invalid[algorithmIndex(a)]);
        selectTab(row.page);
        const int started = g_workerThreadsStarted;
        calculate();
        EXPECT_FALSE(g_app.jobRunning);
        EXPECT_EQ(g_workerThreadsStarted.load(), started) << "a run was started";
        EXPECT_EQ(windowText(statusLabel(row.page)), row.message);
        EXPECT_EQ(statusColor(row.page), kRed);
        EXPECT_TRUE(statusTimed(row.page));
    }
}

TEST_F(HashJob, StopEndsTheRunWithoutResultsOrMessage) {
    const std::wstring path = dir.file(L"long.bin");
    writeFileBytes(path, randomBytes(6 * 65536, 1));
    setPath(path);
    chooseDigests(kAllDigests);
    holdAtRead(2);
    const std::wstring statusBefore = windowText(g_app.fileStatusLabel);
    const bool saveBefore = saveEnabled();
    calculate();
    ASSERT_TRUE(waitUntilHeld());
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"停止");
    calculate();   // Stop
    EXPECT_TRUE(g_app.stopRequested);
    release();
    ASSERT_TRUE(waitForJobEnd());
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(fileResult(a), L"");
    EXPECT_EQ(windowText(g_app.fileStatusLabel), statusBefore);
    EXPECT_EQ(saveEnabled(), saveBefore);
    EXPECT_EQ(g_readScript.reads.load(), 3) << "the run read on after the stop";
    EXPECT_EQ(g_workerThreadsStarted.load(), 1);
}

TEST_F(HashJob, SwitchingTabsDuringARunKeepsItsPage) {
    const std::string bytes = useRandomFile(L"tabs.bin", 200000, 2);
    ASSERT_TRUE(startHeldRun());
    selectTab(1);
    EXPECT_EQ(g_app.currentPage, 1);
    release();
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(SendMessageW(g_app.tabControl, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_app.currentPage, 0);
    EXPECT_TRUE(IsWindowVisible(filePage()));
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    for (HashAlgorithm a : kAllHashAlgorithms) {
        EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
        EXPECT_EQ(textResult(a), L"");
    }
}

TEST_F(HashJob, EscapeDuringARunChangesNothing) {
    const std::string bytes = useRandomFile(L"escape.bin", 150000, 4);
    const std::wstring path = dir.file(L"escape.bin");
    ASSERT_TRUE(startHeldRun());
    PostMessageW(g_app.filePathEdit, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(g_app.filePathEdit, WM_KEYUP, VK_ESCAPE, 0);
    pumpFor(200);
    EXPECT_EQ(windowText(g_app.filePathEdit), path);
    EXPECT_TRUE(g_app.jobRunning);
    release();
    ASSERT_TRUE(waitForJobEnd());
    const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
    EXPECT_EQ(copyInputPath(&g_app), path);
}

TEST(ProgressPosition, StaysWithinTheRangeForAnySizeAndTotal) {
    const struct {
        uint64_t total, size;
        uint32_t expected;
    } cases[] = {
        {1, 0, 1000},                    // empty when measured, then grew
        {65536, 65536, 1000},            // exactly the size
        {131072, 65536, 1000},           // grew while read
        {65536, 131072, 500},
        {1, 3, 333},
        {1, 1001, 0},
        {(1ull << 32) + 5, 1ull << 33, 500},  // beyond 4 GiB
        {UINT64_MAX - 1, UINT64_MAX, 999},    // no overflow of total * 1000
        {UINT64_MAX / 2, UINT64_MAX, 499},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.total) + " of " + std::to_string(row.size));
        EXPECT_EQ(progressPosition(row.total, row.size), row.expected);
    }
}

}  // namespace
