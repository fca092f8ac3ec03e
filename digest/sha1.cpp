// The SHA1 class's operations and the choice of compression: the processor's SHA extensions
// where it has them and they are wanted, else the portable code.
#include "digest/sha1.h"

#include <atomic>
#include <cstring>

#include "digest/endian.h"
#include "digest/hex.h"
#include "digest/sha1_compress.h"

namespace {

// The processor is asked once; tests and the benchmark may turn the hardware path off.
bool hardwareAvailable() {
#ifdef SORVIK_SHA1_HARDWARE
    static const bool available = processorHasSha();
    return available;
#else
    return false;
#endif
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

}  // namespace

bool sha1UseHardware(bool enable) {
    hardwareWanted.store(enable, std::memory_order_relaxed);
    return enable && hardwareAvailable();
}

SHA1::SHA1() { reset(); }

void SHA1::reset() {
    digestWords[0] = 0x67452301u;
    digestWords[1] = 0xEFCDAB89u;
    digestWords[2] = 0x98BADCFEu;
    digestWords[3] = 0x10325476u;
    digestWords[4] = 0xC3D2E1F0u;
    pendingCount = 0;
    bitCountLow = 0;
    bitCountHigh = 0;
    finished = false;
    failed = false;
}

void SHA1::update(const uint8_t* bytes, size_t length) {
    if (length == 0) {
        return;
    }
    if (finished || failed) {
        failed = true;
        return;
    }

    // Byte by byte, the count grows by 8 per byte and the object fails on the byte whose 8
    // bits carry out of the 64-bit count; that byte is still stored. Taking the bytes up to
    // and including it in one run gives the same state.
    uint64_t bitCount = (uint64_t(bitCountHigh) << 32) | bitCountLow;
    const uint64_t bytesToOverflow = (~bitCount >> 3) + 1;
    size_t take = length;
    bool overflow = false;
    if (uint64_t(length) >= bytesToOverflow) {
        take = size_t(bytesToOverflow);
        overflow = true;
    }
    bitCount += uint64_t(take) * 8;
    bitCountLow = uint32_t(bitCount);
    bitCountHigh = uint32_t(bitCount >> 32);

    // The pending block is filled first; whole blocks after it are compressed where they lie.
    size_t done = 0;
    if (pendingCount != 0) {
        const size_t room = size_t(64 - pendingCount);
        done = take < room ? take : room;
        std::memcpy(pendingBlock + pendingCount, bytes, done);
        pendingCount += int32_t(done);
        if (pendingCount == 64) {
            processBlock();
        }
    }
    if (pendingCount == 0) {
        const size_t wholeBlocks = (take - done) / 64;
        if (wholeBlocks != 0) {
            sha1Compress()(digestWords, bytes + done, wholeBlocks);
            done += wholeBlocks * 64;
        }
        if (take > done) {
            std::memcpy(pendingBlock, bytes + done, take - done);
            pendingCount = int32_t(take - done);
        }
    }

    if (overflow) {
        failed = true;
    }
}

void SHA1::processBlock() {
    sha1Compress()(digestWords, pendingBlock, 1);
    pendingCount = 0;
}

// 0x80, zeros, and the bit count big-endian in the last 8 bytes of the final block, written
// straight into pendingBlock.
void SHA1::finish() {
    pendingBlock[pendingCount++] = 0x80;
    if (pendingCount > 56) {
        std::memset(pendingBlock + pendingCount, 0, size_t(64 - pendingCount));
        processBlock();
        std::memset(pendingBlock, 0, 56);
    } else {
        std::memset(pendingBlock + pendingCount, 0, size_t(56 - pendingCount));
    }
    storeBe32(pendingBlock + 56, bitCountHigh);
    storeBe32(pendingBlock + 60, bitCountLow);
    processBlock();
    finished = true;
}

bool sha1ResultText(SHA1& sha1, char text[41], bool upperCase) {
    if (sha1.failed) {
        text[0] = '\0';
        return false;
    }
    if (!sha1.finished) {
        sha1.finish();
    }
    for (int i = 0; i < 5; ++i) {
        writeHex32(sha1.digestWords[i], upperCase, text + 8 * i);
    }
    text[40] = '\0';
    return true;
}
