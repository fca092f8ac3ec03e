// Validation and comparison of the expected values on the File page.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

// The text of a window as UTF-16, at most maxUnits units.
std::u16string windowText16(HWND window, int maxUnits) {
    const std::wstring text = controlText(window, static_cast<size_t>(maxUnits));
    return std::u16string(u16(text.c_str()), text.size());
}

// 8-bit text unit for unit as UTF-16, so that it compares with a result exactly as its bytes
// do.
std::u16string widenBytes(const char* text, int length = -1) {
    std::u16string wide;
    for (int i = 0; length < 0 ? text[i] != '\0' : i < length; ++i) wide += char16_t(static_cast<unsigned char>(text[i]));
    return wide;
}

// Summary over the three digests, as the File page shows it after an edit: a digest takes
// part when its expected value is valid and both its fields are filled, with the verdict
// that its mismatch flag keeps.
VerificationSummary summaryOfFields(AppState* app) {
    Verdict verdicts[kHashAlgorithmCount] = {};
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (expectedInvalid(app, algorithm)) continue;
        if (GetWindowTextLengthW(expectedEdit(app, algorithm)) == 0) continue;
        if (GetWindowTextLengthW(resultEdit(app, algorithm)) == 0) continue;
        verdicts[algorithmIndex(algorithm)] = mismatchFlag(app, algorithm) ? Verdict::Mismatched : Verdict::Matched;
    }
    return summaryOfVerdicts(verdicts);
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
    HWND result = resultEdit(app, algorithm);
    // One unit more than the longest digest, so that a longer value is not cut down to a
    // result's length.
    const Verdict verdict = compareWithResult(windowText16(expectedEdit(app, algorithm), 41), windowText16(result, 40));
    mismatchFlag(app, algorithm) = verdict == Verdict::Mismatched;
    RedrawWindow(result, nullptr, nullptr, RDW_INVALIDATE);
    showSummary(app, 0, summaryOfFields(app));
}

void verifyAfterJob(AppState* app, const JobDigests& digests) {
    Verdict verdicts[kHashAlgorithmCount] = {};
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        const int index = algorithmIndex(algorithm);
        if (!digests.computed[index]) continue;
        // The expected value as ANSI text, with room for one character more than a digest, so
        // that a longer value (typed while the job ran) is not cut down to a matching prefix.
        const std::string text = controlTextA(expectedEdit(app, algorithm), digestTextLength(algorithm) + 1);
        verdicts[index] =
            compareWithResult(widenBytes(text.c_str(), static_cast<int>(text.size())), widenBytes(digests.text[index]));
        if (verdicts[index] == Verdict::Mismatched) {
            mismatchFlag(app, algorithm) = true;
            RedrawWindow(resultEdit(app, algorithm), nullptr, nullptr, RDW_INVALIDATE);
        }
    }
    EnableWindow(GetDlgItem(app->mainWindow, IDC_SAVE), TRUE);
    showSummary(app, app->jobPage, summaryOfVerdicts(verdicts));
}
