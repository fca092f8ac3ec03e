// SHA-1's compression (FIPS 180-1) in plain C++, rounds written out in groups of five.
#include "digest/sha1_compress.h"

#include "digest/endian.h"

namespace {

constexpr uint32_t kSha1K0 = 0x5A827999u;  // rounds 0..19
constexpr uint32_t kSha1K1 = 0x6ED9EBA1u;  // rounds 20..39
constexpr uint32_t kSha1K2 = 0x8F1BBCDCu;  // rounds 40..59
constexpr uint32_t kSha1K3 = 0xCA62C1D6u;  // rounds 60..79

// The round functions, called as f(b, c, d); c is the word turned last, so Parity and Maj
// combine b and d first. Maj's two terms never share a bit: their sum equals the or of
// the standard form and folds into the round's other additions.
inline uint32_t sha1Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t sha1Parity(uint32_t x, uint32_t y, uint32_t z) { return (x ^ z) ^ y; }
inline uint32_t sha1Maj(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & (x ^ z)); }

// Stores a schedule word and returns it. The barrier after the store makes the compiler
// read the window back from memory, where the reads fold into the exclusive-ors: left
// alone it tries to keep all sixteen words in registers beside the five working words and
// spills far more than the window costs.
inline uint32_t sha1SetWord(uint32_t* w, int t, uint32_t value) {
#if defined(__GNUC__) || defined(__clang__)
    w[t & 15] = value;
    __asm__ __volatile__("" : : : "memory");
#else
    *static_cast<volatile uint32_t*>(&w[t & 15]) = value;
#endif
    return value;
}

}  // namespace

// The message schedule lives in a window of 16 words: W[t] replaces W[t - 16].
#define SHA1_LOAD(t) sha1SetWord(w, (t), loadBe32(block + 4 * (t)))
#define SHA1_MIX(t)                                                                    \
    sha1SetWord(w, (t), rotateLeft32(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ \
                                         w[((t) + 2) & 15] ^ w[(t) & 15],       \
                                     1))

// One round: e gains the round's sum, b turns by 30; the caller rotates the names.
#define SHA1_ROUND(a, b, c, d, e, f, k, word)                          \
    do {                                                              \
        (e) = (e) + (k) + (word) + f((b), (c), (d)) + rotateLeft32((a), 5); \
        (b) = rotateLeft32((b), 30);                                  \
    } while (0)

// Five rounds starting at round t, after which the names are back in their places.
#define SHA1_FIVE(f, k, t, W)                   \
    SHA1_ROUND(a, b, c, d, e, f, k, W((t) + 0)); \
    SHA1_ROUND(e, a, b, c, d, f, k, W((t) + 1)); \
    SHA1_ROUND(d, e, a, b, c, f, k, W((t) + 2)); \
    SHA1_ROUND(c, d, e, a, b, f, k, W((t) + 3)); \
    SHA1_ROUND(b, c, d, e, a, f, k, W((t) + 4))

void sha1CompressPortable(uint32_t hash[5], const uint8_t* block, size_t count) {
    for (; count != 0; --count, block += 64) {
        uint32_t w[16];
        uint32_t a = hash[0];
        uint32_t b = hash[1];
        uint32_t c = hash[2];
        uint32_t d = hash[3];
        uint32_t e = hash[4];

        SHA1_FIVE(sha1Ch, kSha1K0, 0, SHA1_LOAD);
        SHA1_FIVE(sha1Ch, kSha1K0, 5, SHA1_LOAD);
        SHA1_FIVE(sha1Ch, kSha1K0, 10, SHA1_LOAD);
        SHA1_ROUND(a, b, c, d, e, sha1Ch, kSha1K0, SHA1_LOAD(15));
        SHA1_ROUND(e, a, b, c, d, sha1Ch, kSha1K0, SHA1_MIX(16));
        SHA1_ROUND(d, e, a, b, c, sha1Ch, kSha1K0, SHA1_MIX(17));
        SHA1_ROUND(c, d, e, a, b, sha1Ch, kSha1K0, SHA1_MIX(18));
        SHA1_ROUND(b, c, d, e, a, sha1Ch, kSha1K0, SHA1_MIX(19));

        SHA1_FIVE(sha1Parity, kSha1K1, 20, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K1, 25, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K1, 30, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K1, 35, SHA1_MIX);

        SHA1_FIVE(sha1Maj, kSha1K2, 40, SHA1_MIX);
        SHA1_FIVE(sha1Maj, kSha1K2, 45, SHA1_MIX);
        SHA1_FIVE(sha1Maj, kSha1K2, 50, SHA1_MIX);
        SHA1_FIVE(sha1Maj, kSha1K2, 55, SHA1_MIX);

        SHA1_FIVE(sha1Parity, kSha1K3, 60, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K3, 65, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K3, 70, SHA1_MIX);
        SHA1_FIVE(sha1Parity, kSha1K3, 75, SHA1_MIX);

        hash[0] += a;
        hash[1] += b;
        hash[2] += c;
        hash[3] += d;
        hash[4] += e;
    }
}

#undef SHA1_FIVE
#undef SHA1_ROUND
#undef SHA1_MIX
#undef SHA1_LOAD
