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

// A temporary file beside target, into which target is written whole before the move over it
// (writeWholeFile), for one number (only its lowest 12 bits count). Its name is never longer
// than target's, so that wherever target itself can be created, so can it: the last four
// characters of target's file name are replaced by a full stop and three hex digits of number
// (report.sha gives report.1a3; the settings file sorvik gives so.1a3), and a name of one to
// three characters is replaced whole by as many of its digits (a gives 3). A cut that would
// part a surrogate pair takes the whole pair, and the name is one shorter. Empty when the name
// is target's own (ignoring case, as the file system does): that number gives no temporary
// file.
std::u16string temporaryPathFor(std::u16string_view target, unsigned number);
