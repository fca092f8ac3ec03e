// The command-line grammar, from the raw line to the requests and the path.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/cmdline.h"

namespace {

// Expected requests as words, in this order: calculate, save, exit, and the digests chosen
// between brackets by their letters, SHA-1, MD5, CRC32 ("[sm]"); "" for none. "-" as the
// path means no path handed over.
struct Expect {
    const char* requests;
    const char16_t* path;
};

const char16_t* const kNoPath = u"-";

struct Case {
    const char* what;
    std::u16string line;
    Expect expect;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"no argument", u"hashtool.exe", {"", kNoPath}},
        {"quoted program, no argument", u"\"C:\\My Tools\\hashtool.exe\"", {"", kNoPath}},
        {"trailing spaces only", u"hashtool.exe   ", {"", kNoPath}},
        {"empty line", u"", {"", kNoPath}},
        {"quoted path with spaces", u"\"C:\\My Tools\\hashtool.exe\" \"C:\\My Files\\disk one.iso\"",
         {"", u"C:\\My Files\\disk one.iso"}},
        {"unquoted path stops at a space", u"hashtool.exe C:\\My Files\\disk.iso",
         {"", u"C:\\My"}},
        {"several spaces before the path", u"hashtool.exe    a.iso", {"", u"a.iso"}},
        {"quoted program directly followed by path", u"\"hashtool.exe\"a.iso", {"", u"a.iso"}},
        {"-c", u"hashtool.exe -c a.iso", {"calculate", u"a.iso"}},
        {"-[c]", u"hashtool.exe -[c] a.iso", {"[c]", u"a.iso"}},
        {"-[sm]sx", u"hashtool.exe -[sm]sx \"C:\\d\\a b.iso\"", {"calculate save exit [sm]", u"C:\\d\\a b.iso"}},
        {"-x", u"hashtool.exe -x missing.iso", {"calculate exit", u"missing.iso"}},
        {"-C capital ignored", u"hashtool.exe -C a.iso", {"", u"a.iso"}},
        {"-c with nothing after it", u"hashtool.exe -c", {"calculate", u""}},
        {"-c and a space", u"hashtool.exe -c ", {"calculate", u""}},
        {"-c and two spaces", u"hashtool.exe -c  a.iso", {"calculate", u""}},
        {"bare hyphen", u"hashtool.exe - a.iso", {"", u"a.iso"}},
        {"unclosed quote loads nothing", u"hashtool.exe \"C:\\a b.iso", {"", kNoPath}},
        {"unclosed quote keeps the letters", u"hashtool.exe -[m]x \"C:\\a b.iso",
         {"calculate exit [m]", kNoPath}},
        {"empty quoted path", u"hashtool.exe \"\"", {"", u""}},
        {"text after a quoted path ignored", u"hashtool.exe \"a.iso\" b.iso", {"", u"a.iso"}},
        {"tab does not end the program name", u"hash\ttool.exe\ta.iso", {"", kNoPath}},
        {"tab inside the name, then a space", u"hash\ttool.exe a\tb.iso",
         {"", u"a\tb.iso"}},
        {"tab after the group is part of the group", u"hashtool.exe -c\tdata.bin", {"calculate", u""}},
        {"stray closing bracket", u"hashtool.exe -]c] a.iso", {"calculate", u"a.iso"}},
        {"unclosed selection to the end", u"hashtool.exe -[cms a.iso", {"[smc]", u"a.iso"}},
        {"selection opened twice", u"hashtool.exe -[c]s[m] a.iso", {"calculate save [mc]", u"a.iso"}},
        {"m outside a selection ignored", u"hashtool.exe -m a.iso", {"", u"a.iso"}},
        {"x inside a selection still exits", u"hashtool.exe -[x] a.iso", {"calculate exit", u"a.iso"}},
        {"repeated letters", u"hashtool.exe -cccss a.iso", {"calculate save", u"a.iso"}},
        {"unknown letters and CJK ignored", u"hashtool.exe -q汉z a.iso", {"", u"a.iso"}},
        {"hyphen path must be quoted", u"hashtool.exe \"-c.iso\"", {"", u"-c.iso"}},
        {"unquoted hyphen path is a group (its s saves)", u"hashtool.exe -c.iso", {"calculate save", u""}},
        {"no spaces skipped after the group space", u"hashtool.exe -s   \"a.iso\"", {"calculate save", u""}},
    };
    return table;
}

// The parsed requests in the words of Expect.
std::string requestsOf(const CommandLineRequest& r) {
    std::string words;
    auto add = [&words](const std::string& word) { words += (words.empty() ? "" : " ") + word; };
    if (r.autoCalculate) add("calculate");
    if (r.saveAfterJob) add("save");
    if (r.exitAfterJob) add("exit");
    std::string letters;
    const std::pair<uint8_t, char> digests[] = {{r.cmdLineSha1, 's'}, {r.cmdLineMd5, 'm'}, {r.cmdLineCrc32, 'c'}};
    for (const auto& [byte, letter] : digests) {
        if (byte == 1) letters += letter;
        else EXPECT_EQ(byte, 0xFF) << "the byte of " << letter << " keeps its first value";
    }
    EXPECT_EQ(r.cmdLineDigests, !letters.empty());
    if (!letters.empty()) add("[" + letters + "]");
    return words;
}

TEST(CommandLine, Grammar) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const CommandLineRequest r = parseCommandLine(c.line);
        EXPECT_EQ(requestsOf(r), c.expect.requests);
        const bool expectPath = std::u16string(c.expect.path) != kNoPath;
        EXPECT_EQ(r.hasPath, expectPath);
        if (expectPath) EXPECT_TRUE(r.path == c.expect.path);
    }
}

} // namespace
