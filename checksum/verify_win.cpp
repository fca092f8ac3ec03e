// Validation and comparison of the expected values on the File page.
#include "checksum/checksum_ui.h"

#include <string>

#include "checksum/verify_rules.h"
#include "resources/resource.h"
#include "ui/ui.h"

namespace {

// Room for one unit more than the longest digest text, so that a longer value is never cut
// down to a result's length.
constexpr size_t kFieldRoom = 41;

// The text of a window as UTF-16, at most maxUnits units.
std::u16string windowText16(HWND window, size_t maxUnits) {
    const std::wstring text = controlText(window, maxUnits);
    return std::u16string(u16(text.c_str()), text.size());
}

// The expected value and the result of every digest as the File page shows them now.
void readDigestFields(AppState* app, DigestFields (&fields)[kHashAlgorithmCount]) {
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        DigestFields& digest = fields[algorithmIndex(algorithm)];
        digest.expected = windowText16(expectedEdit(app, algorithm), kFieldRoom);
        digest.result = windowText16(resultEdit(app, algorithm), kFieldRoom);
    }
}

void showSummary(AppState* app, int16_t page, VerificationSummary code) {
    const std::u16string message = summaryMessage(code);
    setStatus(app, page, wide(message.c_str()), summaryColor(code), false);
}

} // namespace

void validateExpectedValue(AppState* app, HashAlgorithm algorithm) {
    HWND edit = expectedEdit(app, algorithm);
    const ExpectedValue value = classifyExpectedValue(algorithm, windowText16(edit, digestTextLength(algorithm) + 1));
    bool& invalid = app->*digestRow(algorithm).expectedInvalid;
    const bool wasInvalid = invalid;
    invalid = !isValidExpectedValue(value);
    if (invalid != wasInvalid || value == ExpectedValue::WrongLength) {
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE);
    }
}

// The edited digest's mark follows its comparison, valid or not: a value of the digest's
// length with a unit outside the hexadecimal digits still marks a differing result. The
// summary leaves out the digests whose expected value is invalid.
void verifyOnEdit(AppState* app, HashAlgorithm algorithm) {
    if (copyInputPath(app).empty()) return;
    DigestFields fields[kHashAlgorithmCount];
    readDigestFields(app, fields);
    const DigestFields& edited = fields[algorithmIndex(algorithm)];
    app->*digestRow(algorithm).mismatch = compareWithResult(edited.expected, edited.result) == Verdict::Mismatched;
    RedrawWindow(resultEdit(app, algorithm), nullptr, nullptr, RDW_INVALIDATE);
    bool valid[kHashAlgorithmCount];
    for (HashAlgorithm a : kAllHashAlgorithms) valid[algorithmIndex(a)] = !(app->*digestRow(a).expectedInvalid);
    Verdict verdicts[kHashAlgorithmCount];
    showSummary(app, 0, judgeFields(fields, valid, verdicts));
}

// A run cannot start while an expected value is invalid, so the digests that it computed take
// part whatever their flags; the run's start cleared the marks, and only a mismatch sets one.
void verifyAfterJob(AppState* app, const JobDigests& digests) {
    DigestFields fields[kHashAlgorithmCount];
    readDigestFields(app, fields);
    Verdict verdicts[kHashAlgorithmCount];
    const VerificationSummary code = judgeFields(fields, digests.computed, verdicts);
    for (HashAlgorithm algorithm : kAllHashAlgorithms) {
        if (verdicts[algorithmIndex(algorithm)] != Verdict::Mismatched) continue;
        app->*digestRow(algorithm).mismatch = true;
        RedrawWindow(resultEdit(app, algorithm), nullptr, nullptr, RDW_INVALIDATE);
    }
    EnableWindow(GetDlgItem(app->mainWindow, IDC_SAVE), TRUE);
    showSummary(app, app->jobPage, code);
}
