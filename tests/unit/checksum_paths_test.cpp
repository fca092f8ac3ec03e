// Where checksum files are looked for and saved.
#include <gtest/gtest.h>

#include "checksum/paths.h"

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

} // namespace
