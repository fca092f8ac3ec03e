// The Text page's field and character count.
#include <string>

#include "checksum_test_support.h"

#include <commctrl.h>

namespace {

class ChecksumPagesTest : public ChecksumWindowTest {
protected:
    void showTextPage() {
        TabCtrl_SetCurSel(g_app.tabControl, 1);
        switchPage(&g_app);
    }
    // Replaces the whole text as a paste does. (A multi-line edit reports no change for
    // WM_SETTEXT, so the user's way in is taken.)
    void pasteText(const std::wstring& text) {
        HWND edit = GetDlgItem(textPage(), IDC_TEXT);
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
    }
};

TEST_F(ChecksumPagesTest, CharacterCountInUtf16Units) {
    struct Row { std::wstring text; const wchar_t* count; };
    const Row rows[] = {
        {L"abc", L"3"},
        {L"a\r\nb", L"4"},
        {L"\U0001F600", L"2"},
        {L"", L"0"},
    };
    for (const Row& row : rows) {
        for (HashAlgorithm a : kAllHashAlgorithms) SetWindowTextW(textResultEdit(&g_app, a), L"stale");
        pasteText(row.text);
        EXPECT_EQ(itemText(textPage(), IDC_TEXT_LENGTH), row.count);
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(windowText(textResultEdit(&g_app, a)), L"");
    }
}

TEST_F(ChecksumPagesTest, LongTextIsKeptWhole) {
    // Beyond the edit control's default limit of 30,000 characters.
    pasteText(std::wstring(100000, L'a'));
    EXPECT_EQ(itemText(textPage(), IDC_TEXT_LENGTH), L"100000");
    EXPECT_EQ(windowText(GetDlgItem(textPage(), IDC_TEXT)).size(), 100000u);
}

TEST_F(ChecksumPagesTest, LongTextIsHashedWhole) {
    showTextPage();
    CheckRadioButton(textPage(), IDC_ASCII, IDC_UNICODE, IDC_ASCII);
    for (HashAlgorithm a : kAllHashAlgorithms) CheckDlgButton(dialog, checkBoxId(a), BST_CHECKED);
    pasteText(std::wstring(100000, L'a'));
    clickButton(dialog, IDC_CALCULATE);
    ASSERT_TRUE(waitForJobEnd());
    // SHA-1, MD5 and CRC-32 of 100,000 letters a.
    std::wstring sha1 = windowText(textResultEdit(&g_app, HashAlgorithm::Sha1));
    std::wstring md5 = windowText(textResultEdit(&g_app, HashAlgorithm::Md5));
    std::wstring crc32 = windowText(textResultEdit(&g_app, HashAlgorithm::Crc32));
    for (std::wstring* text : {&sha1, &md5, &crc32}) CharLowerW(&(*text)[0]);
    EXPECT_EQ(sha1, L"c4d4b30851182fc4eb8675494d42fd7f17e29c93");
    EXPECT_EQ(md5, L"1af6d6f2f682f76f80e606aeaaee1680");
    EXPECT_EQ(crc32, L"1be2fa87");
}

} // namespace
