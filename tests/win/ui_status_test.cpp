// The status lines, the page switch, the busy state and the Escape key.
#include "harness.h"

#include <commctrl.h>

#include <atomic>
#include <functional>
#include <utility>


#include "resources/resource.h"
#include "ui/ui.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);

bool visible(HWND parent, int id) { return IsWindowVisible(GetDlgItem(parent, id)) != FALSE; }

// Selects a tab as a click does: the selection changes, then TCN_SELCHANGE reaches the dialog.
void selectTab(int index) {
    SendMessageW(g_app.tabControl, TCM_SETCURSEL, index, 0);
    NMHDR header = {g_app.tabControl, IDC_TAB, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageW(g_app.mainWindow, WM_NOTIFY, IDC_TAB, reinterpret_cast<LPARAM>(&header));
}

// Handles everything queued so far.
void pumpQueued() {
    pumpUntil([] {
        MSG message;
        return !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }, 2000);
}

// Milliseconds until label shows the ready text, or the time-out.
DWORD millisecondsUntilReady(HWND label, DWORD since, DWORD timeoutMs = 5000) {
    pumpUntil([&] { return windowText(label) == expected::kReadyText; }, timeoutMs);
    return GetTickCount() - since;
}

// Calls seen(text) with each text that label takes, and notes the colour in force at that
// moment, which is the colour the label paints it in (a static control may repaint as soon
// as its text is set).
class StatusWatch {
public:
    StatusWatch(HWND label, std::function<void(const wchar_t*)> seen) : label_(label), seen_(std::move(seen)) {
        active_ = this;
        original_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
    }
    ~StatusWatch() {
        SetWindowLongPtrW(label_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        active_ = nullptr;
    }
    StatusWatch(const StatusWatch&) = delete;
    StatusWatch& operator=(const StatusWatch&) = delete;
    COLORREF colorAtLastText() const { return color_; }

private:
    static LRESULT CALLBACK proc(HWND label, UINT message, WPARAM wParam, LPARAM lParam) {
        StatusWatch* self = active_;
        if (message == WM_SETTEXT) {
            self->color_ = controlTextColor(GetParent(label), label, WM_CTLCOLORSTATIC);
            self->seen_(reinterpret_cast<const wchar_t*>(lParam));
        }
        return CallWindowProcW(self->original_, label, message, wParam, lParam);
    }
    static inline StatusWatch* active_ = nullptr;
    HWND label_;
    std::function<void(const wchar_t*)> seen_;
    WNDPROC original_ = nullptr;
    COLORREF color_ = CLR_INVALID;
};

using StatusLine = MainDialogTest;

TEST_F(StatusLine, TimedTextGivesWayToTheBlackReadyText) {
    const DWORD start = GetTickCount();
    setStatus(&g_app, 0, L"找不到文件", kRed, true);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"找不到文件");
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), kRed);
    const DWORD shown = millisecondsUntilReady(g_app.fileStatusLabel, start);
    EXPECT_GE(shown, 2300u);
    EXPECT_LE(shown, 3200u);
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), kBlack);
    EXPECT_EQ(g_app.fileStatusTimer, 0u);
}

// The ready text that follows a timed text is black from its first paint, whatever the
// colour of the text before it, on both pages.
TEST_F(StatusLine, TheReadyTextIsBlackAfterATimedTextOfAnyColour) {
    const COLORREF colours[] = {kRed, RGB(0, 0, 255), kBlack};
    for (int16_t page : {0, 1}) {
        HWND label = page == 0 ? g_app.fileStatusLabel : g_app.textStatusLabel;
        for (COLORREF colour : colours) {
            SCOPED_TRACE(testing::Message() << "page " << page << ", colour " << std::hex << colour);
            StatusWatch watch(label, [](const wchar_t*) {});
            setStatus(&g_app, page, L"未指定文件路径！", colour, true);
            ASSERT_TRUE(pumpUntil([&] { return windowText(label) == expected::kReadyText; }, 5000));
            EXPECT_EQ(watch.colorAtLastText(), kBlack);
            EXPECT_EQ(controlTextColor(dialog, label, WM_CTLCOLORSTATIC), kBlack);
        }
    }
}

TEST_F(StatusLine, SecondTimedTextKeepsTheRunningTimersPhase) {
    setStatus(&g_app, 0, L"一", kRed, true);
    pumpFor(1000);
    const DWORD second = GetTickCount();
    setStatus(&g_app, 0, L"二", kRed, true);
    const DWORD shown = millisecondsUntilReady(g_app.fileStatusLabel, second);
    EXPECT_GE(shown, 1900u);
    EXPECT_LE(shown, 2800u);
}

TEST_F(StatusLine, PagesExpireIndependently) {
    const DWORD start = GetTickCount();
    setStatus(&g_app, 0, L"文件错误", kRed, true);
    pumpFor(1000);
    setStatus(&g_app, 1, L"文本错误", kRed, true);
    millisecondsUntilReady(g_app.fileStatusLabel, start);
    EXPECT_EQ(windowText(g_app.textStatusLabel), L"文本错误");
    const DWORD shown = millisecondsUntilReady(g_app.textStatusLabel, start);
    EXPECT_GE(shown, 3300u);
}

TEST_F(StatusLine, LastingTextCancelsTheCountdown) {
    setStatus(&g_app, 0, L"错误", kRed, true);
    pumpFor(600);
    setStatus(&g_app, 0, L"SHA1 验证成功", RGB(0, 0, 255), false);
    EXPECT_EQ(g_app.fileStatusTimer, 0u);
    pumpFor(3000);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"SHA1 验证成功");
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), RGB(0, 0, 255));
}

TEST_F(StatusLine, TimedTextThatExpiresDuringAJobStays) {
    g_app.jobRunning = true;
    setStatus(&g_app, 0, L"错误", kRed, true);
    pumpUntil([] { return g_app.fileStatusTimer == 0; }, 5000);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"错误");
    EXPECT_EQ(g_app.fileStatusColor, kBlack);
    g_app.jobRunning = false;
}

TEST_F(StatusLine, PageMinusOneMeansThePageShown) {
    setStatus(&g_app, -1, L"文件页", kBlack, false);
    selectTab(1);
    setStatus(&g_app, -1, L"文本页", kBlack, false);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), L"文件页");
    EXPECT_EQ(windowText(g_app.textStatusLabel), L"文本页");
}

// The job thread's calls are carried over to the window thread: the timer it starts belongs
// to the window and expires there.
TEST_F(StatusLine, CallsFromAnotherThreadTakeEffect) {
    bool done = false;
    TestThread worker([&] {
        setStatus(&g_app, 1, L"来自工作线程", kRed, true);
        SendMessageW(g_app.tabControl, TCM_SETCURSEL, 1, 0);
        switchPage(&g_app);
        done = true;
    });
    ASSERT_TRUE(pumpUntil([&] { return done; }, 5000));
    worker.join();
    EXPECT_EQ(g_app.currentPage, 1);
    EXPECT_TRUE(IsWindowVisible(textPage()));
    EXPECT_EQ(windowText(g_app.textStatusLabel), L"来自工作线程");
    EXPECT_NE(g_app.textStatusTimer, 0u);
    EXPECT_TRUE(pumpUntil([] { return windowText(g_app.textStatusLabel) == expected::kReadyText; }, 4000));
}

using PageSwitch = MainDialogTest;

TEST_F(PageSwitch, ShowsTheSelectedPageAndItsResults) {
    selectTab(1);
    EXPECT_EQ(g_app.currentPage, 1);
    EXPECT_FALSE(IsWindowVisible(filePage()));
    EXPECT_TRUE(IsWindowVisible(textPage()));
    for (int id : {IDC_SHA1_TEXT_RESULT, IDC_MD5_TEXT_RESULT, IDC_CRC32_TEXT_RESULT, IDC_TEXT_STATUS})
        EXPECT_TRUE(visible(dialog, id));
    for (int id : {IDC_SHA1_RESULT, IDC_MD5_RESULT, IDC_CRC32_RESULT, IDC_FILE_STATUS}) EXPECT_FALSE(visible(dialog, id));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)));

    selectTab(0);
    EXPECT_TRUE(IsWindowVisible(filePage()));
    EXPECT_FALSE(IsWindowVisible(textPage()));
    EXPECT_TRUE(visible(dialog, IDC_FILE_STATUS));
    EXPECT_FALSE(visible(dialog, IDC_TEXT_STATUS));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE))) << "no file job has run";
}

TEST_F(PageSwitch, SaveFollowsTheLastHashedPath) {
    const std::wstring path = L"C:\\data\\a.bin";
    replaceInputPath(&g_app, path.c_str(), path.size());
    selectTab(1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)));
    selectTab(0);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)));
}

TEST_F(PageSwitch, NoSelectionChangesNothing) {
    SendMessageW(g_app.tabControl, TCM_SETCURSEL, static_cast<WPARAM>(-1), 0);
    switchPage(&g_app);
    EXPECT_EQ(g_app.currentPage, 0);
    EXPECT_TRUE(IsWindowVisible(filePage()));
}

using BusyState = MainDialogTest;

TEST_F(BusyState, ProgressBarStandsInForTheStatusLineOfTheJobPage) {
    g_app.jobPage = 0;
    g_app.jobRunning = true;
    setBusyControls(&g_app, true);
    EXPECT_TRUE(IsWindowVisible(g_app.progressBar));
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"停止");
    for (int box : {IDC_SHA1_CHECK, IDC_MD5_CHECK, IDC_CRC32_CHECK}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, box)));
    EXPECT_FALSE(IsWindowVisible(g_app.fileStatusLabel));

    // Switching pages during the job leaves both labels hidden and the bar in view.
    selectTab(1);
    EXPECT_TRUE(IsWindowVisible(g_app.progressBar));
    EXPECT_FALSE(IsWindowVisible(g_app.fileStatusLabel));
    EXPECT_FALSE(IsWindowVisible(g_app.textStatusLabel));
    EXPECT_TRUE(IsWindowEnabled(g_app.tabControl));
    selectTab(0);

    setBusyControls(&g_app, false);
    g_app.jobRunning = false;
    EXPECT_FALSE(IsWindowVisible(g_app.progressBar));
    EXPECT_EQ(itemText(dialog, IDC_CALCULATE), L"计算");
    for (int box : {IDC_SHA1_CHECK, IDC_MD5_CHECK, IDC_CRC32_CHECK}) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, box)));
    EXPECT_TRUE(IsWindowVisible(g_app.fileStatusLabel));
    EXPECT_FALSE(IsWindowVisible(g_app.textStatusLabel));
}

TEST_F(BusyState, TextJobShowsOnlyTheTextLabelAtItsEnd) {
    selectTab(1);
    g_app.jobPage = 1;
    setBusyControls(&g_app, true);
    EXPECT_FALSE(IsWindowVisible(g_app.textStatusLabel));
    setBusyControls(&g_app, false);
    EXPECT_TRUE(IsWindowVisible(g_app.textStatusLabel));
    EXPECT_FALSE(IsWindowVisible(g_app.fileStatusLabel));
}

// Escape: the message loop resets the page shown on the key-down of Escape, posted to a
// control and pumped as the program's loop takes it.
class EscapeKey : public MainDialogTest {
protected:
    void fillFilePage() {
        setItemText(filePage(), IDC_FILE_PATH, L"C:\\data\\a.bin");
        const std::wstring path = L"C:\\data\\a.bin";
        replaceInputPath(&g_app, path.c_str(), path.size());
        for (HashAlgorithm a : kAllHashAlgorithms) {
            SetWindowTextW(resultEdit(&g_app, a), L"0123abcd");
            SetWindowTextW(expectedEdit(&g_app, a), L"0123abce");
            SetWindowTextW(g_app.*digestRow(a).verifyLabel, L"a.sha");
            g_app.*digestRow(a).mismatch = true;
        }
        EnableWindow(GetDlgItem(dialog, IDC_SAVE), TRUE);
        setStatus(&g_app, 0, L"验证失败", kRed, false);
    }
    void fillTextPage() {
        setItemText(textPage(), IDC_TEXT, L"abc");
        for (HashAlgorithm a : kAllHashAlgorithms) SetWindowTextW(textResultEdit(&g_app, a), L"352441c2");
    }
    void postToControl(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        SetFocus(control);
        PostMessageW(control, message, wParam, lParam);
        pumpQueued();
    }
    void pressEscape(HWND control) {
        postToControl(control, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        postToControl(control, WM_KEYUP, VK_ESCAPE, 0xC0010001);
    }
};

TEST_F(EscapeKey, ResetsTheFilePageOnly) {
    fillFilePage();
    fillTextPage();
    pressEscape(g_app.filePathEdit);
    EXPECT_EQ(windowText(g_app.filePathEdit), L"");
    EXPECT_TRUE(copyInputPath(&g_app).empty());
    for (HashAlgorithm a : kAllHashAlgorithms) {
        EXPECT_EQ(windowText(resultEdit(&g_app, a)), L"");
        EXPECT_EQ(windowText(expectedEdit(&g_app, a)), L"");
        EXPECT_EQ(windowText(g_app.*digestRow(a).verifyLabel), L"没有发现文件");
        EXPECT_FALSE(g_app.*digestRow(a).mismatch);
        EXPECT_NE(controlTextColor(dialog, resultEdit(&g_app, a), WM_CTLCOLORSTATIC), kRed);
    }
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE)));
    EXPECT_EQ(windowText(g_app.fileStatusLabel), expected::kReadyText);
    EXPECT_EQ(controlTextColor(dialog, g_app.fileStatusLabel, WM_CTLCOLORSTATIC), kBlack);
    EXPECT_EQ(itemText(textPage(), IDC_TEXT), L"abc");
    EXPECT_TRUE(IsWindow(dialog));
}

TEST_F(EscapeKey, ResetsTheTextPageOnly) {
    fillFilePage();
    selectTab(1);
    fillTextPage();
    setStatus(&g_app, 1, L"完成", RGB(0, 0, 255), false);
    pressEscape(g_app.textEdit);
    EXPECT_EQ(windowText(g_app.textEdit), L"");
    EXPECT_EQ(windowText(g_app.textLengthEdit), L"0");
    for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(windowText(textResultEdit(&g_app, a)), L"");
    EXPECT_EQ(windowText(g_app.textStatusLabel), expected::kReadyText);
    EXPECT_TRUE(IsWindowVisible(textPage())) << "Escape in the text field must not close the page";
    EXPECT_EQ(windowText(g_app.filePathEdit), L"C:\\data\\a.bin");
    EXPECT_EQ(windowText(g_app.sha1ResultEdit), L"0123abcd");
}

// During a run, and during the command line's save or close after it, Escape changes
// nothing and shows no message.
TEST_F(EscapeKey, IsIgnoredWithoutAMessageWhileARunOrItsFollowUpsAreUnderWay) {
    const struct {
        const char* name;
        std::atomic<bool>& flag;
    } cases[] = {{"run", g_app.jobRunning}, {"follow-ups", g_app.run.followUpsUnderWay}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fillFilePage();
        c.flag = true;
        pressEscape(g_app.filePathEdit);
        c.flag = false;
        EXPECT_EQ(windowText(g_app.filePathEdit), L"C:\\data\\a.bin");
        EXPECT_EQ(copyInputPath(&g_app), L"C:\\data\\a.bin");
        for (HashAlgorithm a : kAllHashAlgorithms) {
            EXPECT_EQ(windowText(resultEdit(&g_app, a)), L"0123abcd");
            EXPECT_EQ(windowText(expectedEdit(&g_app, a)), L"0123abce");
        }
        EXPECT_EQ(windowText(g_app.fileStatusLabel), L"验证失败") << "Escape showed a message";
        EXPECT_EQ(g_app.fileStatusTimer, 0u);
    }
}

// The Escape reset frees the last hashed path before it empties the expected values: the
// emptied fields compare nothing, so the status line shows no summary before the ready text.
TEST_F(EscapeKey, ShowsNoSummaryOnTheWayToTheReadyText) {
    fillFilePage();
    int texts = 0;
    StatusWatch watch(g_app.fileStatusLabel, [&](const wchar_t*) { ++texts; });
    pressEscape(g_app.filePathEdit);
    EXPECT_EQ(windowText(g_app.fileStatusLabel), expected::kReadyText);
    EXPECT_EQ(texts, 1) << "the status line showed a summary before the ready text";
}

// Only the key-down of Escape resets: other messages that carry 27 do not.
TEST_F(EscapeKey, OtherMessagesCarryingTwentySevenDoNotReset) {
    fillFilePage();
    const struct {
        UINT message;
        LPARAM lParam;
    } cases[] = {{WM_KEYUP, static_cast<LPARAM>(0xC0010001)}, {WM_CHAR, 0x00010001}, {WM_TIMER, 0}, {WM_NULL, 0}};
    for (const auto& c : cases) {
        postToControl(g_app.filePathEdit, c.message, 27, c.lParam);
        EXPECT_EQ(windowText(g_app.filePathEdit), L"C:\\data\\a.bin") << "message " << c.message;
        EXPECT_EQ(copyInputPath(&g_app), L"C:\\data\\a.bin") << "message " << c.message;
    }
    PostMessageW(dialog, WM_COMMAND, 27, 0);
    pumpQueued();
    EXPECT_EQ(windowText(g_app.filePathEdit), L"C:\\data\\a.bin");
}

}  // namespace
