// A file written whole in one step: the settings file and the checksum save.
#pragma once

#include <windows.h>

#include <string>

// Writes size bytes as the whole content of target: into a new temporary file beside it, whose
// name is no longer than target's (temporaryPathFor, checksum/paths.h), flushed and closed,
// then moved over target in one step. A move refused as by a short-lived open of another
// program (sharing or lock violation, access denied to a file) is tried again, up to
// kWholeFileMoveTries times over about a second. On failure the temporary file is removed and
// an earlier target stays as it was. write is WriteFile, or a test's stand-in.
enum class WholeFileResult { Written, CannotCreate, CannotWrite };
constexpr int kWholeFileMoveTries = 10;
using WriteFileFunction = BOOL(WINAPI*)(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written,
                                        LPOVERLAPPED overlapped);
WholeFileResult writeWholeFile(const std::wstring& target, const void* bytes, DWORD size,
                               WriteFileFunction write = WriteFile);
