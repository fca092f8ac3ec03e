// Checksum files and verification on the window: loading, discovery, validation,
// comparison, saving, and the File and Text pages.
#pragma once

#include "app/app_state.h"

// Reads one checksum file and, when its entry names the input file, loads its digest.
void loadChecksumFile(AppState* app, HashAlgorithm algorithm, const wchar_t* inputFilePath,
                      const wchar_t* checksumPath, bool reportNoMatch);
// Puts a new input file into the File page and loads the checksum files beside it.
void discoverChecksumFiles(AppState* app, const wchar_t* path);

// Recomputes the invalid flag of a digest from its expected-value field.
void validateExpectedValue(AppState* app, HashAlgorithm algorithm);
// Recomputes the mismatch flag of a digest and shows the summary of all three.
void verifyOnEdit(AppState* app, HashAlgorithm algorithm);

// What a finished file job computed: texts indexed by algorithmIndex, empty when not computed.
struct JobDigests {
    bool computed[kHashAlgorithmCount];
    char text[kHashAlgorithmCount][41];
};
// Judges a finished file job; runs on the worker thread.
void verifyAfterJob(AppState* app, const JobDigests& digests);

// Save: writes the chosen digests of the last hashed file beside it.
void saveSelectedHashes(AppState* app);

// The dialog procedure of both pages (dialogs 105 and 106).
INT_PTR CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void chooseInputFile(AppState* app);
void browseChecksumFile(AppState* app, HashAlgorithm algorithm);
