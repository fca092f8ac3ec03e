// UTF-8 conversion and the file-name rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checksum/text.h"

namespace {

std::u16string decode(const std::string& bytes) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    return decodeUtf8(copy.data(), copy.size());
}

TEST(ChecksumText, DecodesWellFormedAndReplacesMalformed) {
    struct Row { const char* what; std::string bytes; std::u16string text; };
    const Row rows[] = {
        {"ascii", "report.txt", u"report.txt"},
        {"two CJK ideographs", "\xE6\x8A\xA5\xE5\x91\x8A", u"报告"},
        {"two-byte", "caf\xC3\xA9", u"caf\u00e9"},
        {"four-byte", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"lone continuation", "a\x80z", u"a\uFFFDz"},
        {"truncated three-byte at end", "a\xE6\x8A", u"a\uFFFD"},
        {"truncated then ascii", "\xE6\x8A" "b", u"\uFFFDb"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"invalid lead", "\xFF" "a", u"\uFFFDa"},
        {"empty", "", u""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(decode(row.bytes), row.text) << row.what;
    }
}

TEST(ChecksumText, EncodesAndRoundTrips) {
    struct Row { std::u16string text; std::string bytes; };
    const Row rows[] = {
        {u"report.txt", "report.txt"},
        {u"报告.txt", "\xE6\x8A\xA5\xE5\x91\x8A.txt"},
        {u"\u00e9", "\xC3\xA9"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(encodeUtf8(row.text), row.bytes);
        EXPECT_EQ(decode(row.bytes), row.text);
    }
    // Unpaired surrogates become U+FFFD, so the byte count differs from the unit count.
    EXPECT_EQ(encodeUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(encodeUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(encodeUtf8(std::u16string{char16_t(0xD800), char16_t(0xD800)}), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ChecksumText, FileNameIsAfterTheLastBackslash) {
    struct Row { std::u16string path, name; };
    const Row rows[] = {
        {u"C:\\data\\report.txt", u"report.txt"},
        {u"report.txt", u"report.txt"},
        {u"C:/data/report.txt", u"C:/data/report.txt"},
        {u"C:\\data\\", u""},
        {u"\\\\server\\share\\a b.txt", u"a b.txt"},
        {u"", u""},
    };
    for (const Row& row : rows) EXPECT_EQ(fileNameOf(row.path), row.name);
}

} // namespace
