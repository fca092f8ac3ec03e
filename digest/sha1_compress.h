// The ways of compressing SHA-1 blocks, for sha1.cpp to choose from. Each compresses count
// consecutive 64-byte blocks into the five hash words.
#pragma once

#include <cstddef>
#include <cstdint>

// Builds for x86 processors with GCC or Clang have the hardware compression.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SORVIK_SHA1_HARDWARE 1
#endif

using Sha1CompressFunction = void (*)(uint32_t hash[5], const uint8_t* blocks, size_t count);

// FIPS 180-1's compression in plain C++ (sha1_portable.cpp).
void sha1CompressPortable(uint32_t hash[5], const uint8_t* blocks, size_t count);

#ifdef SORVIK_SHA1_HARDWARE
// The same on the processor's SHA extensions (sha1_hardware.cpp); only for a processor of
// which processorHasSha is true.
void sha1CompressHardware(uint32_t hash[5], const uint8_t* blocks, size_t count);

// True when CPUID reports the SHA extensions and the SSSE3/SSE4.1 instructions that the
// hardware compression also uses.
bool processorHasSha();
#endif
