// MD5 (RFC 1321) as a plain state record with init, update and finish, in the shape of
// crc32.h and sha1.h: each takes the state first, update takes the bytes and their count,
// finish writes the text and says whether there is a digest.
#pragma once

#include <cstddef>
#include <cstdint>

struct Md5Context {
    uint32_t state[4];        // chaining words A, B, C, D
    uint32_t bitCount[2];     // message bits so far, modulo 2^64, low word first
    uint8_t pendingBlock[64]; // start of a block not yet transformed
};

void md5Init(Md5Context& context);

// Feeds length bytes. Whole blocks are transformed straight from the caller's buffer.
void md5Update(Md5Context& context, const uint8_t* bytes, size_t length);

// Pads the message and writes the 32 hex digits of the digest and a terminating zero.
// Returns true: MD5 has no error state (the bit count wraps modulo 2^64). A finished
// context is not used again.
bool md5Finish(Md5Context& context, char text[33], bool upperCase);
