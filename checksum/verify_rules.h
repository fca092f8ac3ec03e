// Validity of an expected value, its comparison with a result, the verification summary and
// its message and colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "digest/hash_algorithm.h"
#include "resources/colors.h"

// What an expected value is: empty (nothing to verify), a digest text (exactly as long as the
// digest's text and made of 0-9, A-F, a-f only), or invalid by its length or by a unit.
enum class ExpectedValue : uint8_t { Empty, DigestText, WrongLength, NotHexadecimal };
ExpectedValue classifyExpectedValue(HashAlgorithm algorithm, std::u16string_view text);
// An expected value is valid when empty or a digest text.
constexpr bool isValidExpectedValue(ExpectedValue value) {
    return value == ExpectedValue::Empty || value == ExpectedValue::DigestText;
}
bool isValidExpectedValue(HashAlgorithm algorithm, std::u16string_view text);

// Summary code 0..8: the bits of summaryBit (1, 2, 4 for SHA-1, MD5, CRC32) for the digests
// verified; kSummaryMismatch when one did not match, and then no bit counts.
using VerificationSummary = int;
constexpr VerificationSummary kSummaryNothingVerified = 0;
constexpr VerificationSummary kSummaryAllVerified =
    summaryBit(HashAlgorithm::Sha1) | summaryBit(HashAlgorithm::Md5) | summaryBit(HashAlgorithm::Crc32);
constexpr VerificationSummary kSummaryMismatch = 8;

// Adds one digest that took part to the code: its bit when it matched, kSummaryMismatch when
// not. A code that is already kSummaryMismatch stays so.
VerificationSummary addToSummary(VerificationSummary code, HashAlgorithm algorithm, bool matched);

// What comparing one digest's expected value with its result gave.
enum class Verdict : uint8_t { NotCompared, Matched, Mismatched };

// Compares unit by unit, exactly (both fields show the same letter case). An empty expected
// value, or one whose length differs from the result's (an empty result included), is not
// compared: a value of the wrong length counts as invalid, not as a mismatch.
Verdict compareWithResult(std::u16string_view expected, std::u16string_view result);

// The summary over the verdicts of the three digests, indexed by algorithmIndex: the bits of
// those that matched, or kSummaryMismatch when any did not; NotCompared leaves a digest out.
VerificationSummary summaryOfVerdicts(const Verdict verdicts[kHashAlgorithmCount]);

// The two fields of one digest on the File page, as read at one moment.
struct DigestFields {
    std::u16string expected;
    std::u16string result;
};
// The verdicts of the three digests from their fields, indexed by algorithmIndex:
// compareWithResult for each digest that takes part, NotCompared for the others. Returns
// their summary.
VerificationSummary judgeFields(const DigestFields fields[kHashAlgorithmCount],
                                const bool takesPart[kHashAlgorithmCount], Verdict verdicts[kHashAlgorithmCount]);

// The status text of a summary code, and its colour (blue, or red for kSummaryMismatch and
// any code out of range).
std::u16string summaryMessage(VerificationSummary code);
uint32_t summaryColor(VerificationSummary code);

// The refusal of a job while expected values are invalid; empty when none is invalid.
// invalid is indexed by algorithmIndex.
std::u16string invalidExpectedMessage(const bool invalid[kHashAlgorithmCount]);
