// The whole decision of loading a checksum file: size bounds, a whole read, the byte-order
// mark, the first entry and the name match, for any bytes, any claimed size and any input
// path taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "checksum/format.h"
#include "checksum/text.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto algorithm = static_cast<HashAlgorithm>(data[0] % kHashAlgorithmCount);
    // The second byte splits the rest into an input path and the file's content; the third
    // makes the claimed file size differ from what was read now and then.
    const size_t pathLength = data[1] % 64 < size - 3 ? data[1] % 64 : size - 3;
    const uint8_t* pathBytes = data + 3;
    const std::u16string inputPath = decodeUtf8(pathBytes, pathLength);
    std::vector<uint8_t> content(pathBytes + pathLength, data + size);
    const uint64_t fileSize = content.size() + (data[2] == 0xFF ? 1 : 0);

    const ChecksumFileJudgement judgement =
        judgeChecksumFile(algorithm, fileSize, content.data(), content.size(), inputPath);
    const bool inBounds = fileSize >= kChecksumFileMinSize && fileSize <= kChecksumFileMaxSize &&
                          fileSize == content.size();
    if (!inBounds) check(judgement.verdict == ChecksumFileVerdict::Ignored);
    if (judgement.verdict != ChecksumFileVerdict::Ignored) {
        check(judgement.entry.digestText.size() <= content.size());
        check(judgement.entry.fileName.size() <= content.size());
        const bool matches = entryNameMatches(judgement.entry.fileName, fileNameOf(inputPath));
        check(matches == (judgement.verdict == ChecksumFileVerdict::Match));
    }
    return 0;
}
