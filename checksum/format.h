// The .sha, .md5 and .sfv formats: reading the first entry and writing a whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "digest/hash_algorithm.h"

struct ChecksumEntry {
    std::u16string fileName; // decoded from UTF-8; a directory part is simply part of it
    std::string digestText;  // the bytes as they stand, not checked
};

// Only files of this size range, both bounds included, are read.
constexpr uint64_t kChecksumFileMinSize = 36;
constexpr uint64_t kChecksumFileMaxSize = 1024;

// The first entry of a checksum file's whole content, or nothing when it holds none.
std::optional<ChecksumEntry> parseChecksumFile(HashAlgorithm algorithm, const uint8_t* bytes, size_t length);

// True when the entry's name begins with the input file's name, unit by unit.
bool entryNameMatches(std::u16string_view entryFileName, std::u16string_view inputFileName);

// The bytes of a whole checksum file for one digest text and a file name without directory.
std::string formatChecksumFile(HashAlgorithm algorithm, std::string_view digestText, std::u16string_view fileName);

// What a checksum file means for an input file, as loading decides it.
enum class ChecksumFileVerdict {
    Ignored,  // wrong size, short read or no entry: passed over silently
    NoMatch,  // a well-formed entry for another file
    Match,    // an entry naming the input file
};
struct ChecksumFileJudgement {
    ChecksumFileVerdict verdict = ChecksumFileVerdict::Ignored;
    ChecksumEntry entry;  // set for NoMatch and Match
};

// Judges a checksum file of fileSize bytes of which length bytes were read into bytes,
// against the input file at inputPath (its file name counts): the size bounds, a whole
// read, the first entry, the name.
ChecksumFileJudgement judgeChecksumFile(HashAlgorithm algorithm, uint64_t fileSize, const uint8_t* bytes,
                                        size_t length, std::u16string_view inputPath);
