// The clipboard report text of both pages.
#include <gtest/gtest.h>

#include <string>

#include "shell/report.h"

namespace {

ReportDigests digests(const char16_t* sha1, const char16_t* md5, const char16_t* crc32) {
    ReportDigests d;
    d.text[algorithmIndex(HashAlgorithm::Sha1)] = sha1;
    d.text[algorithmIndex(HashAlgorithm::Md5)] = md5;
    d.text[algorithmIndex(HashAlgorithm::Crc32)] = crc32;
    return d;
}

const char16_t* const kSha1 = u"a9993e364706816aba3e25717850c26c9cd0d89d";
const char16_t* const kMd5 = u"900150983cd24fb0d6963f7d28e17f72";
const char16_t* const kCrc = u"352441c2";

TEST(Report, TextPageWorkedExample) {
    EXPECT_TRUE(textReport(u"abc", digests(kSha1, kMd5, kCrc)) ==
                u"abc\r\n--------\r\nSHA-1:\ta9993e364706816aba3e25717850c26c9cd0d89d"
                u"\r\nMD5:\t900150983cd24fb0d6963f7d28e17f72\r\nCRC32:\t352441c2");
    // Lines of the text stay as typed.
    EXPECT_TRUE(textReport(u"one\r\ntwo\r\n", digests(u"", u"", kCrc)) == u"one\r\ntwo\r\n\r\n--------\r\nCRC32:\t352441c2");
}

TEST(Report, FilePageNameAndSelection) {
    struct Case {
        const char16_t* path;
        ReportDigests digests;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"C:\\Downloads\\disk.iso", digests(kSha1, kMd5, kCrc),
         u"Name:\tdisk.iso\r\n--------\r\nSHA-1:\ta9993e364706816aba3e25717850c26c9cd0d89d"
         u"\r\nMD5:\t900150983cd24fb0d6963f7d28e17f72\r\nCRC32:\t352441c2"},
        {u"C:\\Downloads\\disk.iso", digests(u"", kMd5, u""),
         u"Name:\tdisk.iso\r\n--------\r\nMD5:\t900150983cd24fb0d6963f7d28e17f72"},
        {u"disk.iso", digests(u"", u"", kCrc), u"Name:\tdisk.iso\r\n--------\r\nCRC32:\t352441c2"},
        {u"C:/a/b.iso", digests(u"", u"", kCrc), u"Name:\tC:/a/b.iso\r\n--------\r\nCRC32:\t352441c2"},
        {u"C:\\dir\\汉字 名.bin", digests(kSha1, u"", kCrc),
         u"Name:\t汉字 名.bin\r\n--------\r\nSHA-1:\ta9993e364706816aba3e25717850c26c9cd0d89d\r\nCRC32:\t352441c2"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(fileReport(c.path, c.digests) == c.expected);
    }
}

} // namespace
