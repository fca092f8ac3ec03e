// Decodes settings files of any length and checks the round trip through the 12 bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shell/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto decoded = decodeSettings(data, size);
    if (!decoded) {
        if (size >= kSettingsMinimumSize && data[0] == 1 && data[1] == 0) abort();
        return 0;
    }
    if (size < kSettingsMinimumSize) abort();

    const auto bytes = encodeSettings(*decoded);
    // The words come back unchanged; each option byte as 1 when it was nonzero, else 0.
    if (std::memcmp(bytes.data(), data, 4) != 0) abort();
    for (size_t i = 4; i < 11; ++i) {
        const uint8_t original = i < size ? data[i] : 0;
        if (bytes[i] != (original != 0 ? 1 : 0)) abort();
    }
    const auto again = decodeSettings(bytes.data(), bytes.size());
    if (!again) abort();
    const auto twice = encodeSettings(*again);
    if (twice != bytes) abort();
    return 0;
}
