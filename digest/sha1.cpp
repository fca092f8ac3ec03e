#include "digest/sha1.h"

#include <atomic>
#include <cstring>

#include "digest/endian.h"
#include "digest/hex.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SORVIK_SHA1_HARDWARE 1
#include <cpuid.h>
#include <immintrin.h>
#endif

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

// Compresses count consecutive 64-byte blocks into the five hash words.
using Sha1CompressFunction = void (*)(uint32_t hash[5], const uint8_t* blocks, size_t count);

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

#ifdef SORVIK_SHA1_HARDWARE

// The same compression on the processor's SHA extensions. Each group of four rounds takes
// four schedule words from one of four registers; the register is refilled from the four
// groups before it. On 32-bit Windows the stack is only 4-byte aligned on entry, hence the
// realignment for the 16-byte spills.
#if defined(__i386__)
__attribute__((target("sha,sse4.1"), force_align_arg_pointer))
#else
__attribute__((target("sha,sse4.1")))
#endif
void sha1CompressHardware(uint32_t hash[5], const uint8_t* block, size_t count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(hash)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(hash[4]), 0, 0, 0);

    for (; count != 0; --count, block += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i eSaved = e0;
        __m128i m[4];
        for (int i = 0; i < 4; ++i) {
            m[i] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)), byteSwap);
        }

        __m128i e = _mm_add_epi32(e0, m[0]);
        __m128i previous = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e, 0);

#define SHA1_GROUP(g, f)                                                                   \
    do {                                                                                   \
        if ((g) >= 4) {                                                                    \
            m[(g) & 3] = _mm_sha1msg2_epu32(                                               \
                _mm_xor_si128(_mm_sha1msg1_epu32(m[(g) & 3], m[((g) + 1) & 3]), m[((g) + 2) & 3]), \
                m[((g) + 3) & 3]);                                                         \
        }                                                                                  \
        e = _mm_sha1nexte_epu32(previous, m[(g) & 3]);                                     \
        previous = abcd;                                                                   \
        abcd = _mm_sha1rnds4_epu32(abcd, e, (f));                                          \
    } while (0)

        SHA1_GROUP(1, 0);
        SHA1_GROUP(2, 0);
        SHA1_GROUP(3, 0);
        SHA1_GROUP(4, 0);
        SHA1_GROUP(5, 1);
        SHA1_GROUP(6, 1);
        SHA1_GROUP(7, 1);
        SHA1_GROUP(8, 1);
        SHA1_GROUP(9, 1);
        SHA1_GROUP(10, 2);
        SHA1_GROUP(11, 2);
        SHA1_GROUP(12, 2);
        SHA1_GROUP(13, 2);
        SHA1_GROUP(14, 2);
        SHA1_GROUP(15, 3);
        SHA1_GROUP(16, 3);
        SHA1_GROUP(17, 3);
        SHA1_GROUP(18, 3);
        SHA1_GROUP(19, 3);
#undef SHA1_GROUP

        e0 = _mm_sha1nexte_epu32(previous, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }

    _mm_storeu_si128(reinterpret_cast<__m128i*>(hash), _mm_shuffle_epi32(abcd, 0x1B));
    hash[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

// True when CPUID reports the SHA extensions and SSSE3/SSE4.1, which the code above uses.
bool processorHasSha() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid_max(0, nullptr) < 7) {
        return false;
    }
    __cpuid(1, eax, ebx, ecx, edx);
    const bool sse = (ecx & bit_SSSE3) != 0 && (ecx & bit_SSE4_1) != 0;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return sse && (ebx & bit_SHA) != 0;
}

#else

bool processorHasSha() { return false; }

#endif

// The processor is asked once; tests and the benchmark may turn the hardware path off.
bool hardwareAvailable() {
    static const bool available = processorHasSha();
    return available;
}

std::atomic<bool> hardwareWanted{true};

inline Sha1CompressFunction sha1Compress() {
#ifdef SORVIK_SHA1_HARDWARE
    if (hardwareWanted.load(std::memory_order_relaxed) && hardwareAvailable()) {
        return sha1CompressHardware;
    }
#endif
    return sha1CompressPortable;
}

// Compresses pendingBlock, which is full.
void sha1ProcessBlock(SHA1& context) {
    sha1Compress()(context.digestWords, context.pendingBlock, 1);
    context.pendingCount = 0;
}

// The padding: 0x80, zeros, and the bit count big-endian in the last 8 bytes of the final
// block, written straight into pendingBlock. Only an unfinished state that has not failed
// comes here; padding twice would destroy the digest.
void sha1Pad(SHA1& context) {
    uint8_t* const block = context.pendingBlock;
    block[context.pendingCount++] = 0x80;
    if (context.pendingCount > 56) {
        std::memset(block + context.pendingCount, 0, size_t(64 - context.pendingCount));
        sha1ProcessBlock(context);
        std::memset(block, 0, 56);
    } else {
        std::memset(block + context.pendingCount, 0, size_t(56 - context.pendingCount));
    }
    storeBe32(block + 56, context.bitCountHigh);
    storeBe32(block + 60, context.bitCountLow);
    sha1ProcessBlock(context);
    context.finished = true;
}

}  // namespace

bool sha1UseHardware(bool enable) {
    hardwareWanted.store(enable, std::memory_order_relaxed);
    return enable && hardwareAvailable();
}

SHA1::SHA1() { sha1Init(*this); }

void sha1Init(SHA1& context) {
    context.digestWords[0] = 0x67452301u;
    context.digestWords[1] = 0xEFCDAB89u;
    context.digestWords[2] = 0x98BADCFEu;
    context.digestWords[3] = 0x10325476u;
    context.digestWords[4] = 0xC3D2E1F0u;
    context.pendingCount = 0;
    context.bitCountLow = 0;
    context.bitCountHigh = 0;
    context.finished = false;
    context.failed = false;
}

void sha1Update(SHA1& context, const uint8_t* bytes, size_t length) {
    if (length == 0) {
        return;
    }
    if (context.finished || context.failed) {
        context.failed = true;
        return;
    }

    // Byte by byte, the count grows by 8 per byte and the state fails on the byte whose 8
    // bits carry out of the 64-bit count; that byte is still stored. Taking the bytes up to
    // and including it in one run gives the same state.
    uint64_t bitCount = (uint64_t(context.bitCountHigh) << 32) | context.bitCountLow;
    const uint64_t bytesToOverflow = (~bitCount >> 3) + 1;
    size_t take = length;
    bool overflow = false;
    if (uint64_t(length) >= bytesToOverflow) {
        take = size_t(bytesToOverflow);
        overflow = true;
    }
    bitCount += uint64_t(take) * 8;
    context.bitCountLow = uint32_t(bitCount);
    context.bitCountHigh = uint32_t(bitCount >> 32);

    const Sha1CompressFunction compress = sha1Compress();
    uint8_t* const pending = context.pendingBlock;
    size_t done = 0;
    if (context.pendingCount != 0) {
        const size_t room = size_t(64 - context.pendingCount);
        done = take < room ? take : room;
        std::memcpy(pending + context.pendingCount, bytes, done);
        context.pendingCount += int32_t(done);
        if (context.pendingCount == 64) {
            compress(context.digestWords, pending, 1);
            context.pendingCount = 0;
        }
    }
    if (context.pendingCount == 0) {
        const size_t wholeBlocks = (take - done) / 64;
        if (wholeBlocks != 0) {
            compress(context.digestWords, bytes + done, wholeBlocks);
            done += wholeBlocks * 64;
        }
        if (take > done) {
            std::memcpy(pending, bytes + done, take - done);
            context.pendingCount = int32_t(take - done);
        }
    }

    if (overflow) {
        context.failed = true;
    }
}

bool sha1Finish(SHA1& context, char text[41], bool upperCase) {
    if (context.failed) {
        text[0] = '\0';
        return false;
    }
    if (!context.finished) {
        sha1Pad(context);
    }
    for (int i = 0; i < 5; ++i) {
        writeHex32(context.digestWords[i], upperCase, text + 8 * i);
    }
    text[40] = '\0';
    return true;
}
