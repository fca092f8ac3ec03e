// The main dialog as it stands after start, its colours, the taskbar object and closing.
#include "engine_test_support.h"
#include "harness.h"

#include <commctrl.h>


#include "resources/resource.h"
#include "ui/ui.h"

namespace {

std::wstring tabText(int index) {
    wchar_t text[64] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(g_app.tabControl, TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

bool visible(HWND parent, int id) { return IsWindowVisible(GetDlgItem(parent, id)) != FALSE; }

using MainDialogStart = MainDialogTest;

TEST_F(MainDialogStart, StandsAsTheTemplatesGiveIt) {
    EXPECT_EQ(g_app.mainWindow, dialog);
    ASSERT_EQ(SendMessageW(g_app.tabControl, TCM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(tabText(0), L"文件");
    EXPECT_EQ(tabText(1), L"文本");
    EXPECT_EQ(SendMessageW(g_app.tabControl, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(g_app.currentPage, 0);

    for (int box : {IDC_SHA1_CHECK, IDC_MD5_CHECK, IDC_CRC32_CHECK}) EXPECT_EQ(IsDlgButtonChecked(dialog, box), BST_CHECKED);
    for (int label : {IDC_SHA1_VERIFY_LABEL, IDC_MD5_VERIFY_LABEL, IDC_CRC32_VERIFY_LABEL})
        EXPECT_EQ(itemText(filePage(), label), L"没有发现文件");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)));
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算(&C)");
    EXPECT_EQ(itemText(textPage(), IDC_TEXT_LENGTH), L"0");
    EXPECT_EQ(IsDlgButtonChecked(textPage(), IDC_ASCII), BST_CHECKED);
    for (int item : {IDM_ALWAYS_ON_TOP, IDM_AUTO_ON_DROP, IDM_AUTO_ON_CMDLINE, IDM_UPPERCASE}) EXPECT_FALSE(menuChecked(item));

    // The File side is shown, the Text side and the progress bar hidden.
    EXPECT_TRUE(IsWindowVisible(filePage()));
    EXPECT_FALSE(IsWindowVisible(textPage()));
    for (int id : {IDC_SHA1_RESULT, IDC_MD5_RESULT, IDC_CRC32_RESULT, IDC_FILE_STATUS}) EXPECT_TRUE(visible(dialog, id));
    for (int id : {IDC_SHA1_TEXT_RESULT, IDC_MD5_TEXT_RESULT, IDC_CRC32_TEXT_RESULT, IDC_TEXT_STATUS, IDC_PROGRESS})
        EXPECT_FALSE(visible(dialog, id));

    EXPECT_EQ(windowText(g_app.fileStatusLabel), expected::kReadyText);
    EXPECT_EQ(windowText(g_app.textStatusLabel), expected::kReadyText);
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), RGB(0, 0, 0));

    // Every tooltip stands on a live control of the dialog.
    ASSERT_NE(g_app.tooltipWindow, nullptr);
    const int tools = static_cast<int>(SendMessageW(g_app.tooltipWindow, TTM_GETTOOLCOUNT, 0, 0));
    EXPECT_GT(tools, 0);
    for (int i = 0; i < tools; ++i) {
        // The message wants a buffer for the tip's text (at most 80 units); its return value
        // tells nothing, so the tool's window is what is checked.
        wchar_t text[80] = {};
        TOOLINFOW tool = {};
        tool.cbSize = sizeof tool;
        tool.lpszText = text;
        SendMessageW(g_app.tooltipWindow, TTM_ENUMTOOLSW, i, reinterpret_cast<LPARAM>(&tool));
        const HWND control = (tool.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.uId) : tool.hwnd;
        EXPECT_TRUE(IsWindow(control) && IsChild(dialog, control)) << "tool " << i;
    }
    EXPECT_NE(g_app.statusFont, nullptr);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(g_app.fileStatusLabel, WM_GETFONT, 0, 0)), g_app.statusFont);
    EXPECT_EQ(SendMessageW(g_app.progressBar, PBM_GETRANGE, FALSE, 0), 1000);
}

// The record's handles are the controls of their numbers, in the dialog or in their page:
// every feature reaches the controls through them.
TEST_F(MainDialogStart, RecordHoldsEachControlOfItsNumber) {
    struct Row { HWND handle; HWND parent; int id; };
    const Row rows[] = {
        {g_app.tabControl, dialog, IDC_TAB},
        {g_app.progressBar, dialog, IDC_PROGRESS},
        {g_app.fileStatusLabel, dialog, IDC_FILE_STATUS},
        {g_app.textStatusLabel, dialog, IDC_TEXT_STATUS},
        {g_app.sha1ResultEdit, dialog, IDC_SHA1_RESULT},
        {g_app.md5ResultEdit, dialog, IDC_MD5_RESULT},
        {g_app.crc32ResultEdit, dialog, IDC_CRC32_RESULT},
        {g_app.sha1TextResultEdit, dialog, IDC_SHA1_TEXT_RESULT},
        {g_app.md5TextResultEdit, dialog, IDC_MD5_TEXT_RESULT},
        {g_app.crc32TextResultEdit, dialog, IDC_CRC32_TEXT_RESULT},
        {g_app.filePathEdit, filePage(), IDC_FILE_PATH},
        {g_app.sha1ExpectedEdit, filePage(), IDC_SHA1_EXPECTED},
        {g_app.md5ExpectedEdit, filePage(), IDC_MD5_EXPECTED},
        {g_app.crc32ExpectedEdit, filePage(), IDC_CRC32_EXPECTED},
        {g_app.sha1VerifyLabel, filePage(), IDC_SHA1_VERIFY_LABEL},
        {g_app.md5VerifyLabel, filePage(), IDC_MD5_VERIFY_LABEL},
        {g_app.crc32VerifyLabel, filePage(), IDC_CRC32_VERIFY_LABEL},
        {g_app.textEdit, textPage(), IDC_TEXT},
        {g_app.textLengthEdit, textPage(), IDC_TEXT_LENGTH},
    };
    for (const Row& row : rows) {
        EXPECT_NE(row.handle, nullptr) << row.id;
        EXPECT_EQ(GetDlgItem(row.parent, row.id), row.handle) << row.id;
    }
}

TEST_F(MainDialogStart, PagesCoverTheTabDisplayArea) {
    RECT tab, file, text;
    GetWindowRect(g_app.tabControl, &tab);
    GetWindowRect(filePage(), &file);
    GetWindowRect(textPage(), &text);
    EXPECT_TRUE(EqualRect(&file, &text));
    EXPECT_GT(file.top, tab.top);   // below the row of tabs
    EXPECT_GE(file.left, tab.left);
    EXPECT_LE(file.right, tab.right);
    EXPECT_LE(file.bottom, tab.bottom);
    EXPECT_GT(file.right - file.left, (tab.right - tab.left) * 9 / 10);
}

TEST_F(MainDialogStart, MismatchingFileResultsAloneAreRed) {
    const COLORREF red = RGB(255, 0, 0);
    SetWindowTextW(g_app.sha1ResultEdit, L"a9993e364706816aba3e25717850c26c9cd0d89d");
    SetWindowTextW(g_app.sha1TextResultEdit, L"a9993e364706816aba3e25717850c26c9cd0d89d");
    g_app.sha1Mismatch = true;
    g_app.crc32Mismatch = true;
    EXPECT_EQ(controlTextColor(dialog, g_app.sha1ResultEdit, WM_CTLCOLORSTATIC), red);
    EXPECT_EQ(controlTextColor(dialog, g_app.crc32ResultEdit, WM_CTLCOLORSTATIC), red);
    EXPECT_NE(controlTextColor(dialog, g_app.md5ResultEdit, WM_CTLCOLORSTATIC), red);
    for (HashAlgorithm a : kAllHashAlgorithms)
        EXPECT_NE(controlTextColor(dialog, textResultEdit(&g_app, a), WM_CTLCOLORSTATIC), red);
    g_app.sha1Mismatch = false;
    EXPECT_NE(controlTextColor(dialog, g_app.sha1ResultEdit, WM_CTLCOLORSTATIC), red);
}

TEST_F(MainDialogStart, StatusLabelsTakeTheirOwnColours) {
    setStatus(&g_app, 0, L"蓝", RGB(0, 0, 255), false);
    setStatus(&g_app, 1, L"红", RGB(255, 0, 0), false);
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), RGB(0, 0, 255));
    EXPECT_EQ(controlTextColor(dialog, g_app.textStatusLabel, WM_CTLCOLORSTATIC), RGB(255, 0, 0));
}

TEST_F(MainDialogStart, AutomaticCalculationItemsFlipOnlyTheirMarks) {
    for (int item : {IDM_AUTO_ON_DROP, IDM_AUTO_ON_CMDLINE}) {
        clickMenu(item);
        EXPECT_TRUE(menuChecked(item));
        EXPECT_FALSE(g_app.jobRunning);
        clickMenu(item);
        EXPECT_FALSE(menuChecked(item));
    }
    EXPECT_FALSE(menuChecked(IDM_UPPERCASE));
    EXPECT_FALSE(menuChecked(IDM_ALWAYS_ON_TOP));
}

// The one reading of a check mark behind every option: the mark alone decides, and an item
// the menu lacks, or no menu, is not checked (GetMenuState answers those with every bit set).
TEST_F(MainDialogStart, MenuItemCheckedReadsTheMarkAlone) {
    HMENU menu = g_app.mainMenu;
    CheckMenuItem(menu, IDM_UPPERCASE, MF_BYCOMMAND | MF_CHECKED);
    EnableMenuItem(menu, IDM_UPPERCASE, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(menuItemChecked(&g_app, IDM_UPPERCASE)) << "checked and grayed";
    EXPECT_FALSE(menuItemChecked(&g_app, IDM_AUTO_ON_DROP));
    CheckMenuItem(menu, IDM_UPPERCASE, MF_BYCOMMAND | MF_UNCHECKED);
    EXPECT_FALSE(menuItemChecked(&g_app, IDM_UPPERCASE)) << "unchecked and grayed";
    EnableMenuItem(menu, IDM_UPPERCASE, MF_BYCOMMAND | MF_ENABLED);

    ASSERT_EQ(GetMenuState(menu, IDM_AUTO_ON_CMDLINE + 100, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_FALSE(menuItemChecked(&g_app, IDM_AUTO_ON_CMDLINE + 100)) << "an item the menu lacks";
    g_app.mainMenu = nullptr;
    EXPECT_FALSE(menuItemChecked(&g_app, IDM_UPPERCASE)) << "no menu";
    g_app.mainMenu = menu;
}

// The rule of the taskbar object: Windows 7 (6.1) and later, whatever the build number in
// the high word. The values are those GetVersion gives on each system.
TEST(TaskbarRule, FromWindows7On) {
    const struct {
        const char* system;
        DWORD version;
        bool win7OrLater;
    } rows[] = {
        {"XP 5.1.2600", 0x0A280105, false},
        {"XP x64 5.2.3790", 0x0ECE0205, false},
        {"Vista 6.0.6002", 0x176A0006, false},
        {"7 6.1.7601", 0x1DB10106, true},
        {"8 6.2.9200", 0x23F00206, true},
        {"10 10.0.19045", 0x4A65000A, true},
    };
    for (const auto& row : rows) EXPECT_EQ(isWin7OrLaterVersion(row.version), row.win7OrLater) << row.system;
}

// Where the rule holds, the shell's message makes the taskbar object once; elsewhere nothing
// registers the message and no object is made. (The window tests also run with Wine
// answering as Windows XP.)
TEST_F(MainDialogStart, SecondTaskbarMessageKeepsTheFirstObject) {
    const DWORD version = GetVersion();
    const bool win7OrLater = isWin7OrLaterVersion(version);
    EXPECT_EQ(g_app.isWin7OrLater, win7OrLater);
    const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    SendMessageW(dialog, message, 0, 0);
    ITaskbarList3* first = g_app.taskbarList;
    if (!win7OrLater) {
        EXPECT_EQ(g_app.taskbarButtonCreatedMsg, 0u);
        EXPECT_EQ(first, nullptr) << "a taskbar object before Windows 7";
        return;
    }
    EXPECT_EQ(g_app.taskbarButtonCreatedMsg, message);
    ASSERT_NE(first, nullptr) << "no taskbar object on Windows " << int(LOBYTE(version)) << "." << int(HIBYTE(LOWORD(version)));
    SendMessageW(dialog, message, 0, 0);
    EXPECT_EQ(g_app.taskbarList, first);
}

TEST_F(MainDialogStart, EscapeAndEnterDoNotCloseTheWindow) {
    SetFocus(GetDlgItem(dialog, IDC_SHA1_CHECK));
    for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_RETURN)}) {
        PostMessageW(GetDlgItem(dialog, IDC_SHA1_CHECK), WM_KEYDOWN, key, 0);
        PostMessageW(GetDlgItem(dialog, IDC_SHA1_CHECK), WM_KEYUP, key, 0xC0000001);
    }
    pumpFor(300);
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowVisible(dialog));
    waitForJobEnd();   // Enter may have pressed Calculate
}

// Closing: the question comes only while a run goes on; only Yes closes, and then the run is
// abandoned rather than waited for. Each against a real run, held at its second read.
class MainDialogClose : public engine_test::EngineTest {
protected:
    // Posts WM_CLOSE and answers the question, if one comes. Returns whether one came.
    bool closeAnswering(int answer) {
        engine_test::BoxAnswerer answerer(answer);
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        pumpUntil([&] { return !IsWindow(dialog) || answerer.answered(); }, 5000);
        pumpUntil([] { return !visibleBoxOf(GetCurrentProcessId()); }, 3000);
        if (answerer.answered()) EXPECT_EQ(answerer.text(), L"正在计算哈希值，您真的想退出(不推荐)？");
        return answerer.answered();
    }
    void expectResultsOf(const std::string& bytes) {
        const engine_test::Reference reference = engine_test::referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
        for (HashAlgorithm a : kAllHashAlgorithms)
            EXPECT_EQ(engine_test::narrow(fileResult(a)), reference.text[algorithmIndex(a)]);
    }
};

TEST_F(MainDialogClose, NoOrCancelKeepsTheWindowAndTheRunFinishes) {
    const std::string bytes = useRandomFile(L"close-no.bin", 150000, 6);
    ASSERT_TRUE(startHeldRun());
    HANDLE worker = g_app.workerThread;
    for (int answer : {IDNO, IDCANCEL}) {
        EXPECT_TRUE(closeAnswering(answer));
        EXPECT_TRUE(IsWindow(dialog));
        EXPECT_EQ(g_app.workerThread, worker);
        EXPECT_FALSE(g_app.run.jobAbandoned);
        EXPECT_TRUE(g_app.jobRunning);
    }
    release();
    ASSERT_TRUE(waitForJobEnd());
    expectResultsOf(bytes);
}

TEST_F(MainDialogClose, YesClosesAtOnceAndTheAbandonedRunEndsQuietly) {
    const std::wstring path = dir.file(L"close-yes.bin");
    useRandomFile(L"close-yes.bin", 300000, 8);
    ASSERT_TRUE(startHeldRun());
    EXPECT_TRUE(closeAnswering(IDYES));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(g_app.workerThread, nullptr);
    EXPECT_TRUE(g_app.run.jobAbandoned);
    EXPECT_TRUE(g_app.jobRunning) << "the window waited for the run";
    EXPECT_FALSE(engine_test::latestWorkerEnded()) << "the window waited for the run";
    // The abandoned worker goes on against the destroyed window and must end by itself.
    release();
    EXPECT_TRUE(pumpUntil([] { return !g_app.run.workerActive && !g_app.jobRunning && engine_test::latestWorkerEnded(); }));
    EXPECT_EQ(copyInputPath(&g_app), path);
}

TEST_F(MainDialogClose, AfterTheRunEndedNoQuestionIsAsked) {
    const std::string bytes = useRandomFile(L"close-after.bin", 70000, 5);
    chooseDigests(engine_test::kAllDigests);
    ASSERT_TRUE(runToEnd());
    expectResultsOf(bytes);
    EXPECT_NE(g_app.workerThread, nullptr);   // the handle stays set after a finished run
    EXPECT_FALSE(closeAnswering(IDNO));
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(g_app.run.jobAbandoned);
}

}  // namespace
