// SHA-1's compression on the processor's SHA extensions, and the CPUID question of whether
// the processor has them. Only builds for x86 with GCC or Clang have this code; the
// instructions are enabled per function, so nothing else in the program can come to use
// them on a processor that lacks them.
#include "digest/sha1_compress.h"

#ifdef SORVIK_SHA1_HARDWARE

#include <cpuid.h>
#include <immintrin.h>

// Each group of four rounds takes four schedule words from one of four registers; the
// register is refilled from the four groups before it. On 32-bit Windows the stack is only
// 4-byte aligned on entry, hence the realignment for the 16-byte spills.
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

#endif
