// Saving the chosen digests of the last hashed file.
//
// Each checksum file is written whole (writeWholeFile), so a failed or short write (a full
// disk) never leaves a truncated file behind and never destroys the file that was there before.
// Save may be pressed while the follow-up save of a command-line run writes the same files:
// each writer puts its bytes into a temporary file of its own before the move, so every
// checksum file ends whole, as the last move left it.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/checksum_seams.h"
#include "checksum/format.h"
#include "checksum/paths.h"
#include "checksum/text.h"
#include "checksum/verify_rules.h"
#include "checksum/whole_file.h"
#include "ui/ui.h"

ChecksumSeams g_checksumSeams;

void saveSelectedHashes(AppState* app) {
    const std::wstring inputPath = copyInputPath(app);
    if (inputPath.empty()) {
        setStatus(app, 0, kInternalError, kColorRed, true);
        return;
    }
    // The digests are read once, before any file is written, and only whole ones count: a
    // field that is empty or shorter than its digest (a run that failed or was stopped) is
    // never written, so a good checksum file is never replaced by an empty digest.
    std::string digests[kHashAlgorithmCount];
    bool any = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (!digestChosen(app, algorithm)) continue;
        // One byte more than the digest, so that a longer text is not taken for a whole digest.
        std::string digest = controlTextA(resultEdit(app, algorithm), digestTextLength(algorithm) + 1);
        if (digest.size() != digestTextLength(algorithm)) continue;
        digests[algorithmIndex(algorithm)] = std::move(digest);
        any = true;
    }
    if (!any) {
        setStatus(app, 0, kNoDigestChosenText, kColorRed, true);
        return;
    }
    const std::u16string_view input = u16View(inputPath);
    const std::u16string_view fileName = fileNameOf(input);
    bool failed = false;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const std::string& digest = digests[algorithmIndex(algorithm)];
        if (digest.empty()) continue;
        const std::wstring target = wideString(savePathFor(input, checksumExtension(algorithm)));
        const std::string bytes = formatChecksumFile(algorithm, digest, fileName);
        const WholeFileResult result = writeWholeFile(target, bytes.data(),
                                                      static_cast<DWORD>(bytes.size()), g_checksumSeams.writeChecksumFile);
        if (result != WholeFileResult::Written) {
            failed = true;
            setStatus(app, 0, result == WholeFileResult::CannotCreate ? kCannotCreateFile : kCannotWriteFile, kColorRed,
                      true);
        }
    }
    if (!failed) setStatus(app, 0, kHashesSaved, kColorBlue, true);
}
