// Validation and comparison of the expected values on the File page.
#include "checksum/checksum_ui.h"

#include <cstring>
#include <string>

#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

// The text of a window as UTF-16, at most maxUnits units.
std::u16string windowText16(HWND window, int maxUnits) {
    wchar_t buffer[64] = {};
    const int units = maxUnits < 63 ? maxUnits : 63;
    const int length = GetWindowTextW(window, buffer, units + 1);
    return std::u16string(u16(buffer), length > 0 ? length : 0);
}

// Summary over the three digests, as the File page shows it after an edit.
VerificationSummary summaryOfFields(AppState* app) {
    VerificationSummary code = 0;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (expectedInvalid(app, algorithm)) continue;
        if (GetWindowTextLengthW(expectedEdit(app, algorithm)) == 0) continue;
        if (GetWindowTextLengthW(resultEdit(app, algorithm)) == 0) continue;
        code = addToSummary(code, algorithm, !mismatchFlag(app, algorithm));
        if (code == kSummaryMismatch) break;
    }
    return code;
}

void showSummary(AppState* app, int16_t page, VerificationSummary code) {
    const std::u16string message = summaryMessage(code);
    setStatus(app, page, wide(message.c_str()), summaryColor(code), false);
}

} // namespace

void validateExpectedValue(AppState* app, HashAlgorithm algorithm) {
    HWND edit = expectedEdit(app, algorithm);
    const int length = GetWindowTextLengthW(edit);
    const int digestLength = static_cast<int>(digestTextLength(algorithm));
    bool& invalid = expectedInvalid(app, algorithm);
    const bool wasInvalid = invalid;
    if (length == 0) {
        invalid = false;
    } else if (length != digestLength) {
        invalid = true;
    } else {
        invalid = !isValidExpectedValue(algorithm, windowText16(edit, digestLength));
    }
    if (invalid != wasInvalid || (length != 0 && length != digestLength)) {
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE);
    }
}

void verifyOnEdit(AppState* app, HashAlgorithm algorithm) {
    if (copyInputPath(app).empty()) return;
    HWND expected = expectedEdit(app, algorithm);
    HWND result = resultEdit(app, algorithm);
    const int expectedLength = GetWindowTextLengthW(expected);
    const int resultLength = GetWindowTextLengthW(result);
    bool mismatch = false;
    if (expectedLength != 0 && expectedLength == resultLength) {
        mismatch = windowText16(expected, 40) != windowText16(result, 40);
    }
    mismatchFlag(app, algorithm) = mismatch;
    RedrawWindow(result, nullptr, nullptr, RDW_INVALIDATE);
    showSummary(app, 0, summaryOfFields(app));
}

void verifyAfterJob(AppState* app, const JobDigests& digests) {
    VerificationSummary code = 0;
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        if (!digests.computed[index]) continue;
        const size_t digestLength = digestTextLength(algorithm);
        HWND expected = expectedEdit(app, algorithm);
        // Room for one character more than a digest, so that a longer value (typed while the
        // job ran) is not cut down to a matching prefix.
        char text[48] = {};
        const int length = GetWindowTextA(expected, text, static_cast<int>(digestLength) + 2);
        if (length != static_cast<int>(digestLength)) continue;
        if (std::strncmp(text, digests.text[index], digestLength) == 0 &&
            std::strlen(digests.text[index]) == digestLength) {
            code = addToSummary(code, algorithm, true);
        } else {
            mismatchFlag(app, algorithm) = true;
            code = kSummaryMismatch;
            RedrawWindow(resultEdit(app, algorithm), nullptr, nullptr, RDW_INVALIDATE);
        }
    }
    EnableWindow(GetDlgItem(app->mainWindow, IDC_SAVE), TRUE);
    showSummary(app, app->jobPage, code);
}
