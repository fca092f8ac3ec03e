// Validation, comparison and the summary on the File page.
#include <string>

#include "checksum_test_support.h"

#include <commctrl.h>

namespace {

const std::wstring kSha = L"a9993e364706816aba3e25717850c26c9cd0d89d";
const std::wstring kMd5 = L"900150983cd24fb0d6963f7d28e17f72";
const std::wstring kCrc = L"352441c2";
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class ChecksumVerifyTest : public ChecksumWindowTest {
protected:
    std::wstring input() const { return dir.file(L"report.txt"); }
};

TEST_F(ChecksumVerifyTest, AfterAFileJob) {
    const std::wstring wrongMd5 = L"900150983cd24fb0d6963f7d28e17f70";
    struct Row {
        const char* what;
        std::wstring sha1, md5, crc32;   // expected values typed before the job
        bool computeSha1;                // false: the job ran without SHA-1
        std::wstring message;
        COLORREF color;
        bool md5Mismatch;
    };
    const Row rows[] = {
        {"no expected values", L"", L"", L"", true, L"完成！", kBlue, false},
        {"all three right", kSha, kMd5, kCrc, true, L"完成。所有哈希值验证成功！", kBlue, false},
        {"SHA1 and CRC32 right", kSha, L"", kCrc, true, L"完成。 SHA1 和 CRC32 已经 验证成功！", kBlue, false},
        {"only MD5 right", L"", kMd5, L"", true, L"完成。 MD5 已经 验证成功！", kBlue, false},
        {"MD5 wrong", kSha, wrongMd5, kCrc, true, L"完成。至少一个哈希值不匹配！", kRed, true},
        {"SHA1 not computed", kSha, kMd5, L"", false, L"完成。 MD5 已经 验证成功！", kBlue, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        discoverChecksumFiles(&g_app, input().c_str());
        typeExpected(HashAlgorithm::Sha1, row.sha1);
        typeExpected(HashAlgorithm::Md5, row.md5);
        typeExpected(HashAlgorithm::Crc32, row.crc32);
        // Before a job nothing is compared.
        EXPECT_EQ(fileStatus(), L"已准备好...");
        finishFileJob(input(), row.computeSha1 ? kAbcSha1 : nullptr);
        EXPECT_EQ(fileStatus(), row.message);
        EXPECT_EQ(fileStatusColor(), row.color);
        EXPECT_EQ(bool(g_app.md5Mismatch), row.md5Mismatch);
        EXPECT_FALSE(g_app.sha1Mismatch);
        EXPECT_TRUE(saveEnabled());
    }
}

TEST_F(ChecksumVerifyTest, EditingAfterTheJob) {
    discoverChecksumFiles(&g_app, input().c_str());
    typeExpected(HashAlgorithm::Sha1, kSha);
    typeExpected(HashAlgorithm::Md5, kMd5);
    typeExpected(HashAlgorithm::Crc32, kCrc);
    finishFileJob(input());
    ASSERT_EQ(fileStatus(), L"完成。所有哈希值验证成功！");

    typeExpected(HashAlgorithm::Md5, L"900150983cd24fb0d6963f7d28e17f73");
    EXPECT_TRUE(g_app.md5Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。至少一个哈希值不匹配！");
    EXPECT_EQ(fileStatusColor(), kRed);

    typeExpected(HashAlgorithm::Md5, kMd5);
    EXPECT_FALSE(g_app.md5Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。所有哈希值验证成功！");
    EXPECT_EQ(fileStatusColor(), kBlue);

    // A wrong length is invalid, not a mismatch, and leaves the digest out of the summary.
    typeExpected(HashAlgorithm::Md5, kMd5.substr(1));
    EXPECT_FALSE(g_app.md5Mismatch);
    EXPECT_TRUE(g_app.md5ExpectedInvalid);
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 和 CRC32 已经 验证成功！");

    // Full length with a non-hexadecimal unit: invalid and left out, yet the result is red.
    typeExpected(HashAlgorithm::Md5, L"g00150983cd24fb0d6963f7d28e17f72");
    EXPECT_TRUE(g_app.md5ExpectedInvalid);
    EXPECT_TRUE(g_app.md5Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 和 CRC32 已经 验证成功！");

    // Emptying a field clears both flags.
    typeExpected(HashAlgorithm::Md5, L"");
    EXPECT_FALSE(g_app.md5ExpectedInvalid);
    EXPECT_FALSE(g_app.md5Mismatch);
}

TEST_F(ChecksumVerifyTest, ReCasingKeepsTheVerdict) {
    discoverChecksumFiles(&g_app, input().c_str());
    typeExpected(HashAlgorithm::Sha1, kSha);
    typeExpected(HashAlgorithm::Crc32, kCrc);
    finishFileJob(input());
    setStatus(&g_app, 0, L"marker", RGB(0, 0, 0), false);
    clickMenu(IDM_UPPERCASE);
    EXPECT_EQ(expectedText(HashAlgorithm::Crc32), L"352441C2");
    EXPECT_EQ(windowText(result(HashAlgorithm::Crc32)), L"352441C2");
    EXPECT_FALSE(g_app.sha1Mismatch);
    EXPECT_FALSE(g_app.crc32Mismatch);
    // The re-cased fields are changes, so the summary is shown again.
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 和 CRC32 已经 验证成功！");
}

TEST_F(ChecksumVerifyTest, ResultNotComputedTakesNoPartWhenTyped) {
    discoverChecksumFiles(&g_app, input().c_str());
    typeExpected(HashAlgorithm::Md5, kMd5);
    finishFileJob(input(), nullptr, kAbcMd5, kAbcCrc32);
    typeExpected(HashAlgorithm::Sha1, kSha);
    EXPECT_EQ(fileStatus(), L"完成。 MD5 已经 验证成功！");
    EXPECT_FALSE(g_app.sha1Mismatch);
}

TEST_F(ChecksumVerifyTest, ValidityAndColourOfTheField) {
    const HashAlgorithm sha = HashAlgorithm::Sha1;
    struct Row { std::wstring text; bool invalid; };
    const Row rows[] = {
        {kSha.substr(0, 39), true},
        {kSha, false},
        {kSha.substr(0, 20) + L"g" + kSha.substr(21), true},
        {L"", false},
        {kSha + L"0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        typeExpected(sha, row.text);
        EXPECT_EQ(g_app.sha1ExpectedInvalid, row.invalid);
        if (row.invalid) EXPECT_EQ(expectedColor(sha), kRed);
        else EXPECT_NE(expectedColor(sha), kRed);
    }
    // Other edits of the page keep the default colours.
    typeExpected(sha, kSha.substr(0, 39));
    EXPECT_NE(controlTextColor(filePage(), GetDlgItem(filePage(), IDC_FILE_PATH), WM_CTLCOLOREDIT), kRed);
}

TEST_F(ChecksumVerifyTest, UpperCaseIsShownInTheFieldsCase) {
    discoverChecksumFiles(&g_app, input().c_str());
    finishFileJob(input());
    std::wstring upper = kSha;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
    typeExpected(HashAlgorithm::Sha1, upper);
    EXPECT_EQ(expectedText(HashAlgorithm::Sha1), kSha);
    EXPECT_FALSE(g_app.sha1Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 已经 验证成功！");
}

TEST_F(ChecksumVerifyTest, LoadedByBrowsingAfterAJobIsComparedAtOnce) {
    discoverChecksumFiles(&g_app, input().c_str());
    finishFileJob(input());
    TempDir other;
    const std::wstring sums = other.file(L"sums.sfv");
    writeFileBytes(sums, "report.txt 352441c3\r\n;pad to thirty-six bytes\r\n");
    loadChecksumFile(&g_app, HashAlgorithm::Crc32, input().c_str(), sums.c_str(), true);
    EXPECT_EQ(expectedText(HashAlgorithm::Crc32), L"352441c3");
    EXPECT_TRUE(g_app.crc32Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。至少一个哈希值不匹配！");
}

TEST_F(ChecksumVerifyTest, ValueTypedDuringTheJobIsNotCutToAMatch) {
    discoverChecksumFiles(&g_app, input().c_str());
    // 41 characters whose first 40 are the digest: never a success.
    typeExpected(HashAlgorithm::Sha1, kSha + L"0");
    finishFileJob(input(), kAbcSha1, nullptr, nullptr);
    EXPECT_EQ(fileStatus(), L"完成！");
    EXPECT_FALSE(g_app.sha1Mismatch);
}

// The end of a job reads each expected value as 8-bit text, in the system's code page, and
// compares it with the text that the job computed; an edit compares the fields unit by unit,
// and its summary takes each digest's mark as it stands. A fullwidth digit typed while the job
// ran makes the value invalid (red); in the Western code page it reads as its ASCII digit, the
// best fit that the conversion to the ANSI code page makes by default:
// https://learn.microsoft.com/en-us/windows/win32/api/stringapiset/nf-stringapiset-widechartomultibyte
TEST_F(ChecksumVerifyTest, EndOfJobReadsAnsiTextAndAnEditSumsUpTheMarks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the rows are written for code page 1252, not " << GetACP();
    discoverChecksumFiles(&g_app, input().c_str());
    std::wstring fullwidth = kSha;
    fullwidth[kSha.find(L'0')] = L'\xFF10';
    typeExpected(HashAlgorithm::Sha1, fullwidth);
    typeExpected(HashAlgorithm::Crc32, kCrc);
    ASSERT_TRUE(g_app.sha1ExpectedInvalid);
    finishFileJob(input(), kAbcSha1, nullptr, kAbcCrc32);
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 和 CRC32 已经 验证成功！");
    EXPECT_FALSE(g_app.sha1Mismatch);

    // The edit's comparison: the fullwidth digit differs, and the invalid value is left out.
    typeExpected(HashAlgorithm::Sha1, fullwidth);
    EXPECT_TRUE(g_app.sha1Mismatch);
    EXPECT_EQ(fileStatus(), L"完成。 CRC32 已经 验证成功！");
    // A CRC32 mark counts as it stands, though its fields are equal.
    g_app.crc32Mismatch = true;
    typeExpected(HashAlgorithm::Sha1, fullwidth + L"0");
    EXPECT_EQ(fileStatus(), L"完成。至少一个哈希值不匹配！");
}

TEST_F(ChecksumVerifyTest, JobRefusedByAnInvalidValueOnEitherPage) {
    typeExpected(HashAlgorithm::Sha1, kSha.substr(0, 39));
    setItemText(filePage(), IDC_FILE_PATH, input());
    writeFileBytes(input(), "abc");
    clickButton(dialog, IDC_CALCULATE);
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_EQ(fileStatus(), L"SHA1 验证哈希值不正确！");
    EXPECT_EQ(fileStatusColor(), kRed);

    typeExpected(HashAlgorithm::Crc32, L"zz");
    TabCtrl_SetCurSel(g_app.tabControl, 1);
    switchPage(&g_app);
    setItemText(textPage(), IDC_TEXT, L"abc");
    clickButton(dialog, IDC_CALCULATE);
    EXPECT_FALSE(g_app.jobRunning);
    EXPECT_EQ(itemText(dialog, IDC_TEXT_STATUS), L"验证哈希值不正确");
    EXPECT_EQ(windowText(g_app.sha1TextResultEdit), L"");
}

TEST_F(ChecksumVerifyTest, RealJobAgainstTheFilesBesideIt) {
    writeFileBytes(input(), "abc");
    writeFileBytes(dir.file(L"report.sha"), "a9993e364706816aba3e25717850c26c9cd0d89d *report.txt\r\n");
    writeFileBytes(dir.file(L"report.sfv"), "report.txt 00000000\r\n;padding to the least size\r\n");
    discoverChecksumFiles(&g_app, input().c_str());
    clickButton(dialog, IDC_CALCULATE);
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(windowText(result(HashAlgorithm::Sha1)), kSha);
    EXPECT_EQ(fileStatus(), L"完成。至少一个哈希值不匹配！");
    EXPECT_TRUE(g_app.crc32Mismatch);
    EXPECT_FALSE(g_app.sha1Mismatch);

    // Putting the right CRC in turns the summary into success.
    typeExpected(HashAlgorithm::Crc32, kCrc);
    EXPECT_EQ(fileStatus(), L"完成。 SHA1 和 CRC32 已经 验证成功！");
}

} // namespace
