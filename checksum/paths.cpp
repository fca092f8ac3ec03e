// Where checksum files are looked for and written.
#include "checksum/paths.h"

#include "checksum/text.h"

namespace {

// The path with the part of its file name from the last full stop on replaced by extension,
// or with extension appended when the file name holds no full stop.
std::u16string replaceLastExtension(std::u16string_view path, std::u16string_view extension) {
    const size_t nameStart = path.size() - fileNameOf(path).size();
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
