// Validity of an expected value, the verification summary and its message and colour.
#include "checksum/verify_rules.h"

namespace {

// Table entries of the summary codes 0 to 8.
const char16_t* const kSummaryEntries[] = {
    u"完成！",
    u"SHA1",
    u"MD5",
    u"SHA1 和 MD5",
    u"CRC32",
    u"SHA1 和 CRC32",
    u"MD5 和 CRC32",
    u"完成。所有哈希值验证成功！",
    u"完成。至少一个哈希值不匹配！",
};
constexpr int kSummaryCodeCount = 9;
constexpr const char16_t* kOneDigestVerb = u"已经";
constexpr const char16_t* kTwoDigestsVerb = u"已经";

bool isHexDigit(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') || (unit >= u'a' && unit <= u'f');
}

} // namespace

bool isValidExpectedValue(HashAlgorithm algorithm, std::u16string_view text) {
    if (text.empty()) return true;
    if (text.size() != digestTextLength(algorithm)) return false;
    for (char16_t unit : text) {
        if (!isHexDigit(unit)) return false;
    }
    return true;
}

VerificationSummary addToSummary(VerificationSummary code, HashAlgorithm algorithm, bool matched) {
    if (code == kSummaryMismatch || !matched) return kSummaryMismatch;
    return code | summaryBit(algorithm);
}

std::u16string summaryMessage(VerificationSummary code) {
    if (code < 0 || code >= kSummaryCodeCount) return kSummaryEntries[kSummaryMismatch];
    if (code == 0 || code == 7 || code == kSummaryMismatch) return kSummaryEntries[code];
    const bool single = code == 1 || code == 2 || code == 4;
    std::u16string message = u"完成。 ";
    message += kSummaryEntries[code];
    message += u' ';
    message += single ? kOneDigestVerb : kTwoDigestsVerb;
    message += u" 验证成功！";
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
    if (count > 1) return u"验证哈希值不正确";
    return std::u16string(kSummaryEntries[summaryBit(only)]) + u" 验证哈希值不正确！";
}
