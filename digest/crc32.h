// CRC-32/ISO-HDLC, one byte per step through a constant 256-entry table.
#pragma once

#include <cstddef>
#include <cstdint>

// Reflected remainders of the bytes 0..255 for the polynomial 0xEDB88320.
extern const uint32_t crc32Table[256];

// A run starts the running value here; the result is its complement.
constexpr uint32_t kCrc32Start = 0xFFFFFFFFu;

// Feeds length bytes into the running value, updated in place. A length of 0 changes nothing.
void crc32Update(uint32_t& value, const uint8_t* bytes, size_t length);

// Writes the 8 hex digits of a finished CRC (the complemented value) and a terminating zero.
void formatCrc32Text(uint32_t result, bool upperCase, char text[9]);
