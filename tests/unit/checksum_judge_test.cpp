// Loading's decision over a checksum file: size bounds, whole reads, the entry and the name.
#include <gtest/gtest.h>

#include <string>

#include "checksum/format.h"

namespace {

// A .sha line for report.txt padded with name characters to the wanted total size.
std::string shaFileOfSize(size_t size) {
    std::string name = "report.txt";
    const size_t fixed = 40 + 2 + 2;
    while (fixed + name.size() < size) name += 'x';
    return std::string(40, 'a') + " *" + name + "\r\n";
}

ChecksumFileJudgement judge(const std::string& bytes, uint64_t fileSize, const std::u16string& inputPath) {
    return judgeChecksumFile(HashAlgorithm::Sha1, fileSize, reinterpret_cast<const uint8_t*>(bytes.data()),
                             bytes.size(), inputPath);
}

TEST(ChecksumJudge, SizeBoundsAndWholeReads) {
    struct Case {
        size_t size;
        ChecksumFileVerdict verdict;
    } cases[] = {
        {54, ChecksumFileVerdict::Match},    {1024, ChecksumFileVerdict::Match},
        {1025, ChecksumFileVerdict::Ignored}, {2048, ChecksumFileVerdict::Ignored},
    };
    for (const Case& c : cases) {
        const std::string bytes = shaFileOfSize(c.size);
        ASSERT_EQ(bytes.size(), c.size);
        EXPECT_EQ(judge(bytes, bytes.size(), u"C:\\data\\report.txt").verdict, c.verdict) << c.size;
    }
    // 35 bytes cannot hold a .sha entry, and 36 is the smallest size read: an .sfv of 36.
    const std::string sfv36 = "; c\r\nreport.txt 352441C2\r\nxxxxxxxxxx";
    ASSERT_EQ(sfv36.size(), 36u);
    EXPECT_EQ(judgeChecksumFile(HashAlgorithm::Crc32, 36, reinterpret_cast<const uint8_t*>(sfv36.data()), 36,
                                u"report.txt").verdict,
              ChecksumFileVerdict::Match);
    EXPECT_EQ(judgeChecksumFile(HashAlgorithm::Crc32, 35, reinterpret_cast<const uint8_t*>(sfv36.data()), 35,
                                u"report.txt").verdict,
              ChecksumFileVerdict::Ignored);
    // A read that delivered fewer bytes than the file holds loads nothing.
    const std::string whole = shaFileOfSize(60);
    EXPECT_EQ(judge(whole, whole.size() + 1, u"report.txt").verdict, ChecksumFileVerdict::Ignored);
}

TEST(ChecksumJudge, NameOfTheInputPathDecides) {
    const std::string bytes = shaFileOfSize(54);
    const auto match = judge(bytes, bytes.size(), u"C:\\a.b\\report.txt");
    EXPECT_EQ(match.verdict, ChecksumFileVerdict::Match);
    EXPECT_EQ(match.entry.digestText, std::string(40, 'a'));
    EXPECT_EQ(judge(bytes, bytes.size(), u"C:\\data\\Report.txt").verdict, ChecksumFileVerdict::NoMatch);
    EXPECT_EQ(judge(bytes, bytes.size(), u"C:/data/report.txt").verdict, ChecksumFileVerdict::NoMatch);
}

}  // namespace
