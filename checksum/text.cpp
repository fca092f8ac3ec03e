// UTF-8 and UTF-16 conversion and the file-name rule.
#include "checksum/text.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Appends one code point as UTF-16.
void appendCodePoint(std::u16string& out, uint32_t codePoint) {
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// Appends one code point as UTF-8.
void appendUtf8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace

std::u16string decodeUtf8(const uint8_t* bytes, size_t length) {
    std::u16string out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Sequence length and the allowed range of the second byte, which excludes overlong
        // forms, surrogates and values beyond U+10FFFF (the well-formed table of Unicode).
        size_t need = 0;
        uint8_t low = 0x80, high = 0xBF;
        uint32_t codePoint = 0;
        if (lead >= 0xC2 && lead <= 0xDF) { need = 1; codePoint = lead & 0x1F; }
        else if (lead == 0xE0) { need = 2; low = 0xA0; codePoint = lead & 0x0F; }
        else if (lead >= 0xE1 && lead <= 0xEC) { need = 2; codePoint = lead & 0x0F; }
        else if (lead == 0xED) { need = 2; high = 0x9F; codePoint = lead & 0x0F; }
        else if (lead >= 0xEE && lead <= 0xEF) { need = 2; codePoint = lead & 0x0F; }
        else if (lead == 0xF0) { need = 3; low = 0x90; codePoint = lead & 0x07; }
        else if (lead >= 0xF1 && lead <= 0xF3) { need = 3; codePoint = lead & 0x07; }
        else if (lead == 0xF4) { need = 3; high = 0x8F; codePoint = lead & 0x07; }
        else {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // A malformed sequence is replaced as a whole up to its first offending byte
        // (the maximal subpart), which is then read afresh.
        size_t taken = 1;
        bool complete = true;
        for (size_t k = 0; k < need; ++k) {
            if (i + taken >= length) { complete = false; break; }
            const uint8_t next = bytes[i + taken];
            const bool inRange = k == 0 ? (next >= low && next <= high) : isContinuation(next);
            if (!inRange) { complete = false; break; }
            codePoint = (codePoint << 6) | (next & 0x3F);
            ++taken;
        }
        if (complete) appendCodePoint(out, codePoint);
        else out.push_back(kReplacement);
        i += taken;
    }
    return out;
}

std::string encodeUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

std::u16string_view fileNameOf(std::u16string_view path) {
    const size_t slash = path.rfind(u'\\');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}
