// Any bytes into the three checksum-file readers, and names derived from the input through
// the writer and back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "checksum/format.h"
#include "checksum/text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Parses exactly the given bytes from their own allocation, so that any read past the end
// is caught.
std::optional<ChecksumEntry> parseCopy(HashAlgorithm algorithm, const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    const auto entry = parseChecksumFile(algorithm, copy.data(), copy.size());
    if (entry) {
        // Nothing comes out that was not in the input: one unit per byte at most.
        check(entry->fileName.size() <= size);
        check(entry->digestText.size() <= size);
    }
    return entry;
}

// A file name that a checksum file can carry: no line ends, no zero, no backslash.
std::u16string nameFrom(const uint8_t* data, size_t size) {
    std::u16string name = decodeUtf8(data, size);
    for (char16_t& unit : name) {
        if (unit == u'\r' || unit == u'\n' || unit == 0 || unit == u'\\') unit = u'_';
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (HashAlgorithm algorithm : kAllHashAlgorithms) parseCopy(algorithm, data, size);

    const std::u16string name = nameFrom(data, size);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        // A name that starts with a semicolon reads as a comment line in .sfv.
        if (algorithm == HashAlgorithm::Crc32 && !name.empty() && name[0] == u';') continue;
        const std::string digest(digestTextLength(algorithm), 'c');
        const std::string bytes = formatChecksumFile(algorithm, digest, name);
        const auto entry = parseCopy(algorithm, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        check(entry.has_value());
        check(entry->digestText == digest);
        check(entryNameMatches(entry->fileName, name));
    }
    return 0;
}
