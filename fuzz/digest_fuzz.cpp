// Feeds arbitrary input in arbitrary pieces to the three digests and compares each with the
// same input fed another way: CRC-32 with the plain byte loop over the whole, MD5 and SHA-1
// with one update over the whole.
//
// Input: 4 bytes of a CRC start value, 1 byte n of piece count, 2n bytes of piece lengths
// (little-endian, taken modulo what is left), then the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    uint32_t start;
    std::memcpy(&start, data, 4);
    const size_t pieceCount = data[4];
    size_t header = 5 + 2 * pieceCount;
    if (header > size) header = size;
    const uint8_t* input = data + header;
    const size_t length = size - header;
    std::vector<size_t> pieces;
    size_t left = length;
    for (size_t i = 0; i < pieceCount && 5 + 2 * i + 1 < header; ++i) {
        // Lengths up to 64 KiB, so that pieces reach both the plain loop and the lanes.
        const size_t want = size_t(data[5 + 2 * i]) | size_t(data[6 + 2 * i]) << 8;
        const size_t piece = left == 0 ? 0 : want % (left + 1);
        pieces.push_back(piece);
        left -= piece;
    }
    pieces.push_back(left);

    uint32_t crc = start;
    SHA1 sha1;
    sha1.reset();
    Md5Context md5;
    md5Init(md5);
    const uint8_t* at = input;
    for (size_t piece : pieces) {
        crc32Update(crc, at, piece);
        sha1.update(at, piece);
        md5Update(md5, at, piece);
        at += piece;
    }
    uint32_t plainCrc = start;
    crc32UpdatePlain(plainCrc, input, length);
    if (crc != plainCrc) abort();

    SHA1 wholeSha1;
    wholeSha1.reset();
    wholeSha1.update(input, length);
    Md5Context wholeMd5;
    md5Init(wholeMd5);
    md5Update(wholeMd5, input, length);
    char pieceText[41], wholeText[41];
    if (!sha1ResultText(sha1, pieceText, false) || !sha1ResultText(wholeSha1, wholeText, false)) abort();
    if (std::strcmp(pieceText, wholeText) != 0) abort();
    md5Finish(md5, pieceText, false);
    md5Finish(wholeMd5, wholeText, false);
    if (std::strcmp(pieceText, wholeText) != 0) abort();
    return 0;
}
