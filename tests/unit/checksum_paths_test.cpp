// Where checksum files are looked for and saved.
#include <gtest/gtest.h>

#include "checksum/paths.h"

#include <set>

namespace {

TEST(ChecksumPaths, DiscoveryAndSaveCutAtTheLastFullStop) {
    struct Row { std::u16string input, sha; };
    const Row rows[] = {
        {u"C:\\data\\report.txt", u"C:\\data\\report.sha"},
        {u"C:\\data\\archive.tar.gz", u"C:\\data\\archive.tar.sha"},
        {u"C:\\data\\README", u"C:\\data\\README.sha"},
        {u"C:\\my.dir\\README", u"C:\\my.dir\\README.sha"},
        {u"C:\\data\\.profile", u"C:\\data\\.sha"},
        {u"report.txt", u"report.sha"},
        {u"C:\\data\\name.", u"C:\\data\\name.sha"},
        // Windows takes a forward slash as a separator: the cut stays within the last component.
        {u"C:\\data/sub.d/file", u"C:\\data/sub.d/file.sha"},
        {u"C:\\data/sub.d/report.txt", u"C:\\data/sub.d/report.sha"},
        {u"C:\\my.dir/sub\\README", u"C:\\my.dir/sub\\README.sha"},
        {u"sub.d/file", u"sub.d/file.sha"},
        {u"", u".sha"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(verificationPathFor(row.input, u".sha"), row.sha);
        // What Save writes is exactly what discovery looks for.
        EXPECT_EQ(savePathFor(row.input, u".sha"), row.sha);
    }
    EXPECT_EQ(verificationPathFor(u"C:\\data\\report.txt", u".sfv"), u"C:\\data\\report.sfv");
    EXPECT_EQ(savePathFor(u"C:\\data\\archive.tar.gz", u".md5"), u"C:\\data\\archive.tar.md5");
}

// The temporary file that a checksum file or the settings file is written into before the move
// over it: beside it, and never a longer name, so that a name or a path that the target itself
// fits in fits it too.
TEST(ChecksumPaths, TemporaryNameIsNeverLongerThanTheTargetsName) {
    struct Row { std::u16string target; unsigned number; std::u16string temporary; };
    const Row rows[] = {
        {u"C:\\data\\report.sha", 0x1a3, u"C:\\data\\report.1a3"},
        {u"C:\\data\\report.sha", 0x51a3, u"C:\\data\\report.1a3"},  // only 12 bits count
        {u"C:\\Tools\\sorvik", 0x0f2, u"C:\\Tools\\so.0f2"},
        {u"C:\\Tools\\abcd", 0x1a3, u"C:\\Tools\\.1a3"},
        {u"C:\\Tools\\abc", 0x1a3, u"C:\\Tools\\1a3"},
        {u"C:\\Tools\\ab", 0x1a3, u"C:\\Tools\\a3"},
        {u"C:\\Tools\\a", 0x1a3, u"C:\\Tools\\3"},
        {u"a.md5", 0x1a3, u"a.1a3"},
        {u"C:\\my.dir/x.sfv", 0x1a3, u"C:\\my.dir/x.1a3"},
        // A surrogate pair is never parted: the name is one shorter.
        {u"C:\\T\\x\U0001F600abc", 0x1a3, u"C:\\T\\x.1a3"},
        {u"C:\\T\\\U0001F600", 0x1a3, u"C:\\T\\a3"},
        // The target's own name, in any case, is no temporary file; nor is a name that is none.
        {u"C:\\Tools\\a", 0xa, u""},
        {u"C:\\Tools\\tool.ABC", 0xabc, u""},
        {u"C:\\Tools\\Ab", 0xab, u""},
        {u"C:\\Tools\\", 0x1a3, u""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(temporaryPathFor(row.target, row.number), row.temporary)
            << std::string(row.target.begin(), row.target.end());
    }

    // Names of every length up to the file systems' 255: never longer, always in the same
    // folder, and as many different names as the digits allow, so that two writers at once
    // take different ones.
    const std::u16string folder = u"C:\\data\\";
    for (size_t length = 1; length <= 255; ++length) {
        const std::u16string target = folder + std::u16string(length, u'k');
        std::set<std::u16string> names;
        const unsigned numbers = length <= 5 ? 0x1000 : 16;
        for (unsigned number = 0; number < numbers; ++number) {
            const std::u16string temporary = temporaryPathFor(target, number);
            ASSERT_EQ(temporary.size(), target.size()) << length;
            ASSERT_EQ(temporary.compare(0, folder.size(), folder), 0) << length;
            names.insert(temporary);
        }
        if (length <= 5) EXPECT_EQ(names.size(), length >= 3 ? 0x1000u : length == 2 ? 0x100u : 0x10u) << length;
    }
}

} // namespace
