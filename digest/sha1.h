// SHA-1 (FIPS 180-1) as a class: reset, update, finish (the padding) and processBlock (the
// compression of the pending block). The result is read with sha1ResultText, which gives no
// text in the error state and pads first when that has not been done. The fields are public
// so that tests can set the counters directly.
//
// The compression runs on the processor's SHA extensions where it has them
// (sha1_hardware.cpp), else on the portable code (sha1_portable.cpp); sha1.cpp chooses.
#pragma once

#include <cstddef>
#include <cstdint>

class SHA1 {
public:
    // Sets the initial hash, as reset does.
    SHA1();
    virtual ~SHA1() = default;

    // Back to the initial hash; also the only way out of the error state.
    void reset();

    // Feeds length bytes. Input after finish, or past 2^64 - 1 bits, puts the object into its
    // error state; in that state input is ignored. A length of 0 changes nothing. Whole
    // blocks are compressed straight from the caller's buffer.
    void update(const uint8_t* bytes, size_t length);

    // The padding: 0x80, zeros and the bit count, then the last compression; sets finished.
    // For an object that is neither finished nor failed: padding twice destroys the digest.
    void finish();

    // Compresses pendingBlock, which is full, into digestWords; pendingCount becomes 0.
    void processBlock();

    uint32_t digestWords[5];  // the intermediate hash H0 to H4
    uint8_t pendingBlock[64]; // the block being filled
    int32_t pendingCount;     // bytes in pendingBlock, 0 to 63 between calls
    uint32_t bitCountLow;     // message length in bits, low word
    uint32_t bitCountHigh;    // and high word
    bool finished;            // padded: digestWords hold the digest
    bool failed;              // error state: input after the padding, or past 2^64 - 1 bits
};

// The object is written "class SHA1" below so that these lines also compile where a
// library's function of the same name is in scope (OpenSSL has a one-shot SHA1), which hides
// the plain type name.

// Reads the result: in the error state there is none (returns false and writes an empty
// text); otherwise finishes the object if it is not finished yet and writes the 40 hex
// digits of H0 to H4 ("%08X" or "%08x" each) and a terminating zero.
bool sha1ResultText(class SHA1& sha1, char text[41], bool upperCase);

// Chooses the block compression of every SHA-1 object: the processor's SHA extensions when
// enable is true and the processor has them (the default), else the portable code.
// Returns true when the hardware path is in use afterwards.
bool sha1UseHardware(bool enable);
