// Validity of expected values and the verification summary.
#include <gtest/gtest.h>

#include <string>

#include "checksum/verify_rules.h"

namespace {

// The colours as COLORREF values, the tests' own copies: blue RGB(0, 0, 255), red RGB(255, 0, 0).
constexpr uint32_t kBlue = 0xFF0000;
constexpr uint32_t kRed = 0x0000FF;

TEST(ChecksumVerifyRules, Validity) {
    using V = ExpectedValue;
    struct Row { HashAlgorithm algorithm; std::u16string text; ExpectedValue value; };
    const std::u16string sha(40, u'a');
    const Row rows[] = {
        {HashAlgorithm::Sha1, u"", V::Empty},
        {HashAlgorithm::Sha1, sha, V::DigestText},
        {HashAlgorithm::Sha1, u"0123456789ABCDEFabcdef0123456789abcdef01", V::DigestText},
        {HashAlgorithm::Sha1, std::u16string(39, u'a'), V::WrongLength},
        {HashAlgorithm::Sha1, std::u16string(41, u'a'), V::WrongLength},
        {HashAlgorithm::Sha1, std::u16string(39, u'a') + u"g", V::NotHexadecimal},
        {HashAlgorithm::Sha1, u"g" + std::u16string(39, u'a'), V::NotHexadecimal},
        {HashAlgorithm::Sha1, std::u16string(39, u'a') + u" ", V::NotHexadecimal},
        {HashAlgorithm::Sha1, std::u16string(39, u'a') + u"\uFF41", V::NotHexadecimal}, // full-width a
        {HashAlgorithm::Md5, std::u16string(32, u'F'), V::DigestText},
        {HashAlgorithm::Md5, sha, V::WrongLength},
        {HashAlgorithm::Crc32, u"DEADbeef", V::DigestText},
        {HashAlgorithm::Crc32, u"DEADbee", V::WrongLength},
        {HashAlgorithm::Crc32, u"DEADbeeg", V::NotHexadecimal},
        {HashAlgorithm::Crc32, u"/:@G`gAF", V::NotHexadecimal}, // the neighbours of the digit ranges
    };
    for (const Row& row : rows) {
        const bool valid = row.value == V::Empty || row.value == V::DigestText;
        EXPECT_EQ(classifyExpectedValue(row.algorithm, row.text), row.value)
            << algorithmIndex(row.algorithm) << " length " << row.text.size();
        EXPECT_EQ(isValidExpectedValue(row.algorithm, row.text), valid)
            << algorithmIndex(row.algorithm) << " length " << row.text.size();
    }
}

TEST(ChecksumVerifyRules, SummaryCodes) {
    using H = HashAlgorithm;
    EXPECT_EQ(addToSummary(0, H::Sha1, true), 1);
    EXPECT_EQ(addToSummary(1, H::Md5, true), 3);
    EXPECT_EQ(addToSummary(3, H::Crc32, true), 7);
    EXPECT_EQ(addToSummary(0, H::Crc32, true), 4);
    EXPECT_EQ(addToSummary(3, H::Crc32, false), 8);
    // A mismatch is final: no later match turns it into a bit again.
    EXPECT_EQ(addToSummary(8, H::Md5, true), 8);
    EXPECT_EQ(addToSummary(8, H::Sha1, false), 8);
}

TEST(ChecksumVerifyRules, Comparison) {
    struct Row { std::u16string expected, result; Verdict verdict; };
    const std::u16string result = u"0123456789abcdef0123456789abcdef01234567";
    const Row rows[] = {
        {result, result, Verdict::Matched},
        {u"deadbeef", u"deadbeef", Verdict::Matched},
        {u"deadbeef", u"deadbeee", Verdict::Mismatched},   // the last unit
        {u"eeadbeef", u"deadbeef", Verdict::Mismatched},   // the first unit
        {u"DEADBEEF", u"deadbeef", Verdict::Mismatched},   // exact: the fields share one case
        {u"", u"deadbeef", Verdict::NotCompared},
        {u"", u"", Verdict::NotCompared},
        {u"deadbeef", u"", Verdict::NotCompared},          // the digest was not computed
        {u"deadbee", u"deadbeef", Verdict::NotCompared},   // a prefix is not a match
        {u"deadbeef0", u"deadbeef", Verdict::NotCompared}, // nor is a longer value
        {result.substr(0, 32), result, Verdict::NotCompared},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(compareWithResult(row.expected, row.result), row.verdict)
            << std::string(row.expected.begin(), row.expected.end()) << " / "
            << std::string(row.result.begin(), row.result.end());
    }
}

TEST(ChecksumVerifyRules, SummaryOfVerdicts) {
    constexpr Verdict N = Verdict::NotCompared, M = Verdict::Matched, X = Verdict::Mismatched;
    struct Row { Verdict sha1, md5, crc32; VerificationSummary code; };
    const Row rows[] = {
        {N, N, N, 0}, {M, N, N, 1}, {N, M, N, 2}, {M, M, N, 3}, {N, N, M, 4},
        {M, N, M, 5}, {N, M, M, 6}, {M, M, M, 7},
        // One mismatch anywhere wins over every match, before or after it.
        {X, M, M, 8}, {M, X, M, 8}, {M, M, X, 8}, {X, N, N, 8}, {N, N, X, 8}, {X, X, X, 8},
    };
    for (const Row& row : rows) {
        const Verdict verdicts[kHashAlgorithmCount] = {row.sha1, row.md5, row.crc32};
        EXPECT_EQ(summaryOfVerdicts(verdicts), row.code) << row.code;
    }
    EXPECT_EQ(kSummaryNothingVerified, 0);
    EXPECT_EQ(kSummaryAllVerified, 7);
    EXPECT_EQ(kSummaryMismatch, 8);
}

// Only the digests that take part are compared; the others count as not compared, however
// their fields read. The fields: SHA-1 matches, MD5 differs, CRC32 has no expected value.
TEST(ChecksumVerifyRules, JudgeFields) {
    const DigestFields fields[kHashAlgorithmCount] = {
        {u"deadbeef", u"deadbeef"}, {u"deadbeef", u"deadbeee"}, {u"", u"deadbeef"}};
    constexpr Verdict N = Verdict::NotCompared, M = Verdict::Matched, X = Verdict::Mismatched;
    struct Row {
        const char* what;
        bool sha1Takes, md5Takes, crc32Takes;
        Verdict sha1, md5, crc32;
        VerificationSummary code;
    };
    const Row rows[] = {
        {"all take part", true, true, true, M, X, N, 8},
        {"MD5 left out", true, false, true, M, N, N, 1},
        {"none takes part", false, false, false, N, N, N, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool takesPart[kHashAlgorithmCount] = {row.sha1Takes, row.md5Takes, row.crc32Takes};
        Verdict verdicts[kHashAlgorithmCount];
        EXPECT_EQ(judgeFields(fields, takesPart, verdicts), row.code);
        EXPECT_EQ(verdicts[0], row.sha1);
        EXPECT_EQ(verdicts[1], row.md5);
        EXPECT_EQ(verdicts[2], row.crc32);
    }
}

TEST(ChecksumVerifyRules, SummaryMessagesAndColours) {
    struct Row { int code; std::u16string message; uint32_t color; };
    const Row rows[] = {
        {0, u"完成！", kBlue},
        {1, u"完成。 SHA1 已经 验证成功！", kBlue},
        {2, u"完成。 MD5 已经 验证成功！", kBlue},
        {3, u"完成。 SHA1 和 MD5 已经 验证成功！", kBlue},
        {4, u"完成。 CRC32 已经 验证成功！", kBlue},
        {5, u"完成。 SHA1 和 CRC32 已经 验证成功！", kBlue},
        {6, u"完成。 MD5 和 CRC32 已经 验证成功！", kBlue},
        {7, u"完成。所有哈希值验证成功！", kBlue},
        {8, u"完成。至少一个哈希值不匹配！", kRed},
        // A code out of range never reads as success.
        {9, u"完成。至少一个哈希值不匹配！", kRed},
        {-1, u"完成。至少一个哈希值不匹配！", kRed},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(summaryMessage(row.code), row.message) << row.code;
        EXPECT_EQ(summaryColor(row.code), row.color) << row.code;
    }
}

TEST(ChecksumVerifyRules, InvalidExpectedMessage) {
    struct Row { bool sha1, md5, crc32; std::u16string message; };
    const Row rows[] = {
        {false, false, false, u""},
        {true, false, false, u"SHA1 验证哈希值不正确！"},
        {false, true, false, u"MD5 验证哈希值不正确！"},
        {false, false, true, u"CRC32 验证哈希值不正确！"},
        {true, true, false, u"验证哈希值不正确"},
        {false, true, true, u"验证哈希值不正确"},
        {true, true, true, u"验证哈希值不正确"},
    };
    for (const Row& row : rows) {
        const bool invalid[kHashAlgorithmCount] = {row.sha1, row.md5, row.crc32};
        EXPECT_EQ(invalidExpectedMessage(invalid), row.message);
    }
}

} // namespace
