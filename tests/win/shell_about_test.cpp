// The Help menu, the modal About box, its link labels and the addresses handed to the shell.
#include <functional>
#include <string>
#include <vector>

#include "shell_test_support.h"

using namespace shelltest;

namespace {

constexpr const wchar_t* kAboutTitle = L"关于 Tarnwick Sorvik 汉化版";
constexpr const wchar_t* kHelp = L"https://www.tarnwick.example/sorvik/help?referrer-ver=1.3";
constexpr const wchar_t* kHome = L"https://www.tarnwick.example/sorvik?referrer-ver=1.3";
constexpr const wchar_t* kMail = L"mailto:support@tarnwick.example?subject=Tarnwick Sorvik 1.3";

struct ShellCall {
    HWND owner;
    bool hasVerb;
    std::wstring file;
    bool hasParameters;
    bool hasFolder;
    INT show;
};
std::vector<ShellCall> g_shellCalls;

HINSTANCE WINAPI recordShellOpen(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder,
                                 INT show) {
    g_shellCalls.push_back({owner, verb != nullptr, file ? file : L"(null)", parameters != nullptr,
                            folder != nullptr, show});
    return reinterpret_cast<HINSTANCE>(42);
}

BOOL CALLBACK matchAboutBox(HWND window, LPARAM context) {
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (lstrcmpW(title, kAboutTitle) != 0) return TRUE;
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
}

HWND findAboutBox() {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), matchAboutBox, reinterpret_cast<LPARAM>(&found));
    return found;
}

// What runs inside the About box's modal loop, driven by a timer of this thread.
struct AboutSession {
    std::function<void(HWND)> action;
    bool seen = false;
    bool acted = false;
    int ticksAfterAction = 0;
    bool forcedClose = false;
};
AboutSession* g_session = nullptr;

void CALLBACK aboutTick(HWND, UINT, UINT_PTR, DWORD) {
    HWND about = findAboutBox();
    if (!about || !g_session) return;
    g_session->seen = true;
    if (!g_session->acted) {
        g_session->acted = true;
        g_session->action(about);
        return;
    }
    // Still open long after the action: end it so that the test goes on and fails.
    if (++g_session->ticksAfterAction > 100) {
        g_session->forcedClose = true;
        EndDialog(about, 0);
    }
}

class AboutTest : public MainDialogTest {
protected:
    void beforeCreate() override {
        g_shellCalls.clear();
        g_shellSeams.shellOpen = recordShellOpen;
    }
    // Opens the About box through item 40003, runs action inside it, and returns once the
    // box is closed. True when the action itself closed it.
    bool withAboutBox(const std::function<void(HWND)>& action) {
        AboutSession session;
        session.action = action;
        g_session = &session;
        const UINT_PTR timer = SetTimer(nullptr, 0, 20, aboutTick);
        clickMenu(IDM_ABOUT); // returns when the modal box has ended
        KillTimer(nullptr, timer);
        g_session = nullptr;
        EXPECT_TRUE(session.seen) << "the About box did not appear";
        EXPECT_EQ(findAboutBox(), nullptr);
        return session.seen && !session.forcedClose;
    }
};

TEST_F(AboutTest, ClosesByEveryWay) {
    struct Way {
        const char* what;
        std::function<void(HWND)> close;
    };
    const Way ways[] = {
        {"OK button", [](HWND about) { SendMessageW(GetDlgItem(about, IDCANCEL), BM_CLICK, 0, 0); }},
        {"Enter", [](HWND about) { PostMessageW(GetFocus() ? GetFocus() : about, WM_KEYDOWN, VK_RETURN, 0); }},
        {"Escape", [](HWND about) { PostMessageW(GetFocus() ? GetFocus() : about, WM_KEYDOWN, VK_ESCAPE, 0); }},
        {"close box", [](HWND about) { PostMessageW(about, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        EXPECT_TRUE(withAboutBox(way.close));
    }
    EXPECT_TRUE(g_shellCalls.empty());
}

TEST_F(AboutTest, LinksAreBlueWithAHandCursorEachTimeItOpens) {
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        EXPECT_TRUE(withAboutBox([&](HWND about) {
            for (int id : {IDC_ABOUT_WEB_LINK, IDC_ABOUT_MAIL_LINK}) {
                HWND label = GetDlgItem(about, id);
                EXPECT_EQ(controlTextColor(about, label, WM_CTLCOLORSTATIC), RGB(0, 0, 255));
                SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                EXPECT_TRUE(SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
                                         MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
                EXPECT_EQ(GetCursor(), hand);
            }
            EXPECT_EQ(windowText(GetDlgItem(about, IDC_ABOUT_WEB_LINK)), L"https://www.tarnwick.example/sorvik");
            EXPECT_EQ(windowText(GetDlgItem(about, IDC_ABOUT_MAIL_LINK)), L"support@tarnwick.example");
            // The product line keeps the system colour, and elsewhere the cursor is not the hand.
            HWND product = FindWindowExW(about, nullptr, L"Static", L"Tarnwick Sorvik 1.3 汉化版");
            ASSERT_NE(product, nullptr);
            EXPECT_NE(controlTextColor(about, product, WM_CTLCOLORSTATIC), RGB(0, 0, 255));
            HWND ok = GetDlgItem(about, IDCANCEL);
            SendMessageW(ok, WM_SETCURSOR, reinterpret_cast<WPARAM>(ok), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            EXPECT_NE(GetCursor(), hand);
            EndDialog(about, 0);
        }));
    }
}

TEST_F(AboutTest, LabelsOpenTheirAddressesAndTheBoxStaysOpen) {
    EXPECT_TRUE(withAboutBox([](HWND about) {
        const struct {
            int id;
            WORD notification;
        } clicks[] = {{IDC_ABOUT_WEB_LINK, STN_CLICKED}, {IDC_ABOUT_MAIL_LINK, STN_CLICKED},
                      {IDC_ABOUT_WEB_LINK, STN_DBLCLK}};
        for (const auto& click : clicks)
            SendMessageW(about, WM_COMMAND, MAKEWPARAM(click.id, click.notification),
                         reinterpret_cast<LPARAM>(GetDlgItem(about, click.id)));
        EXPECT_TRUE(IsWindow(about));
        EndDialog(about, 0);
    }));
    ASSERT_EQ(g_shellCalls.size(), 3u);
    const wchar_t* expected[] = {kHome, kMail, kHome};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(g_shellCalls[i].file, expected[i]);
        EXPECT_EQ(g_shellCalls[i].owner, dialog) << "the owner is the main window";
    }
}

TEST_F(AboutTest, HelpMenuOpensHelpAndHomePage) {
    clickMenu(IDM_ONLINE_HELP);
    clickMenu(IDM_WEB_PAGE);
    ASSERT_EQ(g_shellCalls.size(), 2u);
    EXPECT_EQ(g_shellCalls[0].file, kHelp);
    EXPECT_EQ(g_shellCalls[1].file, kHome);
    for (const ShellCall& call : g_shellCalls) {
        EXPECT_EQ(call.owner, dialog);
        EXPECT_FALSE(call.hasVerb);
        EXPECT_FALSE(call.hasParameters);
        EXPECT_FALSE(call.hasFolder);
        EXPECT_EQ(call.show, SW_SHOWNORMAL);
    }
}

} // namespace
