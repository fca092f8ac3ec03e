// Saving the chosen digests of the last hashed file.
//
// Each checksum file is written whole (writeWholeFile), so a failed or short write (a full
// disk) never leaves a truncated file behind and never destroys the file that was there before.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/format.h"
#include "checksum/paths.h"
#include "checksum/text.h"
#include "checksum/verify_rules.h"
#include "shell/whole_file.h"
#include "ui/ui.h"

WriteChecksumFunction g_writeChecksumFile = WriteFile;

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
        const WholeFileResult result = writeWholeFile(std::wstring(wide(target.c_str())), bytes.data(),
                                                      static_cast<DWORD>(bytes.size()), g_writeChecksumFile);
        if (result != WholeFileResult::Written) {
            failed = true;
            setStatus(app, 0, result == WholeFileResult::CannotCreate ? kCannotCreateFile : kCannotWriteFile, kColorRed,
                      true);
        }
    }
    if (!failed) setStatus(app, 0, kHashesSaved, kColorBlue, true);
}
