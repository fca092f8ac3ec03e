// Where checksum files are looked for and written.
#include "checksum/paths.h"

// The part of the last component from its last full stop on is replaced by extension, or
// extension is appended when that component holds no full stop. Windows takes a forward slash
// in a path as a separator, as it takes a backslash, so the component starts after the last of
// either: C:\data/sub.d/file gives C:\data/sub.d/file.sha, beside the file, and not
// C:\data/sub.sha, another file in another folder.
std::u16string verificationPathFor(std::u16string_view inputPath, std::u16string_view extension) {
    const size_t separator = inputPath.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const size_t dot = inputPath.rfind(u'.');
    std::u16string out(inputPath);
    if (dot != std::u16string_view::npos && dot >= nameStart) out.resize(dot);
    out += extension;
    return out;
}

// The same cut as discovery: a file saved for archive.tar.gz is archive.tar.sha, and choosing
// archive.tar.gz again finds it.
std::u16string savePathFor(std::u16string_view inputPath, std::u16string_view extension) {
    return verificationPathFor(inputPath, extension);
}
