// The clipboard report text.
#pragma once

#include <string>
#include <string_view>

#include "digest/hash_algorithm.h"

// One line per included digest, in the order SHA-1, MD5, CRC32; an empty text leaves it out.
struct ReportDigests {
    std::u16string text[kHashAlgorithmCount]; // indexed by algorithmIndex
};

// "Name:\t" and the file name of the hashed path, the rule, the digest lines; no terminator.
std::u16string fileReport(std::u16string_view hashedPath, const ReportDigests& digests);
// The text itself, the rule, the digest lines.
std::u16string textReport(std::u16string_view text, const ReportDigests& digests);
