#include "digest/hex.h"

namespace {

const char kUpperDigits[] = "0123456789ABCDEF";
const char kLowerDigits[] = "0123456789abcdef";

}  // namespace

void writeHex32(uint32_t value, bool upperCase, char* text) {
    const char* digits = upperCase ? kUpperDigits : kLowerDigits;
    for (int i = 7; i >= 0; --i) {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
}

void writeHex8(uint8_t value, bool upperCase, char* text) {
    const char* digits = upperCase ? kUpperDigits : kLowerDigits;
    text[0] = digits[value >> 4];
    text[1] = digits[value & 0xF];
}
