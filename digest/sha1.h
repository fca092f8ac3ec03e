// SHA-1 (FIPS 180-1) as a state record with init, update and finish, in the shape of md5.h
// and crc32.h: each takes the state first, update takes the bytes and their count, finish
// writes the text and says whether there is a digest. The fields are public so that tests
// can set the counters directly.
#pragma once

#include <cstddef>
#include <cstdint>

class SHA1 {
public:
    // Sets the initial hash, as sha1Init does.
    SHA1();
    virtual ~SHA1() = default;

    uint32_t digestWords[5];  // the intermediate hash H0 to H4
    uint8_t pendingBlock[64]; // the block being filled
    int32_t pendingCount;     // bytes in pendingBlock, 0 to 63 between calls
    uint32_t bitCountLow;     // message length in bits, low word
    uint32_t bitCountHigh;    // and high word
    bool finished;            // padded: digestWords hold the digest
    bool failed;              // error state: input after the padding, or past 2^64 - 1 bits
};

// The state is written "class SHA1" below so that these lines also compile where a library's
// function of the same name is in scope (OpenSSL has a one-shot SHA1), which hides the
// plain type name.

// Back to the initial hash; also the only way out of the error state.
void sha1Init(class SHA1& context);

// Feeds length bytes. Input after sha1Finish, or past 2^64 - 1 bits, puts the state into its
// error state; in that state input is ignored. A length of 0 changes nothing.
void sha1Update(class SHA1& context, const uint8_t* bytes, size_t length);

// Pads the message (once) and writes the 40 hex digits of the digest and a terminating
// zero. Returns false, and writes an empty text, in the error state.
bool sha1Finish(class SHA1& context, char text[41], bool upperCase);

// Chooses the block compression of every SHA-1 state: the processor's SHA extensions when
// enable is true and the processor has them (the default), else the portable code.
// Returns true when the hardware path is in use afterwards.
bool sha1UseHardware(bool enable);
