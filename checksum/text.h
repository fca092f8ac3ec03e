// UTF-8 and UTF-16 conversion and the file-name rule, as the platform does them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes UTF-8; a malformed sequence becomes U+FFFD, as the Windows decoder does.
std::u16string decodeUtf8(const uint8_t* bytes, size_t length);
// Encodes UTF-16; an unpaired surrogate becomes U+FFFD, as the Windows encoder does.
std::string encodeUtf8(std::u16string_view text);

// The part of a path after its last backslash, or the whole path when it holds none.
// A forward slash is an ordinary character.
std::u16string_view fileNameOf(std::u16string_view path);
