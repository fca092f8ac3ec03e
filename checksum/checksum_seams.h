// The checksum files' test seams, each set to the real call unless a test replaces it.
// Included by the files of checksum/ that make these calls, and by the tests.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include "checksum/whole_file.h"

using CreateFileFunction = HANDLE(WINAPI*)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                           DWORD disposition, DWORD attributes, HANDLE templateFile);
using MoveFileFunction = BOOL(WINAPI*)(LPCWSTR existing, LPCWSTR newName, DWORD flags);
using OpenFileDialogFunction = BOOL(WINAPI*)(OPENFILENAMEW* dialog);

struct ChecksumSeams {
    // The write of a checksum file's bytes by Save.
    WriteFileFunction writeChecksumFile = WriteFile;
    // The creation of the temporary file of a file written whole.
    CreateFileFunction createFile = CreateFileW;
    // The move of a file written whole over its target.
    MoveFileFunction moveFile = MoveFileExW;
    // The open dialog of the pages.
    OpenFileDialogFunction openFileDialog = GetOpenFileNameW;
};
extern ChecksumSeams g_checksumSeams;
