// Validity of an expected value, the verification summary and its message and colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "digest/hash_algorithm.h"
#include "resources/colors.h"

// An expected value is valid when empty, or exactly as long as the digest text and made of
// 0-9, A-F, a-f only.
bool isValidExpectedValue(HashAlgorithm algorithm, std::u16string_view text);

// Summary code 0..8: bits 1, 2, 4 for SHA-1, MD5, CRC32 verified; 8 when one did not match.
using VerificationSummary = int;
constexpr VerificationSummary kSummaryMismatch = 8;

// Adds one digest that took part to the code: its bit when it matched, 8 when not.
// A code that is already 8 stays 8.
VerificationSummary addToSummary(VerificationSummary code, HashAlgorithm algorithm, bool matched);

// The status text of a summary code, and its colour (blue, or red for 8).
std::u16string summaryMessage(VerificationSummary code);
uint32_t summaryColor(VerificationSummary code);

// The refusal of a job while expected values are invalid; empty when none is invalid.
// invalid is indexed by algorithmIndex.
std::u16string invalidExpectedMessage(const bool invalid[kHashAlgorithmCount]);
