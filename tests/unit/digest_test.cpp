// Published vectors and state rules of the three digests; runs natively and under Wine.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"

namespace {

struct DigestTexts {
    std::string sha1;
    std::string md5;
    std::string crc32;
};

const uint8_t* bytesOf(const std::string& data) {
    return reinterpret_cast<const uint8_t*>(data.data());
}

// Feeds data to all three digests in pieces whose lengths cycle through pieceLengths
// (a 0 is an empty update); an empty list feeds everything at once.
DigestTexts digestInPieces(const std::string& data, const std::vector<size_t>& pieceLengths,
                           bool upperCase) {
    SHA1 sha1;
    sha1.reset();
    Md5Context md5;
    md5Init(md5);
    uint32_t crc = kCrc32Start;

    size_t offset = 0;
    size_t piece = 0;
    while (offset < data.size() || (pieceLengths.empty() && piece == 0)) {
        size_t length = data.size() - offset;
        if (!pieceLengths.empty()) {
            length = std::min(length, pieceLengths[piece % pieceLengths.size()]);
        }
        sha1.update(bytesOf(data) + offset, length);
        md5Update(md5, bytesOf(data) + offset, length);
        crc32Update(crc, bytesOf(data) + offset, length);
        offset += length;
        ++piece;
    }

    DigestTexts texts;
    char sha1Text[41];
    EXPECT_TRUE(sha1ResultText(sha1, sha1Text, upperCase));
    texts.sha1 = sha1Text;
    char md5Text[33];
    EXPECT_TRUE(md5Finish(md5, md5Text, upperCase));
    texts.md5 = md5Text;
    char crcText[9];
    EXPECT_TRUE(crc32Finish(crc, crcText, upperCase));
    texts.crc32 = crcText;
    return texts;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Restores the hardware choice of SHA-1 when a test is done with it.
struct Sha1PathGuard {
    ~Sha1PathGuard() { sha1UseHardware(true); }
};

struct Vector {
    std::string input;
    const char* sha1;
    const char* md5;
    const char* crc32;
};

// FIPS 180-1, RFC 1321 and CRC-32/ISO-HDLC check values, and the padding boundaries
// 55/56 (one or two final blocks), 63/64/65 and 119/120.
const Vector kVectors[] = {
    {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "D41D8CD98F00B204E9800998ECF8427E", "00000000"},
    {"a", "86F7E437FAA5A7FCE15D1DDCB9EAEAEA377667B8", "0CC175B9C0F1B6A831C399E269772661", "E8B7BE43"},
    {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D", "900150983CD24FB0D6963F7D28E17F72", "352441C2"},
    {"message digest", "C12252CEDA8BE8994D5FA0290A47231C1D16AAE3", "F96B697D7CB7938D525A2F31AAF161D0", "20159D7F"},
    {"abcdefghijklmnopqrstuvwxyz", "32D10C7B8CF96570CA04CE37F2A19D84240D3A89", "C3FCD3D76192E4007DFB496CCA67E13B", "4C2750BD"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1", "8215EF0796A20BCAAAE116D3876C664A", "171A3F5F"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "761C457BF73B14D27E9E9265C46F4B4DDA11F940", "D174AB98D277D9F5A5611C2C9F419D9F", "1FC2E6D2"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "50ABF5706A150990A08B2C5EA40FA0E585554732", "57EDF4A22BE3C955AC49DA2E2107B67A", "7CA94A72"},
    {"123456789", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "25F9E794323B453885F5181F1B624D0B", "CBF43926"},
    {std::string(55, 'a'), "C1C8BBDC22796E28C0E15163D20899B65621D65A", "EF1772B6DFF9A122358552954AD0DF65", "AADFE34E"},
    {std::string(56, 'a'), "C2DB330F6083854C99D4B5BFB6E8F29F201BE699", "3B0C8AC703F828B04C6C197006D17218", "79790D37"},
    {std::string(63, 'a'), "03F09F5B158A7A8CDAD920BDDC29B81C18A551F5", "B06521F39153D618550606BE297466D5", "6824C5DE"},
    {std::string(64, 'a'), "0098BA824B5C16427BD7A1122A5A442A25EC644D", "014842D480B571495A4A0363793F7367", "89B46555"},
    {std::string(65, 'a'), "11655326C708D70319BE2610E8A57D9A5B959D3B", "C743A45E0D2E6A95CB859ADAE0248435", "F33FAF5D"},
    {std::string(119, 'a'), "EE971065AAA017E0632A8CA6C77BB3BF8B1DFC56", "8A7BD0732ED6A28CE75F6DABC90E1613", "4144EBAE"},
    {std::string(120, 'a'), "F34C1488385346A55709BA056DDD08280DD4C6D6", "5F61C0CCAD4CAC44C75FF505E1F1E537", "D9987447"},
};

const std::vector<size_t> kPiecePatterns[] = {
    {}, {1}, {64}, {7, 0, 13}, {63, 0, 0, 65}, {3, 61, 64, 1},
};

TEST(DigestVectors, EveryVectorInEveryPieceLayoutOnBothSha1Paths) {
    Sha1PathGuard guard;
    for (bool hardware : {false, true}) {
        sha1UseHardware(hardware);
        for (const Vector& vector : kVectors) {
            for (const auto& pieces : kPiecePatterns) {
                SCOPED_TRACE("hardware=" + std::to_string(hardware) + " length=" +
                             std::to_string(vector.input.size()) + " patternSize=" +
                             std::to_string(pieces.size()));
                const DigestTexts upper = digestInPieces(vector.input, pieces, true);
                EXPECT_EQ(upper.sha1, vector.sha1);
                EXPECT_EQ(upper.md5, vector.md5);
                EXPECT_EQ(upper.crc32, vector.crc32);

                const DigestTexts lower = digestInPieces(vector.input, pieces, false);
                EXPECT_EQ(lower.sha1, lowerCase(vector.sha1));
                EXPECT_EQ(lower.md5, lowerCase(vector.md5));
                EXPECT_EQ(lower.crc32, lowerCase(vector.crc32));
            }
        }
    }
}

TEST(DigestVectors, MillionLettersInJobSizedPieces) {
    Sha1PathGuard guard;
    const std::string input(1000000, 'a');
    for (bool hardware : {false, true}) {
        sha1UseHardware(hardware);
        const DigestTexts texts = digestInPieces(input, {65536}, true);
        EXPECT_EQ(texts.sha1, "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
        EXPECT_EQ(texts.md5, "7707D6AE4E027C70EEA2A935C2296F21");
        EXPECT_EQ(texts.crc32, "DC25BFBC");
    }
}

TEST(DigestSplits, EveryTwoAndThreePieceSplitMatchesOneShot) {
    std::string input(200, '\0');
    uint32_t seed = 12345;
    for (char& c : input) {
        seed = seed * 1103515245u + 12345u;
        c = char(seed >> 24);
    }
    const DigestTexts whole = digestInPieces(input, {}, true);
    for (size_t split = 0; split <= input.size(); ++split) {
        SCOPED_TRACE("split=" + std::to_string(split));
        const DigestTexts two = digestInPieces(input, {split, input.size()}, true);
        EXPECT_EQ(two.sha1, whole.sha1);
        EXPECT_EQ(two.md5, whole.md5);
        EXPECT_EQ(two.crc32, whole.crc32);
        const DigestTexts three = digestInPieces(input, {split, 0, 71, input.size()}, true);
        EXPECT_EQ(three.sha1, whole.sha1);
        EXPECT_EQ(three.md5, whole.md5);
        EXPECT_EQ(three.crc32, whole.crc32);
    }
}

TEST(Crc32Table, MatchesTheReflectedPolynomialBitByBit) {
    EXPECT_EQ(crc32Table[0], 0x00000000u);
    EXPECT_EQ(crc32Table[1], 0x77073096u);
    EXPECT_EQ(crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(crc32Table[255], 0x2D02EF8Du);
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t remainder = i;
        for (int bit = 0; bit < 8; ++bit) {
            remainder = (remainder & 1) ? (remainder >> 1) ^ 0xEDB88320u : remainder >> 1;
        }
        EXPECT_EQ(crc32Table[i], remainder) << "entry " << i;
    }
}

TEST(Crc32Text, ZeroPaddedInBothCases) {
    struct Case {
        uint32_t value;
        const char* upper;
        const char* lower;
    };
    const Case cases[] = {
        {0x00000000u, "00000000", "00000000"},
        {0x0000ABCDu, "0000ABCD", "0000abcd"},
        {0xF00DBEEFu, "F00DBEEF", "f00dbeef"},
        {0xFFFFFFFFu, "FFFFFFFF", "ffffffff"},
    };
    for (const Case& c : cases) {
        char text[9];
        std::memset(text, 'x', sizeof text);
        // crc32Finish takes the running value and writes its complement.
        crc32Finish(~c.value, text, true);
        EXPECT_STREQ(text, c.upper);
        crc32Finish(~c.value, text, false);
        EXPECT_STREQ(text, c.lower);
    }
}

TEST(Crc32Update, EmptyUpdateChangesNothing) {
    uint32_t value = 0x12345678u;
    crc32Update(value, nullptr, 0);
    EXPECT_EQ(value, 0x12345678u);
}

std::vector<uint8_t> pseudoRandomBytes(uint32_t seed, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// Every length from 0 to well past the point where the interleaved lanes take over, and the
// block sizes of the hash job, at every alignment of the input and from varied start values.
TEST(Crc32Update, EqualsThePlainByteLoopAtEveryLengthAndAlignment) {
    const std::vector<uint8_t> data = pseudoRandomBytes(7, (size_t(1) << 20) + 64);
    std::vector<size_t> lengths;
    for (size_t length = 0; length <= 1600; ++length) lengths.push_back(length);
    for (size_t length : {2047, 2048, 2049, 4095, 4096, 4097, 65535, 65536, 65537, 1 << 20, (1 << 20) + 31})
        lengths.push_back(length);
    uint32_t start = 0x9E3779B9u;
    for (size_t length : lengths) {
        for (size_t offset = 0; offset < 16; ++offset) {
            start = start * 2654435761u + 12345u;
            for (uint32_t from : {kCrc32Start, 0u, start}) {
                // The plain loop, one table step per byte in order: what crc32Update must
                // equal however it orders the steps inside.
                uint32_t value = from, plain = from;
                crc32Update(value, data.data() + offset, length);
                crc32UpdatePlain(plain, data.data() + offset, length);
                ASSERT_EQ(value, plain)
                    << "length " << length << ", offset " << offset << ", start " << from;
            }
        }
    }
}

TEST(Crc32Update, AnySplitGivesTheValueOfTheWhole) {
    const std::vector<uint8_t> data = pseudoRandomBytes(11, 3 * 65536 + 17);
    uint32_t seed = 5;
    for (int round = 0; round < 40; ++round) {
        const uint32_t from = seed = seed * 1664525u + 1013904223u;
        uint32_t value = from;
        for (size_t at = 0; at < data.size();) {
            seed = seed * 1664525u + 1013904223u;
            // Pieces from empty to beyond one block, most of them in the lanes' range.
            const size_t want = (seed >> 8) % (round % 2 == 0 ? 70000 : 3000);
            const size_t piece = std::min(want, data.size() - at);
            crc32Update(value, data.data() + at, piece);
            at += piece;
        }
        uint32_t plain = from;
        crc32UpdatePlain(plain, data.data(), data.size());
        ASSERT_EQ(value, plain) << "round " << round;
    }
}

TEST(Md5BitCount, LowWordWrapCarriesIntoHighWord) {
    struct Case {
        uint32_t low, high, length;
        uint32_t expectedLow, expectedHigh;
    };
    const Case cases[] = {
        {0xFFFFFE00u, 0, 64, 0, 1},              // wraps exactly to 0
        {0xFFFFFE00u, 7, 65, 8, 8},              // wraps past 0
        {0xFFFFFFF8u, 0xFFFFFFFFu, 1, 0, 0},     // the whole 64-bit count wraps
        {0x00000100u, 2, 3, 0x118u, 2},          // no carry
    };
    const std::string input(65, 'q');
    for (const Case& c : cases) {
        Md5Context context;
        md5Init(context);
        context.bitCount[0] = c.low;
        context.bitCount[1] = c.high;
        md5Update(context, bytesOf(input), c.length);
        EXPECT_EQ(context.bitCount[0], c.expectedLow) << c.low << "+" << c.length;
        EXPECT_EQ(context.bitCount[1], c.expectedHigh) << c.low << "+" << c.length;
    }
}

TEST(Sha1State, InputAfterFinishFailsUntilReset) {
    SHA1 sha1;
    sha1.reset();
    sha1.update(bytesOf("abc"), 3);
    char text[41];
    ASSERT_TRUE(sha1ResultText(sha1, text, false));
    EXPECT_TRUE(sha1.finished);
    EXPECT_STREQ(text, "a9993e364706816aba3e25717850c26c9cd0d89d");
    uint32_t digest[5];
    std::memcpy(digest, sha1.digestWords, sizeof digest);

    // A second reading gives the same digest: the padding is applied once.
    ASSERT_TRUE(sha1ResultText(sha1, text, true));
    EXPECT_STREQ(text, "A9993E364706816ABA3E25717850C26C9CD0D89D");

    // An empty update returns before the state is looked at, even after finish.
    sha1.update(bytesOf("x"), 0);
    EXPECT_FALSE(sha1.failed);

    sha1.update(bytesOf("x"), 1);
    EXPECT_TRUE(sha1.failed);
    EXPECT_EQ(std::memcmp(digest, sha1.digestWords, sizeof digest), 0);

    std::memset(text, 'x', sizeof text);
    EXPECT_FALSE(sha1ResultText(sha1, text, true));
    EXPECT_STREQ(text, "");

    // Neither more input nor a reading gets it out of the error state.
    sha1.update(bytesOf("abc"), 3);
    EXPECT_FALSE(sha1ResultText(sha1, text, true));
    EXPECT_TRUE(sha1.failed);

    sha1.reset();
    EXPECT_FALSE(sha1.failed);
    EXPECT_FALSE(sha1.finished);
    EXPECT_EQ(sha1.pendingCount, 0);
    EXPECT_EQ(sha1.bitCountLow, 0u);
    EXPECT_EQ(sha1.bitCountHigh, 0u);
    ASSERT_TRUE(sha1ResultText(sha1, text, true));
    EXPECT_STREQ(text, "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

// The 2^64-bit limit: the state fails on the byte whose 8 bits no longer fit in the count,
// that byte still being stored. A run must end in exactly the state that feeding the same
// bytes one at a time gives.
TEST(Sha1State, BitCountLimitInOneRunEqualsByteByByte) {
    struct Case {
        const char* name;
        int pendingBefore;       // bytes fed before the counters are set
        uint32_t high, low;      // counters set directly
        size_t length;           // one run of this many bytes
        bool failed;
        int32_t pendingCount;
        uint32_t highAfter, lowAfter;
    };
    const Case cases[] = {
        {"last allowed byte", 0, 0xFFFFFFFFu, 0xFFFFFFF0u, 1, false, 1, 0xFFFFFFFFu, 0xFFFFFFF8u},
        {"one byte more", 5, 0xFFFFFFFFu, 0xFFFFFFF8u, 1, true, 6, 0, 0},
        {"limit inside a run", 10, 0xFFFFFFFFu, 0xFFFFFFF0u, 40, true, 12, 0, 0},
        {"block completes before the limit", 62, 0xFFFFFFFFu, 0xFFFFFFE8u, 10, true, 1, 0, 0},
        {"limit after whole blocks", 0, 0xFFFFFFFFu, 0xFFFFFC00u - 8 * 130, 300, true, 2, 0, 0},
        {"low word wrap only", 3, 0, 0xFFFFFFF8u, 2, false, 5, 1, 8},
    };
    std::string input(300, '\0');
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = char(i * 7 + 1);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SHA1 run;
        SHA1 single;
        for (SHA1* sha1 : {&run, &single}) {
            sha1->reset();
            sha1->update(bytesOf(input), size_t(c.pendingBefore));
            sha1->bitCountHigh = c.high;
            sha1->bitCountLow = c.low;
        }
        run.update(bytesOf(input), c.length);
        for (size_t i = 0; i < c.length; ++i) {
            single.update(bytesOf(input) + i, 1);
        }

        EXPECT_EQ(run.failed, c.failed);
        EXPECT_EQ(run.pendingCount, c.pendingCount);
        EXPECT_EQ(run.bitCountHigh, c.highAfter);
        EXPECT_EQ(run.bitCountLow, c.lowAfter);

        EXPECT_EQ(single.failed, run.failed);
        EXPECT_EQ(single.pendingCount, run.pendingCount);
        EXPECT_EQ(single.bitCountHigh, run.bitCountHigh);
        EXPECT_EQ(single.bitCountLow, run.bitCountLow);
        EXPECT_EQ(std::memcmp(single.digestWords, run.digestWords, sizeof run.digestWords), 0);
        EXPECT_EQ(std::memcmp(single.pendingBlock, run.pendingBlock, size_t(run.pendingCount)), 0);

        // Once failed, input is ignored; an empty update changes nothing.
        if (c.failed) {
            const int32_t pending = run.pendingCount;
            run.update(bytesOf(input), 0);
            run.update(bytesOf(input), 64);
            EXPECT_TRUE(run.failed);
            EXPECT_EQ(run.pendingCount, pending);
        }
    }
}

}  // namespace
