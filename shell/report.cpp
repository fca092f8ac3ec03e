// The clipboard report: a first line, a rule of hyphens, one labelled line per digest.
#include "shell/report.h"

#include "checksum/text.h"

namespace {

constexpr const char16_t* kRule = u"\r\n--------";

constexpr const char16_t* reportLabel(HashAlgorithm algorithm) {
    return algorithm == HashAlgorithm::Sha1 ? u"\r\nSHA-1:\t"
         : algorithm == HashAlgorithm::Md5  ? u"\r\nMD5:\t"
                                            : u"\r\nCRC32:\t";
}

// The rule and the digest lines after the first part of the report.
std::u16string withDigestLines(std::u16string report, const ReportDigests& digests) {
    report += kRule;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const std::u16string& text = digests.text[algorithmIndex(algorithm)];
        if (text.empty()) continue;
        report += reportLabel(algorithm);
        report += text;
    }
    return report;
}

} // namespace

std::u16string fileReport(std::u16string_view hashedPath, const ReportDigests& digests) {
    std::u16string first = u"Name:\t";
    first += fileNameOf(hashedPath);
    return withDigestLines(std::move(first), digests);
}

std::u16string textReport(std::u16string_view text, const ReportDigests& digests) {
    return withDigestLines(std::u16string(text), digests);
}
