// Where checksum files are looked for and written.
#include "checksum/paths.h"

namespace {

// The path with the part of its last component from the last full stop on replaced by
// extension, or with extension appended when that component holds no full stop. Windows takes a
// forward slash in a path as a separator, as it takes a backslash, so the component starts after
// the last of either: C:\data/sub.d/file gives C:\data/sub.d/file.sha, beside the file, and
// not C:\data/sub.sha, another file in another folder.
std::u16string replaceLastExtension(std::u16string_view path, std::u16string_view extension) {
    const size_t separator = path.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string_view::npos ? 0 : separator + 1;
    const size_t dot = path.rfind(u'.');
    std::u16string out(path);
    if (dot != std::u16string_view::npos && dot >= nameStart) out.resize(dot);
    out += extension;
    return out;
}

} // namespace

std::u16string verificationPathFor(std::u16string_view inputPath, std::u16string_view extension) {
    return replaceLastExtension(inputPath, extension);
}

std::u16string savePathFor(std::u16string_view inputPath, std::u16string_view extension) {
    // The same cut as discovery: a file saved for archive.tar.gz is archive.tar.sha, and
    // choosing archive.tar.gz again finds it.
    return replaceLastExtension(inputPath, extension);
}
