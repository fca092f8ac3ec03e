// The three digests of the tool and what belongs to each of them.
// Digests are always handled in the order SHA-1, MD5, CRC32.
#pragma once

#include <cstddef>
#include <cstdint>

enum class HashAlgorithm : uint8_t { Sha1 = 0, Md5 = 1, Crc32 = 2 };

constexpr int kHashAlgorithmCount = 3;
constexpr HashAlgorithm kAllHashAlgorithms[kHashAlgorithmCount] = {
    HashAlgorithm::Sha1, HashAlgorithm::Md5, HashAlgorithm::Crc32};

constexpr int algorithmIndex(HashAlgorithm algorithm) { return static_cast<int>(algorithm); }

// Number of hexadecimal characters of the digest text: 40, 32, 8.
constexpr size_t digestTextLength(HashAlgorithm algorithm) {
    return algorithm == HashAlgorithm::Sha1 ? 40 : algorithm == HashAlgorithm::Md5 ? 32 : 8;
}

// Extension of the checksum file, with its full stop: ".sha", ".md5", ".sfv".
constexpr const char16_t* checksumExtension(HashAlgorithm algorithm) {
    return algorithm == HashAlgorithm::Sha1 ? u".sha" : algorithm == HashAlgorithm::Md5 ? u".md5" : u".sfv";
}

// Name used in messages: "SHA1", "MD5", "CRC32".
constexpr const char16_t* digestDisplayName(HashAlgorithm algorithm) {
    return algorithm == HashAlgorithm::Sha1 ? u"SHA1" : algorithm == HashAlgorithm::Md5 ? u"MD5" : u"CRC32";
}

// Bit of the digest in a verification summary code: 1, 2, 4.
constexpr int summaryBit(HashAlgorithm algorithm) { return 1 << algorithmIndex(algorithm); }
