// The three digests against independent implementations: OpenSSL's libcrypto and zlib.
#include <gtest/gtest.h>

// The low-level MD5_CTX and SHA_CTX are used on purpose: their counters can be preset.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"

namespace {

std::string hexOf(const unsigned char* bytes, size_t length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

struct Texts {
    std::string sha1, md5, crc32;
    bool operator==(const Texts& other) const {
        return sha1 == other.sha1 && md5 == other.md5 && crc32 == other.crc32;
    }
};

std::ostream& operator<<(std::ostream& out, const Texts& texts) {
    return out << texts.sha1 << " " << texts.md5 << " " << texts.crc32;
}

Texts oracleTexts(const uint8_t* data, size_t length) {
    Texts texts;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(data, length, digest);
    texts.sha1 = hexOf(digest, SHA_DIGEST_LENGTH);
    MD5(data, length, digest);
    texts.md5 = hexOf(digest, MD5_DIGEST_LENGTH);
    char crc[9];
    crc32Finish(~uint32_t(crc32_z(0, data, length)), crc, false);
    texts.crc32 = crc;
    return texts;
}

// Our three digests, fed in the given piece lengths (which sum to length).
Texts ourTexts(const uint8_t* data, const std::vector<size_t>& pieces) {
    class SHA1 sha1;  // "class": OpenSSL has a function of that name
    sha1.reset();
    Md5Context md5;
    md5Init(md5);
    uint32_t crc = kCrc32Start;
    for (size_t length : pieces) {
        sha1.update(data, length);
        md5Update(md5, data, length);
        crc32Update(crc, data, length);
        data += length;
    }
    Texts texts;
    char sha1Text[41], md5Text[33], crcText[9];
    EXPECT_TRUE(sha1ResultText(sha1, sha1Text, false));
    md5Finish(md5, md5Text, false);
    crc32Finish(crc, crcText, false);
    texts.sha1 = sha1Text;
    texts.md5 = md5Text;
    texts.crc32 = crcText;
    return texts;
}

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) {
        b = uint8_t(random());
    }
    return bytes;
}

// Runs each test once on the portable SHA-1 compression and once on the hardware one. A
// processor without the SHA extensions is no fault, under CI neither: the hardware case says
// that it was not run, and the portable case runs as everywhere.
class DigestOracle : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (sha1UseHardware(GetParam()) != GetParam())
            GTEST_SKIP() << "this processor has no SHA extensions: the hardware SHA-1 was not run, the portable one "
                            "is checked in the Portable cases";
    }
    void TearDown() override { sha1UseHardware(true); }
};

TEST_P(DigestOracle, EveryLengthUpTo300InOnePiece) {
    std::mt19937 random(1);
    const std::vector<uint8_t> data = randomBytes(random, 300);
    for (size_t length = 0; length <= data.size(); ++length) {
        EXPECT_EQ(ourTexts(data.data(), {length}), oracleTexts(data.data(), length))
            << "length " << length;
    }
}

TEST_P(DigestOracle, RandomSplitsOfLargeInputs) {
    std::mt19937 random(2);
    std::uniform_int_distribution<size_t> kind(0, 9);
    std::uniform_int_distribution<size_t> small(1, 130);
    std::uniform_int_distribution<size_t> large(131, 3 * 65536);
    size_t total = 0;
    for (int round = 0; round < 12; ++round) {
        const size_t length = 1 + random() % (1u << 20);
        const std::vector<uint8_t> data = randomBytes(random, length);
        std::vector<size_t> pieces;
        for (size_t left = length; left != 0;) {
            const size_t k = kind(random);
            size_t piece = k == 0 ? 0 : k < 6 ? small(random) : large(random);
            piece = std::min(piece, left);
            pieces.push_back(piece);
            left -= piece;
        }
        total += length;
        EXPECT_EQ(ourTexts(data.data(), pieces), oracleTexts(data.data(), length))
            << "round " << round << ", " << pieces.size() << " pieces";
    }
    EXPECT_GT(total, size_t(4) << 20);
}

// Counters preset beyond 2^32 bits must end up in the length field of the padding exactly
// as in the reference, including a low word that wraps on the way. The presets are whole
// blocks, as MD5 derives its fill level from the count.
TEST_P(DigestOracle, PresetCountersReachTheLengthField) {
    std::mt19937 random(3);
    const std::vector<uint8_t> data = randomBytes(random, 200);
    const uint32_t counters[][2] = {
        {0xFFFFFE00u, 0}, {0xFFFFFC00u, 0x12345678u}, {0x00000200u, 0xFFFFFFFEu},
    };
    for (const auto& counter : counters) {
        for (size_t length : {0u, 1u, 55u, 64u, 200u}) {
            Md5Context ours;
            md5Init(ours);
            ours.bitCount[0] = counter[0];
            ours.bitCount[1] = counter[1];
            MD5_CTX reference;
            MD5_Init(&reference);
            reference.Nl = counter[0];
            reference.Nh = counter[1];
            md5Update(ours, data.data(), length);
            MD5_Update(&reference, data.data(), length);
            char text[33];
            md5Finish(ours, text, false);
            unsigned char digest[MD5_DIGEST_LENGTH];
            MD5_Final(digest, &reference);
            EXPECT_EQ(text, hexOf(digest, MD5_DIGEST_LENGTH)) << counter[0] << " " << length;

            class SHA1 sha1;  // "class": OpenSSL has a function of that name
            sha1.reset();
            sha1.bitCountLow = counter[0];
            sha1.bitCountHigh = counter[1];
            SHA_CTX sha1Reference;
            SHA1_Init(&sha1Reference);
            sha1Reference.Nl = counter[0];
            sha1Reference.Nh = counter[1];
            sha1.update(data.data(), length);
            SHA1_Update(&sha1Reference, data.data(), length);
            char sha1Text[41];
            ASSERT_TRUE(sha1ResultText(sha1, sha1Text, false));
            unsigned char sha1Digest[SHA_DIGEST_LENGTH];
            SHA1_Final(sha1Digest, &sha1Reference);
            EXPECT_EQ(sha1Text, hexOf(sha1Digest, SHA_DIGEST_LENGTH)) << counter[0] << " " << length;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sha1Path, DigestOracle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Hardware" : "Portable";
                         });

}  // namespace
