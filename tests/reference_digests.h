// Reference digests from the portable digest code, for the tests that hold the program's
// results, or another tool's, against them. Each digest streams on its own, so that a test
// can hash a large input on three threads; ReferenceDigests feeds all three the same bytes.
// Portable: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "digest/crc32.h"
#include "digest/md5.h"
#include "digest/sha1.h"

namespace reference {

class Sha1Reference {
public:
    Sha1Reference() { state_.reset(); }
    void update(const uint8_t* bytes, size_t length) { state_.update(bytes, length); }
    std::string text(bool upperCase) {
        char text[41];
        sha1ResultText(state_, text, upperCase);
        return text;
    }

private:
    class SHA1 state_;
};

class Md5Reference {
public:
    Md5Reference() { md5Init(state_); }
    void update(const uint8_t* bytes, size_t length) { md5Update(state_, bytes, length); }
    std::string text(bool upperCase) {
        char text[33];
        md5Finish(state_, text, upperCase);
        return text;
    }

private:
    Md5Context state_;
};

class Crc32Reference {
public:
    void update(const uint8_t* bytes, size_t length) { crc32Update(value_, bytes, length); }
    // The running value, before the complement that text applies.
    uint32_t value() const { return value_; }
    std::string text(bool upperCase) const {
        char text[9];
        crc32Finish(value_, text, upperCase);
        return text;
    }

private:
    uint32_t value_ = kCrc32Start;
};

// The three texts, in the order SHA-1, MD5, CRC-32.
struct DigestTexts {
    std::string sha1, md5, crc32;
};

class ReferenceDigests {
public:
    void update(const uint8_t* bytes, size_t length) {
        sha1.update(bytes, length);
        md5.update(bytes, length);
        crc32.update(bytes, length);
    }
    // Finishes SHA-1 and MD5: call once.
    DigestTexts texts(bool upperCase) { return {sha1.text(upperCase), md5.text(upperCase), crc32.text(upperCase)}; }

    Sha1Reference sha1;
    Md5Reference md5;
    Crc32Reference crc32;
};

// The three texts of a whole buffer.
inline DigestTexts digestTexts(const std::string& bytes, bool upperCase) {
    ReferenceDigests digests;
    digests.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return digests.texts(upperCase);
}

} // namespace reference
