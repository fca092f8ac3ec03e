// Where checksum files are looked for and written.
#pragma once

#include <string>
#include <string_view>

// The checksum file that discovery tries: the input path with the extension of its last
// component, the part after its last backslash or forward slash (from the last full stop on),
// replaced by extension, or extension appended when there is none. The folder is never changed.
std::u16string verificationPathFor(std::u16string_view inputPath, std::u16string_view extension);

// The checksum file that Save writes. Cuts at the same full stop as verificationPathFor,
// so that what Save writes, discovery finds again.
std::u16string savePathFor(std::u16string_view inputPath, std::u16string_view extension);
