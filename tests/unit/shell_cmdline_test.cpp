// The command-line grammar, from the raw line to the requests and the path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/cmdline.h"

namespace {

// Expected requests. "-" in path means no path handed over.
struct Expect {
    bool autoCalculate, cmdLineDigests;
    int crc32, md5, sha1;
    bool save, exit;
    const char16_t* path;
};

constexpr int U = 0xFF; // selection member untouched
const char16_t* const kNoPath = u"-";

struct Case {
    const char* what;
    std::u16string line;
    Expect expect;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"no argument", u"hashtool.exe", {false, false, U, U, U, false, false, kNoPath}},
        {"quoted program, no argument", u"\"C:\\My Tools\\hashtool.exe\"", {false, false, U, U, U, false, false, kNoPath}},
        {"trailing spaces only", u"hashtool.exe   ", {false, false, U, U, U, false, false, kNoPath}},
        {"empty line", u"", {false, false, U, U, U, false, false, kNoPath}},
        {"quoted path with spaces", u"\"C:\\My Tools\\hashtool.exe\" \"C:\\My Files\\disk one.iso\"",
         {false, false, U, U, U, false, false, u"C:\\My Files\\disk one.iso"}},
        {"unquoted path stops at a space", u"hashtool.exe C:\\My Files\\disk.iso",
         {false, false, U, U, U, false, false, u"C:\\My"}},
        {"several spaces before the path", u"hashtool.exe    a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"quoted program directly followed by path", u"\"hashtool.exe\"a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"-c", u"hashtool.exe -c a.iso", {true, false, U, U, U, false, false, u"a.iso"}},
        {"-[c]", u"hashtool.exe -[c] a.iso", {false, true, 1, U, U, false, false, u"a.iso"}},
        {"-[sm]sx", u"hashtool.exe -[sm]sx \"C:\\d\\a b.iso\"", {true, true, U, 1, 1, true, true, u"C:\\d\\a b.iso"}},
        {"-x", u"hashtool.exe -x missing.iso", {true, false, U, U, U, false, true, u"missing.iso"}},
        {"-C capital ignored", u"hashtool.exe -C a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"-c with nothing after it", u"hashtool.exe -c", {true, false, U, U, U, false, false, u""}},
        {"-c and a space", u"hashtool.exe -c ", {true, false, U, U, U, false, false, u""}},
        {"-c and two spaces", u"hashtool.exe -c  a.iso", {true, false, U, U, U, false, false, u""}},
        {"bare hyphen", u"hashtool.exe - a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"unclosed quote loads nothing", u"hashtool.exe \"C:\\a b.iso", {false, false, U, U, U, false, false, kNoPath}},
        {"unclosed quote keeps the letters", u"hashtool.exe -[m]x \"C:\\a b.iso",
         {true, true, U, 1, U, false, true, kNoPath}},
        {"empty quoted path", u"hashtool.exe \"\"", {false, false, U, U, U, false, false, u""}},
        {"text after a quoted path ignored", u"hashtool.exe \"a.iso\" b.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"tab does not end the program name", u"hash\ttool.exe\ta.iso", {false, false, U, U, U, false, false, kNoPath}},
        {"tab inside the name, then a space", u"hash\ttool.exe a\tb.iso",
         {false, false, U, U, U, false, false, u"a\tb.iso"}},
        {"tab after the group is part of the group", u"hashtool.exe -c\tdata.bin", {true, false, U, U, U, false, false, u""}},
        {"stray closing bracket", u"hashtool.exe -]c] a.iso", {true, false, U, U, U, false, false, u"a.iso"}},
        {"unclosed selection to the end", u"hashtool.exe -[cms a.iso", {false, true, 1, 1, 1, false, false, u"a.iso"}},
        {"selection opened twice", u"hashtool.exe -[c]s[m] a.iso", {true, true, 1, 1, U, true, false, u"a.iso"}},
        {"m outside a selection ignored", u"hashtool.exe -m a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"x inside a selection still exits", u"hashtool.exe -[x] a.iso", {true, false, U, U, U, false, true, u"a.iso"}},
        {"repeated letters", u"hashtool.exe -cccss a.iso", {true, false, U, U, U, true, false, u"a.iso"}},
        {"unknown letters and CJK ignored", u"hashtool.exe -q汉z a.iso", {false, false, U, U, U, false, false, u"a.iso"}},
        {"hyphen path must be quoted", u"hashtool.exe \"-c.iso\"", {false, false, U, U, U, false, false, u"-c.iso"}},
        {"unquoted hyphen path is a group (its s saves)", u"hashtool.exe -c.iso", {true, false, U, U, U, true, false, u""}},
        {"no spaces skipped after the group space", u"hashtool.exe -s   \"a.iso\"", {true, false, U, U, U, true, false, u""}},
    };
    return table;
}

TEST(CommandLine, Grammar) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const CommandLineRequest r = parseCommandLine(c.line);
        const Expect& e = c.expect;
        EXPECT_EQ(r.autoCalculate, e.autoCalculate);
        EXPECT_EQ(r.cmdLineDigests, e.cmdLineDigests);
        EXPECT_EQ(r.cmdLineCrc32, e.crc32);
        EXPECT_EQ(r.cmdLineMd5, e.md5);
        EXPECT_EQ(r.cmdLineSha1, e.sha1);
        EXPECT_EQ(r.saveAfterJob, e.save);
        EXPECT_EQ(r.exitAfterJob, e.exit);
        const bool expectPath = std::u16string(e.path) != kNoPath;
        EXPECT_EQ(r.hasPath, expectPath);
        if (expectPath) EXPECT_TRUE(r.path == e.path);
    }
}

} // namespace
