// Loading one checksum file into the File page.
#include "checksum/checksum_ui.h"

#include <vector>

#include "checksum/format.h"
#include "checksum/text.h"
#include "checksum/verify_rules.h"
#include "ui/ui.h"

namespace {

// Reads a whole checksum file of at most the largest accepted size into buffer, with one
// zero byte after the content. fileSize receives the file's size, read the bytes read;
// false when the file cannot be opened or sized.
bool readChecksumFile(const wchar_t* path, std::vector<uint8_t>& buffer, uint64_t& fileSize, DWORD& read) {
    // No sharing: a file that another program holds open is passed over.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(file, &size) != 0;
    read = 0;
    if (sized) {
        fileSize = static_cast<uint64_t>(size.QuadPart);
        // A file outside the accepted sizes is not read at all.
        if (fileSize >= kChecksumFileMinSize && fileSize <= kChecksumFileMaxSize) {
            buffer.assign(static_cast<size_t>(fileSize) + 1, 0);
            if (!ReadFile(file, buffer.data(), static_cast<DWORD>(fileSize), &read, nullptr)) read = 0;
        }
    }
    CloseHandle(file);
    return sized;
}

} // namespace

void loadChecksumFile(AppState* app, HashAlgorithm algorithm, const wchar_t* inputFilePath,
                      const wchar_t* checksumPath, bool reportNoMatch) {
    std::vector<uint8_t> buffer;
    uint64_t fileSize = 0;
    DWORD read = 0;
    if (!readChecksumFile(checksumPath, buffer, fileSize, read)) return;
    const ChecksumFileJudgement judgement =
        judgeChecksumFile(algorithm, fileSize, buffer.data(), read, u16(inputFilePath));
    if (judgement.verdict == ChecksumFileVerdict::Ignored) return;
    if (judgement.verdict == ChecksumFileVerdict::NoMatch) {
        if (reportNoMatch) setStatus(app, 0, kNoHashForInput, kColorRed, true);
        return;
    }
    const ChecksumEntry& entry = judgement.entry;
    // Setting the text raises EN_CHANGE, which validates and possibly verifies the value.
    SetWindowTextA(expectedEdit(app, algorithm), entry.digestText.c_str());
    SetWindowTextW(app->*digestRow(algorithm).verifyLabel, wideString(fileNameOf(u16(checksumPath))).c_str());
}
