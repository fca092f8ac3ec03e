// Discovery of the checksum files beside a new input file.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/paths.h"
#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

void discoverChecksumFiles(AppState* app, const wchar_t* path) {
    // Keep a copy: the caller's text may live in a control that the steps below change.
    const std::wstring inputPath(path ? path : L"");
    SetWindowTextW(app->filePathEdit, inputPath.c_str());
    // Emptying the fields runs validation and comparison for each of them while inputPath
    // still holds the last job's path.
    clearFilePage(app, kClearFileResults | kClearFileExpected | kClearFileInput);
    setStatus(app, 0, kReadyText, kColorBlack, false);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const std::u16string checksumPath = verificationPathFor(u16(inputPath.c_str()), checksumExtension(algorithm));
        loadChecksumFile(app, algorithm, inputPath.c_str(), wide(checksumPath.c_str()), false);
    }
}
