#include "digest/md5.h"

#include <cstring>

#include "digest/endian.h"
#include "digest/hex.h"

namespace {

// The auxiliary functions of RFC 1321, in forms that give the same bits with fewer
// operations after x, the word computed last: G's two terms have no bit in common, so
// its or becomes an addition whose c-and-not-d half can be summed while x is computed.
inline uint32_t md5F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t md5H(uint32_t x, uint32_t y, uint32_t z) { return x ^ (y ^ z); }
inline uint32_t md5I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step: a = b + ((a + f(b, c, d) + word + constant) <<< shift), summed so that
// b's value is needed as late as possible.
#define MD5_STEP(f, a, b, c, d, word, shift, constant) \
    MD5_STEP_##f(a, b, c, d, (a) + (word) + uint32_t(constant), shift)
#define MD5_STEP_F(a, b, c, d, sum, shift) (a) = (b) + rotateLeft32((sum) + md5F((b), (c), (d)), (shift))
#define MD5_STEP_G(a, b, c, d, sum, shift) \
    (a) = (b) + rotateLeft32((sum) + ((c) & ~(d)) + ((b) & (d)), (shift))
#define MD5_STEP_H(a, b, c, d, sum, shift) (a) = (b) + rotateLeft32((sum) + md5H((b), (c), (d)), (shift))
#define MD5_STEP_I(a, b, c, d, sum, shift) (a) = (b) + rotateLeft32((sum) + md5I((b), (c), (d)), (shift))

// Message word i of the block, read little-endian at the step that uses it, so that the
// compiler is free to load it from the block there instead of holding all sixteen.
#define MD5_WORD(i) loadLe32(block + 4 * (i))

// The MD5 compression of one 64-byte block into state.
void md5Transform(uint32_t state[4], const uint8_t* block) {
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];

    // Round 1
    MD5_STEP(F, a, b, c, d, MD5_WORD(0), 7, 0xD76AA478);
    MD5_STEP(F, d, a, b, c, MD5_WORD(1), 12, 0xE8C7B756);
    MD5_STEP(F, c, d, a, b, MD5_WORD(2), 17, 0x242070DB);
    MD5_STEP(F, b, c, d, a, MD5_WORD(3), 22, 0xC1BDCEEE);
    MD5_STEP(F, a, b, c, d, MD5_WORD(4), 7, 0xF57C0FAF);
    MD5_STEP(F, d, a, b, c, MD5_WORD(5), 12, 0x4787C62A);
    MD5_STEP(F, c, d, a, b, MD5_WORD(6), 17, 0xA8304613);
    MD5_STEP(F, b, c, d, a, MD5_WORD(7), 22, 0xFD469501);
    MD5_STEP(F, a, b, c, d, MD5_WORD(8), 7, 0x698098D8);
    MD5_STEP(F, d, a, b, c, MD5_WORD(9), 12, 0x8B44F7AF);
    MD5_STEP(F, c, d, a, b, MD5_WORD(10), 17, 0xFFFF5BB1);
    MD5_STEP(F, b, c, d, a, MD5_WORD(11), 22, 0x895CD7BE);
    MD5_STEP(F, a, b, c, d, MD5_WORD(12), 7, 0x6B901122);
    MD5_STEP(F, d, a, b, c, MD5_WORD(13), 12, 0xFD987193);
    MD5_STEP(F, c, d, a, b, MD5_WORD(14), 17, 0xA679438E);
    MD5_STEP(F, b, c, d, a, MD5_WORD(15), 22, 0x49B40821);
    // Round 2
    MD5_STEP(G, a, b, c, d, MD5_WORD(1), 5, 0xF61E2562);
    MD5_STEP(G, d, a, b, c, MD5_WORD(6), 9, 0xC040B340);
    MD5_STEP(G, c, d, a, b, MD5_WORD(11), 14, 0x265E5A51);
    MD5_STEP(G, b, c, d, a, MD5_WORD(0), 20, 0xE9B6C7AA);
    MD5_STEP(G, a, b, c, d, MD5_WORD(5), 5, 0xD62F105D);
    MD5_STEP(G, d, a, b, c, MD5_WORD(10), 9, 0x02441453);
    MD5_STEP(G, c, d, a, b, MD5_WORD(15), 14, 0xD8A1E681);
    MD5_STEP(G, b, c, d, a, MD5_WORD(4), 20, 0xE7D3FBC8);
    MD5_STEP(G, a, b, c, d, MD5_WORD(9), 5, 0x21E1CDE6);
    MD5_STEP(G, d, a, b, c, MD5_WORD(14), 9, 0xC33707D6);
    MD5_STEP(G, c, d, a, b, MD5_WORD(3), 14, 0xF4D50D87);
    MD5_STEP(G, b, c, d, a, MD5_WORD(8), 20, 0x455A14ED);
    MD5_STEP(G, a, b, c, d, MD5_WORD(13), 5, 0xA9E3E905);
    MD5_STEP(G, d, a, b, c, MD5_WORD(2), 9, 0xFCEFA3F8);
    MD5_STEP(G, c, d, a, b, MD5_WORD(7), 14, 0x676F02D9);
    MD5_STEP(G, b, c, d, a, MD5_WORD(12), 20, 0x8D2A4C8A);
    // Round 3
    MD5_STEP(H, a, b, c, d, MD5_WORD(5), 4, 0xFFFA3942);
    MD5_STEP(H, d, a, b, c, MD5_WORD(8), 11, 0x8771F681);
    MD5_STEP(H, c, d, a, b, MD5_WORD(11), 16, 0x6D9D6122);
    MD5_STEP(H, b, c, d, a, MD5_WORD(14), 23, 0xFDE5380C);
    MD5_STEP(H, a, b, c, d, MD5_WORD(1), 4, 0xA4BEEA44);
    MD5_STEP(H, d, a, b, c, MD5_WORD(4), 11, 0x4BDECFA9);
    MD5_STEP(H, c, d, a, b, MD5_WORD(7), 16, 0xF6BB4B60);
    MD5_STEP(H, b, c, d, a, MD5_WORD(10), 23, 0xBEBFBC70);
    MD5_STEP(H, a, b, c, d, MD5_WORD(13), 4, 0x289B7EC6);
    MD5_STEP(H, d, a, b, c, MD5_WORD(0), 11, 0xEAA127FA);
    MD5_STEP(H, c, d, a, b, MD5_WORD(3), 16, 0xD4EF3085);
    MD5_STEP(H, b, c, d, a, MD5_WORD(6), 23, 0x04881D05);
    MD5_STEP(H, a, b, c, d, MD5_WORD(9), 4, 0xD9D4D039);
    MD5_STEP(H, d, a, b, c, MD5_WORD(12), 11, 0xE6DB99E5);
    MD5_STEP(H, c, d, a, b, MD5_WORD(15), 16, 0x1FA27CF8);
    MD5_STEP(H, b, c, d, a, MD5_WORD(2), 23, 0xC4AC5665);
    // Round 4
    MD5_STEP(I, a, b, c, d, MD5_WORD(0), 6, 0xF4292244);
    MD5_STEP(I, d, a, b, c, MD5_WORD(7), 10, 0x432AFF97);
    MD5_STEP(I, c, d, a, b, MD5_WORD(14), 15, 0xAB9423A7);
    MD5_STEP(I, b, c, d, a, MD5_WORD(5), 21, 0xFC93A039);
    MD5_STEP(I, a, b, c, d, MD5_WORD(12), 6, 0x655B59C3);
    MD5_STEP(I, d, a, b, c, MD5_WORD(3), 10, 0x8F0CCC92);
    MD5_STEP(I, c, d, a, b, MD5_WORD(10), 15, 0xFFEFF47D);
    MD5_STEP(I, b, c, d, a, MD5_WORD(1), 21, 0x85845DD1);
    MD5_STEP(I, a, b, c, d, MD5_WORD(8), 6, 0x6FA87E4F);
    MD5_STEP(I, d, a, b, c, MD5_WORD(15), 10, 0xFE2CE6E0);
    MD5_STEP(I, c, d, a, b, MD5_WORD(6), 15, 0xA3014314);
    MD5_STEP(I, b, c, d, a, MD5_WORD(13), 21, 0x4E0811A1);
    MD5_STEP(I, a, b, c, d, MD5_WORD(4), 6, 0xF7537E82);
    MD5_STEP(I, d, a, b, c, MD5_WORD(11), 10, 0xBD3AF235);
    MD5_STEP(I, c, d, a, b, MD5_WORD(2), 15, 0x2AD7D2BB);
    MD5_STEP(I, b, c, d, a, MD5_WORD(9), 21, 0xEB86D391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_WORD
#undef MD5_STEP
#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

// One byte 0x80 and 63 zero bytes: the longest padding md5Finish can need.
const uint8_t kMd5Padding[64] = {0x80};

}  // namespace

void md5Init(Md5Context& context) {
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
    context.bitCount[0] = 0;
    context.bitCount[1] = 0;
}

void md5Update(Md5Context& context, const uint8_t* bytes, size_t length) {
    size_t index = (context.bitCount[0] >> 3) & 0x3F;

    // The count of bits, modulo 2^64, grows by length * 8: the low word takes the low 29 bits
    // of the length shifted up, with a carry, the high word the bits above them.
    const uint32_t lowBits = uint32_t(length) << 3;
    context.bitCount[0] += lowBits;
    if (context.bitCount[0] < lowBits) {
        context.bitCount[1] += 1;
    }
    context.bitCount[1] += uint32_t(uint64_t(length) >> 29);

    const size_t partLength = 64 - index;
    size_t i = 0;
    if (length >= partLength) {
        std::memcpy(context.pendingBlock + index, bytes, partLength);
        md5Transform(context.state, context.pendingBlock);
        for (i = partLength; length - i >= 64; i += 64) {
            md5Transform(context.state, bytes + i);
        }
        index = 0;
    }
    if (length > i) {
        std::memcpy(context.pendingBlock + index, bytes + i, length - i);
    }
}

bool md5Finish(Md5Context& context, char text[33], bool upperCase) {
    uint8_t lengthBytes[8];
    storeLe32(lengthBytes, context.bitCount[0]);
    storeLe32(lengthBytes + 4, context.bitCount[1]);

    const uint32_t index = (context.bitCount[0] >> 3) & 0x3F;
    const uint32_t paddingLength = index < 56 ? 56 - index : 120 - index;
    md5Update(context, kMd5Padding, paddingLength);
    md5Update(context, lengthBytes, 8);

    uint8_t digest[16];
    for (int i = 0; i < 4; ++i) {
        storeLe32(digest + 4 * i, context.state[i]);
    }
    for (int i = 0; i < 16; ++i) {
        writeHex8(digest[i], upperCase, text + 2 * i);
    }
    text[32] = '\0';
    return true;
}
