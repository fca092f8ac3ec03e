// Saving the chosen digests of the last hashed file.
//
// Each checksum file is written whole to a new temporary file in the target's folder and then
// renamed over the target in one step, so a failed or short write (a full disk) never leaves
// a truncated file behind and never destroys the file that was there before.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/format.h"
#include "checksum/paths.h"
#include "checksum/text.h"
#include "checksum/verify_rules.h"
#include "engine/engine.h"
#include "ui/ui.h"

WriteChecksumFunction g_writeChecksumFile = WriteFile;

namespace {

constexpr int kTemporaryNameAttempts = 16;

enum class SaveResult { Written, CannotCreate, CannotWrite };

// Creates a new, unique temporary file beside target. Returns its handle (INVALID_HANDLE_VALUE
// on failure) and its path in temporaryPath; the caller closes and removes it.
HANDLE createTemporaryBeside(const std::wstring& target, std::wstring& temporaryPath) {
    static LONG counter = 0;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        wchar_t suffix[40];
        wsprintfW(suffix, L".%lx-%lx.tmp", GetCurrentProcessId(), static_cast<unsigned long>(InterlockedIncrement(&counter)));
        temporaryPath = target + suffix;
        HANDLE file = CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    temporaryPath.clear();
    return INVALID_HANDLE_VALUE;
}

// Writes bytes as the whole content of target, replacing any earlier file only once the new
// content is complete on disk.
SaveResult writeWholeFile(const std::wstring& target, const std::string& bytes) {
    std::wstring temporaryPath;
    HANDLE file = createTemporaryBeside(target, temporaryPath);
    if (file == INVALID_HANDLE_VALUE) return SaveResult::CannotCreate;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(bytes.size());
    bool complete = g_writeChecksumFile(file, bytes.data(), size, &written, nullptr) && written == size;
    complete = complete && FlushFileBuffers(file);
    // A full disk may only show when the file is closed.
    complete = CloseHandle(file) && complete;
    if (!complete) {
        DeleteFileW(temporaryPath.c_str());
        return SaveResult::CannotWrite;
    }
    if (!MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The name is taken by something that cannot be replaced (a locked or read-only file).
        DeleteFileW(temporaryPath.c_str());
        return SaveResult::CannotCreate;
    }
    return SaveResult::Written;
}

} // namespace

void saveSelectedHashes(AppState* app) {
    const std::wstring inputPath = copyInputPath(app);
    if (inputPath.empty()) {
        setStatus(app, 0, kInternalError, kColorRed, true);
        return;
    }
    bool chosen[kHashAlgorithmCount] = {};
    bool any = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        // The run's choice, less what the last run left empty: a save writes only results.
        chosen[index] = digestChosen(app, algorithm) && GetWindowTextLengthW(resultEdit(app, algorithm)) > 0;
        any = any || chosen[index];
    }
    if (!any) {
        setStatus(app, 0, kNoDigestChosenText, kColorRed, true);
        return;
    }
    const std::u16string fileName(fileNameOf(u16(inputPath.c_str())));
    bool failed = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (!chosen[algorithmIndex(algorithm)]) continue;
        const std::u16string target = savePathFor(u16(inputPath.c_str()), checksumExtension(algorithm));
        char digest[48] = {};
        const int length = GetWindowTextA(resultEdit(app, algorithm), digest, static_cast<int>(digestTextLength(algorithm)) + 1);
        const std::string bytes = formatChecksumFile(algorithm, std::string(digest, length > 0 ? length : 0), fileName);
        const SaveResult result = writeWholeFile(std::wstring(wide(target.c_str())), bytes);
        if (result != SaveResult::Written) {
            failed = true;
            setStatus(app, 0, result == SaveResult::CannotCreate ? kCannotCreateFile : kCannotWriteFile, kColorRed, true);
        }
    }
    if (!failed) setStatus(app, 0, kHashesSaved, kColorBlue, true);
}
