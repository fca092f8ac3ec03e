// Validity of an expected value, its comparison with a result, the verification summary and
// its message and colour.
#include "checksum/verify_rules.h"

#include "resources/texts.h"

namespace {

constexpr int kSummaryCodeCount = sizeof kSummaryEntries / sizeof kSummaryEntries[0];
static_assert(kSummaryCodeCount == kSummaryMismatch + 1, "one summary text for each code 0 to 8");

bool isHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') || (unit >= u'a' && unit <= u'f');
}

} // namespace

ExpectedValue classifyExpectedValue(HashAlgorithm algorithm, std::u16string_view text) {
    if (text.empty()) return ExpectedValue::Empty;
    if (text.size() != digestTextLength(algorithm)) return ExpectedValue::WrongLength;
    for (char16_t unit : text) {
        if (!isHexDigit(unit)) return ExpectedValue::NotHexadecimal;
    }
    return ExpectedValue::DigestText;
}

bool isValidExpectedValue(HashAlgorithm algorithm, std::u16string_view text) {
    return isValidExpectedValue(classifyExpectedValue(algorithm, text));
}

VerificationSummary addToSummary(VerificationSummary code, HashAlgorithm algorithm, bool matched) {
    if (code == kSummaryMismatch || !matched) return kSummaryMismatch;
    return code | summaryBit(algorithm);
}

Verdict compareWithResult(std::u16string_view expected, std::u16string_view result) {
    if (expected.empty() || expected.size() != result.size()) return Verdict::NotCompared;
    return expected == result ? Verdict::Matched : Verdict::Mismatched;
}

VerificationSummary summaryOfVerdicts(const Verdict verdicts[kHashAlgorithmCount]) {
    VerificationSummary code = kSummaryNothingVerified;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const Verdict verdict = verdicts[algorithmIndex(algorithm)];
        if (verdict == Verdict::NotCompared) continue;
        code = addToSummary(code, algorithm, verdict == Verdict::Matched);
    }
    return code;
}

VerificationSummary judgeFields(const DigestFields fields[kHashAlgorithmCount],
                                const bool takesPart[kHashAlgorithmCount], Verdict verdicts[kHashAlgorithmCount]) {
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        verdicts[index] = takesPart[index] ? compareWithResult(fields[index].expected, fields[index].result)
                                           : Verdict::NotCompared;
    }
    return summaryOfVerdicts(verdicts);
}

std::u16string summaryMessage(VerificationSummary code) {
    if (code < 0 || code >= kSummaryCodeCount) return kSummaryEntries[kSummaryMismatch];
    if (code == kSummaryNothingVerified || code == kSummaryAllVerified || code == kSummaryMismatch) {
        return kSummaryEntries[code];
    }
    bool single = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) single = single || code == summaryBit(algorithm);
    std::u16string message = kVerifiedOpening;
    message += kSummaryEntries[code];
    message += u' ';
    message += single ? kOneDigestVerb : kTwoDigestsVerb;
    message += kVerifiedClosing;
    return message;
}

uint32_t summaryColor(VerificationSummary code) {
    return code >= 0 && code < kSummaryMismatch ? kColorBlue : kColorRed;
}

std::u16string invalidExpectedMessage(const bool invalid[kHashAlgorithmCount]) {
    int count = 0;
    HashAlgorithm only = HashAlgorithm::Sha1;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (invalid[algorithmIndex(algorithm)]) {
            ++count;
            only = algorithm;
        }
    }
    if (count == 0) return {};
    if (count > 1) return kSeveralInvalidText;
    return std::u16string(kSummaryEntries[summaryBit(only)]) + kOneInvalidClosing;
}
