// Shared pieces of the fault and stress tests: resource counts of this process, sparse
// files, the folders of the test bed, and a fixture built on the hash job fixture.
#pragma once

#include "engine_test_support.h"

#include <tlhelp32.h>
#include <winioctl.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace faults {

using namespace engine_test;

// Open handles of this process: GetProcessHandleCount, or where that reports nothing (as
// under Wine) the entries of this process in the system's handle table; 0 when neither
// answers, which the tests that count take as a failure.
inline DWORD handleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
    using QuerySystem = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QuerySystem>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    struct Entry {   // SYSTEM_HANDLE_ENTRY
        ULONG ownerPid;
        BYTE objectType;
        BYTE flags;
        USHORT handle;
        PVOID object;
        ULONG access;
    };
    std::vector<BYTE> buffer(1 << 20);
    ULONG needed = 0;
    for (int attempt = 0; attempt < 6; ++attempt) {
        const LONG status = query(16 /* SystemHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == 0) break;
        if (attempt == 5) return 0;
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
    }
    const ULONG entries = *reinterpret_cast<const ULONG*>(buffer.data());
    const Entry* entry = reinterpret_cast<const Entry*>(buffer.data() + sizeof(ULONG_PTR));
    const DWORD self = GetCurrentProcessId();
    for (ULONG i = 0; i < entries; ++i)
        if (entry[i].ownerPid == self) ++count;
    return count;
}

// Threads of this process, or -1 when the snapshot is not available (a failure for the tests
// that count).
inline int threadCount() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

// A file of size bytes that holds zeros except for the given pieces, made by extending it
// (sparse where the file system allows). False when it cannot be made.
struct Piece {
    uint64_t offset;
    std::string bytes;
};
inline bool makeSparseFile(const std::wstring& path, uint64_t size, const std::vector<Piece>& pieces) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD unused = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &unused, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    for (const Piece& piece : pieces) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(piece.offset);
        DWORD written = 0;
        ok = ok && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
             WriteFile(file, piece.bytes.data(), static_cast<DWORD>(piece.bytes.size()), &written, nullptr) &&
             written == piece.bytes.size();
    }
    CloseHandle(file);
    return ok;
}

// A folder of the test bed named by an environment variable (a Windows path); empty when unset.
inline std::wstring testBedFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return std::wstring();
    wchar_t folder[MAX_PATH] = {};
    MultiByteToWideChar(CP_UTF8, 0, value, -1, folder, MAX_PATH);
    return folder;
}

inline std::wstring fileStatus() { return windowText(g_app.fileStatusLabel); }

// The hash job fixture, with checks of the File page's results.
class FaultTest : public EngineTest {
protected:
    // Expects every File result to hold the reference of bytes in the case now shown.
    void expectFileResults(const std::string& bytes) {
        const Reference reference = referenceDigests(bytes, menuChecked(IDM_UPPERCASE));
        for (HashAlgorithm a : kAllHashAlgorithms)
            EXPECT_EQ(narrow(fileResult(a)), reference.text[algorithmIndex(a)]) << "digest " << algorithmIndex(a);
    }
    void expectNoFileResults() {
        for (HashAlgorithm a : kAllHashAlgorithms) EXPECT_EQ(fileResult(a), L"") << "digest " << algorithmIndex(a);
    }
};

}  // namespace faults
