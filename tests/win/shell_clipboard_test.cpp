// The Copy button: the report on the clipboard, read back unit by unit.
#include "shell_test_support.h"

#include <commctrl.h>

#include <algorithm>
#include "ui/ui.h"

using namespace shelltest;

namespace {

constexpr const wchar_t* kNoDataText = L"没有可复制的哈希值数据";
constexpr const wchar_t* kSelectText = L"请至少选择一种哈希值算法！";
constexpr const wchar_t* kSentinel = L"left by the test";

bool putClipboardText(HWND owner, const std::wstring& text) {
    if (!OpenClipboard(owner)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    if (block) {
        wmemcpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
    }
    CloseClipboard();
    return block != nullptr;
}

// The Unicode text on the clipboard, terminator excluded; "(none)" when it holds none.
std::wstring clipboardText() {
    std::wstring text = L"(none)";
    if (!OpenClipboard(nullptr)) return L"(busy)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text.assign(units, lstrlenW(units));
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The size of the clipboard's Unicode block in bytes; 0 when it holds none.
size_t clipboardBytes() {
    if (!OpenClipboard(nullptr)) return 0;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const size_t bytes = data ? GlobalSize(data) : 0;
    CloseClipboard();
    return bytes;
}

class ClipboardTest : public MainDialogTest {
protected:
    void SetUp() override {
        MainDialogTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(putClipboardText(dialog, kSentinel));
    }
    void TearDown() override {
        if (OpenClipboard(nullptr)) {
            EmptyClipboard();
            CloseClipboard();
        }
        MainDialogTest::TearDown();
    }
    // Hashes "abc" in a file of the given name on the File page.
    void hashFile(const std::wstring& name) {
        path_ = folder_.file(name);
        writeFileBytes(path_, "abc");
        setItemText(filePage(), IDC_FILE_PATH, path_);
        clickButton(dialog, IDC_CALCULATE);
        ASSERT_TRUE(waitForJobEnd());
        ASSERT_EQ(windowText(g_app.crc32ResultEdit), kAbcCrc32);
    }
    void showTextPage() {
        SendMessageW(g_app.tabControl, TCM_SETCURSEL, 1, 0);
        switchPage(&g_app);
    }
    void hashText(const std::wstring& text) {
        showTextPage();
        setItemText(textPage(), IDC_TEXT, text);
        clickButton(dialog, IDC_CALCULATE);
        ASSERT_TRUE(waitForJobEnd());
    }
    std::wstring status() const { return windowText(g_app.currentPage == 0 ? g_app.fileStatusLabel : g_app.textStatusLabel); }
    TempDir folder_;
    std::wstring path_;
};

TEST_F(ClipboardTest, FilePageReportWithEveryDigest) {
    hashFile(L"disk 1.iso");
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(clipboardText(), std::wstring(L"Name:\tdisk 1.iso\r\n--------\r\nSHA-1:\t") + kAbcSha1 + L"\r\nMD5:\t" +
                                   kAbcMd5 + L"\r\nCRC32:\t" + kAbcCrc32);
}

TEST_F(ClipboardTest, FilePageOnlyCheckedDigestsInUpperCase) {
    hashFile(L"disk.iso");
    clickMenu(IDM_UPPERCASE);
    CheckDlgButton(dialog, IDC_SHA1_CHECK, BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_CRC32_CHECK, BST_UNCHECKED);
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(clipboardText(), L"Name:\tdisk.iso\r\n--------\r\nMD5:\t900150983CD24FB0D6963F7D28E17F72");
}

TEST_F(ClipboardTest, TextPageReportKeepsTheLinesAsTyped) {
    hashText(L"abc");
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(clipboardText(), std::wstring(L"abc\r\n--------\r\nSHA-1:\t") + kAbcSha1 + L"\r\nMD5:\t" + kAbcMd5 +
                                   L"\r\nCRC32:\t" + kAbcCrc32);

    hashText(L"one\r\ntwo");
    CheckDlgButton(dialog, IDC_MD5_CHECK, BST_UNCHECKED);
    clickButton(dialog, IDC_COPY);
    const std::wstring report = clipboardText();
    EXPECT_EQ(report.substr(0, 20), L"one\r\ntwo\r\n--------\r\n");
    EXPECT_EQ(report.find(L"MD5:"), std::wstring::npos);
    EXPECT_NE(report.find(L"\r\nCRC32:\t"), std::wstring::npos);
}

// The clipboard holds the whole report and its terminator, however long the name or the text:
// also a name longer than the record can count a path (65,535 units).
TEST_F(ClipboardTest, ReportIsWholeWhateverItsLength) {
    // The digest lines of the report from the File results or the Text results.
    auto digestLines = [](HWND AppState::*DigestRow::*field) {
        const auto text = [field](HashAlgorithm a) { return windowText(g_app.*(digestRow(a).*field)); };
        return L"\r\n--------\r\nSHA-1:\t" + text(HashAlgorithm::Sha1) + L"\r\nMD5:\t" + text(HashAlgorithm::Md5) +
               L"\r\nCRC32:\t" + text(HashAlgorithm::Crc32);
    };
    auto expectWhole = [this](const std::wstring& report) {
        clickButton(dialog, IDC_COPY);
        const std::wstring copied = clipboardText();
        ASSERT_EQ(copied.size(), report.size());
        const auto differ = std::mismatch(copied.begin(), copied.end(), report.begin()).first;
        EXPECT_TRUE(differ == copied.end()) << "first difference at unit " << (differ - copied.begin());
        EXPECT_GE(clipboardBytes(), (report.size() + 1) * sizeof(wchar_t));
    };

    hashFile(L"disk.iso");
    const std::wstring fileLines = digestLines(&DigestRow::resultEdit);
    struct Row { const char* what; std::wstring path, name; };
    const Row rows[] = {
        {"the hashed file", path_, L"disk.iso"},
        {"a short name in a path past the count", L"C:\\" + std::wstring(70000, L'd') + L"\\long.iso", L"long.iso"},
        {"a name of 70,000 units", L"C:\\" + std::wstring(70000, L'n'), std::wstring(70000, L'n')},
        {"a name of 65,533 units, at the count", L"C:\\" + std::wstring(65533, L'n'), std::wstring(65533, L'n')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        replaceInputPath(&g_app, row.path.c_str(), row.path.size() + 1);
        expectWhole(L"Name:\t" + row.name + fileLines);
    }

    for (const std::wstring& text : {std::wstring(L"a"), std::wstring(30000, L'x') + L"\r\n" + std::wstring(30000, L'y')}) {
        SCOPED_TRACE("a text of " + std::to_string(text.size()) + " units");
        hashText(text);
        expectWhole(text + digestLines(&DigestRow::textResultEdit));
    }
}

// Refusals leave the clipboard as it was.
TEST_F(ClipboardTest, RefusalsShowTheirMessageAndLeaveTheClipboard) {
    // A loaded file that was not hashed yet.
    setItemText(filePage(), IDC_FILE_PATH, folder_.file(L"x.bin"));
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(status(), kNoDataText);
    EXPECT_EQ(g_app.fileStatusColor, RGB(255, 0, 0));

    // A job on a file that cannot be opened: every digest is missing.
    clickButton(dialog, IDC_CALCULATE);
    ASSERT_TRUE(waitForJobEnd());
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(status(), kSelectText);

    hashFile(L"a.bin");
    for (int id : {IDC_SHA1_CHECK, IDC_MD5_CHECK, IDC_CRC32_CHECK}) CheckDlgButton(dialog, id, BST_UNCHECKED);
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(status(), kSelectText);

    // An empty text on the Text page, whatever the boxes say.
    showTextPage();
    setItemText(textPage(), IDC_TEXT, L"");
    clickButton(dialog, IDC_COPY);
    EXPECT_EQ(status(), kNoDataText);
    EXPECT_EQ(g_app.textStatusColor, RGB(255, 0, 0));

    EXPECT_EQ(clipboardText(), kSentinel);
}

} // namespace
