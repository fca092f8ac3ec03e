// The settings record: its 12 bytes, what a file of any length yields, and its path.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "shell/settings.h"

namespace {

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

// The options of a record as text: the names of those that are on, in file order (on-top,
// crc32, md5, sha1, upper-case, after-drop, after-command-line), each with "=" and its byte
// when that is not 1; "" when all are off.
std::string optionsOf(const AppSettings& s) {
    const std::pair<const char*, int> options[] = {
        {"on-top", s.alwaysOnTop},
        {"crc32", s.crc32Checked},
        {"md5", s.md5Checked},
        {"sha1", s.sha1Checked},
        {"upper-case", s.upperCaseHex},
        {"after-drop", s.autoCalculateOnDrop},
        {"after-command-line", s.autoCalculateOnCommandLine},
    };
    std::string text;
    for (const auto& [name, value] : options) {
        if (value == 0) continue;
        if (!text.empty()) text += ' ';
        text += name;
        if (value != 1) text += "=" + std::to_string(value);
    }
    return text;
}

struct DecodeCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
    const char* options; // when accepted
};

TEST(SettingsDecode, FilesOfEveryKind) {
    const std::vector<DecodeCase> cases = {
        {"worked example", bytesOf({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0}), true,
         "on-top md5 sha1 upper-case after-command-line"},
        {"exactly 8 bytes: later options count as 0", bytesOf({1, 0, 0, 0, 1, 1, 0, 1}), true, "on-top crc32 sha1"},
        {"9 bytes", bytesOf({1, 0, 0, 0, 0, 1, 1, 1, 1}), true, "crc32 md5 sha1 upper-case"},
        {"7 bytes", bytesOf({1, 0, 1, 0, 1, 1, 1}), false, ""},
        {"empty", {}, false, ""},
        {"version 2", bytesOf({2, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0}), false, ""},
        {"version 0x0101 (high byte counts)", bytesOf({1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0}), false, ""},
        {"reserved word of any value", bytesOf({1, 0, 0xFF, 0xFF, 0, 1, 1, 1, 0, 0, 0, 0}), true, "crc32 md5 sha1"},
        {"0xFF option bytes kept as on", bytesOf({1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), true,
         "on-top=255 crc32=255 md5=255 sha1=255 upper-case=255 after-drop=255 after-command-line=255"},
        {"all digest bytes 0", bytesOf({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), true, ""},
        {"longer than 12 bytes: the rest is never read", bytesOf({1, 0, 1, 0, 0, 1, 1, 1, 0, 1, 0, 7, 2, 0, 9}), true,
         "crc32 md5 sha1 after-drop"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An exact-size copy, so that a sanitizer sees any read past the end.
        std::vector<uint8_t> copy(c.bytes);
        const auto decoded = decodeSettings(copy.empty() ? nullptr : copy.data(), copy.size());
        ASSERT_EQ(decoded.has_value(), c.accepted);
        if (c.accepted) EXPECT_EQ(optionsOf(*decoded), c.options);
    }
}

TEST(SettingsEncode, WritesTheWorkedExampleAndOnlyZeroOrOne) {
    AppSettings worked = defaultSettings();
    worked.alwaysOnTop = 1;
    worked.crc32Checked = 0;
    worked.upperCaseHex = 1;
    worked.autoCalculateOnCommandLine = 1;
    const auto bytes = encodeSettings(worked);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), bytesOf({1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0}));

    // A file with 0xFF options is written back with 1s; the words stay little-endian.
    const auto ff = bytesOf({1, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    const auto decoded = decodeSettings(ff.data(), ff.size());
    ASSERT_TRUE(decoded.has_value());
    const auto rewritten = encodeSettings(*decoded);
    EXPECT_EQ(std::vector<uint8_t>(rewritten.begin(), rewritten.end()), bytesOf({1, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0}));

    AppSettings words = defaultSettings();
    words.reserved = 0x1234;
    const auto wordBytes = encodeSettings(words);
    EXPECT_EQ(wordBytes[2], 0x34);
    EXPECT_EQ(wordBytes[3], 0x12);
}

TEST(SettingsDefaults, FreshStart) {
    const AppSettings d = defaultSettings();
    EXPECT_EQ(d.version, 1);
    EXPECT_EQ(optionsOf(d), "crc32 md5 sha1");
    const auto bytes = encodeSettings(d);
    const auto back = decodeSettings(bytes.data(), bytes.size());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(optionsOf(*back), optionsOf(d));
}

TEST(SettingsPath, ExecutableNameRule) {
    struct Case {
        std::u16string executable;
        bool applies;
        std::u16string settings;
    };
    const std::vector<Case> cases = {
        {u"C:\\Tools\\hashtool.exe", true, u"C:\\Tools\\hashtool"},
        {u"C:\\My Tools\\汉化.exe", true, u"C:\\My Tools\\汉化"},
        {u"ab.exe", true, u"ab"},             // exactly 6 characters
        {u"a.exe", false, u""},               // 5 characters
        {u"C:\\Tools\\hashtool", false, u""}, // no extension
        {u"C:\\Tools\\hashtool.ex", false, u""},
        {u"C:\\Tools\\hashtool.exee", false, u""},
        {u"C:\\x.y\\tool", false, u""},  // a full stop elsewhere does not count
        {u"", false, u""},
        {u"C:\\to.ol\\a.b", false, u""}, // 4th from the end is 'l'
        {u"C:\\dir\\.exe", true, u"C:\\dir\\"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        const auto path = settingsPathFor(c.executable);
        ASSERT_EQ(path.has_value(), c.applies);
        if (c.applies) EXPECT_EQ(*path, c.settings);
    }
}

} // namespace
