// The one feed of bytes to the chosen digests: every digest update of the engine goes
// through feedDigests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "digest/md5.h"
#include "digest/sha1.h"

// The digest states that bytes go to (null: that digest is not fed here).
struct DigestFeed {
    SHA1* sha1;
    Md5Context* md5;
    uint32_t* crc32;
};

// Feeds length bytes to the states of feed in the order SHA-1, MD5, CRC-32.
void feedDigests(const DigestFeed& feed, const uint8_t* bytes, size_t length);
