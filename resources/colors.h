// The colours of the program's texts, as COLORREF values (0x00BBGGRR). Portable: no
// Windows header, so the verification rules can name them too.
#pragma once

#include <cstdint>

// Plain status texts: the ready text and what follows a timed text.
constexpr uint32_t kColorBlack = 0x000000;
// Errors, refusals, mismatching results and expected values that cannot be a digest.
constexpr uint32_t kColorRed = 0x0000FF;
// Success messages, and the two link labels of the About box.
constexpr uint32_t kColorBlue = 0xFF0000;
