// A file written whole in one step, for the checksum save and the settings file.
#include "checksum/whole_file.h"

#include "app/app_state.h"
#include "checksum/checksum_seams.h"
#include "checksum/paths.h"

namespace {

constexpr int kTemporaryNameAttempts = 16;
// The waits between two tries of the move grow by this step: 20, 40, ... 180 ms, 0.9 s in all.
constexpr DWORD kMoveWaitStepMs = 20;

// Creates a new, unique temporary file beside target (temporaryPathFor), whose name is never
// longer than target's: a file system takes a name of at most 255 characters, and without the
// \\?\ prefix Windows refuses a path of MAX_PATH (260) characters or more, so a name longer
// than the target's would refuse a save that the target itself allows ("Maximum Path Length
// Limitation", https://learn.microsoft.com/en-us/windows/win32/fileio/maximum-file-path-limitation).
// The digits start from the process id, so two copies of the program saving beside one file
// rarely try the same name first; CREATE_NEW moves on to the next name when they do, and never
// takes over a file that is there. Returns the handle (INVALID_HANDLE_VALUE on failure) and the
// path in temporaryPath; the caller closes and removes it.
HANDLE createTemporaryBeside(const std::wstring& target, std::wstring& temporaryPath) {
    static LONG counter = 0;
    const std::u16string_view targetPath = u16View(target);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        // Process ids are multiples of 4.
        const unsigned number = GetCurrentProcessId() / 4 + static_cast<unsigned>(InterlockedIncrement(&counter));
        const std::u16string candidate = temporaryPathFor(targetPath, number);
        if (candidate.empty()) continue;
        temporaryPath = wideString(candidate);
        HANDLE file = g_checksumSeams.createFile(temporaryPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                 CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) return file;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    temporaryPath.clear();
    return INVALID_HANDLE_VALUE;
}

// Whether a refused move may be a short-lived open of either file by another program (a
// virus scanner or the search indexer looks at a file just written). Access is also denied
// for a folder or a read-only file in the way, which no wait changes.
bool mayBeHeldForAMoment(const std::wstring& target, DWORD error) {
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_LOCK_VIOLATION && error != ERROR_ACCESS_DENIED) return false;
    if (error != ERROR_ACCESS_DENIED) return true;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
}

// Moves the temporary file over target, trying again for a short while when another program
// holds one of them.
bool moveOver(const std::wstring& temporaryPath, const std::wstring& target) {
    for (int attempt = 1;; ++attempt) {
        if (g_checksumSeams.moveFile(temporaryPath.c_str(), target.c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (attempt == kWholeFileMoveTries || !mayBeHeldForAMoment(target, GetLastError())) return false;
        Sleep(kMoveWaitStepMs * static_cast<DWORD>(attempt));
    }
}

} // namespace

WholeFileResult writeWholeFile(const std::wstring& target, const void* bytes, DWORD size, WriteFileFunction write) {
    std::wstring temporaryPath;
    HANDLE file = createTemporaryBeside(target, temporaryPath);
    if (file == INVALID_HANDLE_VALUE) return WholeFileResult::CannotCreate;
    DWORD written = 0;
    bool complete = write(file, bytes, size, &written, nullptr) && written == size;
    complete = complete && FlushFileBuffers(file);
    // A full disk may only show when the file is closed.
    complete = CloseHandle(file) && complete;
    if (!complete) {
        DeleteFileW(temporaryPath.c_str());
        return WholeFileResult::CannotWrite;
    }
    if (!moveOver(temporaryPath, target)) {
        // The name is taken by something that cannot be replaced (a file held for longer, a
        // read-only file, a folder).
        DeleteFileW(temporaryPath.c_str());
        return WholeFileResult::CannotCreate;
    }
    return WholeFileResult::Written;
}
