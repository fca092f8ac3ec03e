// Loading one checksum file into the File page.
#include "checksum/checksum_ui.h"

#include <vector>

#include "checksum/format.h"
#include "checksum/text.h"
#include "checksum/verify_rules.h"
#include "ui/ui.h"

namespace {

constexpr const wchar_t* kNoHashForInput = L"选中的输入文件中没有发现哈希值";

// The whole content of a checksum file of an acceptable size, or false. The buffer holds
// one zero byte after the content; size receives the content's length.
bool readChecksumFile(const wchar_t* path, std::vector<uint8_t>& buffer, DWORD& size) {
    // No sharing: a file that another program holds open is passed over.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER fileSize{};
    bool ok = GetFileSizeEx(file, &fileSize) && fileSize.QuadPart >= static_cast<LONGLONG>(kChecksumFileMinSize) &&
              fileSize.QuadPart <= static_cast<LONGLONG>(kChecksumFileMaxSize);
    if (ok) {
        size = static_cast<DWORD>(fileSize.QuadPart);
        buffer.assign(size + 1, 0);
        DWORD read = 0;
        ok = ReadFile(file, buffer.data(), size, &read, nullptr) && read == size;
    }
    CloseHandle(file);
    return ok;
}

} // namespace

void loadChecksumFile(AppState* app, HashAlgorithm algorithm, const wchar_t* inputFilePath,
                      const wchar_t* checksumPath, bool reportNoMatch) {
    std::vector<uint8_t> buffer;
    DWORD size = 0;
    if (!readChecksumFile(checksumPath, buffer, size)) return;
    const auto entry = parseChecksumFile(algorithm, buffer.data(), size);
    if (!entry) return;
    if (!entryNameMatches(entry->fileName, fileNameOf(u16(inputFilePath)))) {
        if (reportNoMatch) setStatus(app, 0, kNoHashForInput, kColorRed, true);
        return;
    }
    // Setting the text raises EN_CHANGE, which validates and possibly verifies the value.
    SetWindowTextA(expectedEdit(app, algorithm), entry->digestText.c_str());
    const std::wstring label(wide(fileNameOf(u16(checksumPath)).data()), fileNameOf(u16(checksumPath)).size());
    SetWindowTextW(verifyLabel(app, algorithm), label.c_str());
}
