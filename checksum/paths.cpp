// Where checksum files are looked for and written.
#include "checksum/paths.h"

#include <algorithm>

// The part of the last component from its last full stop on is replaced by extension, or
// extension is appended when that component holds no full stop. Windows takes a forward slash
// in a path as a separator, as it takes a backslash, so the component starts after the last of
// either: C:\data/sub.d/file gives C:\data/sub.d/file.sha, beside the file, and not
// C:\data/sub.sha, another file in another folder.
std::u16string verificationPathFor(std::u16string_view inputPath, std::u16string_view extension) {
    const size_t separator = inputPath.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const size_t dot = inputPath.rfind(u'.');
    std::u16string out(inputPath);
    if (dot != std::u16string_view::npos && dot >= nameStart) out.resize(dot);
    out += extension;
    return out;
}

// The same cut as discovery: a file saved for archive.tar.gz is archive.tar.sha, and choosing
// archive.tar.gz again finds it.
std::u16string savePathFor(std::u16string_view inputPath, std::u16string_view extension) {
    return verificationPathFor(inputPath, extension);
}

std::u16string temporaryPathFor(std::u16string_view target, unsigned number) {
    constexpr size_t kDigits = 3;
    const size_t separator = target.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const size_t nameLength = target.size() - nameStart;
    if (nameLength == 0) return std::u16string();
    // The replaced tail: a full stop and three digits, or the whole of a shorter name in digits.
    const size_t digits = nameLength > kDigits ? kDigits : nameLength;
    size_t cut = target.size() - (nameLength > kDigits ? kDigits + 1 : nameLength);
    const auto isLowSurrogate = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    const auto isHighSurrogate = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    if (cut > nameStart && isLowSurrogate(target[cut]) && isHighSurrogate(target[cut - 1])) --cut;

    std::u16string out(target.substr(0, cut));
    if (nameLength > kDigits) out += u'.';
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    for (size_t i = digits; i-- > 0;) out += kHex[(number >> (4 * i)) & 0xF];

    // The file system ignores case: a target named report.ABC is report.abc.
    const auto folded = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 0x20) : unit; };
    if (out.size() == target.size() &&
        std::equal(out.begin() + cut, out.end(), target.begin() + cut,
                   [&](char16_t a, char16_t b) { return folded(a) == folded(b); }))
        return std::u16string();
    return out;
}
