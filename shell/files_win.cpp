// Two file helpers that several parts share: the executable's own path (the settings file
// and the Explorer entry), and a file written whole in one step (the settings file and the
// checksum save).
#include "shell/shell_ui.h"

namespace {

constexpr DWORD kModulePathCapacity = 1024;
constexpr int kTemporaryNameAttempts = 16;

DWORD processModuleFileName(wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }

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

} // namespace

ModuleFileNameSource g_moduleFileNameSource = processModuleFileName;

std::optional<std::wstring> executablePath() {
    wchar_t path[kModulePathCapacity];
    const DWORD length = g_moduleFileNameSource(path, kModulePathCapacity);
    // A path that fills the buffer may have been cut short, and would name another file.
    if (length == 0 || length >= kModulePathCapacity) return std::nullopt;
    return std::wstring(path, length);
}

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
    if (!MoveFileExW(temporaryPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // The name is taken by something that cannot be replaced (a locked or read-only file,
        // a folder).
        DeleteFileW(temporaryPath.c_str());
        return WholeFileResult::CannotCreate;
    }
    return WholeFileResult::Written;
}
