// Hexadecimal text of digest values, without any platform formatter.
#pragma once

#include <cstdint>

// Writes the 8 hex digits of value, most significant first, zero-padded ("%08X" / "%08x").
// No terminating zero is written.
void writeHex32(uint32_t value, bool upperCase, char* text);

// Writes the 2 hex digits of one byte ("%02X" / "%02x"). No terminating zero is written.
void writeHex8(uint8_t value, bool upperCase, char* text);
