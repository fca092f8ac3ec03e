// SHA-1 (FIPS 180-1) with reset, update and finish, in the shape of md5.h and crc32.h. The
// state is public so that tests can set the counters directly.
#pragma once

#include <cstddef>
#include <cstdint>

class SHA1 {
public:
    SHA1();

    // Back to the initial hash; also the only way out of the error state.
    void reset();
    // Feeds length bytes. Input after finish, or past 2^64 - 1 bits, puts the object
    // into its error state; in that state input is ignored.
    void update(const uint8_t* bytes, size_t length);
    // Applies the padding; digestWords then hold the digest.
    void finish();
    // Writes the 40 hex digits and a terminating zero, applying the padding first if needed.
    // Returns false (and writes an empty text) in the error state.
    bool finish(char text[41], bool upperCase);

    uint32_t digestWords[5];
    uint8_t pendingBlock[64];
    int32_t pendingCount;
    uint32_t bitCountLow;
    uint32_t bitCountHigh;
    bool finished;
    bool failed;

private:
    void processBlock();
};

// Chooses the block compression of every SHA1 object: the processor's SHA extensions when
// enable is true and the processor has them (the default), else the portable code.
// Returns true when the hardware path is in use afterwards.
bool sha1UseHardware(bool enable);
