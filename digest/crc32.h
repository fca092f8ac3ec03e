// CRC-32/ISO-HDLC through a constant 256-entry table. crc32Update steps eight stretches of its
// input side by side (lanes), each one byte per table step, and joins their values at the
// end; inputs below 1 KiB, and the tail of every input, take the plain loop of crc32UpdatePlain.
// Init, update and finish have the shape of md5.h and sha1.h, with the running value as the
// state.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected remainders of the bytes 0..255 for the polynomial 0xEDB88320.
extern const uint32_t crc32Table[256];

// A run starts the running value here; the result is its complement.
constexpr uint32_t kCrc32Start = 0xFFFFFFFFu;

// Sets the running value to kCrc32Start.
void crc32Init(uint32_t& value);

// Feeds length bytes into the running value, updated in place. A length of 0 changes nothing.
void crc32Update(uint32_t& value, const uint8_t* bytes, size_t length);

// Writes the 8 hex digits of the result (the complement of the running value) and a
// terminating zero. Returns true: CRC-32 has no error state.
bool crc32Finish(uint32_t value, char text[9], bool upperCase);

// The plain loop, one table step per byte in order: what crc32Update computes, and the
// reference that the tests, the fuzz target and the benchmarks hold its lanes against.
inline void crc32UpdatePlain(uint32_t& value, const uint8_t* bytes, size_t length) {
    uint32_t crc = value;
    for (size_t i = 0; i < length; ++i) crc = crc32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    value = crc;
}
