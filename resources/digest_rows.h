// The three digest rows of the window, SHA-1, MD5, CRC32: what differs from one row to the
// next, written once; the rest of the program loops over this table. Portable: numbers and
// texts only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "digest/hash_algorithm.h"
#include "resources/resource.h"

struct DigestRow {
    HashAlgorithm algorithm;
    // Controls of the main dialog (101).
    int checkBoxId;
    int resultId;      // the File page's result
    int textResultId;  // the Text page's result
    // Controls of the File page (105).
    int expectedId;
    int verifyLabelId;
    int browseId;
    // Tooltips; the result tip serves the File and the Text result alike.
    const wchar_t* checkTip;
    const wchar_t* resultTip;
    const wchar_t* expectedTip;
    const wchar_t* verifyLabelTip;
    const wchar_t* browseTip;
    // The filter of the open dialog for its checksum files: a description and a pattern, each
    // ended by a zero, the list by a second zero.
    const wchar_t* checksumFilter;
    // The byte of its check box in the settings file.
    size_t settingsByte;
    // Its letter between the brackets of the command line's switch group.
    char16_t commandLineLetter;
};

constexpr DigestRow kDigestRows[kHashAlgorithmCount] = {
    {HashAlgorithm::Sha1,
     IDC_SHA1_CHECK, IDC_SHA1_RESULT, IDC_SHA1_TEXT_RESULT,
     IDC_SHA1_EXPECTED, IDC_SHA1_VERIFY_LABEL, IDC_SHA1_BROWSE,
     L"切换计算SHA-1哈希值", L"SHA-1哈希值", L"待验证的SHA-1哈希值", L"SHA-1验证文件的路径 (如果发现)",
     L"浏览SHA-1验证文件 (*.sha)",
     L"SHA-1 Checksum (*.sha)\0*.sha\0",
     /* settingsByte */ 7, /* commandLineLetter */ u's'},
    {HashAlgorithm::Md5,
     IDC_MD5_CHECK, IDC_MD5_RESULT, IDC_MD5_TEXT_RESULT,
     IDC_MD5_EXPECTED, IDC_MD5_VERIFY_LABEL, IDC_MD5_BROWSE,
     L"切换计算MD5哈希值", L"MD5哈希值", L"待验证的MD5哈希值", L"MD5验证文件的路径 (如果发现)",
     L"浏览MD5验证文件 (*.md5)",
     L"MD5 Checksum (*.md5)\0*.md5\0",
     /* settingsByte */ 6, /* commandLineLetter */ u'm'},
    {HashAlgorithm::Crc32,
     IDC_CRC32_CHECK, IDC_CRC32_RESULT, IDC_CRC32_TEXT_RESULT,
     IDC_CRC32_EXPECTED, IDC_CRC32_VERIFY_LABEL, IDC_CRC32_BROWSE,
     L"切换计算CRC32哈希值", L"CRC32哈希值", L"待验证的CRC32哈希值", L"CRC32验证文件的路径 (如果发现)",
     L"浏览CRC32验证文件 (*.sfv)",
     L"CRC32 Checksum (*.sfv)\0*.sfv\0",
     /* settingsByte */ 5, /* commandLineLetter */ u'c'},
};

static_assert(kDigestRows[0].algorithm == HashAlgorithm::Sha1 && kDigestRows[1].algorithm == HashAlgorithm::Md5 &&
                  kDigestRows[2].algorithm == HashAlgorithm::Crc32,
              "the rows stand in the order of algorithmIndex");

constexpr const DigestRow& digestRow(HashAlgorithm algorithm) { return kDigestRows[algorithmIndex(algorithm)]; }

// The row whose member field holds value (a control's id, a letter), or null.
template <typename Field>
constexpr const DigestRow* digestRowWith(Field DigestRow::*field, Field value) {
    for (const DigestRow& row : kDigestRows) {
        if (row.*field == value) return &row;
    }
    return nullptr;
}

// The check box of a digest in the main dialog.
constexpr int checkBoxId(HashAlgorithm algorithm) { return digestRow(algorithm).checkBoxId; }

// The digests that the command line chose: not given (the check boxes choose), or those that
// it named between the brackets of its switch group.
class DigestChoice {
public:
    constexpr DigestChoice() = default;
    // The digests named, in any order; none is a choice not given.
    constexpr DigestChoice(std::initializer_list<HashAlgorithm> digests) {
        for (HashAlgorithm digest : digests) add(digest);
    }
    constexpr bool given() const { return bits_ != 0; }
    constexpr bool includes(HashAlgorithm digest) const { return (bits_ & bit(digest)) != 0; }
    constexpr void add(HashAlgorithm digest) { bits_ = static_cast<uint8_t>(bits_ | bit(digest)); }
    constexpr bool operator==(const DigestChoice& other) const { return bits_ == other.bits_; }
    constexpr bool operator!=(const DigestChoice& other) const { return bits_ != other.bits_; }

private:
    static constexpr uint8_t bit(HashAlgorithm digest) { return static_cast<uint8_t>(1u << algorithmIndex(digest)); }
    uint8_t bits_ = 0;
};
